/*
 * Keeps an INI file in memory as an ordered list of sections, each with its ordered lines, so
 * comments and entries nobody asks for survive a rewrite. reload() decodes the file and setText()
 * splits it. Lookups go through two indexes with case-folded names, one for the sections and one
 * for the keys of each section, and the typed write methods all end in writeString(). The indexes
 * hold positions, so removing a section or line requires rebuilding them. Changes stay in memory,
 * marked by m_modified, until updateFile() writes the text back with the encoding and line ends
 * found on loading.
 */
#include "platform/ini_file.h"

#include "platform/write_failure_log.h"
#include "platform/ini_range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvo {

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    reload();
}

// Starts from an empty state, so nothing of the earlier contents survives a failed read. An empty
// path or a missing file counts as success with no sections; updateFile() can then create the file
// as UTF-8 with LF line ends.
bool IniFile::reload()
{
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_modified = false;
    m_unreadable = false;
    m_error.clear();
    m_encoding = TextEncoding::Utf8;
    m_lineEnd = LineEnd::Lf;
    if (m_path.isEmpty())
        return true;
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        // Remembered so that updateFile() refuses to write. setText() and clear() leave this flag
        // alone, so filling the object by hand does not lift the refusal.
        m_unreadable = true;
        return false;
    }
    const QString text = decodeText(f.readAll(), &m_encoding);
    m_lineEnd = detectLineEnd(text);
    setText(text);
    // setText() marks the contents as changed, but here they are just what the file holds.
    m_modified = false;
    return true;
}

// Lines before the first section header go to the preamble untrimmed; later ones are trimmed and
// stored either as an entry or as plain text. The encoding and line end are not touched here.
void IniFile::setText(const QString &text)
{
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    Section *current = nullptr;
    // Lines end at "\r\n", "\n" or "\r". They are looked at through views
    // and only what is kept is copied: a big file costs little more than
    // its text.
    const qsizetype size = text.size();
    for (qsizetype start = 0; start < size;) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView raw = QStringView(text).mid(start, end - start);
        // Steps over the line end. In "a=1\r\nb=2" the first line ends at 3 and the next starts at
        // 5. After a last line without a line end, start becomes size + 1, which ends the loop.
        start = end + (end + 1 < size && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
        const QStringView line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            // A header that appears again, in any letter case, continues the first section of that
            // name, so the two are written back as one.
            current = findSection(name);
            if (!current)
                current = &addSection(name);
            continue;
        }
        if (!current) {
            m_preamble.push_back(raw.toString());
            continue;
        }
        Line l;
        const qsizetype eq = line.indexOf(u'=');
        // With eq at 0 there is no key, and a line starting with ";" is a comment even if it holds
        // "=". Both are kept as plain text. Only the first "=" splits, so "a=b=c" has the value
        // "b=c".
        if (eq > 0 && !line.startsWith(u';')) {
            const QStringView key = line.left(eq).trimmed();
            if (!key.isEmpty()) {
                l.key = key.toString();
                l.value = line.mid(eq + 1).trimmed().toString();
                l.isEntry = true;
            }
        }
        if (!l.isEntry)
            l.value = line.toString();
        current->lines.push_back(std::move(l));
    }
    // Blank lines that only separate sections are written again by toText().
    // Each section's keys are indexed once all are read.
    for (Section &s : m_sections) {
        while (!s.lines.empty() && !s.lines.back().isEntry && s.lines.back().value.isEmpty())
            s.lines.pop_back();
        // Done after the trimming and once per section, as a section may have collected lines from
        // several places in the text.
        rebuildKeyIndex(s);
    }
    while (!m_preamble.empty() && m_preamble.back().trimmed().isEmpty())
        m_preamble.pop_back();
    m_modified = true;
}

QString IniFile::toText() const
{
    // Adds up the length first so that the string grows without repeated copying. The 4 covers the
    // brackets, the line end and the separating blank line; the 2 covers "=" and the line end.
    qsizetype size = 0;
    for (const QString &l : m_preamble)
        size += l.size() + 1;
    for (const Section &s : m_sections) {
        size += s.name.size() + 4;
        for (const Line &l : s.lines)
            size += l.key.size() + l.value.size() + 2;
    }
    QString out;
    out.reserve(size + 1);
    for (const QString &l : m_preamble) {
        out += l;
        out += u'\n';
    }
    if (!m_preamble.empty())
        out += u'\n';
    bool first = true;
    for (const Section &s : m_sections) {
        if (!first)
            out += u'\n';
        first = false;
        out += u'[' + s.name + QStringLiteral("]\n");
        for (const Line &l : s.lines) {
            // Other lines carry their whole text in value, so they are written without a key or
            // "=".
            if (l.isEntry) {
                out += l.key;
                out += u'=';
            }
            out += l.value;
            out += u'\n';
        }
    }
    return out;
}

