/*
 * Chooses and draws the icons of a JAL code tree in two steps joined by a picture name. First a
 * node's place in the tree, its kind code and its caption are turned into a name. Then the name
 * alone is turned into a declaration badge or a file page, painted at two sizes and kept for the
 * next node with the same name. A name that is empty or unknown ends in a null icon. Since only
 * the name passes between the steps, a new kind of picture needs a case on both sides.
 */
#include "jal/scanner/jal_tree_pictures.h"

#include "editor/code_tree/code_tree_model.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zorvo {

namespace {

// The scanner's category captions (the same under "Private").
const QString kProceduresCategory = QStringLiteral("Procedures");
// Compared with the parent's caption exactly, case included. If the category nodes get other
// captions, these have to change with them, or the declarations below lose their icons.
const QString kVariablesCategory = QStringLiteral("Variables");
const QString kConstantsCategory = QStringLiteral("Constants");
const QString kMacrosCategory = QStringLiteral("Macro Definitions");

// Variable kind codes: the type's even code, volatile one more.
QString variableTypeOfCode(int code)
{
    // Both codes of a pair give the same type, as 6 and 7 both give "byte"; the caller reads the
    // volatile part from the lowest bit.
    switch (code) {
    case 4: case 5: return QStringLiteral("bit");
    case 6: case 7: return QStringLiteral("byte");
    case 62: case 63: return QStringLiteral("sbyte");
    case 64: case 65: return QStringLiteral("word");
    case 66: case 67: return QStringLiteral("sword");
    case 68: case 69: return QStringLiteral("dword");
    case 70: case 71: return QStringLiteral("sdword");
    case 72: case 73: return QStringLiteral("other");
    default: return {};
    }
}

// Constants number their types apart from variables: "word" is 17 here but 64 or 65 there. Code
// 12, the constant without a type, has no entry, so the caller has to handle it before asking
// here.
QString constantTypeOfCode(int code)
{
    switch (code) {
    case 9: return QStringLiteral("bit");
    case 10: return QStringLiteral("byte");
    case 11: return QStringLiteral("string");
    case 16: return QStringLiteral("sbyte");
    case 17: return QStringLiteral("word");
    case 18: return QStringLiteral("sword");
    case 19: return QStringLiteral("dword");
    case 20: return QStringLiteral("sdword");
    default: return {};
    }
}

// The letters of a type on its badge.
QString typeLetters(const QString &type)
{
    static const QHash<QString, QString> letters = {
        {QStringLiteral("bit"), QStringLiteral("1")},     {QStringLiteral("byte"), QStringLiteral("B")},
        {QStringLiteral("sbyte"), QStringLiteral("sB")},  {QStringLiteral("word"), QStringLiteral("W")},
        {QStringLiteral("sword"), QStringLiteral("sW")},  {QStringLiteral("dword"), QStringLiteral("D")},
        {QStringLiteral("sdword"), QStringLiteral("sD")}, {QStringLiteral("other"), QStringLiteral("T")},
        {QStringLiteral("string"), QStringLiteral("$")},
    };
    // An unlisted type gives an empty string, and badgeOfPicture relies on that to reject names it
    // does not know.
    return letters.value(type);
}

// Filled by position in badgeOfPicture, so the order of the members matters: a third value sets
// round, a fourth volatileMark.
struct TreeBadge {
    QColor fill;
    QString letters;
    bool round = false;        // constants are round, the rest square
    bool volatileMark = false; // a red corner
};

// Returns false and leaves badge as it was for a name without a badge, the file pages included.
bool badgeOfPicture(const QString &name, TreeBadge &badge)
{
    const QColor variableBlue(0x2f, 0x6d, 0xb5), constantGreen(0x2e, 0x8b, 0x3a), procedurePurple(0x7b, 0x4b, 0xb3),
        macroOrange(0xd2, 0x78, 0x1e), pseudoTeal(0x17, 0x8a, 0x8a);
    if (name == QLatin1String("procedure")) {
        badge = {procedurePurple, QStringLiteral("()")};
    } else if (name == QLatin1String("macro")) {
        badge = {macroOrange, QStringLiteral("M")};
    } else if (name == QLatin1String("get") || name == QLatin1String("put")) {
        badge = {pseudoTeal, name.left(1)};
    } else if (name == QLatin1String("get-byte") || name == QLatin1String("put-byte")) {
        badge = {pseudoTeal, name.left(1) + QStringLiteral("B")};
    } else if (name == QLatin1String("const")) {
        badge = {constantGreen, QStringLiteral("#"), true};
    } else if (name.startsWith(QLatin1String("const-"))) {
        // Position 6 is just behind "const-", so "const-word" leaves "word" and gets a W. "other"
        // has letters too but is a type of variables only, so it is refused by name.
        const QString letters = typeLetters(name.mid(6));
        if (letters.isEmpty() || name.mid(6) == QLatin1String("other"))
            return false;
        badge = {constantGreen, letters, true};
    } else if (name.startsWith(QLatin1String("var-")) || name.startsWith(QLatin1String("volatile-"))) {
        const bool isVolatile = name.startsWith(QLatin1String("volatile-"));
        // The prefixes are 9 and 4 characters long: "volatile-byte" and "var-byte" both leave
        // "byte" and differ only in the red corner.
        const QString type = name.mid(isVolatile ? 9 : 4);
        if (type == QLatin1String("string") || typeLetters(type).isEmpty())
            return false;
        badge = {variableBlue, typeLetters(type), false, isVolatile};
    } else {
        return false;
    }
    return true;
}

// Drawn on a 16-unit square, scaled to the picture's size.
void drawDeclarationBadge(QPainter &p, const TreeBadge &badge)
{
    // The half-unit inset leaves room for the outline, which reaches half a unit to each side: it
    // ends at 0 and 16 and is not cut off.
    const QRectF box(0.5, 0.5, 15, 15);
    p.setPen(QPen(badge.fill.darker(160), 1));
    p.setBrush(badge.fill);
    if (badge.round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, 3, 3);
    if (badge.volatileMark) {
        // The outer edge closely follows the badge's rounded corner. Drawn before the letters, so
        // that they lie on top of the red.
        QPainterPath corner;
        corner.moveTo(8.5, 0.5);
        corner.lineTo(13, 0.5);
        corner.quadTo(15.5, 0.5, 15.5, 3);
        corner.lineTo(15.5, 7.5);
        corner.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0x28, 0x28));
        p.drawPath(corner);
    }
    QFont font;
    font.setBold(true);
    // Two letters share the badge; the call brackets are narrow enough for more.
    font.setPixelSize(badge.letters.size() == 1 ? 11 : badge.letters == QLatin1String("()") ? 10 : 8);
    if (badge.letters.size() > 1)
        font.setStretch(QFont::SemiCondensed);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, badge.letters);
}

