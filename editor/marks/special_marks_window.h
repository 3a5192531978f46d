#pragma once
// Doc links: a line of a source tied to an object of the project's diagram.
// In the editor a doc link is a gutter mark numbered 50 to 59; each main
// program (and each TI-84, BZC or script document) has a mark window that
// lists the project's doc links and keeps them in [Special Marks] of its
// project file. The main window relays between editors, this window and the
// diagram window.
#include <QPointer>
#include <QWidget>

#include "editor/marks/doc_link_list.h"
#include "shell/data/item_kinds.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zorvo {

class CodeEditorWindow;

class SpecialMarksWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SpecialMarksWindow(CodeEditorWindow *owner);

    QTreeWidget *markTree = nullptr;
    DocLinkList links;
    QPointer<CodeEditorWindow> specialMarksOwner;

    // Reads the window's place and the stored links; the owner's own links
    // show in its text at once.
    void loadSpecialMarks();
    // A document of the project closes: its links are stored with their
    // present lines; a closing main program also stores the window.
    bool saveSpecialMarks(CodeEditorWindow *editor, QString *error = nullptr);
    // A file of the project opens: its links show in its text.
    void restoreFileSpecialMarks(CodeEditorWindow *editor);

    // A new link at a line of an editor (nothing when all ten are taken).
    int addSpecialMark(int line, CodeEditorWindow *editor);
    int allocSpecialMark();

    // Row of mark m (1-based below the root), 0 when none.
    int findMarkRow(int mark) const;
    void selectMark(int mark);
    void activateMark(int mark);
    // Drops the row and deletes its key from the project file at once.
    void removeMark(int mark);

    // A click on a row: the owner opens the row's file at the mark.
    void clickRow(QTreeWidgetItem *item);
    QTreeWidgetItem *rowItem(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *addRowItem(const DocLinkRow &row);
    QString projectFile() const;

    QTreeWidgetItem *m_root = nullptr;
};

// Kinds that own a mark window: 3, 51, 54, 58..62.
bool ownsSpecialMarks(ItemKind kind);
// The mark window a document's links belong to: its own, or that of the
// open main program of its language (kinds 4, 27, 52); nullptr when none.
SpecialMarksWindow *specialMarksFor(CodeEditorWindow *editor);

// Doc-link handling at a document's opening and closing, by its kind.
void openEditorSpecialMarks(CodeEditorWindow *editor);
void closeEditorSpecialMarks(CodeEditorWindow *editor);

// The editor moves to the line of its mark m.
void gotoMarkLine(CodeEditorWindow *editor, int mark);

// "Test LINKER marks": the document's own mark window is hidden when shown,
// else shown.
void toggleSpecialMarksWindow(CodeEditorWindow *editor);

// Fills the main window's mark relays and the "Test LINKER marks" item.
void installSpecialMarks();

} // namespace zorvo
