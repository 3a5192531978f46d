#include "richtext/rtf/rtf_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <array>
#include <cmath>

#include "platform/text_codec.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

enum class Dest {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    FieldInst,
    Pict,
    Bookmark,
    Shape,      // a shape's instructions ("\shpinst"): only its properties count
    ShapeName,  // "\sn": the name of a shape property
    ShapeValue, // "\sv": its value (the picture of "pib")
    NeXTGraphic // the file name of a NeXT attachment
};

struct State {
    Dest dest = Dest::Normal;
    // character formatting
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    int vAlign = 0;
    int font = -1;
    int halfPoints = 24;
    int color = 0;
    int uc = 1;
    int field = -1;          // index of the field whose result this is
    bool ownsField = false;  // the group that holds "\field"
    bool ownsPict = false;
    bool ownsBookmark = false;
    bool ownsShape = false;       // the group that holds "\shp"
    bool inShape = false;         // inside a shape's group
    bool ownsNeXTGraphic = false; // the group that holds "\NeXTGraphic"
    qsizetype start = 0;          // where the group's "{" stands in the input
    mutable int styleCache = -1;
};

struct ParaState {
    int align = ParaStyle::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;            // "\sl"
    bool lineSpacingMultiple = false; // "\slmult1"
    bool inTable = false;
    bool pageBreakBefore = false;
    bool bottomBorder = false;
};

struct Field {
    QString inst;
    bool resultStarted = false;
    bool pictureDone = false;
    QString linkTag;
};

struct Font {
    QString name;
    int charset = 0;
};

struct CellDef {
    int right = 0;
    bool hMergeFirst = false, hMerge = false, vMergeFirst = false, vMerge = false;
    int color = -1;
};

struct BuiltRow {
    std::vector<RichItemList> cells;
    std::vector<CellDef> defs;
    int left = 0; // "\trleft": where the first cell begins, in twips
};

struct PictState {
    QByteArray data;
    QByteArray format;
    QByteArray words; // the group's own control words, as written
    size_t depth = 0; // group depth of the picture's own group
    bool tooLarge = false;
    int hexHigh = -1;
};

// The kinds of picture data that RTF names, and the format each becomes.
constexpr std::pair<const char *, const char *> PictureKinds[] = {
    {"pngblip", "png"}, {"jpegblip", "jpeg"}, {"emfblip", "emf"},       {"wmetafile", "wmf"},
    {"dibitmap", "dib"}, {"wbitmap", "wbitmap"}, {"macpict", "macpict"}, {"pmmetafile", "pmmetafile"}};

// Walks the control words of a picture's header: name and parameter (0 when
// there is none).
template <typename Visit>
void forEachPictureWord(const QByteArray &words, Visit visit)
{
    const char *d = words.constData();
    const qsizetype n = words.size();
    qsizetype i = 0;
    while (i < n) {
        if (d[i] != '\\') {
            ++i;
            continue;
        }
        const qsizetype start = ++i;
        while (i < n && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z')))
            ++i;
        const QByteArray name(d + start, i - start);
        bool negative = false;
        if (i < n && d[i] == '-') {
            negative = true;
            ++i;
        }
        qint64 value = 0;
        const qsizetype digits = i;
        while (i < n && d[i] >= '0' && d[i] <= '9') {
            if (i - digits < 10)
                value = value * 10 + (d[i] - '0');
            ++i;
        }
        value = std::clamp<qint64>(negative ? -value : value, -2147483647LL, 2147483647LL);
        visit(name, int(value));
    }
}

// The size in pixels of a shape's place in twips.
QSize shapeSize(int left, int top, int right, int bottom)
{
    return QSize(int(std::min<qint64>((qint64(right) - left) / 15, 100000)),
                 int(std::min<qint64>((qint64(bottom) - top) / 15, 100000)));
}

class Parser
{
public:
    Parser(const QByteArray &in, const StyleSet &styles, const QString &fileName, RtfReader::Styles mode)
        : m_in(in)
        , m_styles(styles)
        , m_fileName(fileName)
        , m_addStyles(mode == RtfReader::Styles::Add)
    {
        m_result.styles = styles;
        if (m_result.styles.textStyles.empty())
            m_result.styles.textStyles.push_back(TextStyle());
        if (m_result.styles.paraStyles.empty())
            m_result.styles.paraStyles.push_back(ParaStyle());
    }

    RtfReader::Result run();

private:
    // input
    const QByteArray &m_in;
    qsizetype m_pos = 0;
    const StyleSet &m_styles;
    QString m_fileName;
    bool m_addStyles = false;

    // groups
    std::vector<State> m_stack;
    State m_state;
    int m_overflow = 0; // groups deeper than the bound
    int m_overflows = 0; // how many groups were, up to a bound
    bool m_damaged = false;

    // tables of the header
    std::vector<Font> m_fonts;
    std::vector<BgrColor> m_colors;
    Font m_fontInProgress;
    int m_fontIndexInProgress = -1;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    int m_defaultFont = -1; // the font of text that names none
    std::array<QChar, 256> m_codePage{};
    int m_unicodeSkip = 0;

    // fields, bookmarks, pictures
    std::vector<Field> m_fields;
    QString m_bookmark;
    PictState m_pict;
    int m_lostPictures = 0; // larger than a picture may be

    // Shapes ("\shp"): a picture frame's picture ("pib") is read where the
    // shape is anchored; other shapes cannot be held.
    struct Shape {
        QString propertyName; // of the property being read
        bool picture = false; // its picture was read
        bool text = false;    // it holds a text box
        int left = 0, top = 0, right = 0, bottom = 0; // its place in twips
        // Where its group and its picture's group begin and end in the
        // input, and the picture read from it.
        qsizetype start = 0, pictureStart = 0, pictureEnd = 0;
        std::shared_ptr<const RichPicture> read;
        // Its group reads the same wherever it is written again: one
        // character stands for each "\u" as in what the writer writes, and
        // no group inside was too deep to be read, nor would be where the
        // writer puts it.
        bool sameWhenWritten = false;
        int overflows = 0; // groups too deep before it
        size_t depth = 0, deepest = 0; // of its group and the deepest inside
        // Something beside its picture was read from its group (text, a
        // bookmark, a paragraph end): it would be written twice.
        bool more = false;
    } m_shape;
    int m_unheldShapes = 0;
    int m_footnotes = 0;
    qsizetype m_hiddenCharacters = 0;
    int m_attachments = 0;             // NeXT graphic attachments
    QString m_attachmentName;
    bool m_attachmentCharPending = false; // the character that stands for an attachment comes next

    // output
    RtfReader::Result m_result;
    ParaState m_para;
    RichItemList m_paraItems;
    QString m_run;
    int m_runStyle = 0;
    QString m_runTag;
    std::optional<RichCheckpoint> m_checkpoint;
    bool m_pageBreakPending = false;
    bool m_pageJustBroke = false; // "\page" with nothing after it yet

    // tables
    bool m_rowOpen = false;
    std::vector<CellDef> m_rowDefs;
    int m_rowLeft = 0;
    CellDef m_cellDef;
    std::vector<RichItemList> m_rowCells;
    RichItemList m_cellItems;
    std::vector<BuiltRow> m_tableRows;

    void setCodePage(int cp);
    void pushGroup(qsizetype start);
    void popGroup(qsizetype end);
    void finishShape(qsizetype end);
    bool startsGroup(qsizetype start, const char *opening) const;
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void controlSymbol(char c);
    void text(QChar c);
    void textByte(unsigned char b);
    void skippableByte(unsigned char b);

    int currentStyle();
    int textStyleFor(const FontInfo &font, int vAlign);
    int paraStyleFor(const ParaStyle &look);
    QString currentTag() const;
    void flushRun();
    void addItem(RichItem &&item);
    void endParagraph();
    void deliver(RichItemList &&paragraph);
    void endCell();
    void endRow();
    void finishTable();
    void finishField(int index);
    void finishPicture();
    void finishAttachment();
    void insertIncludedPicture(const QString &inst);
    void insertPictureFile(const QString &path);
    void startFieldResult();
    BgrColor colorAt(int index) const;
};

// Mac Roman ("\\mac"), as Windows numbers it.
constexpr int MacRomanCodePage = 10000;

void Parser::setCodePage(int cp)
{
    for (int b = 0; b < 256; ++b)
        m_codePage[b] = QChar(b);
    if (cp == 1252 || cp <= 0) {
        const QString high = decodeWindows1252(QByteArray::fromRawData(
            "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98"
            "\x99\x9a\x9b\x9c\x9d\x9e\x9f",
            32));
        for (int i = 0; i < 32 && i < high.size(); ++i)
            m_codePage[0x80 + i] = high[i];
        return;
    }
    const QByteArray name =
        cp == MacRomanCodePage ? QByteArray("macintosh") : QByteArray("windows-") + QByteArray::number(cp);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) {
        setCodePage(1252);
        return;
    }
    for (int b = 0x80; b < 256; ++b) {
        QStringDecoder one(name.constData());
        const QByteArray byte(1, char(b));
        const QString s = one.decode(byte);
        m_codePage[b] = s.size() == 1 ? s[0] : QChar(QChar::ReplacementCharacter);
    }
}