// Takes the part of the name behind "file-". Only "missing" and "library" are told apart; any
// other value gets the blue band.
void drawFilePage(QPainter &p, const QString &where)
{
    const bool missing = where == QLatin1String("missing");
    QPainterPath page;
    page.moveTo(2.5, 0.5);
    page.lineTo(10, 0.5);
    page.lineTo(13.5, 4);
    page.lineTo(13.5, 15.5);
    page.lineTo(2.5, 15.5);
    page.closeSubpath();
    QPen outline(missing ? QColor(0x99, 0x99, 0x99) : QColor(0x50, 0x50, 0x50), 1);
    if (missing)
        outline.setStyle(Qt::DashLine);
    p.setPen(outline);
    p.setBrush(missing ? QColor(0xf2, 0xf2, 0xf2) : QColor(Qt::white));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(10, 0.5);
    fold.lineTo(10, 4);
    fold.lineTo(13.5, 4);
    p.drawPath(fold);
    if (missing) {
        // The new pen also ends the dashes of the outline. A missing file gets the cross instead
        // of the band and text lines, hence the early return.
        p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 6), QPointF(11.5, 13.5));
        p.drawLine(QPointF(11.5, 6), QPointF(4.5, 13.5));
        return;
    }
    const bool library = where == QLatin1String("library");
    p.fillRect(QRectF(3, 5, 10, 4), library ? QColor(0xd9, 0x8e, 0x12) : QColor(0x2f, 0x6d, 0xb5));
    p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
    p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(4.5, 13.5), QPointF(9.5, 13.5));
}

