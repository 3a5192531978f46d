#pragma once
// The marks an editor shows in its gutter: ten numbered bookmarks (0 to 9),
// each remembering the column it was set at, and doc links (numbers 50 to
// 59, at most one per line). Both are editor markers, so they follow their
// line through every edit. Lines and columns here are 1-based.
#include <QList>
#include <QPixmap>
#include <array>
#include <functional>

class QsciScintilla;

namespace zorvo {

class TextMarks
{
public:
    static constexpr int BookmarkCount = 10;
    static constexpr int FirstDocLink = 50;
    static constexpr int LastDocLink = 59;

    // Defines the mark symbols in the editor.
    explicit TextMarks(QsciScintilla *editor);

    // Whether bookmark n is set, and where.
    bool bookmark(int n, int *line = nullptr, int *column = nullptr) const;
    // The lines of the bookmarks whose bits (1 << n) are in `wanted`, 0 for
    // one that is not set: one pass over the lines up to the last of them.
    std::array<int, BookmarkCount> bookmarkLines(unsigned wanted) const;
    // Whether bookmark n is on that line (a bookmark is on one line only).
    bool bookmarkOnLine(int n, int line) const;
    void setBookmark(int n, int line, int column);
    void clearBookmark(int n);
    // The editor's own toggle: a bookmark already on that line is cleared,
    // anywhere else it moves there.
    void toggleBookmark(int n, int line, int column);
    // Called after each bookmark set, moved or cleared here (not for the
    // lines the editor moves them with as text comes and goes).
    void setBookmarkChangeHandler(std::function<void()> handler) { m_bookmarkChanged = std::move(handler); }

    // The line of doc link m (0 when the editor has none).
    int docLinkLine(int m) const;
    // Doc links on a line, in number order.
    QList<int> docLinksOnLine(int line) const;
    // Every doc link the editor shows, in number order.
    QList<int> docLinks() const;
    // Places doc link m on the line (the last line when the text is shorter);
    // any other doc link of that line, and m elsewhere, go.
    void placeDocLink(int m, int line);
    void removeDocLink(int m);

    // The gutter's images: 0..9 bookmarks, 13 unknown language, 14 doc
    // link, 15 JAL, 18 Python, 19 MatLab.
    static QPixmap image(int index);

private:
    static int markerOfBookmark(int n) { return n; }
    static int markerOfDocLink(int m) { return m - FirstDocLink + BookmarkCount; }
    int markerLine(int marker) const; // 0-based, -1 when not set

    void bookmarkChanged() const
    {
        if (m_bookmarkChanged)
            m_bookmarkChanged();
    }

    QsciScintilla *m_editor;
    std::array<int, BookmarkCount> m_column{};
    std::function<void()> m_bookmarkChanged;
};

} // namespace zorvo
