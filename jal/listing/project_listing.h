#pragma once
// The printed listing of a JAL main program: a project overview (the files
// of the code tree, where they were found, their date and library identity),
// the compiler's statistics, the local files inserted in full, the program
// itself and the generated interrupt procedure.
#include <QString>
#include <QStringList>

namespace zorvo {

class CodeTreeModel;

struct ProjectListingRequest {
    const CodeTreeModel *tree = nullptr; // the program's code tree (top-level nodes: files)
    QString mainPath;                    // folder of the main program (with or without its last "/")
    QString libPath;                     // the library folder, as typed in the preferences
    QStringList logLines;                // the log pane's lines
    QStringList programLines;            // the document's text
    bool projectOverview = true;
    bool localFiles = false;
    bool interruptExpansion = false;
};

class ProjectListing
{
public:
    // "-- " followed by 77 "-".
    static const QString Separator;
    // Local files larger than this are listed but not inserted.
    static constexpr qint64 MaxInsertedFileSize = 16 * 1024 * 1024;
    // Top-level lines are padded to this width before the date or "FILE NOT FOUND".
    static constexpr int OverviewWidth = 41;

    // The lines put in front of the program (overview, statistics, local files).
    static QStringList Head(const ProjectListingRequest &request);
    // The whole text to print: the head, the program, and on request the
    // interrupt expansion.
    static QStringList build(const ProjectListingRequest &request);
};

} // namespace zorvo