QPixmap drawTreePicture(const QString &name, const TreeBadge *badge, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so without this fill the area around the shape would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on the drawing works in units of a 16 by 16 square; at size 32 one unit is two
    // pixels.
    p.scale(size / 16.0, size / 16.0);
    if (badge)
        drawDeclarationBadge(p, *badge);
    else
        drawFilePage(p, name.mid(5));
    // The painter must let go of the image before it is converted.
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

// Looks at the node's place first, then at the include codes, then at the category. What fits
// nowhere gives an empty name.
QString jalNodePictureName(const CodeTreeNode &node)
{
    const CodeTreeNode *parent = node.parent();
    if (!parent)
        return {};
    const int code = node.imageIndex;
    if (!parent->parent()) {
        // A file node, or the root of the include tree: where the file is.
        if (!node.data)
            return {};
        switch (node.data->path_type) {
        case pt_main: return QStringLiteral("file-main");
        case pt_library: return QStringLiteral("file-library");
        case pt_nonexisting: return QStringLiteral("file-missing");
        }
        return {};
    }
    switch (code) { // include nodes (no declaration has these codes)
    case 13: return QStringLiteral("file-main");
    case 14: return QStringLiteral("file-library");
    case 15: return QStringLiteral("file-missing");
    default: break;
    }
    // The parent's caption settles the shared codes: 17 is "procedure" under Procedures but
    // "const-word" under Constants, and 16 is "macro" or "const-sbyte".
    const QString &category = parent->caption;
    if (category == kProceduresCategory)
        return code == 17 ? QStringLiteral("procedure") : QString();
    if (category == kMacrosCategory)
        return code == 16 ? QStringLiteral("macro") : QString();
    if (category == kConstantsCategory) {
        if (code == 12)
            return QStringLiteral("const");
        const QString type = constantTypeOfCode(code);
        return type.isEmpty() ? QString() : QStringLiteral("const-") + type;
    }
    if (category == kVariablesCategory) {
        // A pseudo-variable's caption is its 'get or 'put, "***" and its name.
        if (node.caption.contains(QLatin1String("***"))) {
            // These codes overlap those of plain variables: 7 is "put-byte" here and
            // "volatile-byte" below. An unknown code therefore returns at once instead of falling
            // through.
            switch (code) {
            case 2: return QStringLiteral("get");
            case 3: return QStringLiteral("put");
            case 6: return QStringLiteral("get-byte");
            case 7: return QStringLiteral("put-byte");
            default: return {};
            }
        }
        const QString type = variableTypeOfCode(code);
        if (type.isEmpty())
            return {};
        // Odd codes are the volatile ones: 64 gives "var-word", 65 "volatile-word".
        return (code % 2 ? QStringLiteral("volatile-") : QStringLiteral("var-")) + type;
    }
    return {};
}

QIcon jalNodePicture(const QString &name)
{
    // Kept for the life of the program, so a name is painted once however many nodes show it.
    // There is no lock, and QPixmap belongs to the GUI thread, so call this from there.
    static QHash<QString, QIcon> drawn;
    if (const auto it = drawn.constFind(name); it != drawn.constEnd())
        return *it;
    TreeBadge badge;
    const bool isBadge = badgeOfPicture(name, badge);
    const bool isPage = name == QLatin1String("file-main") || name == QLatin1String("file-library")
                        || name == QLatin1String("file-missing");
    if (!isBadge && !isPage)
        return {};
    QIcon icon;
    for (const int size : {16, 32})
        icon.addPixmap(drawTreePicture(name, isBadge ? &badge : nullptr, size));
    drawn.insert(name, icon);
    return icon;
}

QIcon jalNodeIcon(const CodeTreeNode &node)
{
    const QString name = jalNodePictureName(node);
    return name.isEmpty() ? QIcon() : jalNodePicture(name);
}

} // namespace zorvo
