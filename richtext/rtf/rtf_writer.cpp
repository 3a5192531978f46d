#include "richtext/rtf/rtf_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "platform/text_codec.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"

namespace zorvo {

namespace {

class RtfTextWriter
{
public:
    RtfTextWriter(const StyleSet &styles, const QString &fileName, const RtfDocumentGroups *groups)
        : m_styles(styles)
        , m_folder(QFileInfo(fileName).absolutePath())
        , m_groups(groups && !groups->isEmpty() ? groups : nullptr)
    {
        if (m_groups)
            keepTables();
    }

    QByteArray document(const RichItemList &items)
    {
        writeItems(items, false);
        // The list tables name fonts: made before the font table is.
        const QByteArray lists = listTables();
        // A document read from RTF gets its file's head back: its tables
        // (with what the text needs beyond them) and its kept groups, the
        // lists after its style sheet as word processors write them.
        QByteArray out = m_groups ? keptTables() : ownTables();
        if (m_groups) {
            const auto &head = m_groups->head;
            const auto styleSheet = std::find_if(head.begin(), head.end(), [](const QByteArray &piece) {
                return piece.startsWith("{\\stylesheet") || piece.startsWith("{\\*\\stylesheet");
            });
            if (styleSheet == head.end())
                out += lists;
            for (auto piece = head.begin(); piece != head.end(); ++piece) {
                out += *piece;
                if (piece == styleSheet)
                    out += lists;
            }
        } else {
            out += lists;
        }
        if (m_groups)
            out += '\n';
        out += m_body;
        out += "}\n";
        return out;
    }

private:
    // The writer's own head: character set, default font and the font and
    // colour tables of what the text uses.
    QByteArray ownTables() const
    {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(qsizetype(i));
            out += m_fontCharsets[i] == SymbolCharset ? "\\fcharset2 " : "\\fcharset0 ";
            out += escape(m_fonts[i]) + ";}";
        }
        out += "}\n{\\colortbl;";
        for (BgrColor c : m_colors) {
            const quint32 v = static_cast<quint32>(c);
            out += "\\red" + QByteArray::number(v & 0xFF) + "\\green" + QByteArray::number((v >> 8) & 0xFF)
                   + "\\blue" + QByteArray::number((v >> 16) & 0xFF) + ";";
        }
        out += "}\n";
        return out;
    }

    const StyleSet &m_styles;
    QString m_folder;
    QByteArray m_body;
    std::vector<QString> m_fonts;
    std::vector<int> m_fontCharsets;
    std::vector<BgrColor> m_colors;
    // The document-level groups of the RTF file the document came from:
    // its font and colour tables are written as read, and the fonts and
    // colours the document needs beyond them are numbered after them.
    const RtfDocumentGroups *m_groups = nullptr;
    int m_firstNewFont = 0;  // the number of the first font not in the kept table
    int m_firstNewColor = 1; // the index of the first colour not in the kept table
    QByteArray m_keptColorEntries; // the kept colour table without its closing brace
    bool m_unicodeOnly = false; // the kept groups' code page is not Windows-1252
    mutable std::map<int, std::map<char16_t, int>> m_codePageBytes; // see byteIn

    // Lists: the "\ls" number each list style is written under (a list that
    // restarts its numbers gets a number of its own), the overrides behind
    // those numbers, and the counters of the numbers written.
    struct Override {
        int number = 0;
        int listStyle = 0;
        int level = -1; // the level that restarts, at `start`
        int start = 0;
    };
    std::map<int, int> m_listNumbers;
    std::vector<Override> m_overrides;
    std::map<int, std::vector<int>> m_listCounters;
    bool m_listItemStarted = false; // the paragraph just started is a list item
    // The instruction of the field kept from a file that the runs being
    // written stand in (empty: none is open).
    QString m_openField;

    // Runs read from the result of a field the editor does not model go
    // into that field again, one field around the runs in a row that came
    // from it; anything else (null: the paragraph's end) closes it. A run
    // made a link is the link's.
    void keptFieldAround(const RichItem *item)
    {
        const bool inField = item && item->isText() && !item->text.isEmpty()
                             && !(item->tag.size() && m_styles.textStyle(item->style).jump);
        const QString instruction = inField ? item->rtfFieldInstruction : QString();
        if (instruction == m_openField)
            return;
        if (!m_openField.isEmpty())
            m_body += "}}";
        m_openField = instruction;
        if (!instruction.isEmpty())
            m_body += "{\\field{\\*\\fldinst{" + escape(instruction) + "}}{\\fldrslt ";
    }

