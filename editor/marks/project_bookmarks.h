#pragma once
// What the bookmark windows and documents keep in the [Bookmarks] section of
// a project file, without any window: the ten entries of a project (column,
// line and file of each), the values of a single document, the row texts,
// and the rule that keeps a stored tool-window position on the screen.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

namespace zorvo {

class IniFile;

inline const QString kBookmarksSection = QStringLiteral("Bookmarks");

// A stored file name without folder and extension ("c:\p\b.jal" and
// "/p/b.jal" both give "b"). Stored Windows paths keep their backslashes.
QString storedFileBaseName(const QString &file);

struct BookmarkEntry {
    int column = 0; // 0: not set
    int line = 0;
    QString file;
    bool isSet() const { return column > 0; }
};

// The ten bookmarks of a project.
class ProjectBookmarkList
{
public:
    std::array<BookmarkEntry, 10> entries;

    // "b (1,12)", or "" for a bookmark that is not set.
    QString rowText(int n) const;
    // A set command from an editor: the same line of the same file clears
    // the entry, anything else makes it (column 1, line, file).
    void update(int n, int line, const QString &file);
    void clear(int n);

    // "bm" + n of a main program's project file: column, line and file,
    // split at the first two commas (the file may hold further commas).
    // False, with the entry cleared, for an empty value.
    static bool parseValue(const QString &value, BookmarkEntry &entry);
    static QString formatValue(const BookmarkEntry &entry);

    // Reads the ten "bm" keys.
    void read(const IniFile &ini);
    // Writes "formvis", "left", "top" and the set entries to [Bookmarks] (in
    // place: other keys and sections stay), in place of the ten "bm" keys
    // (every entry of them, a repeated one too).
    void write(IniFile &ini, bool visible, const QPoint &position) const;
};

// A bookmark of a single document: number, column and line.
struct DocumentBookmark {
    int number = 0;
    int column = 0;
    int line = 0;
    bool operator==(const DocumentBookmark &o) const
    {
        return number == o.number && column == o.column && line == o.line;
    }
};
// "bm" + n of a document's own project file, split at the first comma;
// values that do not parse read as 0 and only columns above 0 count.
QList<DocumentBookmark> readDocumentBookmarks(const IniFile &ini);
// Writes the bookmarks (those whose column is above 0) to the "bm" keys of
// [Bookmarks] where they differ from `before`, what the file stood for: a
// bookmark that is as it was keeps its key as the file has it (a value this
// program cannot read included), one that is gone loses its key (each
// entry of it, where the file repeats it), and the section's other keys stay.
void writeDocumentBookmarks(IniFile &ini, const QList<DocumentBookmark> &bookmarks,
                            const QList<DocumentBookmark> &before = {});

// The top-left corner that keeps at least `margin` pixels of a window of
// this frame on `screen`.
QPoint keepOnScreen(const QRect &frame, const QRect &screen, int margin = 50);

} // namespace zorvo
