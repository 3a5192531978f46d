#pragma once
// Change notices of a QsciScintilla whose cost does not grow with where the
// change is made.
//
// QScintilla answers every "text inserted" and "text deleted" notice of
// Scintilla, and every caret move once an accessibility object exists for the
// editor, by counting the characters from the start of the document to the
// place (it tells accessibility clients a character offset). A key typed at
// the end of a 50 MB file then walks 50 MB, twice. With this attached:
// - Scintilla sends the notices that come before a change instead of the
//   ones after it, which QScintilla passes on without counting; they are
//   given out as textChanging(). QsciScintilla::textChanged is no longer
//   emitted for the editor.
// - While no assistive technology is active, the editor's accessibility
//   object is a plain one that counts nothing.
// Where an assistive technology is active when the editor is made, the
// editor is left to QScintilla's own notices and accessibility.
#include <QObject>

class QsciScintilla;
namespace zorvo {

class TextChangeNotices : public QObject
{
    Q_OBJECT
public:
    // Owned by the editor.
    explicit TextChangeNotices(QsciScintilla *editor);

    // Whether the editor gets its notices before its changes.
    bool active() const { return m_active; }
    // The notices Scintilla sends an editor that this is attached to.
    static unsigned long eventMask();

signals:
    // The text changes (an insertion or deletion of any kind: typing,
    // pasting, undo, a replacement by the program): told just before the
    // change while active(), just after it otherwise.
    void textChanging();

private:
    bool m_active = false;
};

} // namespace zorvo
