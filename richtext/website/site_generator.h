#pragma once
// Turns a branch of the document tree into a small web site: a frame page
// that shows a collapsible contents list (the index page) beside the pages of
// the branch. The pages are built from three templates kept in the site's
// folder, which also holds the list's pictures and the style sheet.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zorvo {

class TreeNode;

// One item of the branch, in tree order.
struct SiteNode {
    int level = 0;         // tree level (only differences matter)
    QString text;          // the item's caption
    QString target;        // file path or internet address
    bool hasChildren = false;
};

namespace SiteFile {
inline constexpr const char *Plus = "plus.gif";
inline constexpr const char *minus = "minus.gif";
inline constexpr const char *dot = "dot.gif";
inline constexpr const char *logo = "brasswick.gif";
inline constexpr const char *styleSheet = "rvf.css";
inline constexpr const char *frameTemplate = "template_frame.txt";
inline constexpr const char *listStartTemplate = "template_list_start.txt";
inline constexpr const char *listStylesTemplate = "template_list_styles.txt";
} // namespace SiteFile

// The start node and every node below it, in pre-order. A branch deeper or
// larger than the bounds is cut there.
QList<SiteNode> collectSiteNodes(const TreeNode *start);

class SiteGenerator
{
public:
    static constexpr int MaxNodes = 100000;
    static constexpr qint64 MaxTemplateBytes = 4 * 1024 * 1024;

    // The folder of the main page, with a trailing "/"; empty for an
    // internet address, an empty target or a path that is not absolute.
    static QString siteFolderOf(const QString &mainPage);

    // The link of a target as the generated pages write it: an internet
    // address as it is (HTML-escaped), a file relative to the site folder with
    // the characters that would break a URL percent-encoded.
    static QString linkFor(const QString &siteFolder, const QString &target);

    struct Pages {
        QString framePage;  // F, relative to the site folder
        QString mainPage;   // M, the main page's target
        QString indexPage;  // I, relative to the site folder
        QString title;
        QStringList list;   // the index page's lines
        int folders = 0;    // topics written (ID0 .. IDn-1)
    };
    // Builds the pages' names and the contents list from the list-start
    // template's lines; `titleOf` reads a page's title (getHtmlTitle).
    static Pages buildList(const QList<SiteNode> &nodes, const QString &siteFolder, const QStringList &listStart,
                           const std::function<QString(const QString &)> &titleOf);
    // The collapse calls for ID1 .. IDn-1, each followed by CR LF.
    static QString collapseText(int folders);
    // The frame template with the first "%title", "%indexpage" and "%mainpage"
    // (any case) replaced.
    static QString fillFrameTemplate(QString frameTemplate, const QString &title, const QString &indexLink,
                                     const QString &mainLink);

    // Generates the site of the branch into its site folder: writes the index
    // page and the frame page from the templates found there. Returns the
    // frame page's full path, or an empty string with `error` set.
    static QString generate(const QList<SiteNode> &nodes, QString *error = nullptr);
};

// Makes sure the site folder holds the support file `name`: copies it there
// from the settings folder, which first gets it from the program's folder.
// When the file is still missing, says so (with "Action will be aborted" when
// `abortNote` is set) and returns false.
bool ensureSiteFile(const QString &siteFolder, const QString &name, bool abortNote, QWidget *parent = nullptr);

} // namespace zorvo