BgrColor Parser::colorAt(int index) const
{
    if (index <= 0 || index >= int(m_colors.size()))
        return clWindowText;
    return m_colors[index];
}

int Parser::textStyleFor(const FontInfo &font, int vAlign)
{
    if (!m_addStyles)
        return m_styles.closestTextStyle(font, vAlign, false);
    auto &list = m_result.styles.textStyles;
    const bool symbol = font.charset == SymbolCharset;
    for (int i = 0; i < int(list.size()); ++i) {
        const TextStyle &t = list[i];
        const FontInfo &f = t.font;
        if (!t.jump && t.vAlign == vAlign && t.backColor == clNone && !t.overline && f.name == font.name
            && f.size == font.size && f.color == font.color && f.bold == font.bold && f.italic == font.italic
            && f.halfPoints == font.halfPoints && f.underline == font.underline && f.strikeOut == font.strikeOut
            && (f.charset == SymbolCharset) == symbol)
            return i;
    }
    if (int(list.size()) >= StyleSet::MaxTextStyles)
        return m_result.styles.closestTextStyle(font, vAlign, false);
    TextStyle t;
    t.font = font;
    t.vAlign = vAlign;
    t.name = QStringLiteral("%1 %2").arg(font.name).arg(font.sizeInHalfPoints() / 2.0);
    if (font.bold)
        t.name += QLatin1String(" bold");
    if (font.italic)
        t.name += QLatin1String(" italic");
    list.push_back(t);
    return int(list.size()) - 1;
}

int Parser::paraStyleFor(const ParaStyle &look)
{
    if (!m_addStyles)
        return m_styles.closestParaStyle(look.align, look.leftIndent, look.firstIndent);
    auto &list = m_result.styles.paraStyles;
    for (int i = 0; i < int(list.size()); ++i) {
        const ParaStyle &p = list[i];
        if (p.align == look.align && p.leftIndent == look.leftIndent && p.rightIndent == look.rightIndent
            && p.firstIndent == look.firstIndent && p.spaceBefore == look.spaceBefore
            && p.spaceAfter == look.spaceAfter && p.leftIndentTwips == look.leftIndentTwips
            && p.rightIndentTwips == look.rightIndentTwips && p.firstIndentTwips == look.firstIndentTwips
            && p.spaceBeforeTwips == look.spaceBeforeTwips && p.spaceAfterTwips == look.spaceAfterTwips
            && p.lineSpacing == look.lineSpacing && p.lineSpacingMultiple == look.lineSpacingMultiple)
            return i;
    }
    if (int(list.size()) >= StyleSet::MaxParaStyles)
        return m_result.styles.closestParaStyle(look.align, look.leftIndent, look.firstIndent);
    static const char *const aligns[] = {"Left", "Centered", "Right", "Justify"};
    ParaStyle p = look;
    p.name = QStringLiteral("%1 %2/%3/%4 %5/%6")
                 .arg(QLatin1String(aligns[std::clamp(look.align, 0, 3)]))
                 .arg(look.leftIndent)
                 .arg(look.firstIndent)
                 .arg(look.rightIndent)
                 .arg(look.spaceBefore)
                 .arg(look.spaceAfter);
    if (look.lineSpacing != 0)
        p.name += look.lineSpacingMultiple ? QStringLiteral(" x%1").arg(look.lineSpacing / 240.0)
                                           : QStringLiteral(" line %1").arg(look.lineSpacing);
    list.push_back(p);
    return int(list.size()) - 1;
}

int Parser::currentStyle()
{
    if (m_state.field >= 0 && !m_fields[m_state.field].linkTag.isEmpty())
        return TextStyleRole::Link;
    if (m_state.styleCache >= 0)
        return m_state.styleCache;
    FontInfo f;
    f.name = m_styles.textStyle(0).font.name;
    const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (font >= 0 && font < int(m_fonts.size()) && !m_fonts[font].name.isEmpty()) {
        f.name = m_fonts[font].name;
        f.charset = m_fonts[font].charset == 2 ? SymbolCharset : DefaultCharset;
    }
    f.size = std::max(1, m_state.halfPoints / 2);
    if (m_state.halfPoints % 2 != 0)
        f.halfPoints = m_state.halfPoints;
    f.color = colorAt(m_state.color);
    f.bold = m_state.bold;
    f.italic = m_state.italic;
    f.underline = m_state.underline;
    f.strikeOut = m_state.strike;
    m_state.styleCache = textStyleFor(f, m_state.vAlign);
    return m_state.styleCache;
}

