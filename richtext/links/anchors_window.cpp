/*
 * Lists the checkpoint names of one editor's document as they stood at the last refresh and turns
 * mouse presses on them into editor actions. An event filter on the tree's viewport catches the
 * presses, since item views get their mouse events there, and passes the name to the left or right
 * button's handler. Both handlers then return the keyboard to the editor.
 */
#include "richtext/links/anchors_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/command_bus.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/links/link_tools.h"
#include "richtext/links/rich_links.h"

namespace zorvo {

AnchorsWindow::AnchorsWindow(RichTextEditorWindow *editor)
    : QWidget(editor, Qt::Tool | Qt::WindowStaysOnTopHint), m_editor(editor)
{
    setObjectName(QStringLiteral("Form_anchors"));
    setWindowTitle(QStringLiteral("Anchors"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    refreshButton = new QPushButton(QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("panel_refresh"));
    layout->addWidget(refreshButton);
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("tree_anchors"));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->viewport()->installEventFilter(this);
    layout->addWidget(tree, 1);
    resize(200, 300);
    connect(refreshButton, &QPushButton::clicked, this, &AnchorsWindow::refreshAnchors);
}

void AnchorsWindow::refreshAnchors()
{
    if (!m_editor)
        return;
    const BgrColor color = m_editor->document().styleSet().backgroundColor;
    QPalette p = tree->palette();
    p.setColor(QPalette::Base, color == clNone ? QColor(Qt::white) : bgrToQColor(color));
    tree->setPalette(p);
    tree->clear();
    // Entries come in document order. A name used twice is listed twice, but a click on either
    // goes to the first, as the lookup is by name.
    for (const RichLinks::Checkpoint &c : RichLinks::checkpoints(m_editor->document()))
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{c.name}));
    show();
    raise();
}

void AnchorsWindow::focusEditor()
{
    if (!m_editor)
        return;
    m_editor->raise();
    m_editor->setFocus();
    m_editor->documentView->setFocus();
    // This tool window is a top-level window of its own, so setting the focus is not enough while
    // it is the active one.
    if (QWidget *main = qobject_cast<QWidget *>(ChildWindow::mainForm()))
        main->activateWindow();
}

void AnchorsWindow::anchorClicked(const QString &name)
{
    if (!m_editor)
        return;
    // The name is looked up anew: if it has gone since the last refresh nothing scrolls, yet the
    // editor still gets the focus.
    LinkTools::scrollToCheckpoint(m_editor, name.trimmed());
    focusEditor();
}

void AnchorsWindow::anchorRightClicked(const QString &name)
{
    if (!m_editor)
        return;
    // The command's arguments hold no name, so requestText must be set before it is sent.
    m_editor->requestText = name;
    sendChildCommand(m_editor, ccInsertAnchorLink, 0, this);
    focusEditor();
}

bool AnchorsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = tree->itemAt(mouse->position().toPoint());
        if (item) {
            tree->setCurrentItem(item);
            if (mouse->button() == Qt::RightButton)
                anchorRightClicked(item->text(0));
            else if (mouse->button() == Qt::LeftButton)
                anchorClicked(item->text(0));
            // The press ends here; one that hits no entry goes on to the default handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AnchorsWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

} // namespace zorvo
