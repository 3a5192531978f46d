#include "richtext/rtf/rtf_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <map>

#include "platform/text_codec.h"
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
        // A document read from RTF gets its file's head back: its tables
        // (with what the text needs beyond them) and its kept groups.
        QByteArray out = m_groups ? keptTables() : ownTables();
        if (m_groups) {
            for (const QByteArray &piece : m_groups->head)
                out += piece;
            out += '\n';
        }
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

    QByteArray escape(const QString &text) const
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
                const QByteArray cp = m_unicodeOnly ? QByteArray() : encodeWindows1252(QString(ch));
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

    void paragraphStart(const RichItem &item, bool inTable)
    {
        const ParaStyle &p = m_styles.paraStyle(item.paraStyle);
        m_body += "\\pard\\plain";
        if (inTable)
            m_body += "\\intbl";
        static const char *const align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        m_body += align[std::clamp(p.align, 0, 3)];
        // Lengths in twips: as read while their pixels are unchanged.
        const auto length = [&](const char *word, int pixels, int twips) {
            if (const int value = keptTwips(pixels, twips))
                m_body += word + QByteArray::number(value);
        };
        length("\\li", p.leftIndent, p.leftIndentTwips);
        length("\\fi", p.firstIndent, p.firstIndentTwips);
        length("\\ri", p.rightIndent, p.rightIndentTwips);
        length("\\sb", p.spaceBefore, p.spaceBeforeTwips);
        length("\\sa", p.spaceAfter, p.spaceAfterTwips);
        if (p.lineSpacing != 0)
            m_body += "\\sl" + QByteArray::number(p.lineSpacing)
                      + (p.lineSpacingMultiple ? "\\slmult1" : "\\slmult0");
        if (item.pageBreakBefore)
            m_body += "\\pagebb";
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
        } else if (item.style == RichItemStyle::ListMarker) {
            m_body += runStart(0) + escape(item.text) + '}';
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

QByteArray RtfWriter::write(const RichItemList &items, const StyleSet &styles, const QString &fileName,
                            const RtfDocumentGroups *groups)
{
    RtfTextWriter w(styles, fileName, groups);
    return w.document(items);
}

} // namespace zorvo
