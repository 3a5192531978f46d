/*
 * Fills the code tree of a BZC source with its include files, two fixed headings and the ROM calls
 * named in a text file below the program's folder. build makes the root and lets scanIncludes add
 * the includes, file by file; romCalls delivers the sorted names for the last branch. One set of
 * scanned files is shared by the whole recursion.
 */
#include "jal/bzc_explorer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "editor/code_tree/code_tree_model.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {

constexpr int BzcRootImage = 30;
constexpr int IncludeImage = 13;
constexpr int OtherIncludeImage = 20;
constexpr int BzcProceduresImage = 17;
constexpr int BzcVariablesImage = 2;
constexpr int RomCallImage = 13;

QStringList readBzcLines(const QString &path)
{
    QFile f(path);
    // A file above MaxFileSize gives no lines at all, not a shortened list.
    if (!QFileInfo(path).isFile() || f.size() > BzcExplorer::MaxFileSize || !f.open(QIODevice::ReadOnly))
        return {};
    return splitLines(decodeText(f.readAll()));
}

QString cutAt(QString text, const QString &marker)
{
    const int at = int(text.indexOf(marker));
    return at < 0 ? text : text.left(at);
}

} // namespace

namespace BzcExplorer {

void scanIncludes(const QString &file, CodeTreeNode *parent, const QString &programDir, QSet<QString> &scanned)
{
    const QFileInfo info(file);
    if (!parent || !info.isFile())
        return;
    // A file that includes itself, or a ring of files, ends here.
    const QString key = info.canonicalFilePath();
    if (scanned.contains(key))
        return;
    // A file included twice gets a node each time, but its own includes appear only below the
    // first.
    scanned.insert(key);

    const QString folder = info.absolutePath();
    for (const QString &raw : readBzcLines(file)) {
        const QString line = cutAt(cutAt(raw, QStringLiteral("//")), QStringLiteral(";")).trimmed();
        const int at = int(line.toLower().indexOf(QLatin1String("include")));
        if (at < 0)
            continue;
        // The name keeps its case: file names on this system depend on it.
        QString name = line.mid(at + 8);
        // at + 8 skips "include" and the one character after it: "#include <a.inc>" leaves
        // "<a.inc>", which becomes "a.inc".
        name.replace(QLatin1Char('<'), QLatin1Char(' ')).replace(QLatin1Char('>'), QLatin1Char(' '));
        name = name.trimmed();
        if (name.isEmpty())
            continue;
        CodeTreeNode *node = parent->addChild(QFileInfo(name).fileName());
        node->imageIndex = line.toLower().startsWith(QLatin1String("include")) ? IncludeImage : OtherIncludeImage;
        // The including file's own folder comes first, then the BZC folder. A file found in
        // neither keeps its node but gets no children.
        QString found = QDir(folder).filePath(name);
        if (!QFileInfo(found).isFile())
            found = QDir(programDir).filePath(QStringLiteral("BZC/") + name);
        if (QFileInfo(found).isFile())
            scanIncludes(found, node, programDir, scanned);
    }
}

QStringList romCalls(const QString &romListFile)
{
    QStringList names;
    for (const QString &line : readBzcLines(romListFile)) {
        if (!line.startsWith(QLatin1String("+- ")))
            continue;
        // Of a line "+- Abc 12" only "Abc" is kept.
        const QString name = cutAt(line.mid(3).trimmed(), QStringLiteral(" "));
        if (!name.isEmpty())
            names << name;
    }
    // Sorting brings names that differ only in case together for the loop below, which compares
    // neighbours; being stable, it keeps the one listed first in the file.
    std::stable_sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList unique;
    for (const QString &n : names)
        if (unique.isEmpty() || unique.last().compare(n, Qt::CaseInsensitive) != 0)
            unique << n;
    return unique;
}

void build(CodeTreeModel &tree, const QString &sourceFile, const QString &programDir)
{
    // A tree of more than five nodes counts as built and stays as it is, so it must be cleared
    // before changed includes can show.
    if (tree.allNodes().size() > 5)
        return;
    tree.clear();
    CodeTreeNode *root = tree.addTopLevel(QStringLiteral("TI-84 BZC"));
    root->imageIndex = BzcRootImage;
    QSet<QString> scanned;
    scanIncludes(sourceFile, root, programDir, scanned);
    root->addChild(QStringLiteral("Procedures"))->imageIndex = BzcProceduresImage;
    root->addChild(QStringLiteral("Variables"))->imageIndex = BzcVariablesImage;
    CodeTreeNode *rom = root->addChild(QStringLiteral("Rom Calls"));
    rom->imageIndex = RomCallImage;
    for (const QString &name : romCalls(QDir(programDir).filePath(QStringLiteral("BZC/doc/83-rom.txt"))))
        rom->addChild(name)->imageIndex = RomCallImage;
    root->expanded = true;
}

} // namespace BzcExplorer

} // namespace zorvo
