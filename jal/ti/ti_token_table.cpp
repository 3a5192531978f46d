/*
 * Answers both ways between tokens and source text: code to text from twelve tables, text to code
 * from two hashes built out of them. A code is table * 256 + byte, where table 0 holds the
 * one-byte tokens and the others follow the order of the prefix bytes. Each load ends in
 * buildLookups(), since the hashes would otherwise keep the old texts. The running program shares
 * one table, filled on first use.
 */
#include "jal/ti/ti_token_table.h"
#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/ini_file.h"

namespace zorvo {

namespace {
// Entry i + 1 here and in kSections belongs to prefix byte i, so the order of all three lists must
// stay the same.
const std::array<int, TiTokenTable::TableCount> kSizes = {256, 10, 6, 131, 10, 10, 55, 56, 48, 10, 207, 23};
const char *const kSections[TiTokenTable::TableCount] = {
    "TI_84_code",    "TI_84_5C_code", "TI_84_5D_code", "TI_84_5E_code", "TI_84_60_code", "TI_84_61_code",
    "TI_84_62_code", "TI_84_63_code", "TI_84_7E_code", "TI_84_AA_code", "TI_84_BB_code", "TI_84_EF_code"};
} // namespace

const std::array<quint8, 11> &TiTokenTable::prefixBytes()
{
    static const std::array<quint8, 11> p = {0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63, 0x7E, 0xAA, 0xBB, 0xEF};
    return p;
}

int TiTokenTable::tableOfPrefix(quint8 byte)
{
    const auto &p = prefixBytes();
    // 0x5C at index 0 gives table 1; 0 is free to mean "no prefix" because table 0 has none.
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == byte)
            return int(i) + 1;
    return 0;
}

int TiTokenTable::tableSize(int table)
{
    return table >= 0 && table < TableCount ? kSizes[size_t(table)] : 0;
}

QString TiTokenTable::sectionName(int table)
{
    return table >= 0 && table < TableCount ? QString::fromLatin1(kSections[table]) : QString();
}

TiTokenTable::TiTokenTable()
{
    for (int t = 0; t < TableCount; ++t)
        for (int b = 0; b < tableSize(t); ++b)
            m_texts[size_t(t)].append(unknownText());
    buildLookups();
}

bool TiTokenTable::load(const QString &iniPath)
{
    const bool exists = QFileInfo::exists(iniPath);
    IniFile ini(iniPath);
    // Runs even if the file is missing, so that a reload leaves no texts of an earlier file
    // behind.
    load(ini);
    return exists;
}

void TiTokenTable::load(const IniFile &ini)
{
    for (int t = 0; t < TableCount; ++t) {
        QStringList &texts = m_texts[size_t(t)];
        for (int b = 0; b < tableSize(t); ++b) {
            // Byte 10 is read from the key "$0A".
            QString v = ini.readString(sectionName(t), QStringLiteral("$%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(),
                                       unknownText());
            // The INI reader trims values; texts whose blanks matter are
            // written in double quotes, as Windows INI files do.
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            texts[b] = v;
        }
    }
    buildLookups();
}

void TiTokenTable::buildLookups()
{
    m_multi.clear();
    m_single.clear();
    // First registration wins: table 0 in byte order, then the prefix tables.
    for (int t = 0; t < TableCount; ++t) {
        const QStringList &texts = m_texts[size_t(t)];
        for (int b = 0; b < texts.size(); ++b) {
            const QString &s = texts[b];
            if (s.isEmpty())
                continue;
            // Table 1, byte 3 gives 1 * 256 + 3 = 259.
            const int code = t * 256 + b;
            if (s.size() == 1) {
                if (!m_single.contains(s[0]))
                    m_single.insert(s[0], code);
            } else {
                const QString key = s.toCaseFolded();
                if (!m_multi.contains(key))
                    m_multi.insert(key, code);
            }
        }
    }
    if (!m_multi.contains(QStringLiteral("%%")))
        m_multi.insert(QStringLiteral("%%"), EscapeCode);
    // The tokenizer starts its search at this length, so it must cover the longest key; 2 is the
    // least because "%%" is in the hash in any case.
    m_maxLen = 2;
    for (auto it = m_multi.cbegin(); it != m_multi.cend(); ++it)
        m_maxLen = std::max(m_maxLen, int(it.key().size()));
}

QString TiTokenTable::text(int table, int byte) const
{
    if (table < 0 || table >= TableCount || byte < 0 || byte >= tableSize(table))
        return unknownText();
    return m_texts[size_t(table)][byte];
}

int TiTokenTable::findMultiChar(const QString &text) const
{
    return m_multi.value(text.toCaseFolded(), -1);
}

int TiTokenTable::findSingleChar(QChar c) const
{
    return m_single.value(c, -1);
}

QString TiTokenTable::defaultPath()
{
    return shippedFile(QStringLiteral("TI_Basic_codes.ini"));
}

namespace {
TiTokenTable &sharedTable()
{
    static TiTokenTable table = [] {
        TiTokenTable t;
        t.load(TiTokenTable::defaultPath());
        return t;
    }();
    return table;
}
} // namespace

const TiTokenTable &TiTokenTable::shared()
{
    return sharedTable();
}

void TiTokenTable::reloadShared(const QString &iniPath)
{
    // Loads in place, so references handed out by shared() stay valid and see the new texts.
    sharedTable().load(iniPath);
}

} // namespace zorvo