    int fontIndex(const FontInfo &f)
    {
        if (m_groups)
            for (const RtfDocumentGroups::Font &kept : m_groups->fonts)
                if (kept.name == f.name && kept.symbol == (f.charset == SymbolCharset))
                    return kept.number;
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i] == f.name && m_fontCharsets[i] == f.charset)
                return m_firstNewFont + int(i);
        m_fonts.push_back(f.name);
        m_fontCharsets.push_back(f.charset);
        return m_firstNewFont + int(m_fonts.size()) - 1;
    }

    int colorIndex(BgrColor c)
    {
        if (c == clNone || c == clDefault || isSystemColor(c))
            return 0;
        if (m_groups)
            for (size_t i = 1; i < m_groups->colors.size(); ++i)
                if (m_groups->colors[i] == c)
                    return int(i);
        for (size_t i = 0; i < m_colors.size(); ++i)
            if (m_colors[i] == c)
                return m_firstNewColor + int(i);
        m_colors.push_back(c);
        return m_firstNewColor + int(m_colors.size()) - 1;
    }

    static QByteArray colorWords(BgrColor c)
    {
        const quint32 v = static_cast<quint32>(c);
        return "\\red" + QByteArray::number(v & 0xFF) + "\\green" + QByteArray::number((v >> 8) & 0xFF) + "\\blue"
               + QByteArray::number((v >> 16) & 0xFF) + ";";
    }

    // New fonts take the numbers after the highest of the kept table, new
    // colours the indexes after its last entry.
    void keepTables()
    {
        int highest = -1;
        for (const RtfDocumentGroups::Font &f : m_groups->fonts)
            highest = std::max(highest, f.number);
        forEachControlWord(m_groups->fontTable, [&](const QByteArray &name, int value) {
            if (name == "f")
                highest = std::max(highest, value);
        });
        m_firstNewFont = std::min(highest, 1 << 20) + 1;
        if (!m_groups->colorTable.isEmpty()) {
            m_keptColorEntries = m_groups->colorTable;
            m_keptColorEntries.chop(1);
            m_firstNewColor = m_groups->colorEntries;
            // An entry the table left open would take the first new colour in.
            const QByteArray entries = m_keptColorEntries.mid(qsizetype(qstrlen("{\\colortbl"))).trimmed();
            if (!entries.isEmpty() && !entries.endsWith(';')) {
                m_keptColorEntries += ';';
                ++m_firstNewColor;
            }
        }
        m_unicodeOnly = m_groups->codePage != 1252;
    }

    // Calls `visit` with the name and the parameter (0 when none) of each
    // control word of `rtf`.
    template <typename Visit>
    static void forEachControlWord(const QByteArray &rtf, Visit visit)
    {
        const char *d = rtf.constData();
        const qsizetype n = rtf.size();
        for (qsizetype i = 0; i < n;) {
            if (d[i++] != '\\')
                continue;
            const qsizetype start = i;
            while (i < n && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z')))
                ++i;
            const QByteArray name(d + start, i - start);
            qint64 value = 0;
            const qsizetype digits = i;
            while (i < n && d[i] >= '0' && d[i] <= '9') {
                if (i - digits < 9)
                    value = value * 10 + (d[i] - '0');
                ++i;
            }
            if (!name.isEmpty())
                visit(name, int(value));
            else if (i < n)
                ++i; // a control symbol: "\\" or "\{" is not the start of a word
        }
    }

    // The head of the file the document was read from: its character set,
    // default font, and font and colour tables as read, with the fonts and
    // colours the text needs beyond them after them.
    QByteArray keptTables() const
    {
        const RtfDocumentGroups &g = *m_groups;
        QByteArray out = "{\\rtf1";
        out += g.charset.isEmpty() ? QByteArray("\\ansi\\ansicpg1252") : g.charset;
        if (g.defaultFont >= 0)
            out += "\\deff" + QByteArray::number(g.defaultFont);
        out += "\\uc1\n";
        QByteArray fonts = g.fontTable;
        if (fonts.isEmpty())
            fonts = "{\\fonttbl}";
        fonts.chop(1);
        // A last entry left without its ";" would take the first new one in.
        const QByteArray lastEntry = fonts.trimmed();
        if (!m_fonts.empty() && !lastEntry.endsWith(';') && !lastEntry.endsWith('}') && !lastEntry.endsWith("fonttbl"))
            fonts += ';';
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            fonts += "{\\f" + QByteArray::number(m_firstNewFont + qsizetype(i));
            fonts += m_fontCharsets[i] == SymbolCharset ? "\\fcharset2 " : "\\fcharset0 ";
            fonts += escape(m_fonts[i]) + ";}";
        }
        out += fonts + "}\n";
        if (!m_keptColorEntries.isEmpty() || !m_colors.empty()) {
            out += m_keptColorEntries.isEmpty() ? QByteArray("{\\colortbl;") : m_keptColorEntries;
            for (BgrColor c : m_colors)
                out += colorWords(c);
            out += "}\n";
        }
        return out;
    }

    // Kept words as they are written: colours named by their entry in this
    // file's colour table.
    template <typename Keep>
    QByteArray keptWords(const QByteArray &words, Keep keep)
    {
        QByteArray out;
        for (const KeptRtfWord &w : keptRtfWords(words)) {
            if (!keep(w.name))
                continue;
            out += '\\' + w.name;
            if (w.isColor)
                out += QByteArray::number(colorIndex(w.color));
            else if (w.hasValue)
                out += QByteArray::number(w.value);
        }
        return out;
    }

    QByteArray keptWords(const QByteArray &words)
    {
        return keptWords(words, [](const QByteArray &) { return true; });
    }

    static bool holdsWord(const QByteArray &words, std::initializer_list<const char *> names)
    {
        for (const KeptRtfWord &w : keptRtfWords(words))
            for (const char *name : names)
                if (w.name == name)
                    return true;
        return false;
    }

    // The instruction of a link's field. A place in this document is
    // written as a bookmark ("\l") where the file gave it so.
    QByteArray hyperlink(const QString &tag, int style) const
    {
        QString target = tag.section(QLatin1Char('|'), 0, 0);
        target.replace(QLatin1Char('"'), QLatin1String("%22"));
        if (target.startsWith(QLatin1Char('#')) && target.size() > 1 && m_styles.textStyle(style).rtfBookmarkLinks)
            return "HYPERLINK \\\\l \"" + escape(target.mid(1)) + '"';
        return "HYPERLINK \"" + escape(target) + '"';
    }

    // Text in RTF: `font` is the number in this file's font table of the
    // font it is written in (-1: names, instructions and the like).
    QByteArray escape(const QString &text, int font = -1) const
    {
        QByteArray out;
        out.reserve(text.size());
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == 0x2028 || u == '\n' || u == '\r') {
                out += "\\line ";
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u < 0x20) {
                out += ' ';
            } else {
                out += nonAscii(ch, font);
            }
        }
        return out;
    }

    // A character outside ASCII. Readers take the "\'hh" of text in the code
    // page of its font's character set where that names one ("\fcharset204":
    // Windows-1251, "\fcharset128": Shift-JIS), else in the file's. So
    // "\'hh" is written only where every reader takes it the same: in
    // Windows-1252 where that is the file's page and the font names no other
    // (and a symbol font's bytes as read, in the file's page). Elsewhere the
    // character is "\uN", with a stand-in for readers without Unicode: the
    // character in the font's own page where it is one byte there, else "?".
    QByteArray nonAscii(QChar ch, int font) const
    {
        const char16_t u = ch.unicode();
        const QByteArray unicode = "\\u" + QByteArray::number(qint16(u));
        const int fileCodePage = m_groups ? m_groups->codePage : 1252;
        const int charset = charsetOf(font);
        const int own = RtfReader::codePageOfCharset(charset);
        if (charset == SymbolCharset) {
            const int byte = byteIn(fileCodePage, ch);
            return byte >= 0 ? "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0') : unicode + " ?";
        }
        if (own == 0 || own == fileCodePage) {
            const QByteArray cp = m_unicodeOnly ? QByteArray() : encodeWindows1252(QString(ch));
            if (cp.size() == 1 && cp[0] != '?')
                return "\\'" + cp.toHex();
            return unicode + " ?";
        }
        const int byte = byteIn(own, ch);
        return byte >= 0 ? unicode + "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0') : unicode + '?';
    }

    // The "\fcharsetN" of a font of this file's font table (0 when it gives
    // none; -1 for no font).
    int charsetOf(int font) const
    {
        if (font < 0)
            return -1;
        if (m_groups && font < m_firstNewFont) {
            for (const RtfDocumentGroups::Font &kept : m_groups->fonts)
                if (kept.number == font)
                    return kept.charset;
            return 0;
        }
        const size_t i = size_t(font - m_firstNewFont);
        return i < m_fontCharsets.size() && m_fontCharsets[i] == SymbolCharset ? SymbolCharset : 0;
    }

    // The byte that stands for `ch` alone in a code page (-1: none).
    int byteIn(int codePage, QChar ch) const
    {
        auto page = m_codePageBytes.find(codePage);
        if (page == m_codePageBytes.end()) {
            std::map<char16_t, int> bytes;
            const QString chars = RtfReader::codePageCharacters(codePage);
            for (int b = 0x80; b < chars.size(); ++b)
                if (chars[b] != QChar(QChar::ReplacementCharacter))
                    bytes.emplace(chars[b].unicode(), b);
            page = m_codePageBytes.emplace(codePage, std::move(bytes)).first;
        }
        const auto byte = page->second.find(ch.unicode());
        return byte == page->second.end() ? -1 : byte->second;
    }

    // The "\pict" group of a picture: read from RTF, with the words it was
    // read with (the goal size made anew when the shown size was changed);
    // else PNG and JPEG bytes as they are, other graphics as PNG and bytes
    // that nothing here can read as they are. Empty for a picture without
    // bytes.
    //
    // A picture read from a shape is written in that shape's group as read
    // while it is shown at the shape's size, its own words as read; one that
    // showed an object, in that object's group as read while it is shown at
    // the size and in the kind it was read with.
    static QByteArray embeddedPicture(const RichPicture &pic)
    {
        QByteArray header;
        QByteArray data = pic.data;
        const QByteArray goals = goalWords(pic.width, pic.height);
        bool inShape = false;
        if (!pic.rtfShapeStart.isEmpty()) {
            QSize shape = RtfReader::shownShapeSize(pic.rtfShapeStart);
            if (!shape.isValid())
                shape = RtfReader::shownPictureSize(pic.rtfWords);
            inShape = shape == QSize(pic.width, pic.height);
        }
        // Words of a picture whose bytes were since replaced by another
        // kind no longer describe them.
        if (!pic.rtfWords.isEmpty() && RtfReader::pictureFormat(pic.rtfWords) == pic.format) {
            header = pic.rtfWords;
            if (!inShape && RtfReader::shownPictureSize(header) != QSize(pic.width, pic.height))
                header = withoutSizeWords(header) + goals;
        } else if (pic.format == "png" || pic.format == "jpeg") {
            QBuffer buffer(&data);
            const QSize own = QImageReader(&buffer, pic.format).size();
            header = pic.format == "png" ? "\\pngblip" : "\\jpegblip";
            header += ownSizeWords(own) + goals;
        } else {
            const QImage image = pic.image();
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            if (!image.isNull() && image.save(&png, "PNG")) {
                data = png.data();
                header = "\\pngblip" + ownSizeWords(image.size()) + goals;
            } else {
                // Bytes of no kind known here are still kept as they are.
                header = goals;
            }
        }
        if (data.isEmpty())
            return {};
        QByteArray out = "{\\pict" + header + "\n";
        const QByteArray hex = data.toHex();
        out.reserve(out.size() + hex.size() + hex.size() / 128 + 4);
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + '\n';
        out += '}';
        if (inShape)
            return pic.rtfShapeStart + out + pic.rtfShapeEnd;
        if (!pic.rtfObjectStart.isEmpty() && !pic.rtfWords.isEmpty()
            && RtfReader::pictureFormat(pic.rtfWords) == pic.format
            && RtfReader::shownPictureSize(pic.rtfWords) == QSize(pic.width, pic.height)) {
            QByteArray object;
            object.reserve(pic.rtfObjectStart.size() + out.size() + pic.rtfObjectEnd.size());
            return object.append(pic.rtfObjectStart).append(out).append(pic.rtfObjectEnd);
        }
        return out;
    }

    static QByteArray ownSizeWords(const QSize &size)
    {
        if (!size.isValid())
            return {};
        return "\\picw" + QByteArray::number(size.width()) + "\\pich" + QByteArray::number(size.height());
    }

    // The goal size in twips of a shown size in pixels (none for 0).
    static QByteArray goalWords(int width, int height)
    {
        QByteArray words;
        if (width > 0)
            words += "\\picwgoal" + QByteArray::number(qint64(width) * 15);
        if (height > 0)
            words += "\\pichgoal" + QByteArray::number(qint64(height) * 15);
        return words;
    }

    static QByteArray withoutSizeWords(const QByteArray &words)
    {
        static const QRegularExpression size(QStringLiteral("\\\\(picwgoal|pichgoal|picscalex|picscaley)-?\\d*"));
        return QString::fromLatin1(words).remove(size).toLatin1();
    }

    // The level of a list item's marker (null: not a marker of a list of the
    // style set, written as plain text).
    const ListLevel *listLevelOf(const RichItem &item) const
    {
        if (item.style != RichItemStyle::ListMarker || item.listStyle < 0
            || item.listStyle >= int(m_styles.listStyles.size()))
            return nullptr;
        const auto &levels = m_styles.listStyles[item.listStyle].levels;
        if (levels.empty())
            return nullptr;
        return &levels[std::clamp(item.listLevel, 0, int(levels.size()) - 1)];
    }

    // Whether a list style is written as the group it was read with.
    bool keepsListGroup(int listStyle) const
    {
        const ListStyle &list = m_styles.listStyles[listStyle];
        return !list.rtfGroup.isEmpty() && list.levels == list.rtfLevels;
    }

    // The "\ls" number of a list item: its list's, or one of its own where
    // the item restarts the numbers where the list would go on.
    int listNumberFor(const RichItem &item)
    {
        const int list = item.listStyle;
        const int level = std::clamp(item.listLevel, 0, int(m_styles.listStyles[list].levels.size()) - 1);
        std::vector<int> &counters = m_listCounters[list];
        counters.resize(StyleSet::MaxListLevels, 0);
        const int next = counters[level] == 0 ? m_styles.listStyles[list].levels[level].startAt
                                              : counters[level] + (counters[level] < INT_MAX);
        const bool restart = item.listStart >= 0 && item.listStart != next;
        RichDocument::countListMarker(counters, m_styles, list, level, item.listStart);
        if (restart || !m_listNumbers.count(list)) {
            const int number = int(m_overrides.size()) + 1;
            m_overrides.push_back({number, list, restart ? level : -1, item.listStart});
            m_listNumbers[list] = number;
        }
        return m_listNumbers[list];
    }

    static QByteArray levelTextChars(const QString &text)
    {
        QByteArray out;
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}' && u != ';')
                out += char(u);
            else
                out += "\\u" + QByteArray::number(qint16(u)) + " ?";
        }
        return out;
    }

    // A bullet's characters in a level's text, and the font they are written
    // in. A font of symbols shows its own codes, not Unicode: a bullet it has
    // codes for is written in them, the font marked as one of symbols
    // ("\\fcharset2"), as Unicode's private range of such fonts with the
    // code for readers without Unicode ("\\u-3913\\'b7" for "•" in Symbol);
    // any other bullet goes in a font of text, so that every reader shows
    // the character the editor shows.
    QByteArray bulletChars(const QString &bullet, FontInfo &font) const
    {
        if (RtfReader::isSymbolFont(font.name)) {
            QByteArray codes;
            for (QChar ch : bullet) {
                const int code = RtfReader::symbolFontCode(ch, font.name);
                if (code < 0) {
                    codes.clear();
                    break;
                }
                codes += "\\u" + QByteArray::number(qint16(0xF000 + code)) + "\\'"
                         + QByteArray::number(code, 16).rightJustified(2, '0');
            }
            if (!codes.isEmpty()) {
                font.charset = SymbolCharset;
                return codes;
            }
            font = m_styles.textStyle(0).font;
            if (RtfReader::isSymbolFont(font.name))
                font = FontInfo();
        }
        font.charset = DefaultCharset;
        return levelTextChars(bullet);
    }

    // A list style as a list of the list table, made from its levels.
    QByteArray newListGroup(const ListStyle &list, qint64 id)
    {
        static const int formats[] = {23, 0, 4, 3, 2, 1}; // by ListLevel::Type
        QByteArray out = "{\\list\\listtemplateid" + QByteArray::number(id);
        if (list.levels.size() == 1)
            out += "\\listsimple";
        out += '\n';
        for (size_t k = 0; k < list.levels.size(); ++k) {
            const ListLevel &lv = list.levels[k];
            const int format = formats[std::clamp(lv.type, 0, 5)];
            out += "{\\listlevel\\levelnfc" + QByteArray::number(format) + "\\levelnfcn" + QByteArray::number(format)
                   + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + QByteArray::number(lv.startAt);
            // The bullet is written in a font that has it, whatever the
            // style set's marker font says of its character set.
            FontInfo font = lv.markerFont;
            if (lv.type == ListLevel::Bullet) {
                const QString bullet = lv.bulletText.isEmpty() ? QString(QChar(0x2022)) : lv.bulletText;
                out += "{\\leveltext\\'" + QByteArray::number(qMin(bullet.size(), 255), 16).rightJustified(2, '0')
                       + bulletChars(bullet, font) + ";}{\\levelnumbers;}";
            } else {
                // The number between the level's texts: its place is the
                // one "\levelnumbers" names.
                const QString before = lv.numberBefore.left(ListLevel::MaxNumberText);
                const QString after = lv.numberAfter.left(ListLevel::MaxNumberText);
                const auto hex = [](qint64 n) { return QByteArray::number(n, 16).rightJustified(2, '0'); };
                out += "{\\leveltext\\'" + hex(before.size() + 1 + after.size()) + levelTextChars(before) + "\\'"
                       + hex(qint64(k)) + levelTextChars(after) + ";}{\\levelnumbers\\'" + hex(before.size() + 1)
                       + ";}";
            }
            if (lv.type != ListLevel::Bullet)
                font.charset = DefaultCharset;
            const int li = lv.leftIndent * 15;
            const int fi = (lv.markerIndent - lv.leftIndent) * 15;
            out += "\\f" + QByteArray::number(fontIndex(font)) + "\\fi" + QByteArray::number(fi) + "\\li"
                   + QByteArray::number(li) + "\\lin" + QByteArray::number(li) + "}\n";
        }
        out += "\\listid" + QByteArray::number(id) + "}\n";
        return out;
    }

    // The list table and the override table: every list the items use and
    // those read from RTF (written back as read while unchanged).
    QByteArray listTables()
    {
        std::vector<int> lists;
        for (const Override &o : m_overrides)
            if (std::find(lists.begin(), lists.end(), o.listStyle) == lists.end())
                lists.push_back(o.listStyle);
        for (int i = 0; i < int(m_styles.listStyles.size()); ++i)
            if (!m_styles.listStyles[i].rtfGroup.isEmpty() && !m_styles.listStyles[i].levels.empty()
                && std::find(lists.begin(), lists.end(), i) == lists.end()) {
                lists.push_back(i);
                m_overrides.push_back({int(m_overrides.size()) + 1, i, -1, 0});
            }
        if (lists.empty())
            return {};
        // Ids: those read, then new ones that none of them has.
        std::map<int, qint64> ids;
        std::set<qint64> taken;
        for (int list : lists) {
            qint64 id = -1;
            if (keepsListGroup(list))
                RtfReader::rewriteListGroup(m_styles.listStyles[list].rtfGroup, -1, {}, nullptr, &id);
            if (id >= 0 && taken.insert(id).second)
                ids[list] = id;
        }
        qint64 nextId = 1;
        QByteArray table = "{\\*\\listtable\n";
        for (int list : lists) {
            if (!ids.count(list)) {
                while (taken.count(nextId))
                    ++nextId;
                taken.insert(nextId);
                ids[list] = nextId;
            }
            const ListStyle &style = m_styles.listStyles[list];
            if (keepsListGroup(list)) {
                // As read, under the numbers of this file's fonts and lists.
                const auto fontOf = [&](int level) {
                    return fontIndex(style.levels[std::clamp(level, 0, int(style.levels.size()) - 1)].markerFont);
                };
                table += RtfReader::rewriteListGroup(style.rtfGroup, ids[list], fontOf) + '\n';
            } else {
                table += newListGroup(style, ids[list]);
            }
        }
        table += "}\n{\\*\\listoverridetable\n";
        std::set<int> overridesAsRead;
        for (const Override &o : m_overrides) {
            // An override read with a look of its own, as read while its
            // list is.
            const ListStyle &style = m_styles.listStyles[o.listStyle];
            if (o.level < 0 && keepsListGroup(o.listStyle) && !style.rtfOverrideGroup.isEmpty()
                && overridesAsRead.insert(o.listStyle).second) {
                const auto fontOf = [&](int nth, int) {
                    return nth < int(style.rtfOverrideFonts.size()) ? fontIndex(style.rtfOverrideFonts[nth])
                                                                     : fontIndex(style.levels.front().markerFont);
                };
                table += RtfReader::rewriteOverrideGroup(style.rtfOverrideGroup, ids[o.listStyle], o.number, fontOf)
                         + '\n';
                continue;
            }
            table += "{\\listoverride\\listid" + QByteArray::number(ids[o.listStyle]);
            if (o.level >= 0) {
                table += "\\listoverridecount" + QByteArray::number(o.level + 1);
                for (int k = 0; k < o.level; ++k)
                    table += "{\\lfolevel}";
                table += "{\\lfolevel\\listoverridestartat\\levelstartat" + QByteArray::number(o.start) + '}';
            } else {
                table += "\\listoverridecount0";
            }
            table += "\\ls" + QByteArray::number(o.number) + "}\n";
        }
        table += "}\n";
        return table;
    }

    void paragraphStart(const RichItem &item, bool inTable)
    {
        const ParaStyle &p = m_styles.paraStyle(item.paraStyle);
        m_body += "\\pard\\plain";
        if (inTable)
            m_body += "\\intbl";
        m_body += keptWords(item.rtfParaWords);
        static const char *const align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        m_body += align[std::clamp(p.align, 0, 3)];
        // A list item is set in by its level, and by what its paragraph adds.
        const ListLevel *level = listLevelOf(item);
        const int listLeft = level ? level->leftIndent * 15 : 0;
        const int listFirst = level ? (level->markerIndent - level->leftIndent) * 15 : 0;
        // Lengths in twips: as read while their pixels are unchanged.
        const auto length = [&](const char *word, int pixels, int twips, int more = 0) {
            if (const int value = keptTwips(pixels, twips) + more)
                m_body += word + QByteArray::number(value);
        };
        length("\\li", p.leftIndent, p.leftIndentTwips, listLeft);
        length("\\fi", p.firstIndent, p.firstIndentTwips, listFirst);
        length("\\ri", p.rightIndent, p.rightIndentTwips);
        length("\\sb", p.spaceBefore, p.spaceBeforeTwips);
        length("\\sa", p.spaceAfter, p.spaceAfterTwips);
        if (p.lineSpacing != 0)
            m_body += "\\sl" + QByteArray::number(p.lineSpacing)
                      + (p.lineSpacingMultiple ? "\\slmult1" : "\\slmult0");
        if (item.pageBreakBefore)
            m_body += "\\pagebb";
        m_listItemStarted = level != nullptr;
        if (level)
            m_body += "\\ls" + QByteArray::number(listNumberFor(item)) + "\\ilvl"
                      + QByteArray::number(int(level - m_styles.listStyles[item.listStyle].levels.data()));
        m_body += ' ';
    }

    // `words`: the RTF words kept with the text (RichItem::rtfTextWords).
    QByteArray runStart(int style, const QByteArray &words = {})
    {
        const TextStyle &t = m_styles.textStyle(style);
        // A character style comes first: the words after it set what
        // differs from it.
        QByteArray characterStyle;
        for (const KeptRtfWord &w : keptRtfWords(words))
            if (w.name == "cs")
                characterStyle = "\\cs" + QByteArray::number(w.value);
        QByteArray s = "{" + characterStyle + "\\f" + QByteArray::number(fontIndex(t.font)) + "\\fs"
                       + QByteArray::number(t.font.sizeInHalfPoints());
        const int color = colorIndex(t.font.color);
        if (color)
            s += "\\cf" + QByteArray::number(color);
        if (t.font.bold)
            s += "\\b";
        if (t.font.italic)
            s += "\\i";
        // A kind of underline kept from the file stands for "\ul" while
        // the text is underlined.
        const auto underlineKind = [](const QByteArray &name) { return name.startsWith("ul"); };
        if (t.font.underline && !holdsWord(words, {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                                        "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd",
                                                        "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"}))
            s += "\\ul";
        if (t.font.strikeOut)
            s += "\\strike";
        if (t.vAlign == 1)
            s += "\\sub";
        if (t.vAlign == 2)
            s += "\\super";
        // Highlighting, shading and background colour as read while the text
        // shows them: while its style gives it no background of its own.
        // A background the style gives is written as shading for word
        // processors, as highlighting for readers that show only that (a
        // colour that is not one of a word processor's highlighting colours
        // still shows as the nearest), and as the background colour for
        // those that know only that.
        const bool backAsRead = t.backColor == clNone;
        const auto shading = [](const QByteArray &name) {
            return name == "highlight" || name == "chcbpat" || name == "chcfpat" || name == "chshdng" || name == "cb";
        };
        if (!backAsRead)
            if (const QByteArray back = QByteArray::number(colorIndex(t.backColor)); back != "0")
                s += "\\chcbpat" + back + "\\highlight" + back + "\\cb" + back;
        s += keptWords(words, [&](const QByteArray &name) {
            return name != "cs" && (t.font.underline || !underlineKind(name)) && (backAsRead || !shading(name));
        });
        return s + ' ';
    }

    // A run of text in a text style with the RTF words kept with it: "{"
    // with its words, the text in its font's letters, "}".
    QByteArray styledText(int style, const QString &text, const QByteArray &words = {})
    {
        const QByteArray start = runStart(style, words);
        return start + escape(text, fontIndex(m_styles.textStyle(style).font)) + '}';
    }

    void writeContent(const RichItem &item)
    {
        if (item.checkpoint) {
            const QByteArray name = escape(item.checkpoint->name);
            m_body += "{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}";
        }
        if (item.isText()) {
            if (item.text.isEmpty())
                return;
            const QByteArray run = styledText(item.style, item.text, item.rtfTextWords);
            if (!item.tag.isEmpty() && m_styles.textStyle(item.style).jump) {
                m_body += "{\\field{\\*\\fldinst{" + hyperlink(item.tag, item.style) + "}}{\\fldrslt" + run + "}}";
            } else {
                m_body += run;
            }
        } else if (item.style == RichItemStyle::ListMarker && std::exchange(m_listItemStarted, false)) {
            // The list gives the number; this is what readers without lists
            // show (as the file gave it while the marker shows what it did).
            m_body += "{\\listtext\\pard\\plain"
                      + styledText(0, item.rtfListText.isEmpty() ? item.text : item.rtfListText) + '}';
        } else if (item.style == RichItemStyle::ListMarker) {
            m_body += styledText(0, item.text);
        } else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
            // A picture with no file of its own goes into the RTF with its
            // bytes; one with a file is named by an INCLUDEPICTURE field.
            const QByteArray embedded =
                item.picture && item.picture->name.isEmpty() ? embeddedPicture(*item.picture) : QByteArray();
            if (embedded.isEmpty() && item.picture && !item.picture->rtfField.isEmpty()
                && item.picture->name == item.picture->rtfFieldName) {
                // The field as read, with its switches and shown result.
                m_body += item.picture->rtfField;
            } else if (embedded.isEmpty()) {
                QString path = item.picture ? item.picture->name : QString();
                if (QFileInfo(path).isAbsolute())
                    path = QDir(m_folder).relativeFilePath(path);
                m_body += "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + escape(path) + "\" \\\\d }}";
            } else if (item.style == RichItemStyle::HotPicture && !item.tag.isEmpty()) {
                m_body += "{\\field{\\*\\fldinst{" + hyperlink(item.tag, 0) + "}}{\\fldrslt" + embedded + "}}";
            } else {
                m_body += embedded;
            }
        }
    }

    // Writes items; in a table cell the last paragraph ends with "\cell".
    void writeItems(const RichItemList &items, bool inCell)
    {
        bool open = false;
        for (size_t i = 0; i < items.size(); ++i) {
            const RichItem &item = items[i];
            if (item.newParagraph || item.table)
                keptFieldAround(nullptr);
            if (item.style == RichItemStyle::Table && item.table) {
                if (open) {
                    m_body += "\\par\n";
                    open = false;
                }
                if (inCell) {
                    // A table inside a cell: its text, one paragraph per row.
                    RichItem plain = RichItem::textItem(QString(), 0, true);
                    const QStringList lines = richItemsPlainText({item}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                    for (const QString &line : lines) {
                        paragraphStart(plain, true);
                        m_body += styledText(0, line) + "\\par\n";
                    }
                } else {
                    writeTable(*item.table, item.pageBreakBefore);
                }
                continue;
            }
            if (item.newParagraph || !open) {
                if (open)
                    m_body += "\\par\n";
                paragraphStart(item, inCell);
                open = true;
            }
            keptFieldAround(&item);
            if (item.style == RichItemStyle::BreakLine) {
                // Unless the paragraph keeps a bottom border of its own.
                if (!holdsWord(item.rtfParaWords, {"brdrb"}))
                    m_body += "\\brdrb\\brdrs\\brdrw10\\brsp20 ";
                continue;
            }
            writeContent(item);
        }
        keptFieldAround(nullptr);
        if (inCell) {
            if (!open)
                m_body += "\\pard\\plain\\intbl ";
            m_body += "\\cell\n";
        } else if (open) {
            m_body += "\\par\n";
        }
    }

    // A cell's border words: as read while the cell shows the borders
    // they gave; else its visible sides in the table's width of cell lines
    // and colour (or a single line on every side where the cells follow the
    // table's own border).
    QByteArray cellBorders(const RichTable &t, const RichCell &cell, int lineWidthAsRead)
    {
        const BgrColor color = cell.borderColor != clNone ? cell.borderColor : t.borderColor;
        if (!cell.rtfBorders.isEmpty()) {
            const RtfReader::CellBorders read = RtfReader::cellBorders(cell.rtfBorders);
            if (read.sides == cell.visibleBorders && t.cellBorderWidth == lineWidthAsRead
                && (!read.sides || read.color == color))
                return keptWords(cell.rtfBorders);
        }
        QByteArray line = "\\brdrs";
        int sides = cell.visibleBorders;
        if (t.cellBorderWidth > 0) {
            line += "\\brdrw" + QByteArray::number(std::min(t.cellBorderWidth, 50) * 15);
        } else if (t.cellBorderWidth < 0 && t.borderWidth > 0) {
            sides = RichCellBorder::All;
        } else {
            return {};
        }
        if (const int index = colorIndex(color))
            line += "\\brdrcf" + QByteArray::number(index);
        QByteArray out;
        static const std::pair<int, const char *> words[] = {{RichCellBorder::Top, "\\clbrdrt"},
                                                             {RichCellBorder::Left, "\\clbrdrl"},
                                                             {RichCellBorder::Bottom, "\\clbrdrb"},
                                                             {RichCellBorder::Right, "\\clbrdrr"}};
        for (const auto &[flag, word] : words)
            if (sides & flag)
                out += word + line;
        return out;
    }

    // A cell the reader added where a row had no cell of its own, still as
    // it was added: empty, without borders or colour, one row high.
    static bool isAddedCell(const RichCell &cell, int row)
    {
        return cell.row == row && cell.rowSpan == 1 && cell.color == clNone && cell.rtfBorders.isEmpty()
               && cell.visibleBorders == 0 && !cell.background && cell.items.size() == 1
               && cell.items.front().isText() && cell.items.front().text.isEmpty() && !cell.items.front().checkpoint;
    }

    // The edges of the columns as the rows read from RTF give them, while
    // their edges together still are the table's columns and agree with the
    // widths the cells give (0: none); else none.
    static std::vector<qint64> readColumnEdges(const RichTable &t, const std::vector<qint64> &given)
    {
        std::vector<qint64> all;
        for (const std::vector<int> &row : t.rtfRowEdges)
            if (row.size() >= 2)
                all.insert(all.end(), row.begin(), row.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        if (all.size() != size_t(t.columns) + 1 || all.front() != t.leftTwips)
            return {};
        for (int c = 0; c < t.columns; ++c)
            if (given[c] > 0 && all[c + 1] - all[c] != given[c])
                return {};
        return all;
    }

    // One \cellx of a row: the cell it belongs to, its right edge, and
    // whether it is the first of that cell's in the row.
    struct RowCell {
        const RichCell *cell;
        qint64 right;
        bool first;
    };

    // The cells of row `r` on the edges it was read with (`read`), while
    // they still lie between them and the row's other places hold only the
    // cells the reader added; else none.
    static std::vector<RowCell> cellsAsRead(const RichTable &t, int r, const std::vector<const RichCell *> &places,
                                            const std::vector<qint64> &edges, const std::vector<int> &read)
    {
        std::vector<RowCell> out;
        if (read.size() < 2)
            return {};
        size_t k = 0; // the read edge the next cell must begin at
        for (int c = 0; c < t.columns;) {
            const RichCell *cell = places[size_t(r) * t.columns + c];
            if (!cell || cell->column != c)
                return {};
            const int end = std::min(t.columns, cell->column + cell->columnSpan);
            const qint64 left = edges[c], right = edges[end];
            c = end;
            if (right <= read.front() || left >= read.back()) {
                if (!isAddedCell(*cell, r))
                    return {};
                continue;
            }
            if (k + 1 >= read.size() || left != read[k])
                return {};
            for (bool first = true; k + 1 < read.size() && read[k + 1] <= right; first = false)
                out.push_back({cell, read[++k], first});
            if (read[k] != right)
                return {};
        }
        if (k + 1 != read.size())
            return {};
        return out;
    }

    // A row's kept words (those of the nearest row above that has its own,
    // else below, when it has none), "\trhdr" only on the heading rows.
    QByteArray rowWords(const RichTable &t, int r)
    {
        const auto own = [&t](int row) {
            return (size_t(row) < t.rtfRowWords.size() && !t.rtfRowWords[row].isEmpty())
                   || (size_t(row) < t.rtfRowEdges.size() && !t.rtfRowEdges[row].empty());
        };
        int from = r;
        while (from >= 0 && !own(from))
            --from;
        for (int below = r + 1; from < 0 && below < t.rows; ++below)
            if (own(below))
                from = below;
        const bool heading = r < std::min(t.headingRows, t.rows);
        if (from < 0)
            return heading ? "\\trgaph60\\trhdr" : "\\trgaph60";
        const QByteArray &words = size_t(from) < t.rtfRowWords.size() ? t.rtfRowWords[from] : QByteArray();
        if (!heading)
            return keptWords(words, [](const QByteArray &name) { return name != "trhdr"; });
        return keptWords(words) + (holdsKeptRtfWord(words, "trhdr") ? "" : "\\trhdr");
    }

    void writeTable(const RichTable &t, bool pageBreak)
    {
        if (t.rows < 1 || t.columns < 1)
            return;
        // Column widths in twips: those the cells give (in pixels, 15 twips
        // each, or as read), the rest of 9000 twips shared among the other
        // columns.
        const std::vector<qint64> given = columnTwips(t);
        std::vector<qint64> edges = readColumnEdges(t, given);
        if (edges.empty()) {
            std::vector<qint64> widths = given;
            shareMergedWidths(t, widths);
            edges.push_back(t.leftTwips);
            for (qint64 w : widths)
                edges.push_back(edges.back() + (w > 0 ? w : 9000 / t.columns));
        }
        // The cell covering each place of the grid.
        std::vector<const RichCell *> places(size_t(t.rows) * t.columns, nullptr);
        for (const RichCell &cell : t.cells)
            for (int r = std::max(cell.row, 0); r < std::min(t.rows, cell.row + cell.rowSpan); ++r)
                for (int c = std::max(cell.column, 0); c < std::min(t.columns, cell.column + cell.columnSpan); ++c)
                    if (!places[size_t(r) * t.columns + c])
                        places[size_t(r) * t.columns + c] = &cell;
        if (pageBreak)
            m_body += "\\pard\\plain\\page\n";
        const int lineWidth = RtfReader::cellLineWidth(t);
        for (int r = 0; r < t.rows; ++r) {
            m_body += "\\trowd" + rowWords(t, r);
            // A row read from RTF keeps its own edges (and so its cells)
            // while its cells lie between them; else its cells lie on the
            // table's columns.
            std::vector<RowCell> cells;
            if (size_t(r) < t.rtfRowEdges.size())
                cells = cellsAsRead(t, r, places, edges, t.rtfRowEdges[r]);
            const bool asRead = !cells.empty();
            if (!asRead)
                for (int c = 0; c < t.columns; ++c) {
                    const RichCell *cell = places[size_t(r) * t.columns + c];
                    cells.push_back({cell, edges[c + 1], cell && cell->column == c});
                }
            const qint64 left = asRead ? t.rtfRowEdges[r].front() : edges.front();
            if (left != 0)
                m_body += "\\trleft" + QByteArray::number(left);
            for (size_t i = 0; i < cells.size(); ++i) {
                const RichCell *cell = cells[i].cell;
                if (cell) {
                    if (cell->row == r && cells[i].first) {
                        if (i + 1 < cells.size() && cells[i + 1].cell == cell)
                            m_body += "\\clmgf";
                        if (cell->rowSpan > 1)
                            m_body += "\\clvmgf";
                        if (cell->color != clNone)
                            m_body += "\\clcbpat" + QByteArray::number(colorIndex(cell->color));
                    } else if (cells[i].first) {
                        m_body += "\\clvmrg";
                    } else {
                        m_body += "\\clmrg";
                        if (cell->row != r)
                            m_body += "\\clvmrg";
                    }
                    if (cell->vAlign == RichCellAlign::Middle)
                        m_body += "\\clvertalc";
                    else if (cell->vAlign == RichCellAlign::Bottom)
                        m_body += "\\clvertalb";
                    m_body += keptWords(cell->rtfWords);
                    m_body += cellBorders(t, *cell, lineWidth);
                }
                m_body += "\\cellx" + QByteArray::number(cells[i].right);
            }
            m_body += '\n';
            for (const RowCell &c : cells) {
                if (c.cell && c.cell->row == r && c.first)
                    writeItems(c.cell->items, true);
                else
                    m_body += "\\pard\\plain\\intbl \\cell\n";
            }
            m_body += "\\row\n";
        }
        m_body += "\\pard\\plain\n";
    }
};

} // namespace

QByteArray RtfWriter::write(const RichItemList &items, const StyleSet &styles, const QString &fileName,
                            const RtfDocumentGroups *groups)
{
    RtfTextWriter w(styles, fileName, groups);
    return w.document(items);
}

} // namespace zorvo
