#pragma once
// The anchors window of one rich-text editor window: lists the page's
// checkpoints, scrolls to one on a click, and asks the editor to insert a
// link to one on a right click. Closing it only hides it.
#include <QPointer>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace zorvo {

class RichTextEditorWindow;

class AnchorsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AnchorsWindow(RichTextEditorWindow *editor);

    // Refills the list from the editor's document and shows the window.
    void refreshAnchors();
    // What a click and a right click on the node of `name` do.
    void anchorClicked(const QString &name);
    void anchorRightClicked(const QString &name);

    QTreeWidget *tree = nullptr;
    QPushButton *refreshButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusEditor();
    QPointer<RichTextEditorWindow> m_editor;
};

} // namespace zorvo
