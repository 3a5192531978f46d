#pragma once
// The TI-83 Plus / TI-84 Plus token table: which source text each token byte
// (or prefix byte and second byte) stands for, read from "TI_Basic_codes.ini"
// beside the program, and the look-up lists the tokenizer searches.
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>

namespace zorvo {

class IniFile;

class TiTokenTable
{
public:
    static constexpr int TableCount = 12;
    // Token code of the raw-byte escape "%%" (table index 12).
    static constexpr int EscapeCode = 12 * 256;
    // Text of a byte whose token is not known.
    static QString unknownText() { return QStringLiteral("%%%%"); }

    // Prefix byte of table i + 1.
    static const std::array<quint8, 11> &prefixBytes();
    // Table (1..11) a prefix byte starts, or 0 for any other byte.
    static int tableOfPrefix(quint8 byte);
    static quint8 prefixOfTable(int table) { return prefixBytes()[size_t(table - 1)]; }
    static int tableSize(int table);
    static QString sectionName(int table);

    TiTokenTable(); // every entry unknown
    // Fills the tables from an INI file; missing keys stay unknown. False
    // when the file does not exist (all entries are then unknown).
    bool load(const QString &iniPath);
    void load(const IniFile &ini);

    // Entry text; unknownText() outside the table.
    QString text(int table, int byte) const;
    QString textOfCode(int code) const { return text(code / 256, code % 256); }

    // Token code of a text of two or more characters (compared ignoring
    // case), or -1.
    int findMultiChar(const QString &text) const;
    // Token code of one character (case matters), or -1.
    int findSingleChar(QChar c) const;
    int maxTokenTextLen() const { return m_maxLen; }

    // The table of the running program, read once from its folder.
    static const TiTokenTable &shared();
    static QString defaultPath();
    // Reads the shared table from another file (tests).
    static void reloadShared(const QString &iniPath);

private:
    void buildLookups();

    std::array<QStringList, TableCount> m_texts;
    QHash<QString, int> m_multi;
    QHash<QChar, int> m_single;
    int m_maxLen = 2;
};

} // namespace zorvo
