/*
 * Turns named sections of a script into comments and back, extracts their code, and finds script
 * files and the calls between them. Commenting puts one character before each line of a section
 * and uncommenting takes one off again; readScriptSection works on the commented form, so it finds
 * nothing in a section that is still plain code. Overloads without a language or comment character
 * take it from the shared pythonSyntax, and the file search and the short call tree overload also
 * read the shared script folders. The call tree is built by parsing each script line by line and
 * descending into the file a line calls.
 */
#include "editor/script_sections.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <vector>

#include "editor/code_tree/code_tree_model.h"
#include "platform/small_helpers.h"
#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// Kept in lower case because the tests below compare them with lower-cased text.
const char *const SectionNames[] = {"initialization", "interactive_program", "interactive_strings"};

// Only the beginning of the line has to match, so "initialization of the table" passes as well;
// callers that need more certainty check the surrounding lines.
bool startsSection(const QString &lowerTrimmed, const QString &prefix)
{
    for (const char *name : SectionNames)
        if (lowerTrimmed.startsWith(prefix + QLatin1String(name)))
            return true;
    return false;
}

// The closing name need not be the one that opened the section: "end_interactive_strings" also
// ends one begun by "initialization".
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

// onPath holds the scripts between the root and this node, not every script seen, so a script
// called from two places is expanded under both.
void buildTree(const QString &fileName, CodeTreeNode *node, const QString &libPath, const QString &ext, QChar c,
               bool pythonSyntax, QSet<QString> &onPath)
{
    if (!node)
        return;
    QString path = fileName;
    if (!path.contains(QLatin1Char('/')))
        path = addTrailingSeparator(libPath) + path;
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    // Added before the file is read, so a script that cannot be read still appears, as a leaf.
    CodeTreeNode *child = node->addChild(info.completeBaseName());
    // The absolute path makes a relative and a full spelling of one file count as the same script.
    // The size test below also bounds the depth: with 65 scripts on the path, the next one is
    // shown but not opened.
    const QString key = info.absoluteFilePath();
    // A script on the path from the root is shown once more but not followed:
    // scripts that call each other would otherwise never end.
    if (onPath.contains(key) || onPath.size() > 64)
        return;
    QString text;
    TextFileFormat format;
    if (!readDocumentString(path, text, format))
        return;
    onPath.insert(key);
    for (const QString &line : splitLines(text)) {
        QString callee;
        if (parseScriptCallLine(line, callee, c, libPath, ext, pythonSyntax))
            buildTree(callee, child, libPath, ext, c, pythonSyntax, onPath);
    }
    // Taken off again on the way back, so that a later sibling calling the same script can expand
    // it.
    onPath.remove(key);
}

} // namespace

QChar scriptCommentChar()
{
    return pythonSyntax ? QLatin1Char('#') : QLatin1Char('%');
}

QChar scriptCommentCharForKind(ItemKind kind)
{
    return projectLanguageOf(kind) == ProjectLanguage::MatLab ? QLatin1Char('%') : QLatin1Char('#');
}

void commentScriptSections(QStringList &lines, bool flag)
{
    commentScriptSections(lines, flag, scriptCommentChar());
}

