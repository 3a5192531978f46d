#pragma once
// Keeps a long line from costing work while nobody touches the editor.
//
// Scintilla lays out a line whole, measuring every character, each time it
// paints the line without a layout kept for it. By default it keeps one
// layout, for whichever line it painted last: with the empty line after a
// final line end, or any other line, on the screen, every paint lays the
// long line out again. And it paints the caret's line twice a second for the
// blink. So a caret on a line of a megabyte kept a processor busy.
// Attached to an editor, this
// - keeps a layout for the caret's line and each line on the screen, so that
//   only a change of a line lays it out again;
// - holds the caret steady (shown, not blinking) while its line is longer
//   than SteadyCaretLineLength bytes: a blink repaints the whole line, which
//   even laid out costs time in proportion to its length.
#include <QObject>
#include <QtGlobal>

class QsciScintilla;

namespace zorvo {

class LongLineView : public QObject
{
    Q_OBJECT
public:
    // The longest line, in bytes, on which the caret blinks.
    static constexpr qsizetype SteadyCaretLineLength = 8192;

    // Owned by the editor.
    explicit LongLineView(QsciScintilla *editor);

    // Applies the caret rule to the caret's line now. The editor's own
    // notices do it after every move and change it shows, and when it gets
    // the focus.
    void updateCaret();

private:
    QsciScintilla *m_editor;
    long m_blinkPeriod; // the editor's own caret period, in ms
};

} // namespace zorvo
