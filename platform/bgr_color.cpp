/*
 * Converts 32-bit BGR colour values to and from QColor and to and from text. A value is a plain
 * colour, with red in the lowest byte, a system colour whose low byte is an index resolved through
 * a QPalette, or one of the special values clNone and clDefault. One name table serves the lookups
 * in both directions, and the text functions fall back to numbers when no name fits. A conversion
 * through QColor loses the system index, while one through text keeps the whole value.
 */
#include "platform/bgr_color.h"

#include <QGuiApplication>

#include <array>
#include <cstring>

namespace zorvo {

namespace {

// One row pairs a value with its spelling. The lookups scan the rows in order, so if two rows held
// the same value, the earlier name would be the one written out.
struct NamedColor {
    BgrColor color;
    const char *name;
};

const NamedColor kNamed[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};
// A row added or removed must change this count too, or the build stops.
static_assert(sizeof(kNamed) / sizeof(kNamed[0]) == 52);

} // namespace

// Maps a system colour index to a palette entry. Indexes 0 to 30 are known; for others the result
// is false and role is left unset, so callers must check before reading it.
bool systemColorRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role)
{
    // Active is the default group; only the cases for inactive or disabled elements replace it.
    group = QPalette::Active;
    switch (index) {
    case 0: role = QPalette::Mid; return true;              // scroll bar track
    case 1: role = QPalette::Window; return true;           // desktop
    case 2: role = QPalette::Highlight; return true;        // active caption
    case 3: group = QPalette::Inactive; role = QPalette::Highlight; return true;
    case 4: role = QPalette::Window; return true;           // menu
    case 5: role = QPalette::Base; return true;             // window (edit) background
    case 6: role = QPalette::Shadow; return true;           // window frame
    case 7: role = QPalette::WindowText; return true;       // menu text
    case 8: role = QPalette::Text; return true;             // window text
    case 9: role = QPalette::HighlightedText; return true;  // caption text
    case 10: role = QPalette::Window; return true;          // active border
    case 11: group = QPalette::Inactive; role = QPalette::Window; return true;
    case 12: role = QPalette::Dark; return true;            // application work space
    case 13: role = QPalette::Highlight; return true;
    case 14: role = QPalette::HighlightedText; return true;
    case 15: role = QPalette::Button; return true;          // button face
    case 16: role = QPalette::Dark; return true;            // button shadow
    case 17: group = QPalette::Disabled; role = QPalette::Text; return true;
    case 18: role = QPalette::ButtonText; return true;
    case 19: group = QPalette::Inactive; role = QPalette::HighlightedText; return true;
    case 20: role = QPalette::Light; return true;           // button highlight
    case 21: role = QPalette::Shadow; return true;          // 3D dark shadow
    case 22: role = QPalette::Midlight; return true;        // 3D light
    case 23: role = QPalette::ToolTipText; return true;
    case 24: role = QPalette::ToolTipBase; return true;
    case 25: role = QPalette::Button; return true;          // unnamed index
    case 26: role = QPalette::Link; return true;            // hot light
    case 27: role = QPalette::Highlight; return true;       // gradient active caption
    case 28: group = QPalette::Inactive; role = QPalette::Highlight; return true;
    case 29: role = QPalette::Highlight; return true;       // menu highlight
    case 30: role = QPalette::Window; return true;          // menu bar
    default: break;
    }
    return false;
}

