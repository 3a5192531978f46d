#include "editor/script_sections.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "editor/code_tree/code_tree_model.h"
#include "platform/text_codec.h"
#include "shell/data/shared_services.h"

namespace {

const char *const SectionNames[] = {"initialization", "interactive_program", "interactive_strings"};

bool startsSection(const QString &lowerTrimmed, const QString &prefix)
{
    for (const char *name : SectionNames)
        if (lowerTrimmed.startsWith(prefix + QLatin1String(name)))
            return true;
    return false;
}

bool endsSection(const QString &lowerTrimmed, const QString &prefix)
{
    for (const char *name : SectionNames)
        if (lowerTrimmed.startsWith(prefix + QLatin1String("end_") + QLatin1String(name)))
            return true;
    return false;
}

// Removes the comment character when the line begins with it after blanks.
void dropLeadingComment(QString &line, QChar c)
{
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == c) {
            line.remove(i, 1);
            return;
        }
        if (!line.at(i).isSpace())
            return;
    }
}

bool isIdentifier(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar ch : s)
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')))
            return false;
    return true;
}

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void buildTree(const QString &fileName, CodeTreeNode *node, const QString &libPath, const QString &ext, QChar c,
               bool pythonSyntax, QSet<QString> &onPath)
{
    if (!node)
        return;
    QString path = fileName;
    if (!path.contains(QLatin1Char('/')))
        path = withSlash(libPath) + path;
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    CodeTreeNode *child = node->addChild(info.completeBaseName());
    const QString key = info.absoluteFilePath();
    // A script on the path from the root is shown once more but not followed:
    // scripts that call each other would otherwise never end.
    if (onPath.contains(key) || onPath.size() > 64)
        return;
    QString text;
    if (!readTextFile(path, text))
        return;
    onPath.insert(key);
    for (const QString &line : splitLines(text)) {
        QString callee;
        if (ParseScriptCallLine(line, callee, c, libPath, ext, pythonSyntax))
            buildTree(callee, child, libPath, ext, c, pythonSyntax, onPath);
    }
    onPath.remove(key);
}

} // namespace

QChar ScriptCommentChar()
{
    return PythonSyntax ? QLatin1Char('#') : QLatin1Char('%');
}

QChar ScriptCommentCharForKind(int kind)
{
    return (kind == 52 || kind == 61) ? QLatin1Char('%') : QLatin1Char('#');
}

void CommentScriptSections(QStringList &lines, bool flag)
{
    CommentScriptSections(lines, flag, ScriptCommentChar());
}

void CommentScriptSections(QStringList &lines, bool, QChar c)
{
    bool inside = false;
    for (QString &line : lines) {
        const QString t = line.trimmed().toLower();
        if (!inside) {
            if (startsSection(t, QString())) {
                line.prepend(c);
                inside = true;
            }
        } else {
            line.prepend(c);
            if (endsSection(t, QString()))
                inside = false;
        }
    }
}

void UncommentScriptSections(QStringList &lines)
{
    UncommentScriptSections(lines, ScriptCommentChar());
}

void UncommentScriptSections(QStringList &lines, QChar c)
{
    bool inside = false;
    for (QString &line : lines) {
        const QString t = line.trimmed().toLower();
        // What follows the comment character, so that an opening line that
        // was indented in the editor ("#  initialization") is found again.
        const QString rest = t.startsWith(c) ? t.mid(1).trimmed() : QString();
        if (!inside) {
            if (startsSection(rest, QString())) {
                dropLeadingComment(line, c);
                inside = true;
            }
        } else {
            dropLeadingComment(line, c);
            if (endsSection(rest, QString()))
                inside = false;
        }
    }
}

QString FindScriptFile(QString &name)
{
    QStringList candidates;
    if (PythonSyntax) {
        name = QStringLiteral("Zorvo_") + name + QStringLiteral(".py");
        candidates = {PythonMainPath + name, PythonLibPath + name, PythonMainPath + QStringLiteral("kestrix.py"),
                      PythonLibPath + QStringLiteral("kestrix.py")};
    } else {
        name = QStringLiteral("Zorvo_") + name + QStringLiteral(".m");
        candidates = {MatLabMainPath + name, MatLabLibPath + name};
    }
    for (const QString &c : candidates) {
        if (QFileInfo(c).isFile()) {
            name = c;
            return c;
        }
    }
    name.clear();
    return {};
}

void FindPythonScriptFile(QString &) {}

bool ParseScriptCallLine(const QString &lineIn, QString &callee, QChar c, const QString &libPath,
                         const QString &ext, bool pythonSyntax)
{
    callee.clear();
    QString line = lineIn;
    const int cut = line.indexOf(c);
    if (cut >= 0)
        line.truncate(cut);
    line = line.trimmed();
    if (line.startsWith(QLatin1String("+=="))) {
        QString name = line;
        name.remove(QLatin1Char('+'));
        name.remove(QLatin1Char('='));
        name = name.trimmed();
        if (name.isEmpty() || name == QLatin1String("MAIN") || pythonSyntax)
            return false;
        line = QStringLiteral("Zorvo_") + name + QLatin1Char('(');
    }
    if (line.toLower().startsWith(QLatin1String("function")))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0)
        line = line.mid(eq + 1);
    int open = line.indexOf(QLatin1Char('('));
    while (open >= 0) {
        const QString candidate = line.left(open).trimmed();
        line = line.mid(open + 1);
        if (isIdentifier(candidate)) {
            const QString path = withSlash(libPath) + candidate + ext;
            if (QFileInfo(path).isFile()) {
                callee = path;
                return true;
            }
        }
        open = line.indexOf(QLatin1Char('('));
    }
    return false;
}

void BuildScriptCallTree(const QString &fileName, CodeTreeNode *node, const QString &libPath, const QString &ext,
                         QChar c, bool pythonSyntax)
{
    QSet<QString> onPath;
    buildTree(fileName, node, libPath, ext, c, pythonSyntax, onPath);
}

void BuildScriptCallTree(const QString &fileName, CodeTreeNode *node)
{
    if (PythonSyntax)
        BuildScriptCallTree(fileName, node, PythonLibPath, QStringLiteral(".py"), QLatin1Char('#'), true);
    else
        BuildScriptCallTree(fileName, node, MatLabLibPath, QStringLiteral(".m"), QLatin1Char('%'), false);
}