QString Parser::currentTag() const
{
    if (m_state.field >= 0)
        return m_fields[m_state.field].linkTag;
    return {};
}

void Parser::flushRun()
{
    if (m_run.isEmpty())
        return;
    RichItem item = RichItem::textItem(m_run, m_runStyle);
    item.tag = m_runTag;
    item.checkpoint = m_checkpoint;
    m_checkpoint.reset();
    m_paraItems.push_back(std::move(item));
    m_run.clear();
}

void Parser::addItem(RichItem &&item)
{
    if (m_state.inShape && (!item.picture || item.picture != m_shape.read))
        m_shape.more = true;
    flushRun();
    m_pageJustBroke = false;
    item.checkpoint = m_checkpoint;
    m_checkpoint.reset();
    m_paraItems.push_back(std::move(item));
}

void Parser::text(QChar c)
{
    if (m_attachmentCharPending) {
        m_attachmentCharPending = false;
        if (c == QChar(0x00AC)) // stands for the attachment just read
            return;
    }
    if (m_state.inShape)
        m_shape.more = true;
    if (m_state.hidden) {
        // Not shown, and not kept either: the file is opened read-only.
        if (m_hiddenCharacters < 1000000)
            ++m_hiddenCharacters;
        return;
    }
    const int style = currentStyle();
    const QString tag = currentTag();
    if (!m_run.isEmpty() && (style != m_runStyle || tag != m_runTag))
        flushRun();
    m_pageJustBroke = false;
    if (m_run.isEmpty()) {
        m_runStyle = style;
        m_runTag = tag;
    }
    m_run.append(c);
}

void Parser::endParagraph()
{
    if (m_state.inShape)
        m_shape.more = true;
    flushRun();
    m_attachmentCharPending = false; // it stands right after its attachment
    if (m_pageJustBroke && m_paraItems.empty() && !m_checkpoint)
        return; // "\page\par": the break belongs to the next paragraph
    m_pageJustBroke = false;
    if (m_paraItems.empty() && !m_checkpoint && m_para.bottomBorder) {
        RichItem line;
        line.style = RichItemStyle::BreakLine;
        m_paraItems.push_back(line);
    }
    if (m_checkpoint || m_paraItems.empty()) {
        RichItem empty = RichItem::textItem(QString(), currentStyle());
        empty.checkpoint = m_checkpoint;
        m_checkpoint.reset();
        m_paraItems.push_back(std::move(empty));
    }
    // Shown in pixels, kept in twips.
    ParaStyle look;
    look.align = m_para.align;
    look.leftIndent = twipsToPixels(m_para.leftIndent);
    look.rightIndent = twipsToPixels(m_para.rightIndent);
    look.firstIndent = twipsToPixels(m_para.firstIndent);
    look.spaceBefore = twipsToPixels(m_para.spaceBefore);
    look.spaceAfter = twipsToPixels(m_para.spaceAfter);
    look.leftIndentTwips = twipsToKeep(m_para.leftIndent);
    look.rightIndentTwips = twipsToKeep(m_para.rightIndent);
    look.firstIndentTwips = twipsToKeep(m_para.firstIndent);
    look.spaceBeforeTwips = twipsToKeep(m_para.spaceBefore);
    look.spaceAfterTwips = twipsToKeep(m_para.spaceAfter);
    look.lineSpacing = m_para.lineSpacing;
    look.lineSpacingMultiple = m_para.lineSpacing != 0 && m_para.lineSpacingMultiple;
    const int para = paraStyleFor(look);
    for (size_t i = 0; i < m_paraItems.size(); ++i) {
        m_paraItems[i].paraStyle = para;
        m_paraItems[i].newParagraph = i == 0;
        m_paraItems[i].pageBreakBefore = i == 0 && (m_pageBreakPending || m_para.pageBreakBefore);
    }
    m_pageBreakPending = false;
    RichItemList done;
    done.swap(m_paraItems);
    deliver(std::move(done));
}

void Parser::deliver(RichItemList &&paragraph)
{
    if (m_para.inTable || m_rowOpen) {
        for (RichItem &item : paragraph)
            m_cellItems.push_back(std::move(item));
        return;
    }
    finishTable();
    for (RichItem &item : paragraph)
        m_result.items.push_back(std::move(item));
}

void Parser::endCell()
{
    flushRun();
    if (!m_paraItems.empty() || m_checkpoint) {
        const bool inTable = m_para.inTable;
        m_para.inTable = true;
        endParagraph();
        m_para.inTable = inTable;
    }
    if (m_cellItems.empty())
        m_cellItems.push_back(RichItem::textItem(QString(), 0, true));
    if (int(m_rowCells.size()) < RtfReader::MaxCellsPerRow)
        m_rowCells.push_back(std::move(m_cellItems));
    m_cellItems.clear();
    m_rowOpen = true;
}

void Parser::endRow()
{
    if (!m_paraItems.empty() || !m_run.isEmpty() || !m_cellItems.empty())
        endCell();
    if (!m_rowCells.empty()) {
        BuiltRow row;
        row.cells = std::move(m_rowCells);
        row.defs = m_rowDefs;
        row.left = m_rowLeft;
        m_tableRows.push_back(std::move(row));
    }
    m_rowCells.clear();
    m_rowOpen = false;
}

