#pragma once
// "Search Results (multi-file)": runs a "Find in File" search for the window
// that asked (a code editor or another text window), lists the searched
// files to check and uncheck, and shows the hits of the checked files in
// columns under a header. A double click opens the file at the hit.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "editor/search/multi_file_search.h"

class QCheckBox;
class QHeaderView;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QStandardItemModel;

namespace zorvo {

class ChildWindow;
class ColumnedListBox;

// What the find dialog's "Find in File" tab asks for.
struct MultiSearchRequest {
    QString text;
    bool caseSensitive = false;
    bool wholeWords = false;
    SearchWhere where = SearchWhere::Project;
    QString fileMask;       // Directory: folder and name pattern
    bool subfolders = false;
    QString baseFolder;     // Directory: where a relative mask lies (see searchBaseFolder)
};

// The folder a directory search of `owner` starts in: its document's
// folder, else the folder of the open main program of its language, else
// (JAL) the project's main folder, else the home folder. Ends in "/".
QString searchBaseFolder(const ChildWindow *owner);

// What the results window says under its file list after a search.
QString nothingFoundText(const QString &where);

class MultiSearchWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MultiSearchWindow(QWidget *parent = nullptr);
    ~MultiSearchWindow() override;

    // The one results window, created on the first multi-file search and
    // kept until the program ends; nullptr before that.
    static MultiSearchWindow *instance();
    static MultiSearchWindow *createInstance(QWidget *parent);

    // Shows the window, lists the files, searches them all and shows the
    // hits of the checked ones.
    void runSearch(const MultiSearchRequest &request);
    // Shows the rows of the checked files (comments only with "Comment").
    void fillHitList();
    // The last section takes the rest of the header; the hit list's tab
    // stops follow the sections.
    void resizeColumns();
    // Opens the file of a hit row at the hit's line, in the kind opening
    // that file gives (the owner's kind for a file of its own language or of
    // no known kind), and leaves the row's text for the opened editor to select.
    void openHit(const QString &row);

    QPointer<ChildWindow> searchOwner;
    QStringList hitRows;   // every hit row of the last search
    QString startFolder;   // folder of the last directory search, ending in "/"
    MultiSearchLimits limits;
    const MultiSearchScope &scope() const { return m_scope; }
    // The hit rows shown now.
    QStringList shownRows() const;

    QProgressBar *busyIndicator = nullptr;
    QCheckBox *commentCheck = nullptr;
    QListWidget *filesList = nullptr;
    // Where the last search looked, or that it found nothing there.
    QLabel *statusLabel = nullptr;
    QHeaderView *header = nullptr;
    ColumnedListBox *hitList = nullptr;

private:
    QStringList projectFiles();
    QStringList openFiles();

    QStandardItemModel *m_headerModel = nullptr;
    MultiSearchScope m_scope;
    bool m_filling = false;
};

} // namespace zorvo
