// The rich-text layout against Qt's own document layout: the input builds a
// page (paragraphs, lists, tables with spans, formats, or a piece of HTML),
// names a few page widths and a few edits. Two documents get the same page,
// one laid out by Qt and one by ours; after each width and each edit both must
// place every line, rectangle and click alike, or the target fails.
//
// Input: a byte of mode (HTML or built), up to three width bytes, then the
// page's commands; a byte 0x01 ends them and the edits follow.
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "richtext/layout/rich_text_layout.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/richtext/layout/layout_comparison.h"

using namespace zorvo;

namespace {

// Bounds that keep one input quick: a page of at most this many commands,
// edits and words.
constexpr int MaxCommands = 24;
constexpr int MaxEdits = 6;
constexpr int MaxWords = 40;
constexpr int MaxTableSide = 4;

// The bytes of one input, read from the front; zero once they run out.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Up to the next byte 0x01 (which is passed), or the end.
    Reader section()
    {
        const size_t from = m_at;
        while (m_at < m_size && m_data[m_at] != 0x01)
            ++m_at;
        Reader part(m_data + from, m_at - from);
        if (m_at < m_size)
            ++m_at;
        return part;
    }
    QByteArray rest()
    {
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_at), qsizetype(m_size - m_at));
        m_at = m_size;
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

const char *const Vocabulary[] = {"a", "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and",
                                  "Averyveryverylongwordwithoutanyspace", "x", "running", "far", "away", "W"};

QString words(Reader &in)
{
    const int count = in.next() % MaxWords;
    QString text;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = in.next();
        if (i > 0)
            text += (b & 0x80) ? QChar(QChar::LineSeparator) : QChar(u' ');
        text += QString::fromLatin1(Vocabulary[b % std::size(Vocabulary)]);
    }
    return text;
}

QTextBlockFormat blockFormat(Reader &in)
{
    QTextBlockFormat f;
    const uint8_t which = in.next();
    const uint8_t value = in.next();
    switch (which % 8) {
    case 0: f.setAlignment(std::array{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify}[value % 4]); break;
    case 1: f.setTopMargin(value % 40 / 3.0); f.setBottomMargin(value / 40); break;
    case 2: f.setIndent(value % 4); break;
    case 3: f.setTextIndent(value % 60 - 10); break;
    case 4: f.setLeftMargin(value % 50); f.setRightMargin(value / 50 * 7); break;
    case 5: f.setLineHeight(60 + value % 120, QTextBlockFormat::ProportionalHeight); break;
    case 6: f.setLineHeight(value % 40, std::array{QTextBlockFormat::FixedHeight, QTextBlockFormat::MinimumHeight,
                                                    QTextBlockFormat::LineDistanceHeight}[value % 3]); break;
    default: f.setNonBreakableLines(value & 1); break;
    }
    return f;
}

void insertTable(QTextCursor &c, Reader &in, int depth)
{
    const uint8_t shape = in.next();
    const int rows = 1 + shape % MaxTableSide, columns = 1 + (shape / MaxTableSide) % MaxTableSide;
    QTextTableFormat format;
    const uint8_t looks = in.next();
    format.setBorder(looks % 3);
    format.setCellPadding(looks / 3 % 5);
    format.setCellSpacing(looks / 15 % 4);
    if (looks & 0x40)
        format.setWidth(QTextLength(QTextLength::PercentageLength, 30 + looks % 70));
    if (looks & 0x80)
        format.setAlignment(Qt::AlignHCenter);
    QTextTable *table = c.insertTable(rows, columns, format);
    const int cells = in.next() % (rows * columns + 1);
    for (int i = 0; i < cells; ++i) {
        const uint8_t at = in.next();
        QTextCursor cell = table->cellAt(at % rows, at / rows % columns).firstCursorPosition();
        if (depth == 0 && (at & 0x80))
            insertTable(cell, in, depth + 1);
        else
            cell.insertText(words(in));
    }
    const uint8_t span = in.next();
    if (span & 1)
        table->mergeCells(span / 2 % rows, span / 8 % columns, 1 + span / 32 % 2, 1 + span / 64 % 2);
}

// The page the commands build, the same in both documents.
void buildPage(QTextDocument &doc, Reader commands)
{
    QTextCursor c(&doc);
    for (int i = 0; i < MaxCommands && !commands.atEnd(); ++i) {
        const uint8_t command = commands.next();
        switch (command % 8) {
        case 0: c.insertText(words(commands)); break;
        case 1: c.insertBlock(); break;
        case 2: c.insertBlock(blockFormat(commands)); c.insertText(words(commands)); break;
        case 3: {
            QTextListFormat list;
            list.setStyle(std::array{QTextListFormat::ListDisc, QTextListFormat::ListDecimal, QTextListFormat::ListLowerRoman}
                              [commands.next() % 3]);
            list.setIndent(1 + command / 8 % 3);
            c.insertList(list);
            c.insertText(words(commands));
            break;
        }
        case 4: insertTable(c, commands, 0); c.movePosition(QTextCursor::End); break;
        case 5: c.mergeBlockFormat(blockFormat(commands)); break;
        case 6: {
            QTextBlockFormat rule;
            rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            c.insertBlock(rule);
            c.insertBlock(QTextBlockFormat());
            break;
        }
        default: {
            QTextCharFormat f;
            f.setFontPointSize(6 + commands.next() % 20);
            c.insertText(words(commands), f);
            break;
        }
        }
    }
}