void Parser::finishTable()
{
    if (m_rowOpen || !m_rowCells.empty())
        endRow();
    if (m_tableRows.empty())
        return;
    auto table = std::make_shared<RichTable>();
    table->rows = int(m_tableRows.size());
    // Grid: which cell covers (row, column).
    std::vector<std::vector<int>> owner(m_tableRows.size());
    int columns = 0;
    for (size_t r = 0; r < m_tableRows.size(); ++r) {
        BuiltRow &row = m_tableRows[r];
        // Cell k of a row lies in grid column k; merged-away cells are still
        // written as cells of their own, flagged as continuations.
        for (size_t k = 0; k < row.cells.size(); ++k) {
            const int col = int(k);
            const CellDef def = k < row.defs.size() ? row.defs[k] : CellDef();
            // The cell's width: from the right edge of the one before (or
            // the row's left edge) to its own, in twips, 15 to a pixel.
            const int leftEdge = k == 0 ? row.left : (k - 1 < row.defs.size() ? row.defs[k - 1].right : row.left);
            const int twips = k < row.defs.size() && def.right > leftEdge ? def.right - leftEdge : 0;
            const int width = twipsToPixels(twips);
            if (def.hMerge && !def.hMergeFirst && k > 0) {
                const int left = owner[r].back();
                RichCell &cell = table->cells[left];
                if (cell.row == int(r)) {
                    cell.columnSpan = std::max(cell.columnSpan, col - cell.column + 1);
                    if (cell.bestWidth > 0 && width > 0) {
                        const int together = keptTwips(cell.bestWidth, cell.widthTwips) + twips;
                        cell.bestWidth = twipsToPixels(together);
                        cell.widthTwips = twipsToKeep(together);
                    }
                }
                owner[r].push_back(left);
                continue;
            }
            if (def.vMerge && !def.vMergeFirst && r > 0 && k < owner[r - 1].size()) {
                const int above = owner[r - 1][k];
                RichCell &cell = table->cells[above];
                if (cell.column == col)
                    cell.rowSpan = std::max(cell.rowSpan, int(r) - cell.row + 1);
                owner[r].push_back(above);
                continue;
            }
            RichCell cell;
            cell.row = int(r);
            cell.column = col;
            cell.color = def.color > 0 ? colorAt(def.color) : clNone;
            cell.bestWidth = width;
            cell.widthTwips = twipsToKeep(twips);
            cell.items = std::move(row.cells[k]);
            if (cell.items.empty())
                cell.items.push_back(RichItem::textItem(QString(), 0, true));
            cell.items.front().newParagraph = true;
            table->cells.push_back(std::move(cell));
            owner[r].push_back(int(table->cells.size()) - 1);
        }
        columns = std::max(columns, int(owner[r].size()));
    }
    table->columns = std::max(columns, 1);
    table->leftTwips = m_tableRows.front().left;
    // Rows shorter than the table get empty cells, so every grid place is covered.
    for (int r = 0; r < table->rows; ++r)
        for (int c = int(owner[r].size()); c < table->columns; ++c) {
            RichCell cell;
            cell.row = r;
            cell.column = c;
            cell.items.push_back(RichItem::textItem(QString(), 0, true));
            table->cells.push_back(std::move(cell));
        }
    std::stable_sort(table->cells.begin(), table->cells.end(), [](const RichCell &a, const RichCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    m_tableRows.clear();
    RichItem item;
    item.style = RichItemStyle::Table;
    item.table = table;
    item.newParagraph = true;
    m_result.items.push_back(std::move(item));
}

void Parser::pushGroup(qsizetype start)
{
    if (int(m_stack.size()) >= RtfReader::MaxGroupDepth) {
        ++m_overflow;
        m_overflows = std::min(m_overflows + 1, 1 << 30);
        return;
    }
    m_stack.push_back(m_state);
    m_state.start = start;
    if (m_state.inShape)
        m_shape.deepest = std::max(m_shape.deepest, m_stack.size());
    m_state.ownsField = false;
    m_state.ownsPict = false;
    m_state.ownsBookmark = false;
    m_state.ownsShape = false;
    m_state.ownsNeXTGraphic = false;
}

void Parser::popGroup(qsizetype end)
{
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.empty()) {
        m_damaged = true; // a "}" too many
        return;
    }
    if (m_state.dest == Dest::FontTable && m_fontIndexInProgress >= 0) {
        // a font entry in its own group without the closing ";"
        if (!m_fontInProgress.name.isEmpty() && m_fontIndexInProgress < 4096) {
            if (int(m_fonts.size()) <= m_fontIndexInProgress)
                m_fonts.resize(m_fontIndexInProgress + 1);
            m_fonts[m_fontIndexInProgress] = m_fontInProgress;
            m_fonts[m_fontIndexInProgress].name = m_fontInProgress.name.trimmed();
        }
    }
    const State closing = m_state;
    m_state = m_stack.back();
    m_stack.pop_back();
    m_unicodeSkip = 0;
    if (closing.ownsPict) {
        finishPicture();
        if (closing.inShape && closing.start == m_shape.pictureStart)
            m_shape.pictureEnd = end;
    }
    if (closing.ownsBookmark) {
        if (closing.inShape)
            m_shape.more = true;
        if (!m_bookmark.trimmed().isEmpty()) {
            // A second bookmark at the same place: the first one marks an
            // empty text of its own, so that both are kept.
            if (m_checkpoint)
                addItem(RichItem::textItem(QString(), currentStyle()));
            m_checkpoint = RichCheckpoint{m_bookmark.trimmed(), QString()};
        }
        m_bookmark.clear();
    }
    if (closing.ownsField)
        finishField(closing.field);
    if (closing.ownsShape) {
        if (!m_shape.picture || m_shape.text)
            ++m_unheldShapes;
        else
            finishShape(end);
        m_shape = Shape();
    }
    if (closing.ownsNeXTGraphic)
        finishAttachment();
}

void Parser::startFieldResult()
{
    if (m_state.field < 0)
        return;
    Field &f = m_fields[m_state.field];
    f.resultStarted = true;
    const QString inst = f.inst.trimmed();
    if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
        QString target;
        const int q1 = inst.indexOf(QLatin1Char('"'));
        const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
        if (q1 >= 0 && q2 > q1)
            target = inst.mid(q1 + 1, q2 - q1 - 1);
        else
            target = inst.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
        if (inst.contains(QLatin1String("\\l "))) {
            // "\l anchor" names a bookmark inside the target
            const int l = inst.indexOf(QLatin1String("\\l "));
            QString anchor = inst.mid(l + 3).trimmed();
            anchor.remove(QLatin1Char('"'));
            anchor = anchor.section(QLatin1Char(' '), 0, 0);
            if (l < q1 || q1 < 0)
                target.clear();
            target += QLatin1Char('#') + anchor;
        }
        target.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        if (!target.isEmpty()) {
            QString link;
            makeRelativeLink(target, m_fileName, link);
            f.linkTag = link;
        }
    } else if (inst.startsWith(QLatin1String("INCLUDEPICTURE"), Qt::CaseInsensitive)) {
        insertIncludedPicture(inst);
        f.pictureDone = true;
        m_state.dest = Dest::Skip; // the result is the old copy of the picture
    }
}

void Parser::finishField(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        return;
    Field &f = m_fields[index];
    const QString inst = f.inst.trimmed();
    if (!f.pictureDone && inst.startsWith(QLatin1String("INCLUDEPICTURE"), Qt::CaseInsensitive)) {
        insertIncludedPicture(inst);
        f.pictureDone = true;
    }
}

void Parser::insertIncludedPicture(const QString &inst)
{
    const int q1 = inst.indexOf(QLatin1Char('"'));
    const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
    QString path = (q1 >= 0 && q2 > q1) ? inst.mid(q1 + 1, q2 - q1 - 1)
                                         : inst.mid(14).trimmed().section(QLatin1Char(' '), 0, 0);
    path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    insertPictureFile(path);
}

void Parser::finishAttachment()
{
    // "{\NeXTGraphic name \width.. \height..}" names a file beside the
    // document (inside its ".rtfd" folder); it is shown, but RTF of this
    // editor cannot write it back as such an attachment.
    ++m_attachments;
    const QString name = m_attachmentName.trimmed();
    m_attachmentName.clear();
    m_attachmentCharPending = true;
    if (!name.isEmpty())
        insertPictureFile(name);
}

