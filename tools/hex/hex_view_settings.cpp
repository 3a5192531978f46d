/*
 * Turns a HexViewSettings object into name=value lines and back, driven by one table of
 * properties. Each table entry pairs a name with a function that writes the value as text and one
 * that parses text into the settings. Small factory functions build the entries from pointers to
 * members, while values with rules of their own get hand-written lambdas. Writing walks the table
 * in order; reading splits each line at its first equals sign and looks the name up in the same
 * table. The table holds no settings itself, so it is built once and serves every settings object.
 */
#include "tools/hex/hex_view_settings.h"

#include <functional>
#include <vector>

#include "platform/ini_file.h"

namespace zorvo {

namespace {

// One row of the table. Both functions take the settings object as an argument instead of
// capturing one, which lets a single static table work on any instance.
struct Property {
    QByteArray name;
    std::function<QString(const HexViewSettings &)> get;
    // Returns false when the text is refused; the callers pass that result on as the outcome for
    // the line.
    std::function<bool(HexViewSettings &, const QString &)> set;
};

// The words written here must stay among those readBool accepts, or saved lines could not be read
// back. Case does not matter, since readBool lower-cases its input.
QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Leaves out untouched when the word is not recognised. boolProperty depends on this, because it
// passes the settings field itself as out.
bool readBool(const QString &text, bool &out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

// Both limits are inclusive. The value is parsed into a local first, so out keeps its old value
// when parsing fails or the number is out of range.
bool readInt(const QString &text, qint64 &out, qint64 lo, qint64 hi)
{
    qint64 v = 0;
    if (!IniFile::parseInteger(text.trimmed(), v, false) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Works for integer fields of different widths. The limits must fit the type of the field, because
// the checked 64-bit number is then narrowed with a plain cast.
template <typename Int>
Property intProperty(const char *name, Int HexViewSettings::*field, qint64 lo, qint64 hi)
{
    return {name, [field](const HexViewSettings &s) { return QString::number(s.*field); },
            [field, lo, hi](HexViewSettings &s, const QString &v) {
                qint64 n = 0;
                if (!readInt(v, n, lo, hi))
                    return false;
                s.*field = Int(n);
                return true;
            }};
}

Property boolProperty(const char *name, bool HexViewSettings::*field)
{
    return {name, [field](const HexViewSettings &s) { return boolText(s.*field); },
            [field](HexViewSettings &s, const QString &v) { return readBool(v, s.*field); }};
}

// Accepts any text, including none, and stores it exactly as given. Blanks at either end are kept,
// unlike in the number, boolean and colour properties, so they survive a write and a read.
Property textProperty(const char *name, QString HexViewSettings::*field)
{
    return {name, [field](const HexViewSettings &s) { return s.*field; },
            [field](HexViewSettings &s, const QString &v) {
                s.*field = v;
                return true;
            }};
}

// Colours sit one level down in s.colors, so the pointer is to a member of HexColors. The setter's
// result is whatever stringToColor reports for the trimmed text.
Property colorProperty(const char *name, BgrColor HexColors::*field)
{
    return {name, [field](const HexViewSettings &s) { return colorToString(s.colors.*field); },
            [field](HexViewSettings &s, const QString &v) { return stringToColor(v.trimmed(), s.colors.*field); }};
}

// Font properties of the editor font (print false) or the print font.
std::vector<Property> fontProperties(const char *prefix, HexFontSetting HexViewSettings::*font)
{
    // Joins prefix and suffix, so "Font" and ".Name" give "Font.Name". The same set of entries can
    // then serve both fonts under different names.
    auto n = [prefix](const char *what) { return QByteArray(prefix) + what; };
    return {
        {n(".Name"), [font](const HexViewSettings &s) { return (s.*font).name; },
         [font](HexViewSettings &s, const QString &v) {
             // A blank name is refused and the previous font name stays in place.
             if (v.trimmed().isEmpty())
                 return false;
             (s.*font).name = v.trimmed();
             return true;
         }},
        // Points at 96 pixels per inch; the height below, written after it,
        // keeps the exact pixel size.
        {n(".Size"), [font](const HexViewSettings &s) { return QString::number(((s.*font).height * 72 + 48) / 96); },
         [font](HexViewSettings &s, const QString &v) {
             // Both directions round to the nearest whole number, so points alone can shift the
             // height. A height of 14 is written as (14 * 72 + 48) / 96 = 11 points, and 11 points
             // read back as (11 * 96 + 36) / 72 = 15. The height entry must therefore stay after
             // this one in the table to restore 14.
             qint64 pt = 0;
             if (!readInt(v, pt, 1, 400))
                 return false;
             (s.*font).height = int((pt * 96 + 36) / 72);
             return true;
         }},
        {n(".Height"), [font](const HexViewSettings &s) { return QString::number(-(s.*font).height); },
         [font](HexViewSettings &s, const QString &v) {
             // The height is written negated but held as a positive number, so 13 becomes "-13".
             // Either sign is accepted when reading and only the magnitude is stored; zero is
             // refused.
             qint64 h = 0;
             if (!readInt(v, h, -500, 500) || h == 0)
                 return false;
             (s.*font).height = int(h < 0 ? -h : h);
             return true;
         }},
        {n(".Color"), [font](const HexViewSettings &s) { return colorToString((s.*font).color); },
         [font](HexViewSettings &s, const QString &v) { return stringToColor(v.trimmed(), (s.*font).color); }},
        {n(".Style"),
         [font](const HexViewSettings &s) {
             // Gives "[fsBold,fsItalic]", one of the two names, or "[]" for a plain font.
             QStringList st;
             if ((s.*font).bold)
                 st << QStringLiteral("fsBold");
             if ((s.*font).italic)
                 st << QStringLiteral("fsItalic");
             return QStringLiteral("[") + st.join(QLatin1Char(',')) + QStringLiteral("]");
         },
         [font](HexViewSettings &s, const QString &v) {
             (s.*font).bold = v.contains(QLatin1String("fsBold"), Qt::CaseInsensitive);
             (s.*font).italic = v.contains(QLatin1String("fsItalic"), Qt::CaseInsensitive);
             // No style text is refused: a name that does not occur in it simply turns that style
             // off, so "[]" clears both.
             return true;
         }},
    };
}

// The position of a name is its bit number in the print flags, so reordering the names changes the
// meaning of stored flags. The loops that write and read the flags count to six and must follow
// any change in length.
const char *const kFlagNames[] = {"pfSelectionOnly", "pfSelectionBold", "pfMonochrome",
                                  "pfUseBackgroundColor", "pfCurrentViewOnly", "pfIncludeRuler"};

// The list is built on the first call and shared afterwards. Its order is the order of the written
// lines, and so the order in which they are applied when read back.
const std::vector<Property> &properties()
{
    static const std::vector<Property> list = [] {
        std::vector<Property> p = {
            intProperty("BytesPerRow", &HexViewSettings::bytesPerRow, 4, 20),
            {"BytesPerColumn", [](const HexViewSettings &s) { return QString::number(s.bytesPerColumn); },
             [](HexViewSettings &s, const QString &v) {
                 // Only 1, 2 and 4 pass: the range check alone would let 3 through.
                 qint64 n = 0;
                 if (!readInt(v, n, 1, 4) || n == 3)
                     return false;
                 s.bytesPerColumn = int(n);
                 return true;
             }},
            {"BytesPerUnit", [](const HexViewSettings &s) { return QString::number(s.bytesPerUnit); },
             [](HexViewSettings &s, const QString &v) {
                 qint64 n = 0;
                 if (!readInt(v, n, 1, 4) || n == 3)
                     return false;
                 s.bytesPerUnit = int(n);
                 return true;
             }},
            intProperty("BytesPerBlock", &HexViewSettings::bytesPerBlock, 1, 65536),
            textProperty("OffsetFormat", &HexViewSettings::offsetFormat),
            boolProperty("ReadOnlyView", &HexViewSettings::readOnlyView),
            boolProperty("InsertMode", &HexViewSettings::insertMode),
            boolProperty("AllowInsertMode", &HexViewSettings::allowInsertMode),
            boolProperty("ShowRuler", &HexViewSettings::showRuler),
            boolProperty("HexLowerCase", &HexViewSettings::hexLowerCase),
            boolProperty("DrawGridLines", &HexViewSettings::drawGridLines),
            boolProperty("DrawGutter3D", &HexViewSettings::drawGutter3D),
            boolProperty("OleDragDrop", &HexViewSettings::oleDragDrop),
            boolProperty("FocusFrame", &HexViewSettings::focusFrame),
            boolProperty("GraySelectionIfNotFocused", &HexViewSettings::graySelectionIfNotFocused),
            {"MaskChar",
             [](const HexViewSettings &s) { return QStringLiteral("#") + QString::number(s.maskChar); },
             [](HexViewSettings &s, const QString &v) {
                 // "#183" keeps a blank from being trimmed away; a single
                 // character is taken as it is.
                 if (v.startsWith(QLatin1Char('#')) && v.size() > 1) {
                     // The number is the UTF-16 code, so "#183" stores 183. The getter always
                     // writes this form.
                     qint64 n = 0;
                     if (!readInt(v.mid(1), n, 0, 0xFFFF))
                         return false;
                     s.maskChar = int(n);
                     return true;
                 }
                 // A lone "#" also arrives here and stands for itself, code 35. Empty text stores
                 // 0, and of longer text only the first UTF-16 unit counts.
                 s.maskChar = v.isEmpty() ? 0 : v[0].unicode();
                 return true;
             }},
            textProperty("BackupExtension", &HexViewSettings::backupExtension),
            boolProperty("CreateBackup", &HexViewSettings::createBackup),
            textProperty("Translation", &HexViewSettings::translation),
            boolProperty("NoSizeChange", &HexViewSettings::noSizeChange),
            boolProperty("SwapNibbles", &HexViewSettings::swapNibbles),
            boolProperty("ClipboardAsHexText", &HexViewSettings::clipboardAsHexText),
            boolProperty("FlushClipboardAtShutDown", &HexViewSettings::flushClipboardAtShutDown),
            boolProperty("SupportsOtherClipFormats", &HexViewSettings::supportsOtherClipFormats),
            boolProperty("ZoomOnWheel", &HexViewSettings::zoomOnWheel),
            intProperty("MaxUndo", &HexViewSettings::maxUndo, 0, std::numeric_limits<qint64>::max()),
            colorProperty("Colors.Background", &HexColors::background),
            colorProperty("Colors.ChangedBackground", &HexColors::changedBackground),
            colorProperty("Colors.ChangedText", &HexColors::changedText),
            colorProperty("Colors.CursorFrame", &HexColors::cursorFrame),
            colorProperty("Colors.Offset", &HexColors::offset),
            colorProperty("Colors.OddColumn", &HexColors::oddColumn),
            colorProperty("Colors.EvenColumn", &HexColors::evenColumn),
            colorProperty("Colors.CurrentOffsetBackground", &HexColors::currentOffsetBackground),
            colorProperty("Colors.OffsetBackGround", &HexColors::offsetBackground),
            colorProperty("Colors.CurrentOffset", &HexColors::currentOffset),
            colorProperty("Colors.Grid", &HexColors::grid),
            colorProperty("Colors.NonFocusCursorFrame", &HexColors::nonFocusCursorFrame),
            colorProperty("Colors.ActiveFieldBackground", &HexColors::activeFieldBackground),
        };
        // The temporary vector lives until the loop ends, so its entries can be moved out instead
        // of copied.
        for (Property &f : fontProperties("Font", &HexViewSettings::font))
            p.push_back(std::move(f));
        // intProperty takes only direct members of HexViewSettings, while the margins lie inside
        // its print member, hence this separate builder. The returned functions capture the member
        // pointer by value and do not depend on this lambda afterwards.
        auto margin = [](const char *name, int HexPrintOptions::*field) {
            return Property{name, [field](const HexViewSettings &s) { return QString::number(s.print.*field); },
                            [field](HexViewSettings &s, const QString &v) {
                                qint64 n = 0;
                                if (!readInt(v, n, 0, 1000))
                                    return false;
                                s.print.*field = int(n);
                                return true;
                            }};
        };
        p.push_back(margin("PrintOptions.MarginLeft", &HexPrintOptions::marginLeft));
        p.push_back(margin("PrintOptions.MarginTop", &HexPrintOptions::marginTop));
        p.push_back(margin("PrintOptions.MarginRight", &HexPrintOptions::marginRight));
        p.push_back(margin("PrintOptions.MarginBottom", &HexPrintOptions::marginBottom));
        p.push_back({"PrintOptions.PageHeader", [](const HexViewSettings &s) { return s.print.pageHeader; },
                     [](HexViewSettings &s, const QString &v) {
                         s.print.pageHeader = v;
                         return true;
                     }});
        p.push_back({"PrintOptions.PageFooter", [](const HexViewSettings &s) { return s.print.pageFooter; },
                     [](HexViewSettings &s, const QString &v) {
                         s.print.pageFooter = v;
                         return true;
                     }});
        p.push_back({"PrintOptions.Flags",
                     [](const HexViewSettings &s) {
                         // Names come out from the lowest bit up: flags 5 has bits 0 and 2 set and
                         // gives "[pfSelectionOnly,pfMonochrome]". Bits above the sixth are not
                         // written.
                         QStringList names;
                         for (int i = 0; i < 6; ++i)
                             if (s.print.flags & (1 << i))
                                 names << QString::fromLatin1(kFlagNames[i]);
                         return QStringLiteral("[") + names.join(QLatin1Char(',')) + QStringLiteral("]");
                     },
                     [](HexViewSettings &s, const QString &v) {
                         QString t = v.trimmed();
                         if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
                             return false;
                         // Collected in a local so that an unknown name refuses the whole list and
                         // leaves the stored flags as they were. "[pfSelectionBold,
                         // pfIncludeRuler]" gives 2 | 32 = 34, and "[]" gives 0.
                         int flags = 0;
                         for (const QString &part : t.mid(1, t.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                             int bit = -1;
                             for (int i = 0; i < 6; ++i)
                                 if (part.trimmed().compare(QLatin1String(kFlagNames[i]), Qt::CaseInsensitive) == 0)
                                     bit = i;
                             if (bit < 0)
                                 return false;
                             flags |= 1 << bit;
                         }
                         s.print.flags = flags;
                         return true;
                     }});
        for (Property &f : fontProperties("PrintFont", &HexViewSettings::printFont))
            p.push_back(std::move(f));
        p.push_back(boolProperty("UseEditorFontForPrinting", &HexViewSettings::useEditorFontForPrinting));
        return p;
    }();
    return list;
}

} // namespace

QStringList HexViewSettings::propertyList() const
{
    QStringList lines;
    for (const Property &p : properties())
        lines << QString::fromLatin1(p.name) + QLatin1Char('=') + p.get(*this);
    return lines;
}

// Matches the whole name, ignoring case and surrounding blanks. The value is passed on untrimmed,
// since some properties keep their blanks. False means either an unknown name or a refused value.
bool HexViewSettings::applyProperty(const QString &name, const QString &value)
{
    for (const Property &p : properties())
        if (name.trimmed().compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return p.set(*this, value);
    return false;
}

// A bad line does not stop the rest: later lines are still applied, and the result only tells
// whether all were understood. When a name occurs twice, the later accepted value stands.
bool HexViewSettings::applyPropertyList(const QStringList &lines)
{
    bool ok = true;
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Catches lines with no equals sign and lines that start with one. Blank lines are skipped
        // without harm to the result; anything else here makes it false.
        if (eq <= 0) {
            ok = ok && line.trimmed().isEmpty();
            continue;
        }
        // Only the first equals sign separates, so a text value may contain more of them:
        // "OffsetFormat=a=b" sets "a=b".
        if (!applyProperty(line.left(eq), line.mid(eq + 1)))
            ok = false;
    }
    return ok;
}

} // namespace zorvo
