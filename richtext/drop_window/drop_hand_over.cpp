/*
 * Files what the drop buffer holds: zone 1 becomes nodes under the current week's node in the
 * tree, zone 2 is appended to the general page and zone 3 to the weekly page. The constructor
 * works out the paths, and prepare() creates the folder and the general page and moves the weekly
 * page on to the given day, so it belongs before takeOver(). A page open in an editor receives the
 * drop in its document; otherwise the page file is loaded, extended and saved.
 */
#include "richtext/drop_window/drop_hand_over.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "richtext/drop_window/drop_buffer.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "richtext/picture/image_file_naming.h"
#include "shell/drag_and_drop/drop_tool_rules.h"
#include "shell/main_window/main_window.h"
#include "shell/tree/document_tree_logic.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/tree_model_adapter.h"

namespace zorvo {

namespace {

bool samePath(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // The canonical path sees through symbolic links but is empty for a missing file, so two
    // different missing files would look equal. Those are compared by absolute path instead.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// A page that does not exist yet is made empty (the reader then gives an
// empty document).
bool ensureFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return true;
    QString reason;
    if (writeFileAtomically(path, QByteArray(), &reason))
        return true;
    if (error)
        *error = QStringLiteral("Could not create \"%1\": %2").arg(path, reason);
    return false;
}

// A new node `caption` for `target` as the first child of `parent`, filled
// from the target through the association table.
TreeNode *addFirstChild(DocumentTreeWindow *tree, TreeNode *parent, const QString &caption, const QString &target)
{
    TreeItemModel *model = tree->tree()->treeModel();
    // Position 0 puts the newest node on top: targets a, b and c added in turn appear as c, b, a.
    TreeNode *node = model->insertNode(parent, 0, caption);
    TreeItemRecord &record = tree->NodeData(node);
    doctree::assignNodeTarget(target, *node, record);
    // Set once more because assignNodeTarget() is handed the node too; the caller's caption must
    // hold whatever it put there. nodeChanged() comes last, when node and record are complete.
    node->caption = caption;
    model->nodeChanged(node);
    return node;
}

// A page beside `page` that does not exist yet: "name-drops1.html", ...
QString freePageBeside(const QString &page)
{
    const QFileInfo info(page);
    // completeBaseName() drops only the last suffix: "a.b.html" leads to "a.b-drops1.html".
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-drops");
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = stem + QString::number(n) + QStringLiteral(".html");
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    // An empty result means all 9999 names are taken; the caller gives up then.
    return {};
}

// The style set a page of this folder is written with: the one its
// "rvf.css" names, as the settings file holds it.
int styleSetNumberOfFolder(const QString &page)
{
    QFile css(QFileInfo(page).absolutePath() + QStringLiteral("/rvf.css"));
    // A missing style sheet has size 0, passes the first test and fails to open, which gives set
    // 1.
    if (css.size() > 4 * 1024 * 1024 || !css.open(QIODevice::ReadOnly))
        return 1;
    const int n = HtmlPageFile::styleSetOfStyleSheet(QString::fromUtf8(css.readAll()));
    // The number comes from a file that could say anything, so a value outside 1 to
    // StyleSets::Count becomes 1 before it picks a set.
    return n >= 1 && n <= StyleSets::Count ? n : 1;
}

} // namespace

DropHandOver::DropHandOver(const QString &settingsFile) : m_settingsFile(settingsFile)
{
    // The folder has to come first, since both page paths are built from it.
    m_dropsFolder = DropTool::dropFolder(settingsFile);
    m_generalPage = DropTool::generalPage(m_dropsFolder);
    m_weeklyPage = DropTool::weeklyPage(m_dropsFolder, QDate::currentDate());
}

bool DropHandOver::prepare(DocumentTreeWindow *tree, const QDate &today, QString *error)
{
    // Worked out anew from the caller's date, because the path from the constructor goes stale
    // once the week changes. The weekly page itself is not created here but in takeOver(), when a
    // drop needs it.
    m_weeklyPage = DropTool::weeklyPage(m_dropsFolder, today);
    if (!QDir().mkpath(m_dropsFolder)) {
        if (error)
            *error = QStringLiteral("Could not create the folder \"%1\".").arg(m_dropsFolder);
        return false;
    }
    if (!ensureFile(m_generalPage, error))
        return false;
    // Called for its effect: it adds the node when the tree has none.
    if (tree)
        dropsNode(tree);
    return true;
}

TreeNode *DropHandOver::findDropsNode(DocumentTreeWindow *tree)
{
    if (!tree)
        return nullptr;
    TreeNode *found = nullptr;
    for (TreeNode *node : tree->treeData().nodes()) {
        // Upper and lower case count as equal, and the first match wins wherever it stands in the
        // tree.
        if (node->caption.toLower() == QLatin1String("drops")) {
            found = node;
            break;
        }
    }
    return found;
}

TreeNode *DropHandOver::dropsNode(DocumentTreeWindow *tree)
{
    if (TreeNode *node = findDropsNode(tree))
        return node;
    TreeNode *first = tree ? tree->treeData().root() : nullptr;
    if (!first)
        return nullptr; // a tree that is not loaded gets no nodes
    TreeNode *node = addFirstChild(tree, first, QStringLiteral("Drops"), m_generalPage);
    TreeItemRecord &record = tree->NodeData(node);
    // The kinds are set after addFirstChild(), which fills the record from the target and could
    // otherwise overwrite them.
    record.setDefaultKind(ItemKind::HtmlRtfEditor);
    record.setAlternativeKind(ItemKind::None);
    return node;
}

TreeNode *DropHandOver::weekNode(DocumentTreeWindow *tree)
{
    TreeNode *drops = dropsNode(tree);
    if (!drops)
        return nullptr;
    // The caption is the page's file name without its suffix, so a new weekly page leads to a new
    // node. Only direct children of the drops node are compared.
    const QString week = QFileInfo(m_weeklyPage).completeBaseName();
    for (int i = 0; i < drops->childCount(); ++i)
        if (drops->child(i)->caption.toLower() == week.toLower())
            return drops->child(i);
    TreeNode *node = addFirstChild(tree, drops, week, m_weeklyPage);
    TreeItemRecord &record = tree->NodeData(node);
    record.setDefaultKind(ItemKind::HtmlRtfEditor);
    record.setAlternativeKind(ItemKind::None);
    return node;
}

// Writes each picture of the buffer as a PNG file beside the page and points the item at that
// file. It works on a copy of the item list and puts it back only if something changed. A failed
// picture does not stop the others.
bool DropHandOver::savePictures(RichDocument &buffer, const QString &page, QString *error)
{
    bool allWritten = true;
    RichItemList items = buffer.items();
    bool changed = false;
    for (RichItem &item : items) {
        if (!item.picture || item.picture->data.isEmpty())
            continue;
        const QImage image = item.picture->image();
        if (image.isNull())
            continue;
        const QString name = newImageFileName(page, "png");
        // Without a free name the picture stays embedded as it came, and this does not count as a
        // failed write.
        if (name.isEmpty())
            continue;
        const QString path = QFileInfo(page).absolutePath() + QLatin1Char('/') + name;
        AtomicFile file(path);
        // The file takes its place only with commit(), so a failed open or encode leaves no
        // half-written picture under the name.
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            // The picture stays in the drop as it came.
            if (error && allWritten)
                *error = QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString());
            // Cleared after the message is built, so the error names the first failed picture and
            // later ones do not replace it.
            allWritten = false;
            continue;
        }
        // The item's picture is shared and const, so a copy is changed and then put in its place.
        auto picture = std::make_shared<RichPicture>(*item.picture);
        QFile written(path);
        if (written.open(QIODevice::ReadOnly))
            picture->data = written.readAll();
        picture->format = "png";
        picture->name = path;
        picture->imageFileName = path;
        item.picture = picture;
        changed = true;
    }
    if (changed)
        buffer.setItems(items);
    return allWritten;
}

