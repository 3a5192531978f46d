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
    RtfTextWriter(const StyleSet &styles, const QString &fileName)
        : m_styles(styles)
        , m_folder(QFileInfo(fileName).absolutePath())
    {
    }

    QByteArray document(const RichItemList &items)
    {
        writeItems(items, false);
        // The list tables name fonts: written before the font table is.
        const QByteArray lists = listTables();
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
        out += lists;
        out += m_body;
        out += "}\n";
        return out;
    }

private:
    const StyleSet &m_styles;
    QString m_folder;
    QByteArray m_body;
    std::vector<QString> m_fonts;
    std::vector<int> m_fontCharsets;
    std::vector<BgrColor> m_colors;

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

    int fontIndex(const FontInfo &f)
    {
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i] == f.name && m_fontCharsets[i] == f.charset)
                return int(i);
        m_fonts.push_back(f.name);
        m_fontCharsets.push_back(f.charset);
        return int(m_fonts.size()) - 1;
    }

    int colorIndex(BgrColor c)
    {
        if (c == clNone || c == clDefault || isSystemColor(c))
            return 0;
        for (size_t i = 0; i < m_colors.size(); ++i)
            if (m_colors[i] == c)
                return int(i) + 1;
        m_colors.push_back(c);
        return int(m_colors.size());
    }

    static QByteArray escape(const QString &text)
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
                // Windows-1252 characters as "\'hh", others as "\uN" with "?"
                // for readers without Unicode.
                const QByteArray cp = encodeWindows1252(QString(ch));
                if (cp.size() == 1 && cp[0] != '?')
                    out += "\\'" + cp.toHex();
                else
                    out += "\\u" + QByteArray::number(qint16(u)) + " ?";
            }
        }
        return out;
    }

    // The "\pict" group of a picture: read from RTF, with the words it was
    // read with (the goal size made anew when the shown size was changed);
    // else PNG and JPEG bytes as they are, other graphics as PNG and bytes
    // that nothing here can read as they are. Empty for a picture without
    // bytes.
    //
    // A picture read from a shape is written in that shape's group as read
    // while it is shown at the shape's size, its own words as read.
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
            if (lv.type == ListLevel::Bullet) {
                const QString bullet = lv.bulletText.isEmpty() ? QString(QChar(0x2022)) : lv.bulletText;
                out += "{\\leveltext\\'" + QByteArray::number(qMin(bullet.size(), 255), 16).rightJustified(2, '0')
                       + levelTextChars(bullet) + ";}{\\levelnumbers;}";
            } else {
                out += "{\\leveltext\\'02\\'" + QByteArray::number(qint64(k), 16).rightJustified(2, '0')
                       + ".;}{\\levelnumbers\\'01;}";
            }
            // The bullet is written in a font that has it, whatever the
            // style set's marker font says of its character set.
            FontInfo font = lv.markerFont;
            if (font.name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) != 0
                && !font.name.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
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
        for (const Override &o : m_overrides) {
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

    QByteArray runStart(int style)
    {
        const TextStyle &t = m_styles.textStyle(style);
        QByteArray s = "{\\f" + QByteArray::number(fontIndex(t.font)) + "\\fs" + QByteArray::number(t.font.sizeInHalfPoints());
        const int color = colorIndex(t.font.color);
        if (color)
            s += "\\cf" + QByteArray::number(color);
        if (t.font.bold)
            s += "\\b";
        if (t.font.italic)
            s += "\\i";
        if (t.font.underline)
            s += "\\ul";
        if (t.font.strikeOut)
            s += "\\strike";
        if (t.vAlign == 1)
            s += "\\sub";
        if (t.vAlign == 2)
            s += "\\super";
        return s + ' ';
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
            const QByteArray run = runStart(item.style) + escape(item.text) + '}';
            if (!item.tag.isEmpty() && m_styles.textStyle(item.style).jump) {
                QString target = item.tag.section(QLatin1Char('|'), 0, 0);
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                m_body += "{\\field{\\*\\fldinst{HYPERLINK \"" + escape(target) + "\"}}{\\fldrslt" + run + "}}";
            } else {
                m_body += run;
            }
        } else if (item.style == RichItemStyle::ListMarker && std::exchange(m_listItemStarted, false)) {
            // The list gives the number; this is what readers without lists show.
            m_body += "{\\listtext\\pard\\plain" + runStart(0) + escape(item.text) + "}}";
        } else if (item.style == RichItemStyle::ListMarker) {
            m_body += runStart(0) + escape(item.text) + '}';
        } else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
            // A picture with no file of its own goes into the RTF with its
            // bytes; one with a file is named by an INCLUDEPICTURE field.
            const QByteArray embedded =
                item.picture && item.picture->name.isEmpty() ? embeddedPicture(*item.picture) : QByteArray();
            if (embedded.isEmpty()) {
                QString path = item.picture ? item.picture->name : QString();
                if (QFileInfo(path).isAbsolute())
                    path = QDir(m_folder).relativeFilePath(path);
                m_body += "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + escape(path) + "\" \\\\d }}";
            } else if (item.style == RichItemStyle::HotPicture && !item.tag.isEmpty()) {
                QString target = item.tag.section(QLatin1Char('|'), 0, 0);
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                m_body += "{\\field{\\*\\fldinst{HYPERLINK \"" + escape(target) + "\"}}{\\fldrslt" + embedded + "}}";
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
                        m_body += runStart(0) + escape(line) + "}\\par\n";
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
            if (item.style == RichItemStyle::BreakLine) {
                m_body += "\\brdrb\\brdrs\\brdrw10\\brsp20 ";
                continue;
            }
            writeContent(item);
        }
        if (inCell) {
            if (!open)
                m_body += "\\pard\\plain\\intbl ";
            m_body += "\\cell\n";
        } else if (open) {
            m_body += "\\par\n";
        }
    }

    void writeTable(const RichTable &t, bool pageBreak)
    {
        if (t.rows < 1 || t.columns < 1)
            return;
        // Column widths in twips: those the cells give (in pixels, 15 twips
        // each, or as read), the rest of 9000 twips shared among the other
        // columns.
        std::vector<qint64> widths(t.columns, 0);
        for (const RichCell &cell : t.cells)
            if (cell.bestWidth > 0 && cell.column >= 0 && cell.column < t.columns && widths[cell.column] == 0
                && cell.columnSpan == 1)
                widths[cell.column] = keptTwips(cell.bestWidth, cell.widthTwips);
        for (const RichCell &cell : t.cells) {
            // A merged cell's width goes to those of its columns that have none.
            if (cell.bestWidth <= 0 || cell.columnSpan <= 1 || cell.column < 0 || cell.column >= t.columns)
                continue;
            qint64 known = 0;
            int unknown = 0;
            for (int c = cell.column; c < std::min(t.columns, cell.column + cell.columnSpan); ++c)
                widths[c] > 0 ? known += widths[c] : ++unknown;
            const qint64 rest = qint64(keptTwips(cell.bestWidth, cell.widthTwips)) - known;
            if (unknown > 0 && rest >= unknown)
                for (int c = cell.column; c < std::min(t.columns, cell.column + cell.columnSpan); ++c)
                    if (widths[c] == 0)
                        widths[c] = rest / unknown;
        }
        for (qint64 &w : widths)
            if (w == 0)
                w = 9000 / t.columns;
        if (pageBreak)
            m_body += "\\pard\\plain\\page\n";
        for (int r = 0; r < t.rows; ++r) {
            m_body += "\\trowd\\trgaph60";
            if (t.leftTwips != 0)
                m_body += "\\trleft" + QByteArray::number(t.leftTwips);
            qint64 right = t.leftTwips;
            for (int c = 0; c < t.columns; ++c) {
                const RichCell *cell = t.cellAt(r, c);
                if (cell) {
                    if (cell->row == r && cell->column == c) {
                        if (cell->columnSpan > 1)
                            m_body += "\\clmgf";
                        if (cell->rowSpan > 1)
                            m_body += "\\clvmgf";
                        if (cell->color != clNone)
                            m_body += "\\clcbpat" + QByteArray::number(colorIndex(cell->color));
                    } else if (cell->column == c) {
                        m_body += "\\clvmrg";
                    } else {
                        m_body += "\\clmrg";
                        if (cell->row != r)
                            m_body += "\\clvmrg";
                    }
                }
                m_body += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs";
                right += widths[c];
                m_body += "\\cellx" + QByteArray::number(right);
            }
            m_body += '\n';
            for (int c = 0; c < t.columns; ++c) {
                const RichCell *cell = t.cellAt(r, c);
                if (cell && cell->row == r && cell->column == c)
                    writeItems(cell->items, true);
                else
                    m_body += "\\pard\\plain\\intbl \\cell\n";
            }
            m_body += "\\row\n";
        }
        m_body += "\\pard\\plain\n";
    }
};

} // namespace

QByteArray RtfWriter::write(const RichItemList &items, const StyleSet &styles, const QString &fileName)
{
    RtfTextWriter w(styles, fileName);
    return w.document(items);
}

} // namespace zorvo
