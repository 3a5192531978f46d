#include "richtext/rtf/rtf_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "platform/text_codec.h"
#include "richtext/model/rich_document.h"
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
    NeXTGraphic, // the file name of a NeXT attachment
    // Lists: the list table and its lists, levels and level texts, the
    // override table, a paragraph's older numbering ("\pn") with its texts
    // before and after the number, and the shown text of a list item for
    // readers without lists ("\listtext", "\pntext").
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    OverrideLevel,
    OldNumbering,
    OldNumberingText,
    ListText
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
    bool ownsObject = false;      // the group that holds "\object"
    bool inObject = false;        // inside the group of an object read in the text
    bool ownsNeXTGraphic = false; // the group that holds "\NeXTGraphic"
    bool ownsList = false;        // the group that holds "\list"
    bool ownsOverride = false;    // the group that holds "\listoverride"
    bool ownsHeadPicture = false; // the group of a picture inside a group of the head
    bool textAfterNumber = false; // "\pntxta" (else "\pntxtb")
    qsizetype start = 0;          // where the group's "{" stands in the input
    mutable int styleCache = -1;
    // Character words kept without being modelled (RichItem::rtfTextWords),
    // by what they set: "cs", "ul", "highlight", "chcbpat" ...; and all of
    // them in a row while styleCache holds.
    std::map<QByteArray, QByteArray> keptWords;
    QByteArray runWords;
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
    // Words kept without being modelled (RichItem::rtfParaWords), as read.
    QByteArray styleRef; // "\s2"
    QByteArray tabs;
    QByteArray borders;
    QByteArray shading;
    QByteArray keptWords() const { return styleRef + tabs + borders + shading; }
    // Its list: "\ls" (0 = none) and "\ilvl"; or the older numbering.
    int listOverride = 0;
    int listLevel = 0;
    struct OldNumbering {
        bool on = false;
        bool bullet = false;       // "\pnlvlblt"
        bool continued = false;    // "\pnlvlcont": no number of its own
        int type = ListLevel::Decimal;
        int start = 1;
        int font = -1;
        QString before, after;     // "\pntxtb", "\pntxta"
    } oldNumbering;
};

// A list of the list table: its levels as the file gives them.
struct RtfListLevelDef {
    int format = 0;  // "\levelnfc"
    int startAt = 1;
    QString text;    // "\leveltext" as read: its length, then the characters
    int left = 0;    // "\li", twips
    int first = 0;   // "\fi"
    int font = -1;
    size_t depth = 0; // of its group
    int index = 0;    // its level in the list
};

struct RtfListDef {
    int id = 0;
    std::vector<RtfListLevelDef> levels;
    QByteArray group; // as read (empty: not to be written back as read)
    int style = -1;   // the list style it became
    // Its group reads the same wherever it is written again: one character
    // stands for each "\u", its bytes are Windows-1252 and no group inside
    // was too deep to be read.
    // Its levels and the font of each are the groups and words a writer
    // finds at the first two depths of the group (it gives each level's
    // font the number of the font table it writes).
    bool sameWhenWritten = false;
    int overflows = 0;
    size_t depth = 0; // of its group
};

