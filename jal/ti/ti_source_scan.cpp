/*
 * Walks the program text once, line by line, to collect procedure definitions and the notes on
 * letter variables. run() resets all results and then feeds scanLine(), a small state machine:
 * while a procedure is open its lines are stored, otherwise a line may open one, name an include
 * file or carry a note. Lines of an include file pass through the same machine and share its
 * state. findProcedure() afterwards cuts a procedure out of the flat line list by the recorded end
 * counts.
 */
#include "jal/ti/ti_source_scan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "editor/code_tree/code_tree_model.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_text.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {
constexpr int ProcedureImage = 17;

QString lowerTrimmed(const QString &line)
{
    return line.trimmed().toLower();
}

// An include that is too large, over the remaining budget or cannot be opened yields no lines and
// no message. The read is capped as well, so that a file growing after the size check cannot
// exceed the limit.
QStringList readIncludeFile(const QString &path, qint64 &budget)
{
    QFile f(path);
    if (f.size() > TiSourceScan::MaxIncludeSize || f.size() > budget || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(std::min(budget, TiSourceScan::MaxIncludeSize));
    budget -= bytes.size();
    return splitLines(decodeText(bytes));
}
} // namespace

TiSourceScan::TiSourceScan()
{
    for (int i = 0; i < 26; ++i)
        variableNotes.append(QStringLiteral("used"));
}

void TiSourceScan::run(const QStringList &lines, const QString &documentName, CodeTreeModel *explorer)
{
    variableNotes.clear();
    for (int i = 0; i < 26; ++i)
        variableNotes.append(QStringLiteral("used"));
    procedureLines.clear();
    procedureIndex.clear();
    gotoCount = 0;
    optimizeOn = true;
    m_inProcedure = false;
    m_procedureName.clear();
    m_includeBudget = MaxIncludeTotal;

    if (CodeTreeNode *procs = TiExplorer::proceduresNode(explorer))
        while (procs->childCount() > 0)
            procs->removeChild(procs->childCount() - 1);
    // Cuts each caption behind its "=", so "B = used" becomes "B ="; the tokenizer puts the note
    // back for letters it meets.
    if (CodeTreeNode *vars = TiExplorer::variablesNode(explorer)) {
        for (int i = 0; i < vars->childCount(); ++i) {
            CodeTreeNode *v = vars->child(i);
            const int eq = int(v->caption.indexOf(QLatin1Char('=')));
            v->caption = eq < 0 ? QString() : v->caption.left(eq + 1);
        }
    }

    // Include names are taken relative to the document's folder, without
    // changing the program's current folder.
    const QString folder = QFileInfo(documentName).absolutePath();
    for (const QString &line : lines)
        scanLine(line, folder, true, explorer);
}

void TiSourceScan::scanLine(const QString &line, const QString &folder, bool followIncludes, CodeTreeModel *explorer)
{
    const QString trimmed = line.trimmed();
    const QString lower = lowerTrimmed(line);
    if (m_inProcedure) {
        if (!TiText::isCommentLine(line))
            procedureLines.append(line);
        // The end line is stored before the count is taken, so the count covers it; a procedure
        // without an end gets no index entry.
        if (lower.startsWith(QLatin1String("end_procedure"))) {
            procedureIndex.emplace_back(m_procedureName, int(procedureLines.size()));
            m_inProcedure = false;
        }
        return;
    }
    if (lower.startsWith(QLatin1String("procedure "))) {
        QString text = trimmed.mid(9);
        while (!text.isEmpty() && text.at(0).isSpace())
            text.remove(0, 1);
        if (CodeTreeNode *procs = TiExplorer::proceduresNode(explorer)) {
            CodeTreeNode *n = procs->addChild(text);
            n->imageIndex = ProcedureImage;
        }
        // "FOO(A,B)" becomes "FOO A,B) ", whose first word is the bare name.
        const int paren = int(text.indexOf(QLatin1Char('(')));
        if (paren >= 0)
            text[paren] = QLatin1Char(' ');
        text += QLatin1Char(' ');
        QString name;
        if (TiText::splitFirstWord(text, name)) {
            m_inProcedure = true;
            m_procedureName = name;
            procedureLines.append(line);
        }
        return;
    }
    if (lower.startsWith(QLatin1String("include "))) {
        QString name = trimmed.mid(8).trimmed();
        const int semi = int(name.indexOf(QLatin1Char(';')));
        if (semi >= 0)
            name = name.left(semi).trimmed();
        if (name.isEmpty() || !followIncludes)
            return;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".8xpR");
        const QString path = QDir(folder).absoluteFilePath(name);
        // Passing false stops includes inside an include file, so files that name each other
        // cannot recurse.
        if (QFileInfo(path).isFile())
            for (const QString &l : readIncludeFile(path, m_includeBudget))
                scanLine(l, folder, false, explorer);
        return;
    }
    const int semi = int(trimmed.indexOf(QLatin1Char(';')));
    if (semi < 0)
        return;
    const QString note = trimmed.mid(semi + 1).trimmed();
    // Only a capital letter passes, which keeps the index into the notes between 0 and 25.
    if (note.size() <= 3 || note.at(0) < QLatin1Char('A') || note.at(0) > QLatin1Char('Z'))
        return;
    QString rest = note.mid(1);
    while (!rest.isEmpty() && rest.at(0).isSpace())
        rest.remove(0, 1);
    if (!rest.startsWith(QLatin1Char('=')))
        return;
    rest = rest.mid(1);
    while (!rest.isEmpty() && rest.at(0).isSpace())
        rest.remove(0, 1);
    if (!rest.isEmpty())
        variableNotes[note.at(0).unicode() - 'A'] = rest;
}

bool TiSourceScan::findProcedure(const QString &name, QString &header, QStringList &body) const
{
    int from = 0;
    // Each count is also the start of the next procedure: with counts 4 and 7 the second has its
    // header at 4, one body line at 5 and its end at 6. The first of several equal names wins.
    for (const auto &[procName, end] : procedureIndex) {
        if (procName.compare(name, Qt::CaseInsensitive) == 0) {
            if (end - from < 2 || end > procedureLines.size())
                return false;
            header = procedureLines.at(from);
            body = procedureLines.mid(from + 1, end - from - 2);
            return true;
        }
        from = end;
    }
    return false;
}

} // namespace zorvo
