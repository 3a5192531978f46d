#pragma once
// The doc links of a project without any window: which of the ten numbers
// (50 to 59) are taken, the file of each, and the rows the mark window shows
// ("line 12  \/p/blink.jal"). A doc link number n - 49 is the link number of
// the diagram object it belongs to, so numbers are kept as stored.
#include <QString>
#include <array>
#include <vector>

namespace zorvo {

class IniFile;

inline const QString kSpecialMarksSection = QStringLiteral("Special Marks");

struct DocLinkRow {
    int mark = 0; // 50..59
    int line = 0;
    QString file;
    QString text() const;
};

class DocLinkList
{
public:
    static constexpr int First = 50;
    static constexpr int Last = 59;

    // The first free number, now taken; 0 when all ten are taken.
    int allocate();
    // Takes a given number; false when it is taken or out of range.
    bool take(int mark);
    bool isUsed(int mark) const;
    QString fileOf(int mark) const;

    // Adds a row for a taken number (its file recorded).
    void addRow(int mark, int line, const QString &file);
    // The row of a mark (1-based, as below the root), 0 when none.
    int findRow(int mark) const;
    // Drops the row and frees the number.
    bool remove(int mark);
    const std::vector<DocLinkRow> &rows() const { return m_rows; }

    // "sm" + k: line and file split at the first comma; false for an empty
    // value or one whose line does not parse.
    static bool parseValue(const QString &value, int &line, QString &file);
    static QString key(int mark) { return QStringLiteral("sm") + QString::number(mark - 49); }
    // The number after "line " in a row text (0 when none).
    static int lineOfRowText(const QString &text);
    // The text after the row's first backslash.
    static QString fileOfRowText(const QString &text);

private:
    std::array<bool, 10> m_used{};
    std::array<QString, 10> m_file;
    std::vector<DocLinkRow> m_rows;
};

} // namespace zorvo