// Writes only when needed, and creates the file if it is missing even when nothing changed. After
// a failed write m_modified stays set, so a later call tries again.
bool IniFile::updateFile()
{
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("No file name");
        return false;
    }
    if (m_unreadable) {
        // Writing now would replace settings we never saw.
        m_error = QStringLiteral("%1 could not be read; it is left unchanged").arg(m_path);
        return false;
    }
    // Nothing changed since the file was read or written here: it stays as
    // it is, its time too, and so does whatever another writer put there
    // meanwhile.
    if (!m_modified && QFileInfo::exists(m_path))
        return true;
    const QFileInfo fi(m_path);
    QDir().mkpath(fi.absolutePath());
    QString text = toText();
    // toText() always ends its lines with LF, so the file's own line ends are restored just before
    // writing.
    if (m_lineEnd != LineEnd::Lf)
        text = convertLineEnds(text, m_lineEnd);
    if (!writeTextFile(m_path, text, m_encoding, &m_error)) {
        WriteFailureLog::note(m_path, m_error);
        return false;
    }
    WriteFailureLog::forget(m_path);
    m_modified = false;
    return true;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(it.value())];
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(it.value())];
}

IniFile::Section &IniFile::addSection(const QString &name)
{
    // The position is taken before the push, when the size equals the index the new section will
    // get.
    m_sectionIndex.insert(name.toCaseFolded(), qsizetype(m_sections.size()));
    m_sections.push_back(Section{name, {}, {}});
    return m_sections.back();
}

void IniFile::rebuildKeyIndex(Section &s)
{
    s.keyIndex.clear();
    s.keyIndex.reserve(qsizetype(s.lines.size()));
    for (size_t i = 0; i < s.lines.size(); ++i) {
        if (!s.lines[i].isEntry)
            continue;
        // operator[] inserts a missing key, and a grown index shows that it was new. Only then is
        // the position stored, so the first of several equal keys wins: with "a=1" and "A=2",
        // reading "a" gives 1.
        const qsizetype before = s.keyIndex.size();
        qsizetype &first = s.keyIndex[s.lines[i].key.toCaseFolded()];
        if (s.keyIndex.size() != before)
            first = qsizetype(i);
    }
}

void IniFile::rebuildSectionIndex()
{
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(m_sections[i].name.toCaseFolded(), qsizetype(i));
}

const IniFile::Line *IniFile::findLine(const Section &s, const QString &key)
{
    const auto it = s.keyIndex.constFind(key.toCaseFolded());
    return it == s.keyIndex.cend() ? nullptr : &s.lines[size_t(it.value())];
}

// Returns null for a missing section or key, which lets callers tell an absent value from an empty
// one. The pointer leads into the stored lines, so it must not be kept across changes.
const QString *IniFile::findValue(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const Line *l = findLine(*s, key);
    return l ? &l->value : nullptr;
}

// The default stands in only for a missing key; a key with nothing after "=" gives an empty
// string.
QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const QString *v = findValue(section, key);
    return v ? *v : def;
}

// Accepts decimal digits, or hexadecimal ones after "$" or "0x", with an optional sign in front:
// "-$10" gives -16. On failure value is left as it was.
bool IniFile::parseInteger(const QString &text, qint64 &value, bool wrap32)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    // Each character is checked before the conversion, so a second sign or prefix is refused.
    // isDigit() also accepts digits of other scripts, hence the comparison with '9'.
    for (QChar c : t) {
        if (base == 10 ? !c.isDigit() || c.unicode() > '9'
                       : !(c.isDigit() && c.unicode() <= '9') && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    }
    bool ok = false;
    const quint64 magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    qint64 v;
    if (base == 16 && wrap32) {
        if (magnitude > 0xFFFFFFFFull)
            return false;
        // Reads the 32 bits as a signed number, so "$FFFFFFFF" gives -1. Decimal text is not
        // wrapped this way: 4294967295 stays as it is and readInteger() falls back to its default.
        v = static_cast<qint32>(static_cast<quint32>(magnitude));
    } else if (base == 16) {
        v = static_cast<qint64>(magnitude);
    } else {
        // The negative side reaches one further than the positive. That magnitude has no positive
        // qint64, so the sign is applied in unsigned arithmetic before the cast.
        if (magnitude > (negative ? 9223372036854775808ull : 9223372036854775807ull))
            return false;
        v = negative ? static_cast<qint64>(0ull - magnitude) : static_cast<qint64>(magnitude);
        value = v;
        return true;
    }
    value = negative ? -v : v;
    return true;
}

