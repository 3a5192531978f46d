#pragma once
// The table tools of a rich-text editor window: the "Insert Table" button on
// the paragraph panel, the table pop-up menu (insert, delete, merge,
// unmerge, split, select, cell alignment and colour, properties), the count
// prompt it asks with, and Tab / Shift+Tab from cell to cell. One per
// window, made by install()'s hook.
#include <QDialog>
#include <QObject>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QToolButton;
namespace zorvo {

class RichTextEditorWindow;

// The count prompt of the table menu: a bold label, a count 0..100 preset to
// 1, and OK.
class TableCountPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit TableCountPrompt(QWidget *parent = nullptr);
    QLabel *label = nullptr;
    QSpinBox *countBox = nullptr;
    // Asks; false when closed without OK.
    bool ask(const QString &text, int &count);
};

class TableTools : public QObject
{
    Q_OBJECT
public:
    explicit TableTools(RichTextEditorWindow *window);
    static void install();
    static TableTools *of(RichTextEditorWindow *window);

    // Answers the count prompt instead of showing it (tests); false = closed without OK.
    static std::function<bool(const QString &text, int &count)> &countAnswer();

    QToolButton *insertTableButton = nullptr;
    QMenu *tableMenu = nullptr;
    QAction *tableProperties = nullptr;
    QAction *mergeAction = nullptr;
    QAction *deleteTableAction = nullptr;
    QList<QAction *> rowColumnActions;        // insert and delete rows and columns
    QList<QAction *> splitUnmergeActions;     // the Split Cells and Unmerge items
    QAction *alignActions[3] = {nullptr, nullptr, nullptr};
    QAction *colorAction = nullptr;

    // The item of the table menu by its tag (1..16).
    void operation(int tag);
    // The table menu's items for the caret; false when no table is current.
    bool updateMenu();
    void showMenu(const QPoint &globalPos);
    void insertTable();
    void editTable();
    void deleteTable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool askCount(const QString &text, int &count);
    bool editable() const;

    RichTextEditorWindow *m_window;
    TableCountPrompt *m_prompt = nullptr;
};

} // namespace zorvo