// The opening and closing lines are commented too, and a section without a closing line runs to
// the end of the text. A second pass changes nothing in a commented section, since
// "#initialization" no longer starts with a section name. The flag has no effect.
void commentScriptSections(QStringList &lines, bool, QChar c)
{
    bool inside = false;
    for (QString &line : lines) {
        const QString t = line.trimmed().toLower();
        if (!inside) {
            if (startsSection(t, QString())) {
                // The character goes into the first column, before any indentation;
                // readScriptSection relies on that when it drops one character per line.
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

bool uncommentScriptSections(QStringList &lines)
{
    return uncommentScriptSections(lines, scriptCommentChar());
}

bool uncommentScriptSections(QStringList &lines, QChar c)
{
    // closedBelow[j]: lines j.. up to a closing line (or the end) all begin
    // with the character, as commenting leaves a section.
    std::vector<bool> closedBelow(size_t(lines.size()) + 1, true);
    // Runs from the bottom up because each entry depends on the one below. For "#a",
    // "#end_initialization", "x" the entries are true, true, false: a commented closing line
    // settles the matter whatever follows it.
    for (qsizetype j = lines.size() - 1; j >= 0; --j) {
        const QString &line = lines.at(j);
        if (!line.startsWith(c)) {
            closedBelow[size_t(j)] = false;
            continue;
        }
        closedBelow[size_t(j)] = endsSection(line.mid(1).trimmed().toLower(), QString()) || closedBelow[size_t(j) + 1];
    }
    bool inside = false;
    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        const QString t = line.trimmed().toLower();
        // What follows the comment character, so that an opening line that
        // was indented in the editor ("#  initialization") is found again.
        const QString rest = t.startsWith(c) ? t.mid(1).trimmed() : QString();
        if (!inside) {
            if (!startsSection(rest, QString()))
                continue;
            // "#initialization" opens a section. With blanks between, the
            // line may just as well be a comment of the script's own
            // ("# initialization of the table"): it opens one only when it
            // and every line after it up to the closing line are commented
            // the way commenting leaves them.
            if (!startsSection(t, QString(c)) && !(line.startsWith(c) && closedBelow[size_t(i) + 1]))
                continue;
            dropLeadingComment(line, c);
            inside = true;
            found = true;
        } else {
            // Only one character goes, so a comment inside the section, "##note", comes back as
            // "#note".
            dropLeadingComment(line, c);
            if (endsSection(rest, QString()))
                inside = false;
        }
    }
    return found;
}

namespace {

// On entry name is the bare script name, on success the full path, and on failure it is emptied.
// The first existing candidate wins, so the main folder goes before the library folder and the
// script's own folder comes last.
QString findScriptFileIn(QString &name, const QString &ownFolder)
{
    // Folders given as the program holds them (ending in "/"); an empty one
    // stands for no folder, never for the current one.
    const auto in = [](const QString &folder, const QString &file) {
        return folder.isEmpty() ? QString() : folder + file;
    };
    const QString own = ownFolder.isEmpty() || ownFolder.endsWith(QLatin1Char('/')) ? ownFolder
                                                                                     : ownFolder + QLatin1Char('/');
    QStringList candidates;
    if (pythonSyntax) {
        name = QStringLiteral("Zorvo_") + name + QStringLiteral(".py");
        const QString companion = QStringLiteral("kestrix.py");
        // The companion file is tried only after the named script is missing from all three
        // folders.
        candidates = {in(pythonMainPath, name),      in(pythonLibPath, name),      in(own, name),
                      in(pythonMainPath, companion), in(pythonLibPath, companion), in(own, companion)};
    } else {
        name = QStringLiteral("Zorvo_") + name + QStringLiteral(".m");
        candidates = {in(matLabMainPath, name), in(matLabLibPath, name), in(own, name)};
    }
    for (const QString &c : candidates) {
        if (!c.isEmpty() && QFileInfo(c).isFile()) {
            name = c;
            return c;
        }
    }
    name.clear();
    return {};
}

} // namespace

QString findScriptFile(QString &name)
{
    return findScriptFileIn(name, QString());
}

void findPythonScriptFile(QString &) {}

// Reports the first call on the line whose script exists in libPath, and at most one. With "%" and
// ".m", "y = Zorvo_a(1) % note" loses its comment, then everything up to "=", and leaves the
// candidate "Zorvo_a", looked up as Zorvo_a.m.
bool parseScriptCallLine(const QString &lineIn, QString &callee, QChar c, const QString &libPath,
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
        // Rewritten as a call so that the search below handles it: "+== Load ==+" becomes
        // "Zorvo_Load(".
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
        // A rejected candidate is cut off with its parenthesis, so nested calls get their turn:
        // "abs(Zorvo_a(1))" tries "abs" first and then "Zorvo_a".
        line = line.mid(open + 1);
        if (isIdentifier(candidate)) {
            const QString path = addTrailingSeparator(libPath) + candidate + ext;
            if (QFileInfo(path).isFile()) {
                callee = path;
                return true;
            }
        }
        open = line.indexOf(QLatin1Char('('));
    }
    return false;
}

void buildScriptCallTree(const QString &fileName, CodeTreeNode *node, const QString &libPath, const QString &ext,
                         QChar c, bool pythonSyntax)
{
    QSet<QString> onPath;
    buildTree(fileName, node, libPath, ext, c, pythonSyntax, onPath);
}

void buildScriptCallTree(const QString &fileName, CodeTreeNode *node)
{
    if (pythonSyntax)
        buildScriptCallTree(fileName, node, pythonLibPath, QStringLiteral(".py"), QLatin1Char('#'), true);
    else
        buildScriptCallTree(fileName, node, matLabLibPath, QStringLiteral(".m"), QLatin1Char('%'), false);
}

QString findScriptFile(QString &name, bool python, const QString &ownFolder)
{
    const bool saved = pythonSyntax;
    // findScriptFileIn takes the language from the shared pythonSyntax, so it is switched for this
    // one search and put back before returning.
    pythonSyntax = python;
    const QString found = findScriptFileIn(name, ownFolder);
    pythonSyntax = saved;
    return found;
}

// "Speed [km/h]" gives units "km/h" and name "Speed"; without an opening bracket the units come
// back empty.
void splitSignalName(const QString &signal, QString &units, QString &name)
{
    QString s = signal.trimmed();
    s.remove(QLatin1Char(']'));
    const int open = s.indexOf(QLatin1Char('['));
    if (open >= 0) {
        units = s.mid(open + 1).trimmed();
        name = s.left(open).trimmed();
    } else {
        units.clear();
        name = s.trimmed();
    }
}

qint64 maxScriptFileSize()
{
    return 8 * 1024 * 1024;
}

// lines is emptied first, so after a failure it holds nothing from an earlier script. error may be
// null and is left alone on success.
bool readScriptLines(const QString &fileName, QStringList &lines, QString *error)
{
    lines.clear();
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Script file not found: ") + fileName;
        return false;
    }
    if (f.size() > maxScriptFileSize()) {
        if (error)
            *error = QStringLiteral("Script file too large: ") + fileName;
        return false;
    }
    // The read is capped as well, in case the file grows after its size was checked.
    lines = splitLines(decodeText(f.read(maxScriptFileSize())));
    return true;
}

// Appends to dest without clearing it, and leaves it alone when false is returned. Only the first
// section of that name is read, up to its closing line or the end of the text.
bool readScriptSection(const QStringList &lines, QString &dest, const QString &section, bool pythonSyntax)
{
    const QChar c = pythonSyntax ? QLatin1Char('#') : QLatin1Char('%');
    const QString open = c + section.toLower();
    const QString close = c + QStringLiteral("end_") + section.toLower();
    bool inside = false;
    QStringList taken;
    for (const QString &raw : lines) {
        const QString t = raw.trimmed().toLower();
        if (!inside) {
            inside = t.startsWith(open);
            continue;
        }
        if (t.startsWith(close))
            break;
        // Drops the comment character of the section itself; a further one starts a real comment,
        // so "#x = 1  # start" yields "x = 1".
        QString line = raw.mid(1);
        const int cut = line.indexOf(c);
        if (cut >= 0)
            line.truncate(cut);
        if (pythonSyntax) {
            // Python reads indentation: only trailing blanks go.
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        } else {
            line = line.trimmed();
        }
        if (!line.trimmed().isEmpty())
            taken << line;
    }
    if (taken.isEmpty())
        return false;
    if (pythonSyntax) {
        // The indentation all lines share is that of the section, not the code's.
        qsizetype common = -1;
        // Lines indented by 4 and 8 blanks share 4 and end up at 0 and 4, which keeps the nesting.
        // Blank lines were left out earlier and cannot pull the minimum down.
        for (const QString &line : taken) {
            qsizetype n = 0;
            while (n < line.size() && line.at(n).isSpace())
                ++n;
            common = common < 0 ? n : qMin(common, n);
        }
        for (QString &line : taken)
            line.remove(0, common);
    }
    for (const QString &line : taken)
        dest += line + QStringLiteral("\r\n");
    return true;
}

// False means either an unreadable file or an absent or empty section; callers needing the reason
// use readScriptLines with an error string.
bool readScriptSection(const QString &fileName, QString &dest, const QString &section, bool pythonSyntax)
{
    QStringList lines;
    if (!readScriptLines(fileName, lines))
        return false;
    return readScriptSection(lines, dest, section, pythonSyntax);
}

} // namespace zorvo