bool IniFile::parseFloat(const QString &text, double &value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Takes a decimal comma as well, so "1,5" reads as 1.5. Text with both, such as "1,234.5",
    // ends up with two points and is refused.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // Text for infinity or not-a-number may convert without an error, so it is refused here.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString IniFile::formatFloat(double value)
{
    // The C locale always writes a point, whatever the user's settings, and the shortest form
    // still reads back as the same double: 0.1 becomes "0.1".
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString *s = findValue(section, key);
    qint64 v = 0;
    if (!s || !parseInteger(*s, v, true) || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(v);
}

int readIntegerInRange(const IniFile &ini, const QString &section, const QString &key, int def, int min, int max)
{
    // The default is limited too. With a range of 1 to 100, a stored 500 gives 100, and a default
    // of 0 for a missing key gives 1.
    return std::max(min, std::min(ini.readInteger(section, key, def), max));
}

qint64 IniFile::readInt64(const QString &section, const QString &key, qint64 def) const
{
    const QString *s = findValue(section, key);
    qint64 v = 0;
    if (!s || !parseInteger(*s, v, false))
        return def;
    return v;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any number other than 0 counts as true. Words such as "true" are not numbers, so they give
    // the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const QString *s = findValue(section, key);
    double v = 0;
    if (!s || !parseFloat(*s, v))
        return def;
    return v;
}

bool IniFile::holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

namespace {
// A key that reads back as itself: one line, no "=" (the reader splits at the
// first one), and not read as a section header or a comment.
bool iniKeyReadsBack(const QString &key)
{
    if (IniFile::holdsLineBreak(key) || key.contains(u'='))
        return false;
    const QString t = key.trimmed();
    return !t.startsWith(u'[') && !t.startsWith(u';');
}
} // namespace

// Refuses text with a line break, as it would come back as extra lines. False means that nothing
// was stored; true is also returned when the value was already there.
bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (holdsLineBreak(section) || holdsLineBreak(value) || !iniKeyReadsBack(key))
        return false;
    Section *s = findSection(section);
    if (!s)
        s = &addSection(section);
    const QString folded = key.toCaseFolded();
    const auto it = s->keyIndex.constFind(folded);
    if (it != s->keyIndex.cend()) {
        Line &l = s->lines[size_t(it.value())];
        // An equal value leaves m_modified alone, so saving unchanged settings does not rewrite
        // the file.
        if (l.value != value) {
            l.value = value;
            m_modified = true;
        }
        return true;
    }
    // The index entry has to be made before the push, while the line count is still the new line's
    // position. No full rebuild is needed, since adding at the end moves no other line.
    s->keyIndex.insert(folded, qsizetype(s->lines.size()));
    s->lines.push_back(Line{key, value, true});
    m_modified = true;
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeInt64(const QString &section, const QString &key, qint64 value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    return writeString(section, key, formatFloat(value));
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findValue(section, key) != nullptr;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.isEntry)
                keys.append(l.key);
    return keys;
}

QStringList IniFile::readSectionValues(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.isEntry)
                out.append(l.key + u'=' + l.value);
    return out;
}

QStringList IniFile::readSections() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

void IniFile::eraseSection(const QString &section)
{
    const auto it = m_sectionIndex.constFind(section.toCaseFolded());
    if (it == m_sectionIndex.cend())
        return;
    m_sections.erase(m_sections.begin() + it.value());
    // Every section after the erased one has moved down by one, so the stored positions are no
    // longer right.
    rebuildSectionIndex();
    m_modified = true;
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const auto it = s->keyIndex.constFind(key.toCaseFolded());
    if (it == s->keyIndex.cend())
        return;
    s->lines.erase(s->lines.begin() + it.value());
    // Besides correcting the positions, this brings a later duplicate to light: after "a=1" is
    // deleted, a following "a=2" becomes the value of "a".
    rebuildKeyIndex(*s);
    m_modified = true;
}

// Removes the matching entries in one pass with a single index rebuild, and returns how many went.
// Comments and other plain lines stay, and duplicates are tested one by one.
qsizetype IniFile::deleteKeys(const QString &section, const std::function<bool(const QString &key)> &matches)
{
    Section *s = findSection(section);
    if (!s)
        return 0;
    const auto kept = std::remove_if(s->lines.begin(), s->lines.end(),
                                     [&](const Line &l) { return l.isEntry && matches(l.key); });
    const qsizetype removed = qsizetype(s->lines.end() - kept);
    if (removed == 0)
        return 0;
    s->lines.erase(kept, s->lines.end());
    rebuildKeyIndex(*s);
    m_modified = true;
    return removed;
}

// Empties the contents but keeps the path, encoding and line end, so the next updateFile() writes
// an empty file in place of the old one, unless the file could not be read.
void IniFile::clear()
{
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_modified = true;
}

} // namespace zorvo