void Parser::insertPictureFile(const QString &path)
{
    auto pic = std::make_shared<RichPicture>();
    pic->name = path;
    pic->imageFileName = path;
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (local.startsWith(QLatin1String("file:///")))
        local = local.mid(7);
    const QString full = QFileInfo(local).isAbsolute() ? local : QFileInfo(m_fileName).absoluteDir().filePath(local);
    // Only a plain file is read, and no more of it than a picture may hold:
    // a device or a pipe named here would never end.
    const QFileInfo info(full);
    QFile f(full);
    if (!local.isEmpty() && info.isFile() && info.size() <= RtfReader::MaxPictureBytes
        && f.open(QIODevice::ReadOnly)) {
        pic->data = f.read(RtfReader::MaxPictureBytes);
        pic->format = QFileInfo(full).suffix().toLower().toLatin1();
        if (pic->format == "jpg")
            pic->format = "jpeg";
    }
    RichItem item;
    item.style = RichItemStyle::Picture;
    item.picture = pic;
    addItem(std::move(item));
}

void Parser::finishPicture()
{
    if (m_pict.tooLarge) {
        ++m_lostPictures;
    } else if (!m_pict.data.isEmpty()) {
        // Every kind is kept with its bytes as read; those the editor cannot
        // draw are still written back on save.
        auto pic = std::make_shared<RichPicture>();
        pic->data = m_pict.data;
        pic->format = m_pict.format;
        pic->rtfWords = m_pict.words;
        QSize shown = RtfReader::shownPictureSize(m_pict.words);
        // A shape's picture is shown at the shape's size.
        if (m_state.inShape && m_shape.right > m_shape.left && m_shape.bottom > m_shape.top)
            shown = shapeSize(m_shape.left, m_shape.top, m_shape.right, m_shape.bottom);
        if (m_state.inShape)
            m_shape.read = pic;
        pic->width = shown.width();
        pic->height = shown.height();
        RichItem item;
        const QString tag = currentTag();
        item.style = tag.isEmpty() ? RichItemStyle::Picture : RichItemStyle::HotPicture;
        item.tag = tag;
        item.picture = pic;
        addItem(std::move(item));
    }
    m_pict = PictState();
}

bool Parser::startsGroup(qsizetype start, const char *opening) const
{
    // The control word just read is the first thing of the group at `start`.
    const qsizetype after = start + qsizetype(qstrlen(opening));
    return m_in.mid(start, after - start) == opening
           && (m_pos == after || (m_pos == after + 1 && after < m_in.size() && m_in[after] == ' '));
}

void Parser::finishShape(qsizetype end)
{
    // The shape's group around its picture's group is kept with the
    // picture (its place, wrapping and other properties), so that it is
    // written back as read.
    const Shape &s = m_shape;
    if (!s.read || s.more || !s.sameWhenWritten || s.overflows != m_overflows
        || s.deepest - s.depth > size_t(RtfReader::MaxGroupDepth / 2))
        return;
    if (end < 0 || end > m_in.size() || !(s.start < s.pictureStart && s.pictureStart < s.pictureEnd && s.pictureEnd < end)
        || (s.pictureStart - s.start) + (end - s.pictureEnd) > RtfReader::MaxShapeBytes)
        return;
    for (auto it = m_paraItems.rbegin(); it != m_paraItems.rend(); ++it)
        if (it->picture == s.read) {
            auto pic = std::make_shared<RichPicture>(*s.read);
            pic->rtfShapeStart = m_in.mid(s.start, s.pictureStart - s.start);
            pic->rtfShapeEnd = m_in.mid(s.pictureEnd, end - s.pictureEnd);
            it->picture = pic;
            return;
        }
}

void Parser::skippableByte(unsigned char b)
{
    if (m_state.dest == Dest::Pict) {
        int v = -1;
        if (b >= '0' && b <= '9')
            v = b - '0';
        else if (b >= 'a' && b <= 'f')
            v = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F')
            v = b - 'A' + 10;
        if (v < 0)
            return;
        if (m_pict.hexHigh < 0) {
            m_pict.hexHigh = v;
        } else {
            if (m_pict.data.size() < RtfReader::MaxPictureBytes)
                m_pict.data.append(char(m_pict.hexHigh * 16 + v));
            else
                m_pict.tooLarge = true;
            m_pict.hexHigh = -1;
        }
    }
}

void Parser::textByte(unsigned char b)
{
    switch (m_state.dest) {
    case Dest::Normal:
        text(m_codePage[b]);
        break;
    case Dest::FontTable:
        if (b == ';') {
            if (m_fontIndexInProgress >= 0 && m_fontIndexInProgress < 4096) {
                if (int(m_fonts.size()) <= m_fontIndexInProgress)
                    m_fonts.resize(m_fontIndexInProgress + 1);
                m_fonts[m_fontIndexInProgress] = m_fontInProgress;
                m_fonts[m_fontIndexInProgress].name = m_fontInProgress.name.trimmed();
            }
            m_fontInProgress = Font();
            m_fontIndexInProgress = -1;
        } else if (m_fontInProgress.name.size() < 256) {
            // Blanks inside the name stay ("Courier New"); those around it go.
            if (b != ' ' || !m_fontInProgress.name.isEmpty())
                m_fontInProgress.name.append(m_codePage[b]);
        }
        break;
    case Dest::ColorTable:
        if (b == ';') {
            if (m_colors.size() < 4096)
                m_colors.push_back(m_colorSet ? BgrColor(m_red | m_green << 8 | m_blue << 16) : clWindowText);
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        break;
    case Dest::FieldInst:
        if (m_state.field >= 0 && m_fields[m_state.field].inst.size() < 4096)
            m_fields[m_state.field].inst.append(m_codePage[b]);
        break;
    case Dest::Bookmark:
        if (m_bookmark.size() < 1024)
            m_bookmark.append(m_codePage[b]);
        break;
    case Dest::ShapeName:
        if (m_shape.propertyName.size() < 64 && b > ' ')
            m_shape.propertyName.append(m_codePage[b]);
        break;
    case Dest::NeXTGraphic:
        if (m_attachmentName.size() < 1024)
            m_attachmentName.append(m_codePage[b]);
        break;
    default:
        skippableByte(b);
        break;
    }
}

void Parser::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(static_cast<unsigned char>(c));
        break;
    case '~': textByte(0xA0); break;
    case '_':
        if (m_state.dest == Dest::Normal)
            text(QChar(0x2011));
        break;
    case '-': break; // optional hyphen
    case '*': break; // handled by the caller
    case '\n':
    case '\r': controlWord("par", false, 0); break;
    case '\t': controlWord("tab", false, 0); break;
    default: break;
    }
}