qreal widthOf(uint8_t b)
{
    // Narrow pages (down to a pixel) are where the layouts break words.
    return b < 64 ? 1 + b : 64 + (b - 64) * 3;
}

// One edit, made in both documents alike.
const char *const EditNames[] = {"text typed", "paragraph begun", "table inserted", "text removed",
                                 "page width set", "paragraph format merged", "character deleted"};

std::function<void(QTextDocument &)> edit(uint8_t kind, Reader &in)
{
    const uint8_t a = in.next(), b = in.next();
    auto at = [](QTextDocument &d, uint8_t v) { return int(v) * (d.characterCount() - 1) / 255; };
    switch (kind) {
    case 0: {
        const QString text = words(in);
        return [=](QTextDocument &d) { QTextCursor c(&d); c.setPosition(at(d, a)); c.insertText(text); };
    }
    case 1:
        return [=](QTextDocument &d) { QTextCursor c(&d); c.setPosition(at(d, a)); c.insertBlock(); };
    case 2:
        return [=](QTextDocument &d) {
            QTextCursor c(&d);
            c.setPosition(at(d, a));
            QTextTable *t = c.insertTable(1 + b % 3, 1 + b / 3 % 3);
            t->cellAt(t->rows() - 1, t->columns() - 1).firstCursorPosition().insertText(QStringLiteral("cell"));
        };
    case 3:
        return [=](QTextDocument &d) {
            QTextCursor c(&d);
            c.setPosition(at(d, a));
            c.setPosition(at(d, b), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        };
    case 4:
        return [=](QTextDocument &d) { d.setPageSize(QSizeF(widthOf(a), -1)); };
    case 5: {
        const uint8_t both[2] = {a, b};
        Reader f(both, 2);
        const QTextBlockFormat block = blockFormat(f);
        return [=](QTextDocument &d) { QTextCursor c(&d); c.setPosition(at(d, a)); c.mergeBlockFormat(block); };
    }
    default:
        return [=](QTextDocument &d) {
            QTextCursor c(&d);
            c.setPosition(at(d, a));
            c.deletePreviousChar();
        };
    }
}

void compare(QTextDocument &qt, QTextDocument &ours, const QString &step)
{
    const QList<qreal> columns = layoutcomparison::clickColumns(qt.pageSize().width());
    const QStringList differences = layoutcomparison::differences(qt, ours, step, columns);
    if (differences.isEmpty())
        return;
    // Qt's layout keeps what it found at widths it laid a table out at
    // before, so that the same page can come out otherwise once laid out
    // afresh: ours may come out as either.
    const std::unique_ptr<QTextDocument> fresh(qt.clone());
    fresh->setPageSize(qt.pageSize());
    if (layoutcomparison::differences(*fresh, ours, step, columns).isEmpty())
        return;
    // The page as HTML too, to make a test of it.
    std::fprintf(stderr, "%s\nwidth %g, page:\n%s\n", qPrintable(differences.join(QLatin1Char('\n'))),
                 qt.pageSize().width(), qPrintable(qt.toHtml()));
    fuzzsupport::fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::ensureGuiApplication();
    Reader in(data, size);
    const uint8_t mode = in.next();
    QList<qreal> widths;
    for (int i = 0, n = 1 + mode / 2 % 3; i < n; ++i)
        widths << widthOf(in.next());
    QTextDocument qt, ours;
    ours.setDocumentLayout(new RichTextLayout(&ours));
    Reader page = in.section();
    if (mode & 1) {
        const QString html = QString::fromUtf8(page.rest().left(4096));
        for (QTextDocument *d : {&qt, &ours})
            d->setHtml(html);
    } else {
        for (QTextDocument *d : {&qt, &ours})
            buildPage(*d, page);
    }
    for (qreal width : widths) {
        for (QTextDocument *d : {&qt, &ours})
            d->setPageSize(QSizeF(width, -1));
        compare(qt, ours, QStringLiteral("at width %1").arg(width));
    }
    for (int i = 0; i < MaxEdits && !in.atEnd(); ++i) {
        const uint8_t kind = in.next() % std::size(EditNames);
        const auto change = edit(kind, in);
        for (QTextDocument *d : {&qt, &ours})
            change(*d);
        compare(qt, ours, QStringLiteral("after edit %1 (%2)").arg(i).arg(QLatin1String(EditNames[kind])));
    }
    return 0;
}