// Has three outcomes. False means nothing was saved, with the reason in error. True with writtenTo
// equal to page is the plain case. True with another writtenTo means the page could not be read,
// and error then says why although the drop was saved.
bool DropHandOver::appendToPageFile(const QString &page, RichDocument &items, QString *writtenTo, QString *error)
{
    const int setNumber = styleSetNumberOfFolder(page);
    StyleSets sets;
    if (!m_settingsFile.isEmpty())
        sets.load(IniFile(m_settingsFile));
    RichDocument doc;
    doc.setStyleSet(sets.set(setNumber));
    QString target = page;
    QString reason;
    // Creating the page first lets a new page take the same load, append and save path as an
    // existing one.
    if (!ensureFile(page, error))
        return false;
    if (!HtmlPageFile::load(doc, page, &reason)) {
        // A page the reader cannot take is never written over: the drop
        // goes to a page of its own beside it.
        target = freePageBeside(page);
        if (target.isEmpty()) {
            if (error)
                *error = reason;
            return false;
        }
        // A failed load may have left part of the page in the document, which must not end up in
        // the new file. The style set is then given again.
        doc.clear();
        doc.setStyleSet(sets.set(setNumber));
    }
    doc.appendDocument(items);
    if (!HtmlPageFile::save(doc, target, setNumber, error))
        return false;
    if (writtenTo)
        *writtenTo = target;
    if (target != page && error)
        *error = reason;
    return true;
}

