/*
 * Connects link and anchor actions of an editor window to the RichLinks functions that read and
 * change its document. install registers hooks; each window created afterwards gets a LinkTools as
 * its child, and later hook calls find it again through of. The methods take the caret from the
 * view, let RichLinks do the work and, where text was inserted, hand the moved cursor back.
 * Dialogs and the anchors window are made on first use and kept for the next.
 */
#include "richtext/links/link_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_editor_status_bar.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/links/anchors_window.h"
#include "richtext/links/link_dialogs.h"
#include "richtext/links/rich_links.h"
#include "shell/data/shared_services.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

// One runner shared by all windows. While it is empty, run shows dialogs with exec.
std::function<int(QDialog *)> &LinkTools::dialogRunner()
{
    static std::function<int(QDialog *)> runner;
    return runner;
}

// Call this once: a second call would append another creation hook and give every new window two
// LinkTools.
void LinkTools::install()
{
    RichTextEditorWindow::Hooks &h = RichTextEditorWindow::hooks();
    h.onCreated.push_back([](RichTextEditorWindow *w) { new LinkTools(w); });
    h.followLink = [](RichTextEditorWindow *w, const QString &tag) {
        if (LinkTools *t = of(w))
            t->followLink(tag);
    };
    h.editLink = [](RichTextEditorWindow *w) {
        if (LinkTools *t = of(w))
            t->editLink();
    };
    h.showAnchors = [](RichTextEditorWindow *w) {
        if (LinkTools *t = of(w))
            t->showAnchors();
    };
    h.insertAnchorLink = [](RichTextEditorWindow *w, const QString &name) {
        if (LinkTools *t = of(w))
            t->insertAnchorLink(name);
    };
}