struct RtfListOverride {
    int number = 0; // "\ls"
    int listId = 0;
    std::array<int, StyleSet::MaxListLevels> startAt{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int levels = 0; // "\lfolevel" groups read
    bool ownLook = false; // a level's look of its own
    bool sameWhenWritten = false;
    int overflows = 0;
    QByteArray group; // as read, where it gives a look of its own
};

struct Field {
    QString inst;
    bool resultStarted = false;
    bool pictureDone = false;
    QString linkTag;
    // Where its group begins, and what had been read before it (see
    // Parser::m_events), so that an INCLUDEPICTURE field that gave nothing
    // but its picture is kept as read.
    qsizetype start = 0;
    quint64 eventsBefore = 0;
    int overflowsBefore = 0;
    bool plainUnicode = false; // read under "\uc1"
    qint64 sameReading = 0;    // Parser::readingMark() where it began
    std::shared_ptr<const RichPicture> picture;
    bool bookmark = false; // "\l": the link is to a bookmark
    // A HYPERLINK field without a target (as writers make for anchors):
    // its instruction as read, kept with its result's text.
    QString keptInstruction;
};

struct Font {
    QString name;
    int charset = 0;
};

struct CellDef {
    int right = 0;
    bool hMergeFirst = false, hMerge = false, vMergeFirst = false, vMerge = false;
    int color = -1;
    int vAlign = RichCellAlign::Top;
    QByteArray borders; // kept words (RichCell::rtfBorders, rtfWords)
    QByteArray words;
};

struct BuiltRow {
    std::vector<RichItemList> cells;
    std::vector<CellDef> defs;
    int left = 0; // "\trleft": where the first cell begins, in twips
    QByteArray words; // kept words (RichTable::rtfRowWords)
};

// The most bytes of kept words of one paragraph, text, row or cell.
constexpr qsizetype MaxKeptWords = 4096;

// The edges of a row's cells in twips: its left edge, then the right edge
// of each of its cells; empty when a cell has no edge of its own or the
// edges do not grow from left to right.
std::vector<int> cellEdges(const BuiltRow &row)
{
    if (row.defs.size() < row.cells.size())
        return {};
    std::vector<int> edges{row.left};
    for (size_t k = 0; k < row.cells.size(); ++k) {
        if (row.defs[k].right <= edges.back())
            return {};
        edges.push_back(row.defs[k].right);
    }
    return edges;
}

// The columns of a table: the edges of all its rows together, so that a
// row of fewer, wider cells keeps them, each spanning the columns its
// edges hold. Empty when the rows' edges cannot place their cells or
// would make more columns than a row may have cells or a grid larger than
// placing each row's cell k in column k would; the table then does that.
std::vector<int> tableColumnEdges(const std::vector<BuiltRow> &rows)
{
    std::vector<int> all;
    size_t widest = 0;
    const size_t most = size_t(RtfReader::MaxCellsPerRow) + 1;
    for (const BuiltRow &row : rows) {
        const std::vector<int> edges = cellEdges(row);
        if (edges.empty())
            return {};
        widest = std::max(widest, row.cells.size());
        all.insert(all.end(), edges.begin(), edges.end());
        if (all.size() > 4 * most) {
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            if (all.size() > most)
                return {};
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const qint64 places = qint64(rows.size()) * qint64(all.size() - 1);
    if (all.size() > most || (places > RtfReader::MaxTablePlaces && all.size() - 1 > widest))
        return {};
    return all;
}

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
    // The paragraph's properties where each open group began: they belong
    // to the group as its character formatting does, so a "\pard" inside
    // a group (a link's result, as some writers put it) ends with it. The
    // paragraph takes those in force at its "\par".
    std::vector<ParaState> m_paraStack;
    int m_overflow = 0; // groups deeper than the bound
    int m_overflows = 0; // how many groups were, up to a bound
    bool m_damaged = false;

    // tables of the header
    std::vector<Font> m_fonts;
    std::vector<BgrColor> m_colors;
    Font m_fontInProgress;
    int m_fontIndexInProgress = -1;
    // The fonts the font table being read defines: those a writer finds in
    // it when it is written back as read.
    std::set<int> m_tableFonts;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    int m_defaultFont = -1; // the font of text that names none
    std::array<QChar, 256> m_codePage{};
    // The characters of the bytes of fonts whose character set names a code
    // page of its own (see textChar), by code page.
    std::map<int, QString> m_fontCodePages;
    bool m_westernCodePage = true; // Windows-1252, as the writer writes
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
        bool fill = false; // it fills its frame with a picture ("fillBlip")
    } m_shape;
    int m_unheldShapes = 0;
    // Objects ("\object": an embedded or linked equation, sheet, file or
    // control): the picture of its result is read as a picture, and the
    // object's group around that picture is kept with it.
    struct Object {
        // Where its group and its result picture's group begin and end in
        // the input (-1: no picture group of its own), and that picture.
        qsizetype start = 0, pictureStart = -1, pictureEnd = -1;
        std::shared_ptr<const RichPicture> read;
        // As for shapes: its group reads the same wherever it is written
        // again, and how many groups were too deep before it.
        bool sameWhenWritten = false;
        int overflows = 0;
        size_t depth = 0, deepest = 0; // of its group and the deepest inside
        // Its result gave more than that picture (text, a paragraph end,
        // another picture): written around the picture, it would be twice.
        bool more = false;
    } m_object;
    // Objects not kept: shown as text, by no picture or none at all, larger
    // than MaxObjectBytes, or standing in a field's instruction.
    int m_unheldObjects = 0;
    // Lists: the list table, the overrides that number its lists, the shown
    // text of the list item being read, counters per list style and the
    // starts of an override already given.
    std::vector<RtfListDef> m_lists;
    std::vector<RtfListOverride> m_overrides;
    std::map<int, size_t> m_listById;       // the first list of each "\listid"
    std::map<int, size_t> m_overrideByNumber; // the first override of each "\ls"
    QString m_listText;
    std::map<int, std::vector<int>> m_listCounters;
    // The numbers of each list of the list table as the file counts them (a
    // list style, the set's own numbers for one, may show several lists).
    std::map<size_t, std::vector<int>> m_listNumbers;
    std::set<std::pair<int, int>> m_overrideStarts;
    int m_lastOldNumbering = -1; // the list style of the paragraph before, when it had older numbering
    int m_listsNotKept = 0;
    int m_listsUnread = 0; // lists of the list table beyond those read
    int m_footnotes = 0;
    qsizetype m_hiddenCharacters = 0;
    int m_attachments = 0;             // NeXT graphic attachments
    QString m_attachmentName;
    bool m_attachmentCharPending = false; // the character that stands for an attachment comes next

    // The head of the file: the document-level groups and words kept as
    // read until the body begins.
    RtfDocumentGroups m_groups;
    bool m_headDone = false;
    bool m_headSpoiled = false; // the document's own group became a destination: nothing is kept
    int m_headCut = -1;    // where the first paragraph's own words begin in the head
    int m_laterHeaders = 0; // headers and footers of sections after the first
    // A picture inside a group of the head ("{\header ... {\pict ...}}"):
    // not read, but its bytes counted, so that the group may hold pictures
    // as large as one in the text may be besides the rest it may hold.
    struct HeadPicture {
        size_t depth = 0; // of its group; 0: none is being read
        qint64 hexDigits = 0, binaryBytes = 0;
    } m_headPicture;
    qint64 m_headGroupPictureBytes = 0; // the pictures' groups in the head's group being read
    int m_headGroupLostPictures = 0;    // m_lostPictures where that group began
    int m_largeHeaders = 0;             // headers and footers too large to keep
    int m_largeHeadGroups = 0;          // other groups of the head too large to keep
    // Items, characters and bookmarks read so far (for fields kept as read).
    quint64 m_events = 0;
    int m_codePageSets = 0;
    bool m_checkKeptFields = true; // off while a kept field itself is checked
    qint64 m_headGroupReading = 0; // readingMark() where the head's group being read began
    // Changes with every code page set and everything the file is opened
    // read-only for: a group kept as read is written back only when it
    // changed none of these, so that it reads the same again.
    qint64 readingMark() const
    {
        return qint64(m_codePageSets) + m_unheldShapes + m_footnotes + m_hiddenCharacters + m_attachments
               + m_lostPictures + m_laterHeaders + m_unheldObjects + m_largeHeaders + m_largeHeadGroups;
    }

    // output
    RtfReader::Result m_result;
    ParaState m_para;
    RichItemList m_paraItems;
    QString m_run;
    int m_runStyle = 0;
    QString m_runTag;
    QString m_runField; // RichItem::rtfFieldInstruction
    QByteArray m_runWords;
    std::optional<RichCheckpoint> m_checkpoint;
    bool m_pageBreakPending = false;
    bool m_pageJustBroke = false; // "\page" with nothing after it yet

    // tables
    bool m_rowOpen = false;
    std::vector<CellDef> m_rowDefs;
    int m_rowLeft = 0;
    QByteArray m_rowWords;
    // What border words ("\brdrs", "\brdrw10" ...) belong to: the
    // paragraph's, the cell's or the row's border named last.
    enum class BorderTarget { None, Paragraph, Cell, Row } m_borderTarget = BorderTarget::None;
    CellDef m_cellDef;
    std::vector<RichItemList> m_rowCells;
    RichItemList m_cellItems;
    std::vector<BuiltRow> m_tableRows;

    void setCodePage(int cp);
    void pushGroup(qsizetype start);
    void popGroup(qsizetype end);
    template <typename Around>
    void beginAroundPicture(Around &g, const char *opening);
    template <typename Around>
    bool keepAroundPicture(const Around &g, qsizetype end, qsizetype maxBytes, QByteArray RichPicture::*before,
                           QByteArray RichPicture::*after);
    bool bodyStarted() const;
    void finishHead();
    void noteDocumentWord(const QByteArray &w, bool hasParam, int param);
    void noteDocumentGroup(const State &closing, qsizetype end);
    void keepIncludeField(int index, qsizetype end);
    bool startsGroup(qsizetype start, const char *opening) const;
    bool startsGroupAfterBlanks(qsizetype start, const char *word) const;
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void controlSymbol(char c);
    void text(QChar c);
    QChar textChar(unsigned char b);
    void textByte(unsigned char b);
    void storeFontInProgress();
    void skippableByte(unsigned char b);

    int currentStyle();
    int textStyleFor(const FontInfo &font, int vAlign, bool link = false, bool bookmarkLink = false);
    bool keepWord(const QByteArray &w, bool hasParam, int param);
    QByteArray keptWord(const QByteArray &w, bool hasParam, int param, bool color) const;
    int paraStyleFor(const ParaStyle &look);
    QString currentTag() const;
    QString currentKeptField() const;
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
    std::shared_ptr<const RichPicture> insertIncludedPicture(const QString &inst);
    std::shared_ptr<const RichPicture> insertPictureFile(const QString &path);
    void startFieldResult();
    BgrColor colorAt(int index) const;

    bool listWord(const QByteArray &w, bool hasParam, int param);
    void listTextChar(QChar c);
    void closeListGroup(const State &closing, qsizetype end);
    int listStyleFor(RtfListDef &def);
    void keepOverrideGroup(const RtfListOverride &override, const RtfListDef &def, int style);
    int oldNumberingStyle(const ParaState::OldNumbering &pn, const ListLevel &look);
    int addListStyle(ListStyle &&style, bool keepsGroup);
    bool makeListMarker(RichItem &marker, int &levelLeft, int &levelFirst);
    ListLevel listLevelOf(const RtfListLevelDef &def) const;
};

// Mac Roman ("\\mac"), as Windows numbers it.
constexpr int MacRomanCodePage = 10000;

void Parser::setCodePage(int cp)
{
    m_westernCodePage = cp == 1252 || cp <= 0;
    ++m_codePageSets;
    const QString characters = RtfReader::codePageCharacters(cp <= 0 ? 1252 : cp);
    if (characters.size() != 256) {
        setCodePage(1252);
        return;
    }
    std::copy(characters.begin(), characters.end(), m_codePage.begin());
}

QChar Parser::textChar(unsigned char b)
{
    // A font whose character set names a single-byte code page of its own
    // has its text's bytes in that page, whatever the file's: Cyrillic under
    // "\fcharset204" in a file of "\ansicpg1252", as word processors read
    // it. Fonts of the ANSI, default or symbol set take the file's page, and
    // so do those of the two-byte East Asian sets (read byte by byte here).
    if (b < 0x80)
        return QChar(b);
    const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (font < 0 || font >= int(m_fonts.size()))
        return m_codePage[b];
    bool twoBytes = false;
    const int cp = RtfReader::codePageOfCharset(m_fonts[font].charset, &twoBytes);
    if (cp <= 0 || cp == 1252 || twoBytes)
        return m_codePage[b];
    auto page = m_fontCodePages.find(cp);
    if (page == m_fontCodePages.end())
        page = m_fontCodePages.emplace(cp, RtfReader::codePageCharacters(cp)).first;
    return page->second.size() == 256 ? page->second[b] : m_codePage[b];
}

BgrColor Parser::colorAt(int index) const
{
    if (index <= 0 || index >= int(m_colors.size()))
        return clWindowText;
    return m_colors[index];
}

int Parser::textStyleFor(const FontInfo &font, int vAlign, bool link, bool bookmarkLink)
{
    if (!m_addStyles)
        return m_styles.closestTextStyle(font, vAlign, link);
    auto &list = m_result.styles.textStyles;
    const bool symbol = font.charset == SymbolCharset;
    for (int i = 0; i < int(list.size()); ++i) {
        const TextStyle &t = list[i];
        const FontInfo &f = t.font;
        if (t.jump == link && t.rtfBookmarkLinks == bookmarkLink && t.vAlign == vAlign && t.backColor == clNone
            && !t.overline && f.name == font.name
            && f.size == font.size && f.color == font.color && f.bold == font.bold && f.italic == font.italic
            && f.halfPoints == font.halfPoints && f.underline == font.underline && f.strikeOut == font.strikeOut
            && (f.charset == SymbolCharset) == symbol)
            return i;
    }
    if (int(list.size()) >= StyleSet::MaxTextStyles)
        return m_result.styles.closestTextStyle(font, vAlign, link);
    TextStyle t;
    t.font = font;
    t.vAlign = vAlign;
    t.jump = link;
    t.rtfBookmarkLinks = bookmarkLink;
    t.name = QStringLiteral("%1 %2").arg(font.name).arg(font.sizeInHalfPoints() / 2.0);
    if (font.bold)
        t.name += QLatin1String(" bold");
    if (font.italic)
        t.name += QLatin1String(" italic");
    if (link)
        t.name += QLatin1String(" link");
    list.push_back(t);
    return int(list.size()) - 1;
}

int Parser::paraStyleFor(const ParaStyle &look)
{
    if (!m_addStyles)
        return m_styles.closestParaStyle(look.align, look.leftIndent, look.firstIndent);
    auto &list = m_result.styles.paraStyles;
    for (int i = 0; i < int(list.size()); ++i)
        if (sameLook(list[i], look))
            return i;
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
    // Link text keeps its own look, in a link style of that look.
    const bool link = m_state.field >= 0 && !m_fields[m_state.field].linkTag.isEmpty();
    // The words stay with the text read; a document that takes the text
    // into its own styles is not the file they belong to.
    m_state.runWords.clear();
    if (m_addStyles)
        for (const auto &[what, word] : m_state.keptWords)
            m_state.runWords += word;
    m_state.styleCache = textStyleFor(f, m_state.vAlign, link, link && m_fields[m_state.field].bookmark);
    return m_state.styleCache;
}

QString Parser::currentTag() const
{
    if (m_state.field >= 0)
        return m_fields[m_state.field].linkTag;
    return {};
}

QString Parser::currentKeptField() const
{
    if (m_state.field >= 0)
        return m_fields[m_state.field].keptInstruction;
    return {};
}

void Parser::flushRun()
{
    if (m_run.isEmpty())
        return;
    RichItem item = RichItem::textItem(m_run, m_runStyle);
    item.tag = m_runTag;
    item.rtfFieldInstruction = m_runField;
    item.rtfTextWords = m_runWords;
    item.checkpoint = m_checkpoint;
    m_checkpoint.reset();
    m_paraItems.push_back(std::move(item));
    m_run.clear();
    ++m_events;
}

void Parser::addItem(RichItem &&item)
{
    if (m_state.inShape && (!item.picture || item.picture != m_shape.read))
        m_shape.more = true;
    if (m_state.inObject && (!item.picture || item.picture != m_object.read))
        m_object.more = true;
    flushRun();
    m_pageJustBroke = false;
    item.checkpoint = m_checkpoint;
    m_checkpoint.reset();
    m_paraItems.push_back(std::move(item));
    ++m_events;
}

void Parser::text(QChar c)
{
    if (m_attachmentCharPending) {
        m_attachmentCharPending = false;
        if (c == QChar(0x00AC)) // stands for the attachment just read
            return;
    }
    // A blank between a field's instruction and its result belongs to
    // neither: the field's group holds nothing to show of its own.
    if (m_state.ownsField && c == QLatin1Char(' '))
        return;
    if (m_state.inShape)
        m_shape.more = true;
    if (m_state.inObject)
        m_object.more = true;
    if (m_state.hidden) {
        // Not shown, and not kept either: the file is opened read-only.
        if (m_hiddenCharacters < 1000000)
            ++m_hiddenCharacters;
        return;
    }
    const int style = currentStyle();
    const QString tag = currentTag();
    const QString field = currentKeptField();
    if (!m_run.isEmpty()
        && (style != m_runStyle || tag != m_runTag || field != m_runField || m_state.runWords != m_runWords))
        flushRun();
    m_pageJustBroke = false;
    if (m_run.isEmpty()) {
        m_runStyle = style;
        m_runTag = tag;
        m_runField = field;
        m_runWords = m_state.runWords;
    }
    m_run.append(c);
    ++m_events;
}

void Parser::endParagraph()
{
    if (m_state.inShape)
        m_shape.more = true;
    if (m_state.inObject)
        m_object.more = true;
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
    // A list item starts with its marker; its level sets it in, and the
    // paragraph keeps what its own indents add to that.
    int listLeft = 0, listFirst = 0;
    RichItem marker;
    if (makeListMarker(marker, listLeft, listFirst)) {
        marker.rtfListText = m_listText; // as the file gave it for readers without lists
        const RichItem &only = m_paraItems.front();
        if (m_paraItems.size() == 1 && only.isText() && only.text.isEmpty() && !only.checkpoint)
            m_paraItems.clear();
        m_paraItems.insert(m_paraItems.begin(), std::move(marker));
    } else if (!m_listText.isEmpty()) {
        // The number of a list this reader cannot find stays as text.
        m_paraItems.insert(m_paraItems.begin(), RichItem::textItem(m_listText, currentStyle()));
    }
    m_listText.clear();
    const int leftIndent = std::clamp(m_para.leftIndent - listLeft, -150000, 150000);
    const int firstIndent = std::clamp(m_para.firstIndent - listFirst, -150000, 150000);
    // Shown in pixels, kept in twips.
    ParaStyle look;
    look.align = m_para.align;
    look.leftIndent = twipsToPixels(leftIndent);
    look.rightIndent = twipsToPixels(m_para.rightIndent);
    look.firstIndent = twipsToPixels(firstIndent);
    look.spaceBefore = twipsToPixels(m_para.spaceBefore);
    look.spaceAfter = twipsToPixels(m_para.spaceAfter);
    look.leftIndentTwips = twipsToKeep(leftIndent);
    look.rightIndentTwips = twipsToKeep(m_para.rightIndent);
    look.firstIndentTwips = twipsToKeep(firstIndent);
    look.spaceBeforeTwips = twipsToKeep(m_para.spaceBefore);
    look.spaceAfterTwips = twipsToKeep(m_para.spaceAfter);
    look.lineSpacing = m_para.lineSpacing;
    look.lineSpacingMultiple = m_para.lineSpacing != 0 && m_para.lineSpacingMultiple;
    const int para = paraStyleFor(look);
    if (m_addStyles)
        m_paraItems.front().rtfParaWords = m_para.keptWords();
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
    // An empty list item still has its number's text.
    if (!m_paraItems.empty() || m_checkpoint || !m_listText.isEmpty()) {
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
        row.words = m_rowWords;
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
    const std::vector<int> grid = tableColumnEdges(m_tableRows);
    const bool byEdges = !grid.empty();
    const auto columnAt = [&grid](int twips) {
        return int(std::lower_bound(grid.begin(), grid.end(), twips) - grid.begin());
    };
    int columns = 1;
    if (byEdges) {
        columns = int(grid.size()) - 1;
    } else {
        for (const BuiltRow &row : m_tableRows)
            columns = std::max(columns, int(row.cells.size()));
    }
    table->columns = columns;
    // Which cell covers each column of the row above and of this row (-1: none yet).
    std::vector<int> above, here;
    for (size_t r = 0; r < m_tableRows.size(); ++r) {
        BuiltRow &row = m_tableRows[r];
        const std::vector<int> edges = byEdges ? cellEdges(row) : std::vector<int>();
        here.assign(columns, -1);
        const auto claim = [&here](int from, int to, int cell) {
            for (int c = from; c < to; ++c)
                here[c] = cell;
        };
        // Merged-away cells are still written as cells of their own, flagged
        // as continuations.
        for (size_t k = 0; k < row.cells.size(); ++k) {
            const int col = byEdges ? columnAt(edges[k]) : int(k);
            const int end = byEdges ? columnAt(edges[k + 1]) : col + 1;
            if (std::any_of(here.begin() + col, here.begin() + end, [](int c) { return c >= 0; }))
                continue; // under a cell merged down from the row above
            const CellDef def = k < row.defs.size() ? row.defs[k] : CellDef();
            // The cell's width: from the right edge of the one before (or
            // the row's left edge) to its own, in twips, 15 to a pixel.
            const int leftEdge = k == 0 ? row.left : (k - 1 < row.defs.size() ? row.defs[k - 1].right : row.left);
            const int twips = k < row.defs.size() && def.right > leftEdge ? def.right - leftEdge : 0;
            const int width = twipsToPixels(twips);
            if (def.hMerge && !def.hMergeFirst && col > 0 && here[col - 1] >= 0) {
                const int left = here[col - 1];
                RichCell &cell = table->cells[left];
                if (cell.row == int(r)) {
                    cell.columnSpan = end - cell.column;
                    if (cell.bestWidth > 0 && width > 0) {
                        const int together = keptTwips(cell.bestWidth, cell.widthTwips) + twips;
                        cell.bestWidth = twipsToPixels(together);
                        cell.widthTwips = twipsToKeep(together);
                    }
                    claim(col, end, left);
                    continue;
                }
                if (cell.column + cell.columnSpan >= end) {
                    claim(col, end, left); // merged across under a cell merged down
                    continue;
                }
            }
            if (def.vMerge && !def.vMergeFirst && r > 0 && above[col] >= 0) {
                const int up = above[col];
                RichCell &cell = table->cells[up];
                const int upEnd = cell.column + cell.columnSpan;
                if (cell.column == col && upEnd >= end
                    && std::all_of(here.begin() + col, here.begin() + upEnd, [](int c) { return c < 0; })) {
                    cell.rowSpan = int(r) - cell.row + 1;
                    claim(col, upEnd, up);
                    continue;
                }
            }
            RichCell cell;
            cell.row = int(r);
            cell.column = col;
            cell.columnSpan = end - col;
            cell.color = def.color > 0 ? colorAt(def.color) : clNone;
            cell.vAlign = def.vAlign;
            cell.rtfBorders = def.borders;
            cell.rtfWords = def.words;
            cell.bestWidth = width;
            cell.widthTwips = twipsToKeep(twips);
            cell.items = std::move(row.cells[k]);
            if (cell.items.empty())
                cell.items.push_back(RichItem::textItem(QString(), 0, true));
            cell.items.front().newParagraph = true;
            table->cells.push_back(std::move(cell));
            claim(col, end, int(table->cells.size()) - 1);
        }
        // Where the row has no cell (before or after its edges, or past its
        // last cell): an empty cell without borders, so every place of the
        // grid is covered; across the columns it leaves out when placed by
        // its edges.
        for (int c = 0; c < columns;) {
            if (here[c] >= 0) {
                ++c;
                continue;
            }
            int to = c + 1;
            while (byEdges && to < columns && here[to] < 0)
                ++to;
            RichCell cell;
            cell.row = int(r);
            cell.column = c;
            cell.columnSpan = to - c;
            cell.visibleBorders = 0; // the file gives it no borders
            if (byEdges) {
                cell.bestWidth = twipsToPixels(grid[to] - grid[c]);
                cell.widthTwips = twipsToKeep(grid[to] - grid[c]);
            }
            cell.items.push_back(RichItem::textItem(QString(), 0, true));
            table->cells.push_back(std::move(cell));
            claim(c, to, int(table->cells.size()) - 1);
            c = to;
        }
        above.swap(here);
    }
    table->leftTwips = byEdges ? grid.front() : m_tableRows.front().left;
    // Each row's words and edges as read; the rows at the top that say so
    // are the table's heading rows.
    bool heading = true;
    for (const BuiltRow &row : m_tableRows) {
        table->rtfRowWords.push_back(row.words);
        std::vector<int> edges{row.left};
        for (size_t k = 0; k < std::min(row.defs.size(), row.cells.size()); ++k)
            edges.push_back(row.defs[k].right);
        table->rtfRowEdges.push_back(std::move(edges));
        heading = heading && holdsKeptRtfWord(row.words, "trhdr");
        if (heading)
            ++table->headingRows;
    }
    // The cells show the borders their words give: the lines of the first
    // cell that has any set the table's width of cell lines; one colour
    // for all is the table's.
    table->borderWidth = 0;
    table->cellBorderWidth = RtfReader::cellLineWidth(*table);
    BgrColor common = clNone;
    bool oneColor = true;
    for (RichCell &cell : table->cells) {
        const RtfReader::CellBorders look = RtfReader::cellBorders(cell.rtfBorders);
        cell.visibleBorders = look.sides;
        cell.borderColor = look.sides ? look.color : clNone;
        if (look.sides && common == clNone)
            common = look.color;
        else if (look.sides && look.color != common)
            oneColor = false;
    }
    if (oneColor) {
        table->borderColor = common;
        for (RichCell &cell : table->cells)
            cell.borderColor = clNone;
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
    m_paraStack.push_back(m_para);
    m_state.start = start;
    if (m_stack.size() == 2) {
        m_headGroupReading = readingMark();
        m_headGroupPictureBytes = 0;
        m_headGroupLostPictures = m_lostPictures;
    }
    if (m_state.inShape)
        m_shape.deepest = std::max(m_shape.deepest, m_stack.size());
    if (m_state.inObject)
        m_object.deepest = std::max(m_object.deepest, m_stack.size());
    m_state.ownsField = false;
    m_state.ownsPict = false;
    m_state.ownsBookmark = false;
    m_state.ownsShape = false;
    m_state.ownsObject = false;
    m_state.ownsNeXTGraphic = false;
    m_state.ownsList = false;
    m_state.ownsOverride = false;
    m_state.ownsHeadPicture = false;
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
        if (!m_fontInProgress.name.isEmpty())
            storeFontInProgress();
    }
    const State closing = m_state;
    m_state = m_stack.back();
    m_stack.pop_back();
    m_unicodeSkip = 0;
    // The paragraph's properties are those of the group it goes on in
    // ("{\trowd ... \intbl ... \row}\par" ends a paragraph after the table,
    // not a cell of it). The older numbering's group gives its paragraph
    // a number; the document's own group ends its last paragraph as it is.
    const ParaState inner = std::move(m_para);
    m_para = std::move(m_paraStack.back());
    m_paraStack.pop_back();
    if (closing.dest == Dest::OldNumbering || closing.dest == Dest::OldNumberingText)
        m_para.oldNumbering = inner.oldNumbering;
    else if (m_stack.empty())
        m_para = inner;
    if (closing.ownsHeadPicture) {
        // One larger than a picture may be is not kept either.
        if (m_headPicture.binaryBytes + m_headPicture.hexDigits / 2 > RtfReader::MaxPictureBytes)
            ++m_lostPictures;
        if (end > closing.start)
            m_headGroupPictureBytes += end - closing.start;
        m_headPicture = HeadPicture();
    }
    noteDocumentGroup(closing, end);
    closeListGroup(closing, end);
    if (closing.ownsPict) {
        finishPicture();
        if (closing.inShape && closing.start == m_shape.pictureStart)
            m_shape.pictureEnd = end;
        if (closing.inObject && closing.start == m_object.pictureStart)
            m_object.pictureEnd = end;
    }
    if (closing.ownsBookmark) {
        ++m_events;
        if (closing.inShape)
            m_shape.more = true;
        if (closing.inObject)
            m_object.more = true;
        if (!m_bookmark.trimmed().isEmpty()) {
            // A second bookmark at the same place: the first one marks an
            // empty text of its own, so that both are kept.
            if (m_checkpoint)
                addItem(RichItem::textItem(QString(), currentStyle()));
            m_checkpoint = RichCheckpoint{m_bookmark.trimmed(), QString()};
        }
        m_bookmark.clear();
    }
    if (closing.ownsField) {
        finishField(closing.field);
        keepIncludeField(closing.field, end);
    }
    if (closing.ownsShape) {
        // A frame's fill picture lives only in the shape's group: a shape
        // whose group cannot be kept cannot keep it either.
        if (!m_shape.picture || m_shape.text)
            ++m_unheldShapes;
        else if (!keepAroundPicture(m_shape, end, RtfReader::MaxShapeBytes, &RichPicture::rtfShapeStart,
                                    &RichPicture::rtfShapeEnd)
                 && m_shape.fill)
            ++m_unheldShapes;
        m_shape = Shape();
    }
    if (closing.ownsObject) {
        if (!keepAroundPicture(m_object, end, RtfReader::MaxObjectBytes, &RichPicture::rtfObjectStart,
                               &RichPicture::rtfObjectEnd)
            && m_unheldObjects < 1000000)
            ++m_unheldObjects;
        m_object = Object();
    }
    if (closing.ownsNeXTGraphic)
        finishAttachment();
}

// An argument of a field's instruction: a word or a text in quotes (where
// \\ and \" stand for a backslash and a quote), or a switch ("\l").
struct FieldArgument {
    QString text;
    bool isSwitch = false;
};

// The arguments of a field's instruction after the field's name.
std::vector<FieldArgument> fieldArguments(const QString &inst)
{
    std::vector<FieldArgument> out;
    qsizetype i = 0;
    const qsizetype n = inst.size();
    const auto blank = [&](qsizetype at) { return inst.at(at).isSpace(); };
    bool name = true;
    while (i < n) {
        while (i < n && blank(i))
            ++i;
        if (i >= n)
            break;
        FieldArgument arg;
        if (inst.at(i) == QLatin1Char('"')) {
            for (++i; i < n && inst.at(i) != QLatin1Char('"'); ++i) {
                if (inst.at(i) == QLatin1Char('\\') && i + 1 < n
                    && (inst.at(i + 1) == QLatin1Char('\\') || inst.at(i + 1) == QLatin1Char('"')))
                    ++i;
                arg.text += inst.at(i);
            }
            ++i; // the closing quote
        } else {
            const qsizetype start = i;
            while (i < n && !blank(i) && inst.at(i) != QLatin1Char('"'))
                ++i;
            arg.text = inst.mid(start, i - start);
            arg.isSwitch = arg.text.size() == 2 && arg.text.at(0) == QLatin1Char('\\');
            arg.text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        }
        if (!std::exchange(name, false))
            out.push_back(std::move(arg));
    }
    return out;
}

void Parser::startFieldResult()
{
    if (m_state.field < 0)
        return;
    Field &f = m_fields[m_state.field];
    f.resultStarted = true;
    m_state.styleCache = -1; // its text may be a link's
    const QString inst = f.inst.trimmed();
    if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
        // The target is the first argument that is not a switch; "\l anchor"
        // names a bookmark inside it, "\o" and "\t" give a tip and a frame.
        QString target, anchor;
        bool targetRead = false;
        const std::vector<FieldArgument> args = fieldArguments(inst);
        for (size_t i = 0; i < args.size(); ++i) {
            if (!args[i].isSwitch) {
                if (!std::exchange(targetRead, true))
                    target = args[i].text;
                continue;
            }
            const QChar which = args[i].text.at(1).toLower();
            if ((which == QLatin1Char('l') || which == QLatin1Char('o') || which == QLatin1Char('t'))
                && i + 1 < args.size() && !args[i + 1].isSwitch) {
                ++i;
                if (which == QLatin1Char('l'))
                    anchor = args[i].text.section(QLatin1Char(' '), 0, 0);
            }
        }
        if (!anchor.isEmpty()) {
            f.bookmark = target.isEmpty();
            target += QLatin1Char('#') + anchor;
        }
        if (!target.isEmpty()) {
            QString link;
            makeRelativeLink(target, m_fileName, link);
            f.linkTag = link;
        } else {
            // A field with nothing to go to (an anchor's): kept as read.
            f.keptInstruction = f.inst;
        }
    } else if (inst.startsWith(QLatin1String("INCLUDEPICTURE"), Qt::CaseInsensitive)) {
        f.picture = insertIncludedPicture(inst);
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
        f.picture = insertIncludedPicture(inst);
        f.pictureDone = true;
    }
}

std::shared_ptr<const RichPicture> Parser::insertIncludedPicture(const QString &inst)
{
    const int q1 = inst.indexOf(QLatin1Char('"'));
    const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
    QString path = (q1 >= 0 && q2 > q1) ? inst.mid(q1 + 1, q2 - q1 - 1)
                                         : inst.mid(14).trimmed().section(QLatin1Char(' '), 0, 0);
    path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return insertPictureFile(path);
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

std::shared_ptr<const RichPicture> Parser::insertPictureFile(const QString &path)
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
    return pic;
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
        // The first picture of an object's result is what shows it.
        if (m_state.inObject && !m_object.read && !m_object.more)
            m_object.read = pic;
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

bool Parser::startsGroupAfterBlanks(qsizetype start, const char *word) const
{
    // "{\word" or "{ \word", the word just read.
    qsizetype i = start + 1;
    while (i < m_pos && (m_in[i] == ' ' || m_in[i] == '\r' || m_in[i] == '\n' || m_in[i] == '\t'))
        ++i;
    const qsizetype n = qsizetype(qstrlen(word));
    return m_in.mid(i, n) == word && (m_pos == i + n || (m_pos == i + n + 1 && m_in[i + n] == ' '));
}

template <typename Around>
void Parser::beginAroundPicture(Around &g, const char *opening)
{
    // The group of a shape or an object begins with the word just read.
    // Written back, it starts with that word, under "\uc1".
    g = Around();
    g.start = m_state.start;
    g.sameWhenWritten = m_state.uc == 1 && startsGroup(m_state.start, opening);
    g.overflows = m_overflows;
    g.depth = g.deepest = m_stack.size();
}

template <typename Around>
bool Parser::keepAroundPicture(const Around &g, qsizetype end, qsizetype maxBytes, QByteArray RichPicture::*before,
                               QByteArray RichPicture::*after)
{
    // The group of a shape or an object around its picture's group is kept
    // with the picture (a shape's place, wrapping and other properties, an
    // object's class and data), so that it is written back as read.
    if (!g.read || g.more || !g.sameWhenWritten || g.overflows != m_overflows
        || g.deepest - g.depth > size_t(RtfReader::MaxGroupDepth / 2))
        return false;
    if (end < 0 || end > m_in.size() || !(g.start < g.pictureStart && g.pictureStart < g.pictureEnd && g.pictureEnd < end)
        || (g.pictureStart - g.start) + (end - g.pictureEnd) > maxBytes)
        return false;
    for (auto it = m_paraItems.rbegin(); it != m_paraItems.rend(); ++it)
        if (it->picture == g.read) {
            auto pic = std::make_shared<RichPicture>(*g.read);
            (*pic).*before = m_in.mid(g.start, g.pictureStart - g.start);
            (*pic).*after = m_in.mid(g.pictureEnd, end - g.pictureEnd);
            it->picture = pic;
            return true;
        }
    return false;
}

// Document-level groups the editor does not show, kept as read when they
// stand in the head of the file: style sheet, headers and footers, document
// information and the like ("{\*\name" groups other than those read
// here or standing inside the text).
bool keptHeadGroup(const QByteArray &name, bool ignorable)
{
    static const char *const plain[] = {"stylesheet", "info",    "header",  "headerl", "headerr", "headerf",
                                        "footer",     "footerl", "footerr", "footerf", "comment", "filetbl",
                                        "revtbl",     "pgdsctbl", "template", "docvar"};
    static const char *const inText[] = {"fldinst", "fldrslt", "bkmkstart", "bkmkend", "shppict", "nonshppict",
                                         "pict",    "shp",     "shpinst",   "shpgrp",  "do",      "footnote",
                                         "listtable", "listoverridetable", "listpicture", "listtext", "pntext",
                                         "pn",      "object",  "field",     "atnid",   "atnauthor", "annotation",
                                         "xe",      "tc",      "listtag",   "abiendtable", "abiendcell",
                                         "fonttbl", "colortbl"};
    for (const char *n : inText)
        if (name == n)
            return false;
    if (ignorable)
        return !name.isEmpty();
    for (const char *n : plain)
        if (name == n)
            return true;
    return false;
}

// The document's own group reads text as text: no word of its head made it
// a destination, a shape, a field or the like.
bool plainDocumentState(const State &s)
{
    return s.dest == Dest::Normal && !s.ownsShape && !s.inShape && !s.ownsField && s.field < 0 && !s.ownsPict
           && !s.ownsBookmark && !s.ownsNeXTGraphic && !s.inObject;
}

bool isHeaderOrFooter(const QByteArray &name)
{
    return name.startsWith("header") || name.startsWith("footer");
}

// The first control word of the group that begins at `start` ("{\name" or
// "{\*\name"), and whether it is marked ignorable.
QByteArray groupDestination(const QByteArray &in, qsizetype start, bool *ignorable)
{
    const char *d = in.constData();
    const qsizetype n = in.size();
    qsizetype i = start + 1;
    auto blanks = [&] {
        while (i < n && (d[i] == ' ' || d[i] == '\r' || d[i] == '\n' || d[i] == '\t'))
            ++i;
    };
    blanks();
    *ignorable = false;
    if (i + 1 < n && d[i] == '\\' && d[i + 1] == '*') {
        *ignorable = true;
        i += 2;
        blanks();
    }
    if (i >= n || d[i] != '\\')
        return {};
    const qsizetype word = ++i;
    while (i < n && i - word < 32 && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z')))
        ++i;
    return QByteArray(d + word, i - word);
}

bool Parser::bodyStarted() const
{
    return m_headDone || !m_result.items.empty() || !m_paraItems.empty() || !m_run.isEmpty() || m_checkpoint
           || m_rowOpen || !m_rowCells.empty() || !m_cellItems.empty() || !m_tableRows.empty() || m_pageBreakPending;
}

void Parser::finishHead()
{
    if (m_headDone)
        return;
    m_headDone = true;
    // The words of the first paragraph (from its "\pard" on) are its own.
    if (m_headCut >= 0 && m_headCut < m_groups.head.size())
        m_groups.head.resize(m_headCut);
    m_headCut = -1;
    if (m_headSpoiled)
        m_groups.head.clear();
}

void Parser::noteDocumentWord(const QByteArray &w, bool hasParam, int param)
{
    if (m_headDone || m_stack.size() != 1 || m_overflow > 0)
        return;
    if (!plainDocumentState(m_state)) {
        // A word of the head made the rest of the document a destination,
        // a shape or a field; written back, it would do so again.
        m_headSpoiled = true;
        return;
    }
    if (bodyStarted()) {
        finishHead();
        return;
    }
    const QByteArray word = '\\' + w + (hasParam ? QByteArray::number(param) : QByteArray());
    // Written by the writer itself from what is kept of them.
    if (w == "ansi" || w == "mac" || w == "pc" || w == "pca" || w == "ansicpg") {
        if (m_groups.charset.size() < 64)
            m_groups.charset += word;
        m_groups.codePage = w == "ansicpg" ? param : w == "mac" ? MacRomanCodePage : w == "pc" ? 437 : w == "pca" ? 850 : m_groups.codePage;
        return;
    }
    if (w == "deff") {
        m_groups.defaultFont = std::clamp(param, 0, 1 << 20);
        return;
    }
    if (w == "rtf" || w == "uc")
        return;
    // Words that are text or begin it start the body.
    static const char *const content[] = {"par",     "sect",    "page",      "line",      "tab",      "cell",
                                          "row",     "trowd",   "intbl",     "itap",      "u",        "nestcell",
                                          "nestrow", "emdash",  "endash",    "bullet",    "lquote",   "rquote",
                                          "ldblquote", "rdblquote", "emspace", "enspace", "qmspace",  "zwj",
                                          "zwnj",    "chpgn",   "chdate",    "chtime",    "sectnum",  "chftn"};
    for (const char *c : content)
        if (w == c) {
            finishHead();
            return;
        }
    if ((w == "pard" || w == "plain") && m_headCut < 0)
        m_headCut = int(m_groups.head.size());
    // Bounded: a head of nothing but words is not kept beyond this.
    if (m_groups.head.size() < 100000)
        m_groups.head.push_back(word);
}

void Parser::noteDocumentGroup(const State &closing, qsizetype end)
{
    if (m_stack.size() <= 1 && !plainDocumentState(m_stack.empty() ? closing : m_state))
        m_headSpoiled = true;
    // Only groups right inside the document's own group count.
    if (m_stack.size() != 1 || m_overflow > 0 || end < 0 || end > m_in.size() || closing.start >= end)
        return;
    bool ignorable = false;
    const QByteArray name = groupDestination(m_in, closing.start, &ignorable);
    if (name.isEmpty())
        return;
    const qsizetype size = end - closing.start;
    if (name == "fonttbl" || name == "colortbl") {
        if (size > RtfReader::MaxShapeBytes)
            return;
        if (name == "fonttbl") {
            m_groups.fontTable = m_in.mid(closing.start, size);
            // Only the fonts this table defines: one of an earlier table
            // is not in the file written with this one.
            m_groups.fonts.clear();
            for (int i : m_tableFonts)
                if (i < int(m_fonts.size()) && !m_fonts[i].name.isEmpty())
                    m_groups.fonts.push_back({i, m_fonts[i].name, m_fonts[i].charset == 2, m_fonts[i].charset});
        } else {
            m_groups.colorTable = m_in.mid(closing.start, size);
            m_groups.colors.clear();
            for (BgrColor c : m_colors)
                m_groups.colors.push_back(c == clWindowText ? clNone : c);
            m_groups.colorEntries = int(m_groups.colorTable.count(';'));
        }
        return;
    }
    if (!keptHeadGroup(name, ignorable))
        return;
    if (bodyStarted()) {
        finishHead();
        // Headers and footers of a later section would need a place in the
        // text: the file is opened read-only rather than lose them.
        if (isHeaderOrFooter(name) && m_laterHeaders < 1000000)
            ++m_laterHeaders;
        return;
    }
    // Its pictures may be as large as those of the text; the rest is bounded
    // as a shape's group is. Too large to keep, the file is opened
    // read-only rather than lose it.
    if (size - m_headGroupPictureBytes > RtfReader::MaxShapeBytes) {
        int &large = isHeaderOrFooter(name) ? m_largeHeaders : m_largeHeadGroups;
        large = std::min(large + 1, 1000000);
        return;
    }
    if (m_headGroupReading != readingMark()) {
        // Read again, it would not read the same: the file is opened
        // read-only rather than lose it (for a picture too large to keep,
        // that picture says so).
        if (isHeaderOrFooter(name) && m_lostPictures == m_headGroupLostPictures)
            ++m_laterHeaders;
        return;
    }
    QByteArray group = m_in.mid(closing.start, size);
    // Written back under "\uc1", a group read under another count of
    // stand-in characters says which.
    if (m_state.uc != 1)
        group = "\\uc" + QByteArray::number(m_state.uc) + ' ' + group + "\\uc1 ";
    m_groups.head.push_back(group);
    m_headCut = -1;
}

void Parser::keepIncludeField(int index, qsizetype end)
{
    if (index < 0 || index >= int(m_fields.size()))
        return;
    const Field &f = m_fields[index];
    // Kept when its group gave the picture and nothing else.
    if (!f.picture || f.start < 0 || !f.plainUnicode || f.overflowsBefore != m_overflows
        || f.sameReading != readingMark() || m_events != f.eventsBefore + 1
        || !m_run.isEmpty() || m_paraItems.empty() || m_paraItems.back().picture != f.picture || end < 0
        || end > m_in.size() || f.start >= end || end - f.start > RtfReader::MaxShapeBytes)
        return;
    const QByteArray field = m_in.mid(f.start, end - f.start);
    if (m_checkKeptFields) {
        // Read on its own, as the writer puts it in a paragraph, the group
        // must give that picture and nothing else.
        const QByteArray alone = "{\\rtf1 " + field + "}";
        const StyleSet styles;
        Parser check(alone, styles, m_fileName, RtfReader::Styles::Closest);
        check.m_checkKeptFields = false;
        const RtfReader::Result r = check.run();
        if (!r.ok || r.damaged || r.lostPictures > 0 || !r.notKept.isEmpty() || r.items.size() != 1
            || !r.items.front().picture || r.items.front().picture->name != f.picture->name)
            return;
    }
    auto pic = std::make_shared<RichPicture>(*f.picture);
    pic->rtfField = field;
    pic->rtfFieldName = pic->name;
    m_paraItems.back().picture = pic;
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

void Parser::storeFontInProgress()
{
    if (m_fontIndexInProgress < 0 || m_fontIndexInProgress >= 4096)
        return;
    if (int(m_fonts.size()) <= m_fontIndexInProgress)
        m_fonts.resize(m_fontIndexInProgress + 1);
    m_fonts[m_fontIndexInProgress] = m_fontInProgress;
    m_fonts[m_fontIndexInProgress].name = m_fontInProgress.name.trimmed();
    m_tableFonts.insert(m_fontIndexInProgress);
}

void Parser::textByte(unsigned char b)
{
    switch (m_state.dest) {
    case Dest::Normal:
        text(textChar(b));
        break;
    case Dest::FontTable:
        if (b == ';') {
            storeFontInProgress();
            m_fontInProgress = Font();
            m_fontIndexInProgress = -1;
        } else if (m_fontInProgress.name.size() < 256) {
            // Blanks inside the name stay ("Courier New"); those around it
            // go, and so do control characters: no name holds one, and a
            // writer writes them as blanks ("Symbol" stays the font of symbols).
            if ((b != ' ' || !m_fontInProgress.name.isEmpty()) && m_codePage[b].unicode() >= 0x20)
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
    case Dest::LevelText:
    case Dest::OldNumberingText:
    case Dest::ListText:
        listTextChar(m_codePage[b]);
        break;
    case Dest::Skip:
        // The bytes of a picture in the head, as hexadecimal digits.
        if (m_headPicture.depth == m_stack.size() && std::isxdigit(b))
            ++m_headPicture.hexDigits;
        break;
    default:
        skippableByte(b);
        break;
    }
}

QByteArray Parser::keptWord(const QByteArray &w, bool hasParam, int param, bool color) const
{
    QByteArray out = '\\' + w;
    if (color && param > 0 && param < int(m_colors.size()) && m_colors[param] != clWindowText) {
        const quint32 bgr = static_cast<quint32>(m_colors[param]);
        const quint32 rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        out += '#' + QByteArray::number(rgb, 16).rightJustified(6, '0');
    } else if (color) {
        out += '0';
    } else if (hasParam) {
        out += QByteArray::number(param);
    }
    return out;
}

// The words of paragraphs, text, rows and cells that are kept without being
// modelled; true when `w` was one of them.
bool Parser::keepWord(const QByteArray &w, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    const auto append = [&](QByteArray &to, bool color = false) {
        if (to.size() < MaxKeptWords)
            to += keptWord(w, hasParam, param, color);
    };
    const auto setChar = [&](const char *what, bool keep, bool color = false) {
        if (keep)
            m_state.keptWords[what] = keptWord(w, hasParam, param, color);
        else
            m_state.keptWords.erase(what);
        m_state.styleCache = -1;
    };
    // Text.
    static const char *const underlines[] = {"uld",      "uldash",   "uldashd",    "uldashdd",  "uldb",
                                             "ulhwave",  "ulldash",  "ulth",       "ulthd",     "ulthdash",
                                             "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
                                             "ulwave"};
    for (const char *u : underlines)
        if (w == u) {
            m_state.underline = on;
            setChar("ul", on);
            return true;
        }
    if (w == "ul" || w == "ulnone") {
        m_state.underline = w == "ul" && on;
        setChar("ul", false);
        return true;
    }
    if (w == "cs") {
        setChar("cs", true);
        return true;
    }
    if (w == "highlight" || w == "chcbpat" || w == "chcfpat" || w == "cb") {
        setChar(w.constData(), hasParam && param > 0, true);
        return true;
    }
    if (w == "chshdng") {
        setChar("chshdng", on);
        return true;
    }
    // Paragraphs: the style, tab stops, borders, shading.
    if (w == "s") {
        m_para.styleRef = keptWord(w, hasParam, param, false);
        return true;
    }
    static const char *const tabWords[] = {"tx",    "tb",    "tqr",  "tqc",  "tqdec", "tldot",
                                           "tlhyph", "tlul", "tlth", "tleq", "tlmdot"};
    for (const char *t : tabWords)
        if (w == t) {
            append(m_para.tabs);
            return true;
        }
    if (w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr" || w == "brdrbtw" || w == "brdrbar"
        || w == "box") {
        m_borderTarget = BorderTarget::Paragraph;
        if (w == "brdrb")
            m_para.bottomBorder = true;
        append(m_para.borders);
        return true;
    }
    if (w == "clbrdrt" || w == "clbrdrb" || w == "clbrdrl" || w == "clbrdrr" || w == "cldglu" || w == "cldgll") {
        m_borderTarget = BorderTarget::Cell;
        append(m_cellDef.borders);
        return true;
    }
    if (w.startsWith("trbrdr")) {
        m_borderTarget = BorderTarget::Row;
        append(m_rowWords);
        return true;
    }
    if (w.startsWith("brdr") || w == "brsp") {
        QByteArray *to = m_borderTarget == BorderTarget::Paragraph ? &m_para.borders
                         : m_borderTarget == BorderTarget::Cell    ? &m_cellDef.borders
                         : m_borderTarget == BorderTarget::Row     ? &m_rowWords
                                                                   : nullptr;
        if (to)
            append(*to, w == "brdrcf");
        return true;
    }
    static const char *const patterns[] = {"bghoriz",   "bgvert",    "bgfdiag",   "bgbdiag",   "bgcross",
                                           "bgdcross",  "bgdkhoriz", "bgdkvert",  "bgdkfdiag", "bgdkbdiag",
                                           "bgdkcross", "bgdkdcross"};
    for (const char *pattern : patterns) {
        if (w == pattern) {
            append(m_para.shading);
            return true;
        }
        if (w.startsWith("cl") && w.mid(2) == pattern) {
            append(m_cellDef.words);
            return true;
        }
    }
    if (w == "shading" || w == "cbpat" || w == "cfpat") {
        append(m_para.shading, w != "shading");
        return true;
    }
    // Cells and rows.
    if (w == "clvertalt" || w == "clvertalc" || w == "clvertalb") {
        m_cellDef.vAlign = w == "clvertalc" ? RichCellAlign::Middle
                           : w == "clvertalb" ? RichCellAlign::Bottom
                                              : RichCellAlign::Top;
        return true;
    }
    if (w == "clshdng" || w == "clcfpat" || w.startsWith("clpad")) {
        append(m_cellDef.words, w == "clcfpat");
        return true;
    }
    static const char *const rowWords[] = {"trgaph",   "trrh",      "trql",      "trqr",      "trqc",
                                           "trkeep",   "trkeepfollow", "trhdr",  "trpaddl",   "trpaddr",
                                           "trpaddt",  "trpaddb",   "trpaddfl",  "trpaddfr",  "trpaddft",
                                           "trpaddfb", "trspdl",    "trspdr",    "trspdt",    "trspdb",
                                           "trspdfl",  "trspdfr",   "trspdft",   "trspdfb",   "trshdng",
                                           "trcbpat",  "trcfpat",   "trautofit", "trftsWidth", "trwWidth"};
    for (const char *r : rowWords)
        if (w == r) {
            append(m_rowWords, w == "trcbpat" || w == "trcfpat");
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Lists

namespace {

// The bullets of fonts of symbols: the font's code, and the character it
// stands for.
struct SymbolBullet {
    char16_t code;
    char16_t shown;
};
constexpr SymbolBullet SymbolFontBullets[] = {{0xB7, 0x2022}, {0xA8, 0x2666}, {0xAE, 0x2192}, {0xDE, 0x21D2}};
constexpr SymbolBullet WingdingsBullets[] = {{0xA7, 0x25AA}, {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x71, 0x274F},
                                             {0x76, 0x2756}, {0xD8, 0x27A2}, {0xFC, 0x2713}};

std::span<const SymbolBullet> bulletsOfFont(const QString &font)
{
    if (font.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        return SymbolFontBullets;
    if (font.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
        return WingdingsBullets;
    return {};
}

// The character a bullet of a symbol font stands for. Writers give such
// bullets in the font's own code ("\'b7" in Symbol) or in the private range
// of Unicode that fonts of symbols use (U+F0B7).
QChar shownBullet(QChar c, const QString &font)
{
    char16_t u = c.unicode();
    const bool privateUse = u >= 0xF020 && u <= 0xF0FF;
    if (privateUse)
        u -= 0xF000;
    for (const SymbolBullet &b : bulletsOfFont(font))
        if (b.code == u)
            return QChar(b.shown);
    return privateUse ? QChar(u) : c;
}

// Two lists look alike on screen (what the editor shows of a list).
bool sameListLook(const std::vector<ListLevel> &a, const std::vector<ListLevel> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].type != b[k].type || a[k].bulletText != b[k].bulletText || a[k].leftIndent != b[k].leftIndent
            || a[k].markerIndent != b[k].markerIndent || a[k].markerFont.name != b[k].markerFont.name
            || a[k].numberBefore != b[k].numberBefore || a[k].numberAfter != b[k].numberAfter)
            return false;
    return true;
}

// Text around a number, as a marker shows it: control characters go.
QString shownNumberText(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 0x20)
            out += c;
    return out.left(ListLevel::MaxNumberText);
}

// The text a numbered level puts around its number, from its "\leveltext"
// (its length, then its characters, where codes 0 to 8 stand for the
// numbers of those levels): what stands before the first number and what
// follows the level's own number. A level that also shows the numbers of
// the levels above it ("3.1") shows its own number only.
void numberTextOf(const QString &t, int index, ListLevel &level)
{
    if (t.isEmpty())
        return;
    const QString chars = t.mid(1, std::min<int>(t.at(0).unicode(), t.size() - 1));
    const auto isNumber = [](QChar c) { return c.unicode() <= 8; };
    qsizetype first = -1, own = -1;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!isNumber(chars.at(i)))
            continue;
        if (first < 0)
            first = i;
        if (own < 0 || chars.at(i).unicode() == index)
            own = i;
    }
    if (own < 0)
        return; // no number in it: the editor's own
    qsizetype end = own + 1;
    while (end < chars.size() && !isNumber(chars.at(end)))
        ++end;
    level.numberBefore = shownNumberText(chars.left(first));
    level.numberAfter = shownNumberText(chars.mid(own + 1, end - own - 1));
}

int listTypeOf(int format)
{
    switch (format) {
    case 1: return ListLevel::UpperRoman;
    case 2: return ListLevel::LowerRoman;
    case 3: return ListLevel::UpperAlpha;
    case 4: return ListLevel::LowerAlpha;
    case 23:
    case 255: return ListLevel::Bullet;
    default: return ListLevel::Decimal;
    }
}

// The most of a list's group kept to be written back.
constexpr qsizetype MaxListGroupBytes = 64 * 1024;
constexpr int MaxLists = 4096;

} // namespace

void Parser::listTextChar(QChar c)
{
    switch (m_state.dest) {
    case Dest::LevelText:
        if (!m_lists.empty() && !m_lists.back().levels.empty() && m_lists.back().levels.back().text.size() < 64)
            m_lists.back().levels.back().text.append(c);
        break;
    case Dest::OldNumberingText: {
        QString &t = m_state.textAfterNumber ? m_para.oldNumbering.after : m_para.oldNumbering.before;
        if (t.size() < 16)
            t.append(c);
        break;
    }
    case Dest::ListText:
        // A bullet of a font of symbols ("\'b7" in Symbol) as it shows.
        if (m_listText.size() < 64) {
            const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
            m_listText.append(shownBullet(c, font >= 0 && font < int(m_fonts.size()) ? m_fonts[font].name : QString()));
        }
        break;
    default: break;
    }
}

bool Parser::listWord(const QByteArray &w, bool hasParam, int param)
{
    const bool normal = m_state.dest == Dest::Normal;
    auto unicode = [&] {
        int v = param < 0 ? param + 65536 : param;
        if (v >= 0 && v <= 0xFFFF)
            listTextChar(QChar(char16_t(v)));
        m_unicodeSkip = m_state.uc;
    };
    switch (m_state.dest) {
    case Dest::ListTable:
        if (w == "list" && int(m_lists.size()) < MaxLists) {
            m_state.dest = Dest::List;
            m_state.ownsList = true;
            m_lists.push_back(RtfListDef());
            m_lists.back().sameWhenWritten = m_state.uc == 1 && m_westernCodePage && startsGroup(m_state.start, "{\\list");
            m_lists.back().overflows = m_overflows;
            m_lists.back().depth = m_stack.size();
        } else if (w == "list") {
            // Not read, and so not kept: counted for the message.
            m_state.dest = Dest::Skip;
            m_listsUnread += m_listsUnread < INT_MAX;
        }
        return true;
    case Dest::List: {
        RtfListDef &list = m_lists.back();
        if ((w == "listlevel" || w == "listname")
            && !(m_stack.size() == list.depth + 1 && startsGroup(m_state.start, w == "listlevel" ? "{\\listlevel" : "{\\listname")))
            list.sameWhenWritten = false;
        if (w == "listlevel" && m_lists.back().levels.size() < size_t(StyleSet::MaxListLevels)) {
            m_state.dest = Dest::ListLevel;
            m_lists.back().levels.push_back(RtfListLevelDef());
            m_lists.back().levels.back().depth = m_stack.size();
            m_lists.back().levels.back().index = int(m_lists.back().levels.size()) - 1;
        } else if (w == "listlevel" || w == "listname") {
            m_state.dest = Dest::Skip;
        } else if (w == "listid") {
            m_lists.back().id = param;
            m_listById.emplace(param, m_lists.size() - 1);
        }
        return true;
    }
    case Dest::ListLevel: {
        RtfListLevelDef &level = m_lists.back().levels.back();
        if (w == "leveltext") {
            m_state.dest = Dest::LevelText;
            level.text.clear();
        } else if (w == "levelnumbers") {
            m_state.dest = Dest::Skip;
        } else if (w == "levelnfc" || w == "levelnfcn") {
            level.format = param;
        } else if (w == "levelstartat") {
            level.startAt = std::clamp(param, 0, 1000000);
        } else if (w == "li") {
            level.left = std::clamp(param, -150000, 150000);
        } else if (w == "fi") {
            level.first = std::clamp(param, -150000, 150000);
        } else if (w == "f") {
            level.font = param;
            if (m_stack.size() != level.depth)
                m_lists.back().sameWhenWritten = false;
        }
        return true;
    }
    case Dest::LevelText:
    case Dest::OldNumberingText:
    case Dest::ListText:
        if (w == "u")
            unicode();
        else if (w == "tab" && m_state.dest == Dest::ListText)
            listTextChar(QLatin1Char('\t'));
        else if (w == "f" && m_state.dest == Dest::ListText)
            m_state.font = param;
        else if (w == "bullet")
            listTextChar(QChar(0x2022));
        return true;
    case Dest::ListOverrideTable:
        if (w == "listoverride" && m_overrides.size() < size_t(MaxLists)) {
            m_state.dest = Dest::ListOverride;
            m_state.ownsOverride = true;
            m_overrides.push_back(RtfListOverride());
            m_overrides.back().sameWhenWritten
                = m_state.uc == 1 && m_westernCodePage && startsGroup(m_state.start, "{\\listoverride");
            m_overrides.back().overflows = m_overflows;
        } else if (w == "listoverride") {
            m_state.dest = Dest::Skip;
        }
        return true;
    case Dest::ListOverride:
        if (w == "listid") {
            m_overrides.back().listId = param;
        } else if (w == "ls") {
            m_overrides.back().number = param;
            m_overrideByNumber.emplace(param, m_overrides.size() - 1);
        } else if (w == "lfolevel") {
            m_state.dest = Dest::OverrideLevel;
            ++m_overrides.back().levels;
        }
        return true;
    case Dest::OverrideLevel: {
        // The n-th "\lfolevel" group is level n.
        RtfListOverride &o = m_overrides.back();
        if (w == "listlevel" || w == "listoverrideformat") {
            m_state.dest = Dest::Skip; // a level's own look: the list's is shown
            o.ownLook = true;
        }
        else if (w == "levelstartat" && o.levels >= 1 && o.levels <= StyleSet::MaxListLevels)
            o.startAt[o.levels - 1] = std::clamp(param, 0, 1000000);
        return true;
    }
    case Dest::OldNumbering: {
        ParaState::OldNumbering &pn = m_para.oldNumbering;
        static const std::pair<const char *, int> types[] = {
            {"pndec", ListLevel::Decimal},       {"pnucrm", ListLevel::UpperRoman}, {"pnlcrm", ListLevel::LowerRoman},
            {"pnucltr", ListLevel::UpperAlpha}, {"pnlcltr", ListLevel::LowerAlpha}};
        if (w == "pntxtb" || w == "pntxta") {
            m_state.dest = Dest::OldNumberingText;
            m_state.textAfterNumber = w == "pntxta";
            (m_state.textAfterNumber ? pn.after : pn.before).clear();
        } else if (w == "pnlvlblt") {
            pn.bullet = true;
        } else if (w == "pnlvlcont") {
            pn.continued = true;
        } else if (w == "pnstart") {
            pn.start = std::clamp(param, 0, 1000000);
        } else if (w == "pnf") {
            pn.font = param;
        } else {
            for (const auto &[name, type] : types)
                if (w == name)
                    pn.type = type;
        }
        return true;
    }
    default: break;
    }
    // Only words of lists from here on: they start with one of these.
    if (!normal || w.isEmpty() || (w[0] != 'l' && w[0] != 'p' && w[0] != 'i'))
        return false;
    if (w == "listtable") {
        m_state.dest = Dest::ListTable;
    } else if (w == "listoverridetable") {
        m_state.dest = Dest::ListOverrideTable;
    } else if (w == "pn") {
        m_state.dest = Dest::OldNumbering;
        m_para.oldNumbering = ParaState::OldNumbering();
        m_para.oldNumbering.on = true;
    } else if (w == "listtext" || w == "pntext") {
        // The shown number for readers without lists: the list gives it.
        m_state.dest = Dest::ListText;
        m_listText.clear();
    } else if (w == "ls") {
        m_para.listOverride = hasParam ? param : 0;
    } else if (w == "ilvl") {
        m_para.listLevel = std::clamp(param, 0, StyleSet::MaxListLevels - 1);
    } else {
        return false;
    }
    return true;
}

void Parser::closeListGroup(const State &closing, qsizetype end)
{
    if (closing.ownsOverride && !m_overrides.empty()) {
        RtfListOverride &o = m_overrides.back();
        if (o.ownLook && o.sameWhenWritten && o.overflows == m_overflows && end > closing.start && end <= m_in.size()
            && end - closing.start <= MaxListGroupBytes && m_in[closing.start] == '{') {
            o.group = m_in.mid(closing.start, end - closing.start);
            if (o.group.contains("\\bin"))
                o.group.clear();
        }
    }
    if (closing.ownsList && !m_lists.empty()) {
        RtfListDef &def = m_lists.back();
        if (def.sameWhenWritten && def.overflows == m_overflows && end > closing.start && end <= m_in.size()
            && end - closing.start <= MaxListGroupBytes && m_in[closing.start] == '{') {
            def.group = m_in.mid(closing.start, end - closing.start);
            // Binary data inside would not be told from the group's words,
            // and a writer must find the levels read.
            int levels = 0;
            RtfReader::rewriteListGroup(def.group, -1, {}, &levels);
            if (def.group.contains("\\bin") || levels != int(def.levels.size()))
                def.group.clear();
        }
    }
}

ListLevel Parser::listLevelOf(const RtfListLevelDef &def) const
{
    ListLevel level;
    level.type = listTypeOf(def.format);
    level.markerFont = FontInfo();
    level.markerFont.name = m_result.styles.textStyle(0).font.name;
    if (def.font >= 0 && def.font < int(m_fonts.size()) && !m_fonts[def.font].name.isEmpty()) {
        level.markerFont.name = m_fonts[def.font].name;
        level.markerFont.charset = m_fonts[def.font].charset == 2 ? SymbolCharset : DefaultCharset;
    }
    level.bulletText.clear();
    if (level.type == ListLevel::Bullet) {
        // The level's text: its length, then its characters; numbers of
        // levels (codes 0 to 8) have no place in a bullet, and other
        // control characters show nothing.
        const QString &t = def.text;
        const int length = t.isEmpty() ? 0 : std::min<int>(t.at(0).unicode(), t.size() - 1);
        for (QChar c : t.mid(1, length))
            if (c.unicode() >= 0x20)
                level.bulletText += shownBullet(c, level.markerFont.name);
        level.bulletText = level.bulletText.left(16);
        if (level.bulletText.isEmpty() && def.format == 255)
            level.bulletText = QStringLiteral(" ");
    } else {
        numberTextOf(def.text, def.index, level);
    }
    level.leftIndent = std::max(0, twipsToPixels(def.left));
    level.markerIndent = std::max(0, twipsToPixels(def.left + def.first));
    level.startAt = def.startAt;
    return level;
}

int Parser::addListStyle(ListStyle &&style, bool keepsGroup)
{
    auto &lists = m_result.styles.listStyles;
    if (m_addStyles && int(lists.size()) < StyleSet::MaxListStyles) {
        lists.push_back(std::move(style));
        return int(lists.size()) - 1;
    }
    if (m_addStyles && keepsGroup)
        ++m_listsNotKept;
    // The set's own bullets or numbers.
    const bool bullets = !style.levels.empty() && style.levels.front().type == ListLevel::Bullet;
    const int closest = bullets ? 0 : 1;
    return closest < int(lists.size()) ? closest : (lists.empty() ? -1 : 0);
}

int Parser::listStyleFor(RtfListDef &def)
{
    if (def.style >= 0)
        return def.style;
    ListStyle style;
    style.name = QStringLiteral("RTF list %1").arg(def.id);
    for (const RtfListLevelDef &level : def.levels)
        style.levels.push_back(listLevelOf(level));
    const auto &lists = m_result.styles.listStyles;
    if (m_addStyles)
        for (int i = 0; i < int(lists.size()); ++i)
            if (lists[i].rtfGroup.isEmpty() && sameListLook(lists[i].levels, style.levels))
                return def.style = i;
    style.rtfGroup = def.group;
    style.rtfLevels = style.levels;
    def.style = addListStyle(std::move(style), true);
    return def.style;
}

void Parser::keepOverrideGroup(const RtfListOverride &override, const RtfListDef &def, int style)
{
    // Kept with a list of its own that is written back as read, and only
    // where no other override shares that list: its items are written under
    // one override.
    if (override.group.isEmpty() || def.group.isEmpty() || style < 0
        || style >= int(m_result.styles.listStyles.size()))
        return;
    ListStyle &list = m_result.styles.listStyles[style];
    if (list.rtfGroup != def.group || !list.rtfOverrideGroup.isEmpty())
        return;
    if (std::count_if(m_overrides.begin(), m_overrides.end(),
                      [&](const RtfListOverride &o) { return o.listId == override.listId; })
        != 1)
        return;
    std::vector<FontInfo> fonts;
    RtfReader::rewriteOverrideGroup(override.group, -1, -1, [&](int, int font) {
        FontInfo f;
        f.name = m_result.styles.textStyle(0).font.name;
        if (font >= 0 && font < int(m_fonts.size()) && !m_fonts[font].name.isEmpty()) {
            f.name = m_fonts[font].name;
            f.charset = m_fonts[font].charset == 2 ? SymbolCharset : DefaultCharset;
        }
        fonts.push_back(f);
        return font;
    });
    list.rtfOverrideGroup = override.group;
    list.rtfOverrideFonts = std::move(fonts);
}

int Parser::oldNumberingStyle(const ParaState::OldNumbering &, const ListLevel &look)
{
    const auto &lists = m_result.styles.listStyles;
    const std::vector<ListLevel> levels{look};
    if (m_addStyles)
        for (int i = 0; i < int(lists.size()); ++i)
            if (lists[i].rtfGroup.isEmpty() && sameListLook(lists[i].levels, levels))
                return i;
    ListStyle style;
    style.name = QStringLiteral("RTF numbering %1").arg(lists.size() + 1);
    style.levels = levels;
    return addListStyle(std::move(style), false);
}

bool Parser::makeListMarker(RichItem &marker, int &levelLeft, int &levelFirst)
{
    const int lastOld = std::exchange(m_lastOldNumbering, -1);
    const RtfListOverride *override = nullptr;
    RtfListDef *def = nullptr;
    if (m_para.listOverride > 0) {
        const auto o = m_overrideByNumber.find(m_para.listOverride);
        if (o != m_overrideByNumber.end()) {
            override = &m_overrides[o->second];
            const auto d = m_listById.find(override->listId);
            if (d != m_listById.end() && !m_lists[d->second].levels.empty())
                def = &m_lists[d->second];
        }
    }
    const ParaState::OldNumbering &pn = m_para.oldNumbering;
    int style = -1;
    int defLevel = 0;
    int start = -1;
    if (def) {
        style = listStyleFor(*def);
        keepOverrideGroup(*override, *def, style);
        defLevel = std::clamp(m_para.listLevel, 0, int(def->levels.size()) - 1);
    } else if (pn.on && !pn.continued) {
        ListLevel look;
        look.type = pn.bullet ? int(ListLevel::Bullet) : pn.type;
        look.markerFont = FontInfo();
        look.markerFont.name = m_result.styles.textStyle(0).font.name;
        if (pn.font >= 0 && pn.font < int(m_fonts.size()) && !m_fonts[pn.font].name.isEmpty()) {
            look.markerFont.name = m_fonts[pn.font].name;
            look.markerFont.charset = m_fonts[pn.font].charset == 2 ? SymbolCharset : DefaultCharset;
        }
        look.bulletText.clear();
        if (pn.bullet) {
            for (QChar c : pn.before)
                if (c.unicode() >= 0x20) // a control character shows nothing
                    look.bulletText += shownBullet(c, look.markerFont.name);
            if (look.bulletText.trimmed().isEmpty())
                look.bulletText = QString(QChar(0x2022));
        }
        if (!pn.bullet) {
            look.numberBefore = shownNumberText(pn.before);
            look.numberAfter = shownNumberText(pn.after);
        }
        look.leftIndent = std::max(0, twipsToPixels(m_para.leftIndent));
        look.markerIndent = std::max(0, twipsToPixels(m_para.leftIndent + m_para.firstIndent));
        style = oldNumberingStyle(pn, look);
        // Numbers go on from the paragraph before; a list after other
        // paragraphs starts at its own start.
        if (style >= 0 && style != lastOld && !pn.bullet)
            start = pn.start;
        m_lastOldNumbering = style;
    }
    const StyleSet &styles = m_result.styles;
    if (style < 0 || style >= int(styles.listStyles.size()) || styles.listStyles[style].levels.empty())
        return false;
    const auto &levels = styles.listStyles[style].levels;
    const int level = std::clamp(defLevel, 0, int(levels.size()) - 1);
    const ListLevel &lv = levels[level];
    levelLeft = lv.leftIndent * 15;
    levelFirst = (lv.markerIndent - lv.leftIndent) * 15;
    std::vector<int> &counters = m_listCounters[style];
    counters.resize(StyleSet::MaxListLevels, 0);
    if (def) {
        // The item's number in its list; where the list style would count
        // another, the item starts there.
        std::vector<int> &numbers = m_listNumbers[size_t(def - m_lists.data())];
        numbers.resize(StyleSet::MaxListLevels, 0);
        int given = -1;
        if (override->startAt[defLevel] >= 0 && m_overrideStarts.insert({override->number, defLevel}).second)
            given = override->startAt[defLevel];
        else if (numbers[level] == 0)
            given = def->levels[defLevel].startAt;
        RichDocument::countListMarker(numbers, styles, style, level, given);
        const int counted = counters[level] == 0 ? 1 : counters[level] + (counters[level] < INT_MAX);
        if (numbers[level] != counted)
            start = numbers[level];
    }
    RichDocument::countListMarker(counters, styles, style, level, start);
    marker.style = RichItemStyle::ListMarker;
    marker.newParagraph = true;
    marker.listStyle = style;
    marker.listLevel = level;
    marker.listStart = start;
    marker.text = RichDocument::markerText(styles, style, level, std::max(counters[level], 1));
    return true;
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
    noteDocumentWord(w, hasParam, param);

    // Destinations.
    if (w == "fonttbl") {
        m_state.dest = Dest::FontTable;
        m_tableFonts.clear();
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
    if (listWord(w, hasParam, param))
        return;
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
        // The shown result of an object in the text is ordinary content;
        // that of one inside a group not shown (a header kept as read, a
        // field's instruction) is not.
        if (w == "result" && m_state.inObject) {
            m_state.dest = Dest::Normal;
        } else if (w == "pict" && m_stack.size() >= 3 && m_headPicture.depth == 0 && !bodyStarted()) {
            // A picture of a group of the head that is kept as read.
            bool ignorable = false;
            const QByteArray head = groupDestination(m_in, m_stack[2].start, &ignorable);
            if (keptHeadGroup(head, ignorable)) {
                m_state.ownsHeadPicture = true;
                m_headPicture.depth = m_stack.size();
            }
        }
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
            } else if (m_state.dest == Dest::ShapeValue && m_shape.propertyName == QLatin1String("fillBlip")) {
                // The picture a frame is filled with stays in the shape's
                // group, written back as read with the frame's picture.
                m_shape.fill = true;
                m_state.dest = Dest::Skip;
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
        if (m_state.inObject)
            m_object.more = true;
        m_state.ownsShape = true;
        m_state.inShape = true;
        beginAroundPicture(m_shape, "{\\shp");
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
    if (w == "object") {
        if (normal && !m_state.inObject) {
            m_state.ownsObject = true;
            m_state.inObject = true;
            beginAroundPicture(m_object, "{\\object");
        } else if (m_state.inObject) {
            m_object.more = true; // an object in an object's result
        } else if (m_state.dest == Dest::FieldInst && m_unheldObjects < 1000000) {
            ++m_unheldObjects; // lost with the instruction the editor does not keep
        }
        if (m_state.inShape)
            m_shape.more = true;
        // Only its result is read (see Dest::Skip).
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == "pict") {
        // The first picture of an object's result, kept inside the object
        // when its group is its own. Any further picture group makes the
        // result more than one picture, even one that shows nothing here:
        // written around the first, it would be read as two.
        if (m_state.inObject) {
            if (m_object.pictureStart >= 0 || m_object.read)
                m_object.more = true;
            else if (startsGroup(m_state.start, "{\\pict"))
                m_object.pictureStart = m_state.start;
        }
        m_state.dest = Dest::Pict;
        m_state.ownsPict = true;
        m_pict = PictState();
        m_pict.depth = m_stack.size();
        return;
    }
    if (w == "field") {
        if (m_fields.size() < 100000) {
            m_fields.push_back(Field());
            // Kept as read only when its group begins with it.
            m_fields.back().start = startsGroupAfterBlanks(m_state.start, "\\field") ? m_state.start : -1;
            m_fields.back().eventsBefore = m_events + (m_run.isEmpty() ? 0 : 1);
            m_fields.back().overflowsBefore = m_overflows;
            m_fields.back().plainUnicode = m_state.uc == 1;
            m_fields.back().sameReading = readingMark();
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
                                          "userprops",  "docvar",     "bkmkend",   "nonshppict",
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

    if (keepWord(w, hasParam, param))
        return;

    // Character formatting.
    if (w == "plain") {
        m_state.keptWords.clear();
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
        m_borderTarget = BorderTarget::None;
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
        m_rowWords.clear();
        m_borderTarget = BorderTarget::None;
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
        m_borderTarget = BorderTarget::None;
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
                    } else if (m_headPicture.depth == m_stack.size()) {
                        m_headPicture.binaryBytes += len;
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
                    static const char *const known[] = {"shppict", "fldinst",           "fldrslt", "bkmkstart",
                                                        "pict",    "shpinst",           "shpgrp",  "do",
                                                        "footnote", "listtable",        "pn",
                                                        "listoverridetable"};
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
    finishHead();
    if (!m_damaged)
        m_result.groups = m_groups;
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
    // Lists of the list table that no paragraph uses are kept too.
    if (m_addStyles)
        for (RtfListDef &def : m_lists)
            if (def.style < 0 && !def.levels.empty())
                listStyleFor(def);
    // Lists beyond those read have no style either.
    if (m_addStyles && m_listsUnread > 0)
        m_listsNotKept = int(std::min<qint64>(qint64(m_listsNotKept) + m_listsUnread, INT_MAX));
    if (m_listsNotKept > 0)
        m_result.notKept << counted(m_listsNotKept, "list", "lists")
                                + QStringLiteral(" beyond the %1 list styles a document holds").arg(StyleSet::MaxListStyles);
    if (m_unheldShapes > 0)
        m_result.notKept << counted(m_unheldShapes, "drawing or text box", "drawings or text boxes")
                                + QStringLiteral(" (of shapes only pictures are kept)");
    if (m_unheldObjects > 0)
        m_result.notKept << counted(m_unheldObjects, "embedded object", "embedded objects")
                                + QStringLiteral(" (objects are kept only where one picture shows them, up to %1 MB)")
                                      .arg(RtfReader::MaxObjectBytes / (1024 * 1024));
    if (m_footnotes > 0)
        m_result.notKept << counted(m_footnotes, "footnote", "footnotes");
    if (m_hiddenCharacters > 0)
        m_result.notKept << QStringLiteral("hidden text");
    if (m_attachments > 0)
        m_result.notKept << counted(m_attachments, "NeXT graphic attachment", "NeXT graphic attachments");
    if (m_laterHeaders > 0)
        m_result.notKept << counted(m_laterHeaders, "header or footer", "headers or footers")
                                + QStringLiteral(" of a section after the first");
    const QString largerThanKept =
        QStringLiteral(" of more than %1 MB besides pictures").arg(RtfReader::MaxShapeBytes / (1024 * 1024));
    if (m_largeHeaders > 0)
        m_result.notKept << counted(m_largeHeaders, "header or footer", "headers or footers") + largerThanKept;
    if (m_largeHeadGroups > 0)
        m_result.notKept << counted(m_largeHeadGroups, "document-level group", "document-level groups")
                                + largerThanKept;
    if (!m_result.notKept.isEmpty() && m_result.error.isEmpty())
        m_result.error = QStringLiteral("This RTF file holds what the editor cannot keep: %1. It is opened "
                                        "read-only, so that saving cannot drop it; Save As writes a copy without it.")
                             .arg(m_result.notKept.join(QLatin1String(", ")));
    return m_result;
}

} // namespace

int RtfReader::codePageOfCharset(int charset, bool *twoBytes)
{
    static constexpr struct {
        int charset, codePage;
        bool twoBytes;
    } pages[] = {{0, 1252, false},   {77, MacRomanCodePage, false}, {128, 932, true},   {129, 949, true},
                 {130, 1361, true},  {134, 936, true},              {136, 950, true},   {161, 1253, false},
                 {162, 1254, false}, {163, 1258, false},            {177, 1255, false}, {178, 1256, false},
                 {186, 1257, false}, {204, 1251, false},            {222, 874, false},  {238, 1250, false},
                 {254, 437, false}};
    for (const auto &p : pages)
        if (p.charset == charset) {
            if (twoBytes)
                *twoBytes = p.twoBytes;
            return p.codePage;
        }
    if (twoBytes)
        *twoBytes = false;
    return 0;
}

QString RtfReader::codePageCharacters(int codePage)
{
    QString out(256, QChar(QChar::ReplacementCharacter));
    for (int b = 0; b < 0x80; ++b)
        out[b] = QChar(b);
    if (codePage == 1252) {
        // The program's own reading of Windows-1252, its five undefined
        // bytes included.
        QByteArray high(0x80, '\0');
        for (int b = 0x80; b < 256; ++b)
            high[b - 0x80] = char(b);
        const QString chars = decodeWindows1252(high);
        for (int i = 0; i < 0x80 && i < chars.size(); ++i)
            out[0x80 + i] = chars[i];
        return out;
    }
    const QByteArray name = codePage == MacRomanCodePage ? QByteArray("macintosh")
                            : codePage == 437          ? QByteArray("IBM437")
                                                       : QByteArray("windows-") + QByteArray::number(codePage);
    if (!QStringDecoder(name.constData()).isValid())
        return {};
    for (int b = 0x80; b < 256; ++b) {
        QStringDecoder one(name.constData());
        const QString s = one.decode(QByteArray(1, char(b)));
        if (s.size() == 1 && !one.hasError())
            out[b] = s[0];
    }
    return out;
}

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

RtfReader::CellBorders RtfReader::cellBorders(const QByteArray &words)
{
    const RtfCellBorders look = rtfCellBorders(words);
    return CellBorders{look.visible(), look.color(), look.width()};
}

int RtfReader::cellLineWidth(const RichTable &table)
{
    return rtfCellLineWidth(table);
}

namespace {

// A control word of a kept group as it is copied: its name, its parameter
// (bounded), whether it has one, the depth of the group it stands in and
// its text as read.
struct CopiedWord {
    QByteArray name;
    qint64 value = 0;
    bool hasNumber = false;
    int depth = 0;
    QByteArrayView text;
};

// Copies a kept group's RTF, writing for each control word what `word`
// gives (its text as read when it gives nothing); `opens` sees where each
// group starts (the text after its "{", and the depth it opens).
template <typename Word, typename Opens>
QByteArray copyControlWords(const QByteArray &g, Word word, Opens opens)
{
    QByteArray out;
    out.reserve(g.size() + 16);
    int depth = 0;
    const auto letter = [&](qsizetype at) {
        return at < g.size() && ((g[at] >= 'a' && g[at] <= 'z') || (g[at] >= 'A' && g[at] <= 'Z'));
    };
    qsizetype i = 0;
    while (i < g.size()) {
        const char c = g[i];
        if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            if (c == '{')
                opens(QByteArrayView(g).sliced(i + 1), depth);
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || !letter(i + 1)) {
            const qsizetype n = c == '\\' && i + 1 < g.size() ? 2 : 1;
            out += g.mid(i, n);
            i += n;
            continue;
        }
        // A control word: its letters, then a parameter as the reader reads one.
        const qsizetype start = i++;
        while (letter(i) && i - start <= 32)
            ++i;
        CopiedWord w;
        w.name = g.mid(start + 1, i - start - 1);
        const qsizetype digits = i;
        if (i < g.size() && g[i] == '-')
            ++i;
        const qsizetype numberStart = i;
        while (i < g.size() && g[i] >= '0' && g[i] <= '9')
            ++i;
        w.hasNumber = i > numberStart;
        if (w.hasNumber)
            w.value = std::clamp<qint64>(g.mid(digits, std::min<qsizetype>(i - digits, 11)).toLongLong(), -1,
                                         2147483647LL);
        w.depth = depth;
        w.text = QByteArrayView(g).sliced(start, i - start);
        const QByteArray replaced = word(w);
        out += replaced.isNull() ? w.text.toByteArray() : replaced;
    }
    return out;
}

} // namespace

QByteArray RtfReader::rewriteOverrideGroup(const QByteArray &g, qint64 id, int number,
                                           const std::function<int(int, int)> &fontOf)
{
    int fonts = 0;
    return copyControlWords(
        g,
        [&](const CopiedWord &w) -> QByteArray {
            // A word without its number is read as 0: it is renumbered too.
            if (w.name == "listid" && id >= 0)
                return "\\listid" + QByteArray::number(id);
            if (w.name == "ls" && number >= 0)
                return "\\ls" + QByteArray::number(number);
            if (w.name == "f" && fontOf) {
                const QByteArray font = "\\f" + QByteArray::number(fontOf(fonts, int(w.value)));
                fonts = std::min(fonts + 1, 1 << 20);
                return font;
            }
            return QByteArray();
        },
        [](QByteArrayView, int) {});
}

bool RtfReader::isSymbolFont(const QString &font)
{
    return !bulletsOfFont(font).empty();
}

int RtfReader::symbolFontCode(QChar shown, const QString &font)
{
    for (const SymbolBullet &b : bulletsOfFont(font))
        if (b.shown == shown.unicode())
            return b.code;
    return -1;
}

QByteArray RtfReader::rewriteListGroup(const QByteArray &g, qint64 id, const std::function<int(int)> &fontOf,
                                       int *levels, qint64 *firstId)
{
    int level = -1;
    if (firstId)
        *firstId = -1;
    const QByteArray out = copyControlWords(
        g,
        [&](const CopiedWord &w) -> QByteArray {
            // A word without its number is read as 0: it is renumbered too.
            if (w.name == "listid") {
                if (firstId && *firstId < 0)
                    *firstId = w.value;
                if (id >= 0)
                    return "\\listid" + QByteArray::number(id);
            }
            if (w.name == "f" && w.depth == 2 && level >= 0 && fontOf)
                return "\\f" + QByteArray::number(fontOf(level));
            return QByteArray();
        },
        [&](QByteArrayView after, int depth) {
            // Each "{\listlevel" right inside the list is the next level.
            if (depth == 2 && after.startsWith("\\listlevel")
                && (after.size() == 10 || !((after[10] >= 'a' && after[10] <= 'z') || (after[10] >= 'A' && after[10] <= 'Z'))))
                level = std::min(level + 1, 1 << 20);
        });
    if (levels)
        *levels = std::max(level + 1, 0);
    return out;
}

RtfReader::Result RtfReader::read(const QByteArray &rtf, const StyleSet &styles, const QString &fileName, Styles mode)
{
    Parser parser(rtf, styles, fileName, mode);
    return parser.run();
}

} // namespace zorvo