void DropHandOver::takeOver(int zone, RichDocument &buffer, DocumentTreeWindow *tree, MainWindow *main)
{
    if (zone == 1 || zone == 3) {
        // A failure for zone 3 is reported with the drop that it stops.
        QString error;
        // Zone 1 never opens the page later, so its failure has to be shown here; the nodes are
        // still added.
        if (!ensureFile(m_weeklyPage, &error) && zone == 1)
            DialogService::showMessage(error);
    }
    if (zone == 1 && tree) {
        TreeNode *week = weekNode(tree);
        // Without a week node the list is empty and the loop does nothing.
        for (const RichItem &item : week ? buffer.items() : RichItemList()) {
            if (!item.isText())
                continue;
            QString target, caption;
            if (item.style == DropBuffer::LinkStyle) {
                // Only the part before the first bar is the target: "page.html|top" gives
                // "page.html".
                target = item.tag.section(QLatin1Char('|'), 0, 0).trimmed();
                caption = item.text.trimmed();
            } else {
                target = item.text.trimmed();
                caption = QFileInfo(target).fileName();
            }
            // Skips the empty items that close each entry and the two blanks before a dropped
            // link, which trim to nothing.
            if (target.isEmpty())
                continue;
            // A path ending in a slash, such as "/data/photos/", has no file name and is shown
            // whole.
            if (caption.isEmpty())
                caption = target;
            addFirstChild(tree, week, caption, target);
        }
    } else if (zone == 2 || zone == 3) {
        if (zone == 3 && tree)
            weekNode(tree);
        const QString page = zone == 2 ? m_generalPage : m_weeklyPage;
        QString pictureError;
        // Pictures go to disk before the items are appended, so that the page takes over items
        // that already name their files. A failure is shown but does not hold back the drop.
        if (!savePictures(buffer, page, &pictureError))
            DialogService::showMessage(pictureError);
        RichTextEditorWindow *editor = nullptr;
        if (main) {
            for (ChildWindow *child : main->childForms()) {
                auto *e = qobject_cast<RichTextEditorWindow *>(child);
                if (e && samePath(e->fileName, page)) {
                    editor = e;
                    break;
                }
            }
        }
        // Writing the file behind an open editor would leave two versions of the page, so the open
        // document is extended and marked modified; saving it is left to the editor.
        if (editor) {
            // The drop goes into the page as it is on disk now.
            editor->reloadIfChangedOnDisk();
            editor->document().appendDocument(buffer);
            editor->setModified(true);
        } else {
            QString writtenTo, error;
            if (!appendToPageFile(page, buffer, &writtenTo, &error))
                DialogService::showMessage(QStringLiteral("The drop could not be added to \"%1\": %2").arg(page, error));
            else if (writtenTo != page)
                DialogService::showMessage(
                    QStringLiteral("\"%1\" could not be read as a page (%2); the drop was written to \"%3\" instead.")
                        .arg(page, error, writtenTo));
        }
    }
    // The buffer's owner relies on it being empty on return, so it is cleared on each path, also
    // after a failure.
    buffer.clear();
}

} // namespace zorvo