void Parser::controlWord(const QByteArray &w, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    auto charChange = [&] { m_state.styleCache = -1; };
    const bool normal = m_state.dest == Dest::Normal;

    // Destinations.
    if (w == "fonttbl") {
        m_state.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        m_state.dest = Dest::ColorTable;
        return;
    }
    if (m_state.dest == Dest::FontTable) {
        if (w == "f") {
            m_fontIndexInProgress = param;
            m_fontInProgress = Font();
        } else if (w == "fcharset") {
            m_fontInProgress.charset = param;
        } else if (w == "u" || w == "uc") {
        }
        return;
    }
    if (m_state.dest == Dest::ColorTable) {
        if (w == "red")
            m_red = std::clamp(param, 0, 255), m_colorSet = true;
        else if (w == "green")
            m_green = std::clamp(param, 0, 255), m_colorSet = true;
        else if (w == "blue")
            m_blue = std::clamp(param, 0, 255), m_colorSet = true;
        return;
    }
    if (m_state.dest == Dest::Pict) {
        // Words of groups inside the picture (shape properties and the like)
        // describe no data and are not kept.
        if (m_stack.size() != m_pict.depth)
            return;
        for (const auto &[kind, format] : PictureKinds)
            if (w == kind)
                m_pict.format = format;
        if (m_pict.words.size() < RtfReader::MaxPictureWordsBytes) {
            m_pict.words += '\\' + w;
            if (hasParam)
                m_pict.words += QByteArray::number(param);
        }
        return;
    }
    if (m_state.dest == Dest::Skip) {
        if (w == "result") // an object's shown result is ordinary content
            m_state.dest = Dest::Normal;
        return;
    }
    if (m_state.dest == Dest::Shape || m_state.dest == Dest::ShapeName || m_state.dest == Dest::ShapeValue) {
        if (w == "sn") {
            m_state.dest = Dest::ShapeName;
            m_shape.propertyName.clear();
        } else if (w == "sv") {
            m_state.dest = Dest::ShapeValue;
        } else if (w == "shpleft") {
            m_shape.left = std::clamp(param, -10000000, 10000000);
        } else if (w == "shptop") {
            m_shape.top = std::clamp(param, -10000000, 10000000);
        } else if (w == "shpright") {
            m_shape.right = std::clamp(param, -10000000, 10000000);
        } else if (w == "shpbottom") {
            m_shape.bottom = std::clamp(param, -10000000, 10000000);
        } else if (w == "shptxt") {
            m_shape.text = true;
            m_state.dest = Dest::Skip;
        } else if (w == "pict") {
            // The picture of a picture frame is read where the shape stands;
            // any other (a fill, a second one) belongs to what is not held.
            if (m_state.dest == Dest::ShapeValue && m_shape.propertyName == QLatin1String("pib") && !m_shape.picture) {
                m_shape.picture = true;
                // Kept around the picture's own group only: one that holds
                // more than the picture is not written again.
                if (startsGroup(m_state.start, "{\\pict"))
                    m_shape.pictureStart = m_state.start;
                m_state.dest = Dest::Pict;
                m_state.ownsPict = true;
                m_pict = PictState();
                m_pict.depth = m_stack.size();
            } else {
                m_shape.text = m_shape.text || m_shape.propertyName != QLatin1String("pib");
                m_state.dest = Dest::Skip;
            }
        }
        return;
    }
    if (w == "shp" && normal && m_state.inShape) {
        // A shape inside a shape's group: that group is not written again.
        m_shape.more = true;
        return;
    }
    if (w == "shp" && normal) {
        m_state.ownsShape = true;
        m_state.inShape = true;
        m_shape = Shape();
        m_shape.start = m_state.start;
        // Written back, the group starts with its "\shp".
        m_shape.sameWhenWritten = m_state.uc == 1 && startsGroup(m_state.start, "{\\shp");
        m_shape.overflows = m_overflows;
        m_shape.depth = m_shape.deepest = m_stack.size();
        return;
    }
    if (w == "shpinst") {
        m_state.dest = m_state.inShape ? Dest::Shape : Dest::Skip;
        return;
    }
    if (w == "shprslt") {
        // What a reader without shapes shows instead: not wanted where the
        // shape's picture was read.
        if (!m_state.inShape || m_shape.picture)
            m_state.dest = Dest::Skip;
        return;
    }
    if ((w == "shpgrp" || w == "do") && normal) {
        // Groups of shapes and drawing objects cannot be held.
        if (!m_state.inShape)
            ++m_unheldShapes;
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == "footnote") {
        // Kept nowhere: the file is opened read-only rather than have the
        // note's text in the body or lose it.
        ++m_footnotes;
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == "NeXTGraphic" && normal) {
        m_state.dest = Dest::NeXTGraphic;
        m_state.ownsNeXTGraphic = true;
        m_attachmentName.clear();
        return;
    }
    if (w == "pict") {
        m_state.dest = Dest::Pict;
        m_state.ownsPict = true;
        m_pict = PictState();
        m_pict.depth = m_stack.size();
        return;
    }
    if (w == "field") {
        if (m_fields.size() < 100000) {
            m_fields.push_back(Field());
            m_state.field = int(m_fields.size()) - 1;
            m_state.ownsField = true;
        }
        return;
    }
    if (w == "fldinst") {
        m_state.dest = m_state.field >= 0 ? Dest::FieldInst : Dest::Skip;
        return;
    }
    if (w == "fldrslt") {
        startFieldResult();
        return;
    }
    if (w == "bkmkstart") {
        m_state.dest = Dest::Bookmark;
        m_state.ownsBookmark = true;
        m_bookmark.clear();
        return;
    }
    static const char *const skipped[] = {"stylesheet", "info",       "header",    "headerl",   "headerr",
                                          "headerf",    "footer",     "footerl",   "footerr",   "footerf",
                                          "listtable",  "listoverridetable",       "rsidtbl",   "generator",
                                          "xmlnstbl",   "themedata",  "colorschememapping",     "latentstyles",
                                          "datastore",  "filetbl",    "revtbl",    "pgdsctbl",  "template",
                                          "userprops",  "docvar",     "bkmkend",   "object",    "nonshppict",
                                          "fldtype",    "nesttableprops",          "nonesttables", "listtext",
                                          "pntext",     "pntxta",     "pntxtb",    "private",   "mmathPr",
                                          "wgrffmtfilter", "fchars",  "lchars",    "xe",        "tc",
                                          "atnid",      "atnauthor",  "annotation", "protusertbl", "author",
                                          "operator",   "title",      "subject",   "keywords",  "comment",
                                          "doccomm",    "company",    "category",  "manager",   "hlinkbase"};
    for (const char *s : skipped)
        if (w == s) {
            m_state.dest = Dest::Skip;
            return;
        }
    if (!normal)
        return;

    // Document settings.
    if (w == "ansicpg") {
        setCodePage(param);
        return;
    }
    if (w == "mac") {
        setCodePage(MacRomanCodePage);
        return;
    }
    if (w == "deff") {
        m_defaultFont = param;
        return;
    }
    if (w == "uc") {
        m_state.uc = std::clamp(param, 0, 10);
        return;
    }
    if (w == "u") {
        int v = param;
        if (v < 0)
            v += 65536;
        if (v >= 0 && v <= 0xFFFF)
            text(QChar(char16_t(v)));
        m_unicodeSkip = m_state.uc;
        return;
    }

    // Characters.
    if (w == "par" || w == "sect") {
        endParagraph();
        return;
    }
    if (w == "line") {
        text(QChar::LineSeparator);
        return;
    }
    if (w == "tab") {
        text(QLatin1Char('\t'));
        return;
    }
    if (w == "page") {
        if (!m_run.isEmpty() || !m_paraItems.empty())
            endParagraph();
        m_pageBreakPending = true;
        m_pageJustBroke = true;
        return;
    }
    static const std::pair<const char *, char16_t> specials[] = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022}, {"lquote", 0x2018},
        {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002},   {"qmspace", 0x2005},   {"zwj", 0x200D},    {"zwnj", 0x200C},
        {"nestcell", u'\t'},   {"nestrow", 0x2028}};
    for (const auto &[name, ch] : specials)
        if (w == name) {
            text(QChar(ch));
            return;
        }

    // Character formatting.
    if (w == "plain") {
        m_state.bold = m_state.italic = m_state.underline = m_state.strike = m_state.hidden = false;
        m_state.vAlign = 0;
        m_state.font = -1;
        m_state.halfPoints = 24;
        m_state.color = 0;
        charChange();
    } else if (w == "b") {
        m_state.bold = on, charChange();
    } else if (w == "i") {
        m_state.italic = on, charChange();
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth"
               || w == "ulwave") {
        m_state.underline = on, charChange();
    } else if (w == "ulnone") {
        m_state.underline = false, charChange();
    } else if (w == "strike" || w == "striked") {
        m_state.strike = on, charChange();
    } else if (w == "sub") {
        m_state.vAlign = on ? 1 : 0, charChange();
    } else if (w == "super") {
        m_state.vAlign = on ? 2 : 0, charChange();
    } else if (w == "nosupersub") {
        m_state.vAlign = 0, charChange();
    } else if (w == "up") {
        m_state.vAlign = param > 0 ? 2 : 0, charChange();
    } else if (w == "dn") {
        m_state.vAlign = param > 0 ? 1 : 0, charChange();
    } else if (w == "f") {
        m_state.font = param, charChange();
    } else if (w == "fs") {
        m_state.halfPoints = std::clamp(hasParam ? param : 24, 2, 3276), charChange();
    } else if (w == "cf") {
        m_state.color = param, charChange();
    } else if (w == "v") {
        m_state.hidden = on;
    }
    // Paragraph formatting.
    else if (w == "pard") {
        m_para = ParaState();
    } else if (w == "ql") {
        m_para.align = ParaStyle::AlignLeft;
    } else if (w == "qc") {
        m_para.align = ParaStyle::AlignCenter;
    } else if (w == "qr") {
        m_para.align = ParaStyle::AlignRight;
    } else if (w == "qj") {
        m_para.align = ParaStyle::AlignJustify;
    } else if (w == "li") {
        m_para.leftIndent = std::clamp(param, -150000, 150000);
    } else if (w == "fi") {
        m_para.firstIndent = std::clamp(param, -150000, 150000);
    } else if (w == "ri") {
        m_para.rightIndent = std::clamp(param, -150000, 150000);
    } else if (w == "sb") {
        m_para.spaceBefore = std::clamp(param, 0, 150000);
    } else if (w == "sa") {
        m_para.spaceAfter = std::clamp(param, 0, 150000);
    } else if (w == "sl") {
        m_para.lineSpacing = std::clamp(hasParam ? param : 0, -150000, 150000);
    } else if (w == "slmult") {
        m_para.lineSpacingMultiple = on;
    } else if (w == "pagebb") {
        m_para.pageBreakBefore = on;
    } else if (w == "brdrb") {
        m_para.bottomBorder = true;
    } else if (w == "intbl") {
        m_para.inTable = true;
    }
    // Tables.
    else if (w == "trowd") {
        if (!m_rowCells.empty())
            endRow();
        m_rowDefs.clear();
        m_rowLeft = 0;
        m_cellDef = CellDef();
        m_rowOpen = true;
    } else if (w == "trleft") {
        m_rowLeft = std::clamp(param, -150000, 150000);
    } else if (w == "clmgf") {
        m_cellDef.hMergeFirst = true;
    } else if (w == "clmrg") {
        m_cellDef.hMerge = true;
    } else if (w == "clvmgf") {
        m_cellDef.vMergeFirst = true;
    } else if (w == "clvmrg") {
        m_cellDef.vMerge = true;
    } else if (w == "clcbpat") {
        m_cellDef.color = param;
    } else if (w == "cellx") {
        m_cellDef.right = std::clamp(param, -150000, 150000);
        if (int(m_rowDefs.size()) < RtfReader::MaxCellsPerRow)
            m_rowDefs.push_back(m_cellDef);
        m_cellDef = CellDef();
    } else if (w == "cell") {
        endCell();
    } else if (w == "row") {
        endRow();
    }
}

