/*
 * Turns keys, mouse presses and drags on the settings tree into calls on the view's function
 * hooks; the view itself changes no node. Every hook is optional and is tested before it is
 * called. A drag keeps its node in m_dragged while the drag runs, and the drop reads it from
 * there. The caption editor is a line edit laid over the viewport, and an edit, however it ends,
 * ends in endEdit(), which clears the edit state before it reports the text.
 */
#include "measurement/acquisition/settings_tree_view.h"

#include "measurement/nodes/node_tree_model.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyledItemDelegate>

namespace zorvo {

namespace {

// Paints "color" and "grid_color" nodes on the colour they stand for.
class ColorNodeDelegate : public QStyledItemDelegate
{
public:
    ColorNodeDelegate(SettingsTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The match ignores case and outer blanks, so " Color" counts too. A selected row keeps
        // its usual highlight, and without the hook the row looks like any other.
        const QString caption = index.data(Qt::DisplayRole).toString().trimmed().toLower();
        if ((caption == QLatin1String("color") || caption == QLatin1String("grid_color"))
            && m_view->colorNodeBackground && !(option->state & QStyle::State_Selected))
            option->backgroundBrush = m_view->colorNodeBackground();
    }

private:
    SettingsTreeView *m_view;
};

constexpr char DragMime[] = "application/x-zorvo-settings-node";

} // namespace

SettingsTreeView::SettingsTreeView(NodeTreeModel *model, QWidget *parent)
    : QTreeView(parent), m_model(model)
{
    setModel(model);
    setHeaderHidden(true);
    // The view is the delegate's parent and deletes it; setItemDelegate() alone takes no
    // ownership.
    setItemDelegate(new ColorNodeDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScroll(true);
    setAutoScrollMargin(14);
    // Qt's own item editors stay off, so editSelected() is the one way into an edit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
}

TreeNode *SettingsTreeView::selectedNode() const
{
    return m_model->nodeOf(currentIndex());
}

void SettingsTreeView::selectNode(TreeNode *node)
{
    const QModelIndex index = m_model->indexOf(node);
    setCurrentIndex(index);
    scrollTo(index);
}

TreeNode *SettingsTreeView::pressedNode() const
{
    // The node may have left the tree since the press, so the stored pointer is looked up before
    // it is handed out; a node that is gone gives the root.
    if (m_pressed && m_model->tree().contains(m_pressed))
        return m_pressed;
    return m_model->tree().root();
}

bool SettingsTreeView::hitsIcon(const QModelIndex &index, const QPoint &pos) const
{
    const QRect r = visualRect(index);
    // With a row starting at x = 40 and 16 pixel icons, x from 40 to 59 hits. Only x is compared:
    // the callers found the index at this same position, so the row already fits.
    return pos.x() >= r.left() && pos.x() < r.left() + iconSize().width() + 4 && r.isValid()
           && !index.data(Qt::DecorationRole).isNull();
}

bool SettingsTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        // The key that ends the edit is taken here: passed on to the tree,
        // Enter would run the node a second time.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            endEdit(key != Qt::Key_Escape);
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

void SettingsTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Executed, and taken so that no beep follows.
        if (executeRequested && selectedNode())
            executeRequested(selectedNode());
        event->accept();
        return;
    }
    // While a caption is being edited, Delete must not ask for the node's removal and goes to the
    // base class instead.
    if (event->key() == Qt::Key_Delete && !m_editor) {
        if (deleteRequested && selectedNode())
            deleteRequested(selectedNode());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F2) {
        editSelected();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void SettingsTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Noted for each button before any early return, so pressedNode() and pressedOnIcon() also
    // describe middle and right presses.
    m_pressed = index.isValid() ? m_model->nodeOf(index) : m_model->tree().root();
    m_pressedOnIcon = index.isValid() && hitsIcon(index, event->position().toPoint());
    if (event->button() == Qt::MiddleButton) {
        if (executeRequested && selectedNode())
            executeRequested(selectedNode());
        return;
    }
    if (event->button() == Qt::RightButton && index.isValid())
        setCurrentIndex(index);
    QTreeView::mousePressEvent(event);
}

void SettingsTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    TreeNode *node = m_model->nodeOf(index);
    // Only a leaf is executed. A node with children goes to the base class, which expands or
    // collapses it.
    if (node && node->childCount() == 0 && event->button() == Qt::LeftButton) {
        if (executeRequested)
            executeRequested(node);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void SettingsTreeView::startDrag(Qt::DropActions)
{
    m_dragged = selectedNode();
    if (!m_dragged)
        return;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The data is empty because only the format name is tested; the node itself travels in
    // m_dragged.
    mime->setData(QString::fromLatin1(DragMime), QByteArray());
    drag->setMimeData(mime);
    // exec() returns when the drag is over, so dropEvent() runs inside this call and m_dragged may
    // be cleared right after it.
    drag->exec(Qt::MoveAction);
    m_dragged = nullptr;
}

void SettingsTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(DragMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event); // scrolls near the edges
    // The base class accepts or ignores by its own rules, so this decision has to come after its
    // call to win.
    if (event->source() == this && indexAt(event->position().toPoint()).isValid())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    TreeNode *target = m_model->nodeOf(index);
    if (event->source() != this || !m_dragged || !target) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::IgnoreAction); // the window moves the node itself
    event->accept();
    if (dropped)
        dropped(m_dragged, target, hitsIcon(index, event->position().toPoint()));
}

void SettingsTreeView::editSelected()
{
    TreeNode *node = selectedNode();
    if (!node || m_editor || (canEdit && !canEdit(node)))
        return;
    m_editNode = node;
    m_editor = new QLineEdit(viewport());
    m_editor->setObjectName(QStringLiteral("captionEditor"));
    m_editor->setText(node->caption);
    const QRect r = visualRect(m_model->indexOf(node));
    m_editor->setGeometry(r.left() + iconSize().width() + 4, r.top(), qMax(120, r.width()), r.height() + 4);
    m_editor->selectAll();
    m_editor->show();
    m_editor->setFocus();
    // editingFinished also comes when the editor loses the focus, so a click elsewhere keeps the
    // text.
    connect(m_editor, &QLineEdit::editingFinished, this, [this] { endEdit(true); });
    m_editor->installEventFilter(this);
}

void SettingsTreeView::commitEdit()
{
    endEdit(true);
}

void SettingsTreeView::endEdit(bool keep)
{
    if (!m_editor)
        return;
    QLineEdit *editor = m_editor;
    TreeNode *node = m_editNode;
    // Cleared first: hiding the editor or moving the focus can emit editingFinished and enter
    // endEdit() again. That inner call then finds no editor and returns, so the edit is reported
    // once.
    m_editor = nullptr;
    m_editNode = nullptr;
    const QString text = editor->text();
    editor->hide();
    // This may run inside the editor's own signal or key event, so it can't be deleted on the
    // spot.
    editor->deleteLater();
    setFocus();
    // A node removed during the edit is no longer in the tree; its text is dropped.
    if (keep && node && m_model->tree().contains(node) && edited)
        edited(node, text);
}

} // namespace zorvo
