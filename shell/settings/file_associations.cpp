/*
 * Converts the file-association table between its stored text, the grid rows and the
 * one-extension-per-row lookup table. read() takes the numbered rows of the settings file and tops
 * them up with built-in rows, write() stores a cleaned and sorted list, and fillTable() splits
 * rows into single extensions. Extensions are compared without regard to case, and an earlier row
 * takes precedence over a later one.
 */
#include "shell/settings/file_associations.h"

#include <QSet>
#include <algorithm>

#include "platform/ini_file.h"
#include "platform/ini_range.h"

namespace zorvo {

const QString FileAssociations::Section = QStringLiteral("File Associates");

namespace {
// Text that is not an integer counts as 0, so a damaged field does not stop the rest of the row
// from being read.
int toInt(const QString &text)
{
    qint64 v = 0;
    if (!IniFile::parseInteger(text.trimmed(), v))
        return 0;
    return int(v);
}

// A number without a kind name becomes None, so a damaged or unknown value never enters the table
// as a kind.
ItemKind validKind(int number)
{
    const ItemKind kind = ItemKind(number);
    return hasKindName(kind) ? kind : ItemKind::None;
}
} // namespace

// The initialisers follow the field order of AssocGridRow, so a change of that order must be made
// in these rows too. read() goes through them from top to bottom.
const std::vector<AssocGridRow> &FileAssociations::builtinRows()
{
    // {icon, extensions, kind, kind2}
    static const std::vector<AssocGridRow> rows = {
        {179, QStringLiteral("swb"), ItemKind::SignalWorkbench, ItemKind::None},
        {72, QStringLiteral("@email"), ItemKind::AsciiEditor, ItemKind::None},
        {30, QStringLiteral("8xp,8xpr"), ItemKind::TiBasic, ItemKind::WindowsAssociate},
        {17, QStringLiteral("adc"), ItemKind::DataAcquisition, ItemKind::None},
        {19, QStringLiteral("bat,cmd"), ItemKind::BatchFile, ItemKind::Executable},
        {30, QStringLiteral("bzc"), ItemKind::TiBzc, ItemKind::None},
        {54, QStringLiteral("c,h"), ItemKind::CSharp, ItemKind::None},
        {27, QStringLiteral("qzd"), ItemKind::VectorEditor, ItemKind::None},
        {60, QStringLiteral("doc,xls"), ItemKind::WindowsAssociate, ItemKind::None},
        {46, QStringLiteral("exe"), ItemKind::Executable, ItemKind::None},
        {27, QStringLiteral("gif,bmp,ico,png,jpg,jpeg"), ItemKind::Graphics, ItemKind::None},
        {64, QStringLiteral("htm,html"), ItemKind::HtmlSource, ItemKind::None},
        {106, QStringLiteral("ini"), ItemKind::IniFileSource, ItemKind::None},
        {105, QStringLiteral("iss"), ItemKind::InnoSetup, ItemKind::None},
        {22, QStringLiteral("jal"), ItemKind::JalMain, ItemKind::JalSource},
        {31, QStringLiteral("m"), ItemKind::MatLabSource, ItemKind::None},
        {169, QStringLiteral("pas"), ItemKind::Pascal, ItemKind::None},
        {109, QStringLiteral("php"), ItemKind::Php, ItemKind::None},
        {210, QStringLiteral("py"), ItemKind::PythonMain, ItemKind::PythonSource},
        {105, QStringLiteral("s2s"), ItemKind::Pascal, ItemKind::None},
        {177, QStringLiteral("script"), ItemKind::Php, ItemKind::None},
        {75, QStringLiteral("smr,sms"), ItemKind::TimeSeries, ItemKind::None},
        {104, QStringLiteral("txt,dat"), ItemKind::AsciiEditor, ItemKind::None},
        {186, QStringLiteral("vbs"), ItemKind::VbScript, ItemKind::None},
        {115, QStringLiteral("wav,mp3,wma"), ItemKind::DefaultAudio, ItemKind::None},
        {23, QStringLiteral("xml"), ItemKind::XmlEditor, ItemKind::None},
        {176, QStringLiteral("xpl"), ItemKind::XteqTweaking, ItemKind::VbScript},
    };
    return rows;
}

// Trims the parts and drops empty ones: "jal,, JALX " gives "jal" and "JALX". The case is kept, so
// callers that compare must lower it themselves.
QStringList FileAssociations::splitExtensions(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString e = part.trimmed();
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

// Fields missing at the end keep their defaults, so "22" alone gives icon 22, no kinds and no
// extensions.
AssocGridRow FileAssociations::parseValue(const QString &value)
{
    AssocGridRow row;
    const QStringList f = value.split(QLatin1Char(','));
    if (f.size() > 0)
        row.icon = toInt(f[0]);
    if (f.size() > 1)
        row.kind = validKind(toInt(f[1]));
    if (f.size() > 2)
        row.kind2 = validKind(toInt(f[2]));
    // The extension list contains commas itself, so everything from the fourth field on is joined
    // again: "22,5,0,jal,jalx" gives "jal,jalx".
    if (f.size() > 3)
        row.extensions = f.mid(3).join(QLatin1Char(','));
    return row;
}

std::vector<AssocGridRow> FileAssociations::read(const IniFile &ini, int *storedRowCount)
{
    std::vector<AssocGridRow> rows;
    QSet<QString> claimed; // extensions already in the table, lower case

    const int n = readIntegerInRange(ini, Section, QStringLiteral("aantal"), 0, 0);
    if (storedRowCount)
        *storedRowCount = n;
    // The keys count from 1, as write() numbers them. A missing or empty key still adds a row, so
    // the first n rows match FA1 to FAn one to one and the built-in rows start right after them.
    for (int i = 1; i <= n; ++i) {
        const AssocGridRow row = parseValue(ini.readString(Section, QStringLiteral("FA") + QString::number(i), QString()));
        for (const QString &e : splitExtensions(row.extensions))
            claimed.insert(e.toLower());
        rows.push_back(row);
    }

    for (const AssocGridRow &b : builtinRows()) {
        // If stored rows claim "jpg" and "PNG", the built-in "gif,bmp,ico,png,jpg,jpeg" shrinks to
        // "gif,bmp,ico,jpeg".
        QStringList kept;
        for (const QString &e : splitExtensions(b.extensions)) {
            if (!claimed.contains(e.toLower()))
                kept << e;
        }
        if (kept.isEmpty())
            continue;
        // Claimed as well, so that a later built-in row cannot bring the same extension again.
        for (const QString &e : kept)
            claimed.insert(e.toLower());
        AssocGridRow row = b;
        row.extensions = kept.join(QLatin1Char(','));
        rows.push_back(row);
    }
    return rows;
}

// The entries point into `rows`, which must stay unchanged until the last line is written.
void FileAssociations::write(IniFile &ini, const std::vector<AssocGridRow> &rows)
{
    struct Entry {
        QString text;
        const AssocGridRow *row;
    };
    std::vector<Entry> entries;
    QSet<QString> seen;
    for (const AssocGridRow &r : rows) {
        const QString text = r.extensions.trimmed().toLower();
        // A row whose text holds a line break cannot be kept as one line.
        if (text.isEmpty() || IniFile::holdsLineBreak(text) || (r.kind <= ItemKind::None && r.kind2 <= ItemKind::None))
            continue;
        // Compares the whole text, not single extensions: "c,h" and "C,H" are the same row, but
        // "c,h" and "h,c" are both kept.
        if (seen.contains(text))
            continue;
        seen.insert(text);
        entries.push_back({text, &r});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.text < b.text; });

    // Erased first, or a table that shrank from 30 rows to 28 would leave FA29 and FA30 behind.
    ini.eraseSection(Section);
    ini.writeInteger(Section, QStringLiteral("aantal"), int(entries.size()));
    int i = 0;
    for (const Entry &e : entries) {
        ++i;
        // The extensions must come last, because parseValue takes everything after the third comma
        // as the list.
        ini.writeString(Section, QStringLiteral("FA") + QString::number(i),
                        QString::number(e.row->icon) + QLatin1Char(',') + QString::number(int(e.row->kind))
                            + QLatin1Char(',') + QString::number(int(e.row->kind2)) + QLatin1Char(',') + e.text);
    }
}

// Replaces the table's contents. A row "txt,dat" becomes two lookup rows with the same icon and
// kinds, and a row without extensions adds none. Repeated extensions are appended too, which makes
// the order of `rows` matter.
void FileAssociations::fillTable(const std::vector<AssocGridRow> &rows, FileAssocTable &table)
{
    table.clear();
    for (const AssocGridRow &r : rows) {
        for (const QString &e : splitExtensions(r.extensions)) {
            FileAssocRow t;
            t.extension = e;
            t.icon = r.icon;
            t.kind = r.kind;
            t.kind2 = r.kind2;
            table.append(t);
        }
    }
}

} // namespace zorvo
