#pragma once
// The main window's side of the drop window: the drop folder beside the
// settings file with its pages, the tree nodes the drops are filed under,
// and the taking over of a drop buffer for a zone:
//   1 "Weekly List"  every path or link of the buffer becomes a node under
//                    this week's node (the last one dropped on top);
//   2 "General Doc"  the buffer is appended to "drops.html";
//   3 "Weekly Doc"   the buffer is appended to this week's page.
// A page that a rich-text editor window shows gets the items in that window;
// otherwise the page file is read, the items appended and the page written
// back in one piece. Pictures become PNG files in the drop folder.
#include <QDate>
#include <QString>
#include <functional>

namespace zorvo {

class DocumentTreeWindow;
class MainWindow;
class RichDocument;
class TreeNode;

class DropHandOver
{
public:
    explicit DropHandOver(const QString &settingsFile);

    // The drop folder, "drops.html" and the "Drops" node are made when
    // missing; this week's page is named after `today`. False (with the
    // reason) when the folder or the page cannot be made.
    bool prepare(DocumentTreeWindow *tree, const QDate &today, QString *error);

    QString dropsFolder() const { return m_dropsFolder; }
    QString generalPage() const { return m_generalPage; }
    QString weeklyPage() const { return m_weeklyPage; }

    // Takes the buffer over for `zone` and empties it. `main` finds a
    // rich-text window that shows the page (may be null).
    void takeOver(int zone, RichDocument &buffer, DocumentTreeWindow *tree, MainWindow *main);

    // The first node (in tree order) captioned "drops" in any case; null
    // when there is none.
    static TreeNode *findDropsNode(DocumentTreeWindow *tree);
    // The drops node, added as "Drops", the first child of the first node,
    // when missing.
    TreeNode *dropsNode(DocumentTreeWindow *tree);
    // This week's node under the drops node, added on top when missing.
    TreeNode *weekNode(DocumentTreeWindow *tree);

    // Appends items to a page file through the HTML reader and writer. A
    // page that cannot be read is left alone: the items go to a new page
    // beside it, whose path comes back in `writtenTo`. False with the reason
    // when nothing could be written.
    bool appendToPageFile(const QString &page, RichDocument &items, QString *writtenTo, QString *error);

private:
    // False with the first file that could not be written and why; such a
    // picture stays in the buffer as it came.
    bool savePictures(RichDocument &buffer, const QString &page, QString *error);

    QString m_settingsFile;
    QString m_dropsFolder;
    QString m_generalPage;
    QString m_weeklyPage;
};

} // namespace zorvo
