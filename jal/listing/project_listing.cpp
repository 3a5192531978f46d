/*
 * Collects the listing as a plain list of lines. build calls Head for what goes before the
 * program, then adds the program text and, on request, the interrupt code. Head looks up each
 * top-level tree entry first in the program folder and then in the library folder, and remembers
 * those found in the program folder so that its last part can insert them in full.
 */
#include "jal/listing/project_listing.h"

#include <QFile>
#include <QFileInfo>

#include "editor/code_tree/code_tree_model.h"
#include "jal/macros/macro_expander.h"
#include "platform/small_helpers.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"

namespace zorvo {

// 80 characters in all. It is built during static initialisation, so static initialisers in other
// files must not rely on it.
const QString ProjectListing::Separator = QStringLiteral("-- ") + QString(77, QLatin1Char('-'));

namespace {

// The text of a local file, or false when it cannot be read (or is too big).
bool readLocalFile(const QString &path, QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > ProjectListing::MaxInsertedFileSize)
        return false;
    lines = splitLines(decodeDocumentString(f.read(ProjectListing::MaxInsertedFileSize + 1)));
    return f.error() == QFile::NoError;
}

} // namespace

QStringList ProjectListing::Head(const ProjectListingRequest &request)
{
    QStringList out;
    const QString &sep = Separator;
    // Filled by the overview loop and read further down by the inserting part, which therefore
    // depends on the overview having run.
    QStringList localFiles;
    if (request.projectOverview) {
        out << sep << QStringLiteral("-- Project Overview") << sep
            << QStringLiteral("-- Program Directory    = ") + request.mainPath
            << QStringLiteral("--    Library Directory = ") + request.libPath
            << QStringLiteral("--    (indented, means: located in Library Directory)") << QStringLiteral("--");
        const CodeTreeModel *tree = request.tree;
        const int count = tree ? tree->topLevelCount() : 0;
        const QString first = count > 0 ? tree->topLevel(0)->caption : QString();
        for (int i = 0; i < count; ++i) {
            const QString name = tree->topLevel(i)->caption;
            // A later entry with the same caption as entry 0 is the main program again; it is
            // listed just once.
            if (i > 0 && name == first)
                continue;
            QString line;
            QString found;
            const QString inMain = pathInFolder(request.mainPath, name);
            const QString inLib = pathInFolder(request.libPath, name);
            // The program folder wins when both folders hold the name, and only its files are kept
            // for inserting; library files are just listed.
            if (QFileInfo::exists(inMain)) {
                line = QStringLiteral("-- ") + (i == 0 ? name.toUpper() : name);
                found = inMain;
                // The main program itself is printed after the head, not inserted.
                if (i > 0)
                    localFiles << found;
            } else if (QFileInfo::exists(inLib)) {
                line = QStringLiteral("--    ") + name;
                found = inLib;
            } else {
                line = QStringLiteral("--        ") + name;
            }
            // Pads but does not cut: a longer name keeps its full length and the date follows at
            // once.
            line = line.leftJustified(OverviewWidth, QLatin1Char(' '));
            if (found.isEmpty()) {
                line += QStringLiteral("FILE NOT FOUND");
            } else {
                int id = 0;
                QString identity;
                getJalLibraryIdentity(found, id, identity);
                line += QStringLiteral("(") + dateTimeToStr(QFileInfo(found).lastModified()) + QStringLiteral(")")
                        + identity;
            }
            out << line;
        }
        out << sep << QString();
    }
    // Only the last four log lines are printed: of ten lines, the seventh to the tenth. With four
    // or fewer the section is left out.
    if (request.logLines.size() > 4) {
        out << sep << QStringLiteral("-- Compiler Statistics") << sep;
        out << request.logLines.mid(request.logLines.size() - 4);
        out << sep << QString();
    }
    if (request.localFiles) {
        for (const QString &file : localFiles) {
            out << QString() << QString() << sep << QStringLiteral("-- INSERTED LOCAL FILE") << sep;
            QStringList lines;
            if (readLocalFile(file, lines))
                out << lines;
            else
                out << QStringLiteral("-- ") + file + QStringLiteral("  FILE NOT FOUND");
        }
        out << QString() << QString() << sep << QStringLiteral("--  START OF MAIN PROGRAM") << sep;
    }
    return out;
}

QStringList ProjectListing::build(const ProjectListingRequest &request)
{
    QStringList out = Head(request);
    out << request.programLines;
    if (request.interruptExpansion) {
        out << Separator << QStringLiteral("-- Macro Interrupt Expansion") << Separator;
        QStringList dispatcher;
        generateInterruptDispatcher(dispatcher);
        out << dispatcher;
    }
    return out;
}

} // namespace zorvo
