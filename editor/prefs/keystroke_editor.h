#pragma once
// "Keystroke Editor": the key and alternate key of every command of an
// editor, edited on a copy; the editor takes the list only on OK.
#include <QDialog>
#include <QList>

class QsciScintilla;
class QTableWidget;
class QKeySequenceEdit;
class QPushButton;

namespace zorvo {

struct Keystroke
{
    QString Description;
    int Key = 0;        // Qt key code with modifiers, 0 for none
    int alternateKey = 0;
};

// The editor's command keys, in the editor's command order.
QList<Keystroke> editorKeystrokes(QsciScintilla *editor);
// Gives the editor's commands the keys of the list (same order); keys the
// editor cannot use are left as they were.
void setEditorKeystrokes(QsciScintilla *editor, const QList<Keystroke> &keys);
// "Ctrl+Shift+Z" style text of a key, "" for none.
QString keystrokeText(int key);

class KeystrokeEditor : public QDialog
{
    Q_OBJECT
public:
    explicit KeystrokeEditor(const QList<Keystroke> &keys, QWidget *parent = nullptr);

    QList<Keystroke> keystrokes() const { return m_keys; }
    // Sets the key (column 1) or alternate key (column 2) of row `row`.
    void setKey(int row, bool alternate, int key);

    QTableWidget *keyTable = nullptr;
    QKeySequenceEdit *keyEdit = nullptr;
    QKeySequenceEdit *alternateKeyEdit = nullptr;

private:
    void showRow(int row);
    void fillRow(int row);
    QList<Keystroke> m_keys;
    bool m_filling = false;
};

} // namespace zorvo