RtfReader::Result Parser::run()
{
    setCodePage(1252);
    const char *d = m_in.constData();
    const qsizetype n = m_in.size();
    qsizetype start = 0;
    while (start < n && (d[start] == ' ' || d[start] == '\r' || d[start] == '\n' || d[start] == '\t'))
        ++start;
    if (n - start < 5 || qstrncmp(d + start, "{\\rtf", 5) != 0) {
        m_result.ok = false;
        m_result.error = QStringLiteral("The file is not an RTF file.");
        return m_result;
    }
    m_pos = start;
    bool started = false;
    bool ignorableNext = false; // "\*" before a destination
    while (m_pos < n) {
        const char c = d[m_pos];
        // "\*" marks only the control word right after it.
        if (c == '{' || c == '}')
            ignorableNext = false;
        if (c == '{') {
            pushGroup(m_pos);
            ++m_pos;
            m_unicodeSkip = 0;
            started = true;
            continue;
        }
        if (c == '}') {
            ++m_pos;
            m_unicodeSkip = 0;
            popGroup(m_pos);
            if (started && m_stack.empty() && m_overflow == 0)
                break; // the end of the document
            continue;
        }
        if (c == '\\') {
            ++m_pos;
            if (m_pos >= n)
                break;
            const char s = d[m_pos];
            if ((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z')) {
                const qsizetype wordStart = m_pos;
                while (m_pos < n && m_pos - wordStart < 32
                       && ((d[m_pos] >= 'a' && d[m_pos] <= 'z') || (d[m_pos] >= 'A' && d[m_pos] <= 'Z')))
                    ++m_pos;
                const QByteArray word(d + wordStart, m_pos - wordStart);
                bool hasParam = false;
                bool negative = false;
                qint64 value = 0;
                if (m_pos < n && d[m_pos] == '-') {
                    negative = true;
                    ++m_pos;
                }
                const qsizetype digitsStart = m_pos;
                while (m_pos < n && d[m_pos] >= '0' && d[m_pos] <= '9') {
                    if (m_pos - digitsStart < 10)
                        value = value * 10 + (d[m_pos] - '0');
                    ++m_pos;
                }
                hasParam = m_pos > digitsStart;
                if (m_pos < n && d[m_pos] == ' ')
                    ++m_pos;
                value = std::clamp<qint64>(negative ? -value : value, -2147483647LL, 2147483647LL);
                if (word == "bin") {
                    // Binary data: skipped, or the picture's bytes.
                    const qint64 len = std::clamp<qint64>(value, 0, n - m_pos);
                    if (m_state.dest == Dest::Pict) {
                        if (m_pict.data.size() + len <= RtfReader::MaxPictureBytes)
                            m_pict.data.append(d + m_pos, len);
                        else
                            m_pict.tooLarge = true;
                    }
                    m_pos += len;
                    continue;
                }
                if (m_unicodeSkip > 0) {
                    --m_unicodeSkip;
                    continue;
                }
                if (ignorableNext) {
                    ignorableNext = false;
                    static const char *const known[] = {"shppict", "fldinst", "fldrslt", "bkmkstart", "pict",
                                                        "shpinst", "shpgrp",  "do",      "footnote"};
                    bool isKnown = false;
                    for (const char *k : known)
                        isKnown = isKnown || word == k;
                    if (!isKnown) {
                        m_state.dest = Dest::Skip;
                        continue;
                    }
                }
                controlWord(word, hasParam, int(value));
                continue;
            }
            ++m_pos;
            if (s == '\'') {
                ignorableNext = false;
                int v = 0;
                int digits = 0;
                while (m_pos < n && digits < 2) {
                    const char h = d[m_pos];
                    int x = -1;
                    if (h >= '0' && h <= '9')
                        x = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        x = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        x = h - 'A' + 10;
                    if (x < 0)
                        break;
                    v = v * 16 + x;
                    ++digits;
                    ++m_pos;
                }
                if (m_unicodeSkip > 0) {
                    --m_unicodeSkip;
                    continue;
                }
                if (m_state.dest != Dest::Pict)
                    textByte(static_cast<unsigned char>(v));
                continue;
            }
            if (s == '*') {
                ignorableNext = true;
                continue;
            }
            ignorableNext = false;
            if (m_unicodeSkip > 0) {
                --m_unicodeSkip;
                continue;
            }
            controlSymbol(s);
            continue;
        }
        ++m_pos;
        if (c == '\r' || c == '\n' || c == 0)
            continue;
        if (c != ' ')
            ignorableNext = false;
        if (m_unicodeSkip > 0) {
            --m_unicodeSkip;
            continue;
        }
        if (m_state.dest == Dest::Normal && c == '\t') {
            text(QLatin1Char('\t'));
            continue;
        }
        textByte(static_cast<unsigned char>(c));
    }
    if (!m_stack.empty() || m_overflow > 0)
        m_damaged = true;
    // Whatever is still open ends here.
    while (!m_stack.empty())
        popGroup(-1);
    if (!m_run.isEmpty() || !m_paraItems.empty() || m_checkpoint)
        endParagraph();
    if (m_para.inTable || m_rowOpen || !m_rowCells.empty() || !m_cellItems.empty()) {
        if (!m_cellItems.empty())
            endCell();
        m_para.inTable = false;
        m_rowOpen = false;
    }
    finishTable();
    m_result.damaged = m_damaged;
    m_result.lostPictures = m_lostPictures;
    if (m_damaged)
        m_result.error = QStringLiteral("The RTF file is damaged or incomplete; what could be read is shown.");
    else if (m_lostPictures > 0)
        m_result.error = QStringLiteral("%1 of the pictures in this RTF file could not be kept (larger than %2 MB): "
                                        "it is opened read-only, so that saving cannot drop them.")
                             .arg(m_lostPictures)
                             .arg(RtfReader::MaxPictureBytes / (1024 * 1024));
    // "1 footnote", "2 footnotes".
    auto counted = [](int n, const char *one, const char *many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    if (m_unheldShapes > 0)
        m_result.notKept << counted(m_unheldShapes, "drawing or text box", "drawings or text boxes")
                                + QStringLiteral(" (of shapes only pictures are kept)");
    if (m_footnotes > 0)
        m_result.notKept << counted(m_footnotes, "footnote", "footnotes");
    if (m_hiddenCharacters > 0)
        m_result.notKept << QStringLiteral("hidden text");
    if (m_attachments > 0)
        m_result.notKept << counted(m_attachments, "NeXT graphic attachment", "NeXT graphic attachments");
    if (!m_result.notKept.isEmpty() && m_result.error.isEmpty())
        m_result.error = QStringLiteral("This RTF file holds what the editor cannot keep: %1. It is opened "
                                        "read-only, so that saving cannot drop it; Save As writes a copy without it.")
                             .arg(m_result.notKept.join(QLatin1String(", ")));
    return m_result;
}

} // namespace

QByteArray RtfReader::pictureFormat(const QByteArray &words)
{
    QByteArray format;
    forEachPictureWord(words, [&](const QByteArray &name, int) {
        for (const auto &[kind, f] : PictureKinds)
            if (name == kind)
                format = f;
    });
    return format;
}

QSize RtfReader::shownPictureSize(const QByteArray &words)
{
    int widthGoal = 0, heightGoal = 0, scaleX = 100, scaleY = 100;
    forEachPictureWord(words, [&](const QByteArray &name, int value) {
        if (name == "picwgoal")
            widthGoal = std::clamp(value, 0, 10000000);
        else if (name == "pichgoal")
            heightGoal = std::clamp(value, 0, 10000000);
        else if (name == "picscalex")
            scaleX = std::clamp(value, 1, 1000);
        else if (name == "picscaley")
            scaleY = std::clamp(value, 1, 1000);
    });
    // Goals are in twips, 15 to a pixel at 96 dots per inch.
    return QSize(widthGoal > 0 ? std::clamp(widthGoal / 15 * scaleX / 100, 0, 100000) : 0,
                 heightGoal > 0 ? std::clamp(heightGoal / 15 * scaleY / 100, 0, 100000) : 0);
}

QSize RtfReader::shownShapeSize(const QByteArray &shapeStart)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    forEachPictureWord(shapeStart, [&](const QByteArray &name, int value) {
        value = std::clamp(value, -10000000, 10000000);
        if (name == "shpleft")
            left = value;
        else if (name == "shptop")
            top = value;
        else if (name == "shpright")
            right = value;
        else if (name == "shpbottom")
            bottom = value;
    });
    if (right > left && bottom > top)
        return shapeSize(left, top, right, bottom);
    return {};
}

RtfReader::Result RtfReader::read(const QByteArray &rtf, const StyleSet &styles, const QString &fileName, Styles mode)
{
    Parser parser(rtf, styles, fileName, mode);
    return parser.run();
}

} // namespace zorvo