// With a null palette the application's current one is used, so the same system colour can give
// another result after a theme change.
QColor bgrToQColor(BgrColor color, const QPalette *palette)
{
    // The two special values are handled before the bits are looked at. clNone becomes a valid but
    // fully transparent colour, clDefault an invalid QColor, which leaves the choice to the
    // caller.
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color == clDefault)
        return QColor();
    const quint32 raw = static_cast<quint32>(color);
    if (isSystemColor(color)) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!systemColorRole(static_cast<int>(raw & 0xFFu), group, role))
            return QColor();
        const QPalette pal = palette ? *palette : QGuiApplication::palette();
        const int index = static_cast<int>(raw & 0xFFu);
        if (index == 27 || index == 28) {
            // The gradient captions are the pale end of a caption: a third of
            // the highlight over the base colour.
            const QColor h = pal.color(group, role), b = pal.color(group, QPalette::Base);
            // Integer division per channel: a highlight red of 90 over a base red of 240 gives (90
            // + 480) / 3 = 190.
            return QColor((h.red() + 2 * b.red()) / 3, (h.green() + 2 * b.green()) / 3,
                          (h.blue() + 2 * b.blue()) / 3);
        }
        return pal.color(group, role);
    }
    // The top byte is ignored here: $00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(raw & 0xFF), static_cast<int>((raw >> 8) & 0xFF),
                  static_cast<int>((raw >> 16) & 0xFF));
}

// Not a full inverse of bgrToQColor: clDefault turns into an invalid colour there and comes back
// from here as clNone. Partial transparency is dropped, since the result has no place for alpha.
BgrColor qcolorToBgr(const QColor &color)
{
    if (!color.isValid() || color.alpha() == 0)
        return clNone;
    const QColor rgb = color.toRgb();
    // Red 255, green 128, blue 0 gives $000080FF; the top byte stays zero.
    return static_cast<BgrColor>(static_cast<quint32>(rgb.red()) | (static_cast<quint32>(rgb.green()) << 8)
                               | (static_cast<quint32>(rgb.blue()) << 16));
}

bool colorToIdent(BgrColor color, QString &ident)
{
    for (const NamedColor &n : kNamed) {
        if (n.color == color) {
            ident = QString::fromLatin1(n.name);
            return true;
        }
    }
    return false;
}

// Ignores case but needs the whole name. When nothing matches, color keeps its old value.
bool identToColor(const QString &ident, BgrColor &color)
{
    for (const NamedColor &n : kNamed) {
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    }
    return false;
}

// Same result as the QString overload, without building a QString. The name lengths are measured
// once, on the first call, and the comparison is bounded by length because a QLatin1String need
// not end in a null byte.
bool identToColor(QLatin1String ident, BgrColor &color)
{
    // Only the names of the same length are compared.
    static const auto lengths = [] {
        std::array<qsizetype, std::size(kNamed)> l{};
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = qsizetype(std::strlen(kNamed[i].name));
        return l;
    }();
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] == ident.size() && qstrnicmp(ident.data(), ident.size(), kNamed[i].name, lengths[i]) == 0) {
            color = kNamed[i].color;
            return true;
        }
    }
    return false;
}

// An unnamed value becomes "$" and eight upper-case hex digits, such as $000080FF, which
// stringToColor reads back to the same value.
QString colorToString(BgrColor color)
{
    QString ident;
    if (colorToIdent(color, ident))
        return ident;
    return QStringLiteral("$%1").arg(static_cast<quint32>(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts a name, a decimal number, or hex after "$" or "0x", with an optional minus in front. On
// false, color is unchanged.
bool stringToColor(const QString &text, BgrColor &color)
{
    const QString t = text.trimmed();
    if (identToColor(t, color))
        return true;
    QString digits = t;
    bool negative = false;
    if (digits.startsWith(u'-')) {
        negative = true;
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // Refuses a bare prefix such as "$" and a second sign, as in "--5" or "$-5".
    if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-'))
        return false;
    bool ok = false;
    const quint64 v = digits.toULongLong(&ok, base);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    // Decimal text keeps to the signed 32-bit range, so 2147483648 is refused, while hex may use
    // all 32 bits, as in $80000000.
    if (base == 10 && !negative && v > 0x7FFFFFFFull)
        return false;
    // The lowest signed value, -2147483648, still passes.
    if (negative && v > 0x80000000ull)
        return false;
    const quint32 raw = static_cast<quint32>(v);
    // Unsigned subtraction wraps to the two's complement pattern: "-2" gives $FFFFFFFE.
    color = static_cast<BgrColor>(negative ? 0u - raw : raw);
    return true;
}

} // namespace zorvo