// Null for a null window or one made before install ran; the hooks then do nothing.
LinkTools *LinkTools::of(RichTextEditorWindow *window)
{
    return window ? window->findChild<LinkTools *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The window's context menu, horizontal line action and document view must exist by now, since all
// three are used here. The window owns this object as its parent.
LinkTools::LinkTools(RichTextEditorWindow *window)
    : QObject(window), m_window(window)
{
    QMenu *menu = window->contextMenu;
    // Beside "Insert Page Break" and the other inserting items.
    QAction *before = window->horizontalLineAction;
    editAnchorAction = new QAction(QStringLiteral("Edit/Insert Anchor ..."), menu);
    editAnchorAction->setObjectName(QStringLiteral("menu_EditAnchor"));
    showAnchorsAction = new QAction(QStringLiteral("Show Anchors"), menu);
    showAnchorsAction->setObjectName(QStringLiteral("showAnchorsAction"));
    menu->insertAction(before, editAnchorAction);
    menu->insertAction(before, showAnchorsAction);
    connect(editAnchorAction, &QAction::triggered, this, &LinkTools::editCheckpoint);
    connect(showAnchorsAction, &QAction::triggered, this, &LinkTools::showAnchors);
    // The caret may have moved in or out of a table since the last time, so this is decided at
    // each opening of the menu.
    connect(menu, &QMenu::aboutToShow, this, [this] { editAnchorAction->setEnabled(!m_window->caretInTable()); });
    window->documentView->urlInserter = [this](const QMimeData *source) { return insertUrl(source); };
}

AnchorsWindow *LinkTools::anchorsWindow() const { return m_anchors; }
EditLinkDialog *LinkTools::editLinkDialog() const { return m_editLink; }
CheckpointDialog *LinkTools::checkpointDialog() const { return m_checkpoint; }

int LinkTools::run(QDialog *dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog->exec();
}

bool LinkTools::scrollToCheckpoint(RichTextEditorWindow *window, const QString &name)
{
    const int pos = RichLinks::findCheckpoint(window->document(), name);
    if (pos < 0)
        return false;
    RichTextView *view = window->documentView;
    QTextCursor c(window->document().textDocument());
    c.setPosition(pos);
    view->setTextCursor(c);
    // The anchor comes to the top of the view where the page is long enough.
    QAbstractTextDocumentLayout *layout = window->document().textDocument()->documentLayout();
    // The size itself is not needed. Qt's standard layout finishes any pending layout when asked
    // for it, so that the paragraph's place and the scroll range are settled before they are used.
    layout->documentSize();
    const QRectF r = layout->blockBoundingRect(c.block());
    // The scroll bar limits the value to its range: with a paragraph at 1200 and a maximum of 900
    // the view stops at 900. The call after it covers a caret that is still out of view, such as
    // one far down a tall paragraph.
    view->verticalScrollBar()->setValue(int(r.top()));
    view->ensureCursorVisible();
    return true;
}

void LinkTools::followLink(const QString &tag)
{
    const RichLinks::Jump jump = RichLinks::decideJump(tag, m_window->fileName);
    switch (jump.action) {
    case RichLinks::Jump::ScriptBlock: {
        if (jump.keptPart > 0) {
            // A part of the page kept as written, not an address.
            const QStringList &parts = m_window->document().htmlPage().keptParts;
            const QString first = jump.keptPart <= parts.size()
                                      ? parts[jump.keptPart - 1].section(QLatin1Char('\n'), 0, 0).trimmed().left(80)
                                      : QString();
            m_window->statusBar->setText(QStringLiteral("part %1 of the page, kept as written (not a link)  %2")
                                             .arg(jump.keptPart)
                                             .arg(first));
            return;
        }
        // A stand-in for a script of the page, not an address.
        const QStringList &blocks = m_window->document().htmlPage().scriptBlocks;
        QString first;
        if (jump.scriptBlock >= 1 && jump.scriptBlock <= blocks.size())
            first = blocks[jump.scriptBlock - 1].section(QLatin1Char('\n'), 0, 0).trimmed().left(80);
        m_window->statusBar->setText(QStringLiteral("script block %1 (not a link)  %2").arg(jump.scriptBlock).arg(first));
        return;
    }
    case RichLinks::Jump::ScrollToAnchor:
        scrollToCheckpoint(m_window, jump.anchor);
        return;
    case RichLinks::Jump::Open:
        // decideJump leaves the file empty for web and mail addresses, so those skip this check.
        // For "page.htm#top" the file is the page alone, while the target sent on keeps the
        // "#top".
        if (!jump.file.isEmpty() && !QFileInfo::exists(jump.file)) {
            DialogService::showMessage(QStringLiteral("File not found:\n\n") + jump.file, m_window);
            return;
        }
        m_window->requestFile = jump.target;
        m_window->sendToMain(ccOpenLink);
        return;
    }
}

bool LinkTools::editLink()
{
    RichTextView *view = m_window->documentView;
    const RichLinks::CaretLink link = RichLinks::caretLink(view->textCursor());
    if (!link.isValid() || view->isReadOnly())
        return false;
    if (!m_editLink)
        m_editLink = new EditLinkDialog(m_window);
    m_editLink->setLink(link.tag, link.text);
    if (run(m_editLink) != QDialog::Accepted)
        return false;
    QString tag;
    // OK with nothing changed ends here, so the document is not marked as modified.
    if (!m_editLink->changedTag(tag))
        return false;
    RichLinks::setLinkTag(m_window->document(), link, tag);
    m_window->setModified(true);
    return true;
}

void LinkTools::editCheckpoint()
{
    RichTextView *view = m_window->documentView;
    if (view->isReadOnly())
        return;
    const QTextCursor caret = view->textCursor();
    const RichLinks::CaretCheckpoint cp = RichLinks::caretCheckpoint(m_window->document(), caret);
    if (!m_checkpoint)
        m_checkpoint = new CheckpointDialog(m_window);
    // The number only sets the dialog's state, a negative one meaning that OK will add. The calls
    // below find the checkpoint again from the caret.
    m_checkpoint->setCheckpoint(cp.number, cp.checkpoint.name, RichLinks::tagToText(cp.checkpoint.tag));
    switch (run(m_checkpoint)) {
    case CheckpointDialog::Accepted:
        // The tag comes back from the hidden field, so renaming a checkpoint keeps its tag, except
        // that textToTag turns "0" into an empty one.
        RichLinks::setCaretCheckpoint(m_window->document(), caret, m_checkpoint->nameEdit->text(),
                                      RichLinks::textToTag(m_checkpoint->tagEdit->text()));
        break;
    case CheckpointDialog::Deleted:
        RichLinks::removeCaretCheckpoint(m_window->document(), caret);
        break;
    default:
        break;
    }
}

void LinkTools::showAnchors()
{
    if (!m_anchors)
        m_anchors = new AnchorsWindow(m_window);
    // Works as a switch: a visible window is hidden, while a new or hidden one gets a fresh title
    // and list. For "guide.htm" the title is "guide  Anchors".
    if (m_anchors->isVisible()) {
        m_anchors->hide();
        return;
    }
    m_anchors->setWindowTitle(QFileInfo(m_window->fileName).completeBaseName() + QStringLiteral("  Anchors"));
    m_anchors->refreshAnchors();
}

void LinkTools::insertAnchorLink(const QString &name)
{
    RichTextView *view = m_window->documentView;
    if (view->isReadOnly())
        return;
    QTextCursor c = view->textCursor();
    RichLinks::insertAnchorLink(m_window->document(), c, name);
    // The insertion moved this copy of the cursor behind the link and its trailing space; the
    // view's own caret has to be set from it.
    view->setTextCursor(c);
}

bool LinkTools::insertUrl(const QMimeData *source)
{
    RichTextView *view = m_window->documentView;
    if (!source || !source->hasUrls() || view->isReadOnly())
        return false;
    // Only the first address is taken; an empty list yields an empty URL, which is refused below.
    const QUrl url = source->urls().value(0);
    // Files are the picture and drop tools' business.
    if (url.isLocalFile() || url.isEmpty())
        return false;
    const QString target = url.toString();
    QString text = target;
    // A browser's URL format may carry the link's title after the address.
    if (source->hasFormat(QStringLiteral("text/x-moz-url"))) {
        // The data is UTF-16 with the address on the first line and the title on the second. Its
        // size is in bytes, hence the halving: 40 bytes are 20 code units. Without a title the
        // address stays as the text.
        const QString moz = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(source->data(QStringLiteral("text/x-moz-url")).constData()),
            source->data(QStringLiteral("text/x-moz-url")).size() / 2);
        const QString title = moz.section(QLatin1Char('\n'), 1, 1).trimmed();
        if (!title.isEmpty())
            text = title.left(1000);
    }
    QString tag;
    makeRelativeLink(target, m_window->fileName, tag);
    QTextCursor c = view->textCursor();
    RichLinks::insertDroppedLink(m_window->document(), c, text, tag);
    view->setTextCursor(c);
    // The item is looked up after the insertion, because the new paragraphs shift the positions
    // behind them.
    postChildCommand(m_window, RichLinks::itemAtPosition(m_window->document(), c.position()), 0, m_window,
                     WM_RVESELECTITEM);
    return true;
}

} // namespace zorvo
