#pragma once
// A line far longer than any screen is more than the editor can lay out: it
// measures every character of each line it shows, so one line of a hundred
// megabytes takes minutes and gigabytes where the same bytes in lines take a
// second. It does so again for a line at each key typed in it, about half a
// microsecond a byte (more for a coloured line of many different words): a
// line of a megabyte took half a second a key. Such a line is shown broken
// into short lines, and the document is then read-only: the view is not the
// file's text.
#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace zorvo {

// The longest line the editor is given as it is, in bytes: typing at its end
// stays within about 20 ms a key in plain text and 40 ms in a coloured one
// (benchmarks/long_line_bench).
constexpr qsizetype MaxShownLineLength = qsizetype(1) << 15;
// The length of the lines a longer line is shown broken into.
constexpr qsizetype BrokenLineLength = 1024;

// Hands text on piece by piece. A line of more than `maxLineLength` bytes is
// handed on broken into lines of `brokenLength` bytes (never inside a UTF-8
// character); every other line goes as it is. The start of a line is held
// back until it is known which it is: at most `maxLineLength` bytes.
class LongLineBreaker
{
public:
    using Sink = std::function<void(const char *, qsizetype)>;

    explicit LongLineBreaker(qsizetype maxLineLength = MaxShownLineLength,
                             qsizetype brokenLength = BrokenLineLength)
        : m_max(maxLineLength), m_broken(brokenLength)
    {
    }

    void take(const char *data, qsizetype size, const Sink &out);
    // Hands on what is held back, after the last piece.
    void finish(const Sink &out);
    // True once a line was broken.
    bool brokeLines() const { return m_broke; }
    // Room for `size` bytes and every line end that may be put in them.
    qsizetype roomFor(qsizetype size) const { return size + size / m_broken + 1; }

private:
    // The start of a line found too long, broken; m_run becomes the length
    // of its last piece.
    void handOnBroken(const QByteArray &start, const Sink &out);

    qsizetype m_max;
    qsizetype m_broken;
    qsizetype m_run = 0;     // bytes of the current line (or of its last piece when breaking)
    bool m_breaking = false; // the current line is being broken
    bool m_broke = false;
    QByteArray m_held;       // the current line's start from earlier pieces
};

} // namespace zorvo
