// RTF of iText (com.lowagie.text.rtf.RtfWriter2, 2.1.7) and of Java Swing's
// RTFEditorKit (OpenJDK 17), cut from their real output: a paragraph whose
// link result starts with "\pard" keeps its look, the text background "\cb"
// is shown and written back as read, a background set in the editor is
// written for readers that know only highlighting or "\cb", and list texts
// and fields without a target come back as written. Each save is read again
// and checked on the paragraph or run concerned.
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cctype>
#include <gtest/gtest.h>

#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;

// Named, for the unity build: helpers of other test files share its unit.
namespace rtf_as_written_test {

QString writerFixture(const char *name)
{
    return testsupport::fixture(QStringLiteral("rtf/writers/") + QLatin1String(name));
}

// The groups of `rtf` that a destination word opens ("{\listtext ...}",
// "{\*\fldinst ...}"), each whole, braces and all.
QList<QByteArray> groupsOf(const QByteArray &rtf, const QByteArray &word)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i; // "\{" and "\}" open and close nothing
            continue;
        }
        if (rtf[i] != '{')
            continue;
        qsizetype at = i + 1;
        if (rtf.mid(at, 2) == "\\*")
            at += 2;
        const qsizetype after = at + 1 + word.size();
        if (rtf.mid(at, 1 + word.size()) != '\\' + word || (after < rtf.size() && std::isalpha(uchar(rtf[after]))))
            continue;
        if (const QByteArray group = richtest::groupAt(rtf, i); !group.isEmpty())
            out << group;
    }
    return out;
}

// The text of a piece of RTF: control words give nothing but "\tab" (a
// tab) and "\'hh" (a Windows-1252 character); braces and "\*" are dropped.
QString textOf(const QByteArray &rtf)
{
    QString out;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            out += QLatin1Char(c);
            continue;
        }
        const char next = i + 1 < rtf.size() ? rtf[i + 1] : ' ';
        if (next == '\'') {
            out += QChar(rtf.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else if (!std::isalpha(uchar(next))) {
            if (next != '*')
                out += QLatin1Char(next);
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray name = rtf.mid(i + 1, j - i - 1);
            while (j < rtf.size() && (std::isdigit(uchar(rtf[j])) || rtf[j] == '-'))
                ++j;
            if (j < rtf.size() && rtf[j] == ' ')
                ++j;
            if (name == "tab")
                out += QLatin1Char('\t');
            i = j - 1;
        }
    }
    return out;
}

// The fields of a piece of RTF, each as "instruction|result text".
QStringList fieldsOf(const QByteArray &rtf)
{
    QStringList out;
    for (const QByteArray &field : groupsOf(rtf, "field")) {
        const QList<QByteArray> inst = groupsOf(field, "fldinst");
        const QList<QByteArray> result = groupsOf(field, "fldrslt");
        if (inst.size() == 1 && result.size() == 1)
            out << textOf(inst.front()) + QLatin1Char('|') + textOf(result.front());
    }
    return out;
}

// Opens a fixture as the editor does and saves it unedited; the first
// save read again saves the same.
QByteArray savedUnedited(RichDocument &doc, const QString &path)
{
    EXPECT_TRUE(richtest::openRtf(doc, path));
    const QByteArray saved = richtest::savedRtf(doc, path);
    QTemporaryDir dir;
    const QString again = dir.filePath(QStringLiteral("again.rtf"));
    EXPECT_TRUE(testsupport::writeAll(again, saved));
    RichDocument reopened;
    EXPECT_TRUE(richtest::openRtf(reopened, again));
    EXPECT_EQ(richtest::savedRtf(reopened, again), saved);
    return saved;
}

// The paragraph style and the runs of the paragraph that holds `words`,
// as a reader of the saved RTF finds them.
struct ReadParagraph {
    ParaStyle style;
    RichItemList runs;
};

ReadParagraph paragraphOf(const RtfReader::Result &r, const QString &words)
{
    RichItemList paragraph;
    for (const RichItem &item : r.items) {
        if (item.newParagraph) {
            if (richItemsPlainText(paragraph).contains(words))
                break;
            paragraph.clear();
        }
        paragraph.push_back(item);
    }
    EXPECT_TRUE(richItemsPlainText(paragraph).contains(words)) << words.toStdString();
    if (paragraph.empty())
        return {};
    return {r.styles.paraStyle(paragraph.front().paraStyle), paragraph};
}

const RichItem *runOf(const RtfReader::Result &r, const QString &words)
{
    for (const RichItem &item : r.items)
        if (item.isText() && item.text.contains(words))
            return &item;
    ADD_FAILURE() << words.toStdString();
    return nullptr;
}

QTextCharFormat formatAt(const RichDocument &doc, const QString &words)
{
    const QTextCursor found = doc.textDocument()->find(words);
    EXPECT_FALSE(found.isNull()) << words.toStdString();
    QTextCursor at(doc.textDocument());
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// The colour a text's background shows on screen (invalid: none).
QColor backgroundOf(const RichDocument &doc, const QString &words)
{
    const QTextCharFormat f = formatAt(doc, words);
    return f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : QColor();
}

// The background words of a run read from RTF: name and colour ("#rrggbb").
QStringList backgroundWords(const RtfReader::Result &r, const RichItem &run)
{
    QStringList out;
    for (const KeptRtfWord &w : keptRtfWords(run.rtfTextWords))
        if (w.isColor)
            out << QString::fromLatin1(w.name) + QLatin1Char(' ') + bgrToQColor(w.color).name();
    out.sort();
    return out;
}

} // namespace rtf_as_written_test

using namespace rtf_as_written_test;

TEST(RtfAsWritten, ParagraphPropertiesEndWithTheirGroup)
{
    // iText writes a link's result as "{\fldrslt \pard\plain ...}" inside
    // an indented paragraph with space before it and a line spacing.
    RichDocument doc;
    const QString path = writerFixture("itext_link_list_anchor.rtf");
    const QByteArray saved = savedUnedited(doc, path);
    // On screen.
    const QTextBlockFormat shown = doc.textDocument()->find(QStringLiteral("Before the link")).block().blockFormat();
    EXPECT_EQ(shown.leftMargin(), 96);
    EXPECT_EQ(shown.topMargin(), 16);
    EXPECT_EQ(shown.lineHeight(), 32);
    EXPECT_EQ(shown.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    // In the saved file: the link's paragraph has them, the next does not.
    const RtfReader::Result r = RtfReader::read(saved, StyleSet(), path, RtfReader::Styles::Add);
    const ReadParagraph link = paragraphOf(r, QStringLiteral("the link text"));
    EXPECT_EQ(keptTwips(link.style.leftIndent, link.style.leftIndentTwips), 1440);
    EXPECT_EQ(keptTwips(link.style.spaceBefore, link.style.spaceBeforeTwips), 240);
    EXPECT_EQ(link.style.lineSpacing, 480);
    EXPECT_TRUE(link.runs.front().rtfParaWords.contains("\\s0")) << link.runs.front().rtfParaWords.toStdString();
    const RichItem *linkRun = runOf(r, QStringLiteral("the link text"));
    ASSERT_TRUE(linkRun);
    EXPECT_EQ(linkRun->tag, QStringLiteral("http://example.com/page"));
    const ReadParagraph next = paragraphOf(r, QStringLiteral("Second paragraph"));
    EXPECT_EQ(next.style.leftIndent, 0);
    EXPECT_EQ(next.style.spaceBefore, 0);
    EXPECT_EQ(next.style.lineSpacing, 0);

    // The rule is the group's, wherever a "\pard" stands (written by hand):
    // a paragraph takes what is in force at its "\par".
    const struct {
        const char *rtf;
        const char *words;
        int align;
        int leftTwips;
    } cases[] = {
        {"\\pard\\qc\\li720 Centred {\\pard\\plain inside} on\\par", "Centred", ParaStyle::AlignCenter, 720},
        {"\\pard\\qc\\li720 Centred {\\pard\\plain inside} on\\par Still\\par", "Still", ParaStyle::AlignCenter, 720},
        {"\\pard {\\pard\\qr\\li360 Right\\par} Left again\\par", "Right", ParaStyle::AlignRight, 360},
        {"\\pard {\\pard\\qr\\li360 Right\\par} Left again\\par", "Left again", ParaStyle::AlignLeft, 0},
        {"\\pard\\qj\\li1440 Last without an end", "Last", ParaStyle::AlignJustify, 1440},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rtf);
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + QByteArray(c.rtf) + "}";
        const RtfReader::Result read = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
        const ReadParagraph p = paragraphOf(read, QLatin1String(c.words));
        EXPECT_EQ(p.style.align, c.align);
        EXPECT_EQ(keptTwips(p.style.leftIndent, p.style.leftIndentTwips), c.leftTwips);
    }
}

TEST(RtfAsWritten, TextBackgroundIsShownAndWrittenBackAsRead)
{
    // Java Swing gives yellow words and a grey line of code "\cbN".
    RichDocument doc;
    const QString path = writerFixture("swing_text_backgrounds.rtf");
    const QByteArray saved = savedUnedited(doc, path);
    EXPECT_EQ(backgroundOf(doc, QStringLiteral("yellow words")), QColor(255, 255, 0));
    EXPECT_EQ(backgroundOf(doc, QStringLiteral("int main()")), QColor(230, 230, 230));
    EXPECT_EQ(backgroundOf(doc, QStringLiteral("after them")), QColor());
    const RtfReader::Result r = RtfReader::read(saved, StyleSet(), path, RtfReader::Styles::Add);
    const struct {
        const char *words;
        QStringList written;
    } runs[] = {
        {"yellow words", {"cb #ffff00"}},
        {"int main()", {"cb #e6e6e6"}},
        {"after them", {}},
        {"Last line", {}},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.words);
        const RichItem *item = runOf(r, QLatin1String(run.words));
        ASSERT_TRUE(item);
        EXPECT_EQ(backgroundWords(r, *item), run.written);
    }
}

TEST(RtfAsWritten, BackgroundSetInTheEditorIsWrittenForEveryKindOfReader)
{
    // As shading for word processors, as highlighting for readers that show
    // only that, and as "\cb" for Java's reader: in a file read from Java
    // Swing and in a document made in the editor.
    const QColor blue(0x80, 0xc0, 0xff);
    const QStringList expected = {"cb #80c0ff", "chcbpat #80c0ff", "highlight #80c0ff"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.rtf"));

    RichDocument swing;
    ASSERT_TRUE(richtest::openRtf(swing, writerFixture("swing_text_backgrounds.rtf")));
    StyleSet styles = swing.styleSet();
    styles.textStyles[formatAt(swing, QStringLiteral("Last line")).intProperty(RichDocument::TextStyleProperty)]
        .backColor = qcolorToBgr(blue);
    swing.setStyleSet(styles);
    EXPECT_EQ(backgroundOf(swing, QStringLiteral("Last line")), blue);

    RichDocument made;
    StyleSet own;
    own.textStyles[1].backColor = qcolorToBgr(blue);
    made.setStyleSet(own);
    made.setItems({RichItem::textItem(QStringLiteral("Plain, then "), 0, true),
                   RichItem::textItem(QStringLiteral("Last line"), 1)});

    for (RichDocument *doc : {&swing, &made}) {
        const QByteArray saved = richtest::savedRtf(*doc, path);
        const RtfReader::Result r = RtfReader::read(saved, StyleSet(), path, RtfReader::Styles::Add);
        const RichItem *run = runOf(r, QStringLiteral("Last line"));
        ASSERT_TRUE(run);
        EXPECT_EQ(backgroundWords(r, *run), expected) << saved.toStdString();
        EXPECT_EQ(keptTextBackground(run->rtfTextWords), qcolorToBgr(blue));
    }
}

TEST(RtfAsWritten, ListTextsAndAnchorFieldsComeBackAsWritten)
{
    // iText labels its list items "- ." for readers without lists (its
    // level text shows "-"), and writes a named anchor as a HYPERLINK field
    // without a target around the anchor's text.
    RichDocument doc;
    const QString path = writerFixture("itext_link_list_anchor.rtf");
    const QByteArray saved = savedUnedited(doc, path);
    QStringList labels;
    for (const QByteArray &group : groupsOf(saved, "listtext"))
        labels << textOf(group);
    EXPECT_EQ(labels, QStringList({"- . \t", "- . \t"})) << saved.toStdString();

    // A label that a number changed since would say the old number
    // (written by hand: a writer's "1)" beside the list's "1."): the first
    // item leaves the list, the second's label is its new number.
    {
        QTemporaryDir dir;
        const QString numbered = dir.filePath(QStringLiteral("numbered.rtf"));
        ASSERT_TRUE(testsupport::writeAll(
            numbered, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                      "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li360}\\listid7}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
                      "\\pard\\ls1{\\listtext 1)\\tab}Alpha\\par{\\listtext 2)\\tab}Beta\\par{\\listtext 3)\\tab}Gamma\\par}"));
        RichDocument list;
        ASSERT_TRUE(richtest::openRtf(list, numbered));
        const auto labelsOf = [](const QByteArray &rtf) {
            QStringList out;
            for (const QByteArray &group : groupsOf(rtf, "listtext"))
                out << textOf(group);
            return out;
        };
        EXPECT_EQ(labelsOf(richtest::savedRtf(list, numbered)), QStringList({"1)\t", "2)\t", "3)\t"}));
        QTextCursor alpha = list.textDocument()->find(QStringLiteral("Alpha"));
        alpha.setPosition(alpha.selectionStart());
        ASSERT_TRUE(list.deleteInList(alpha, true));
        EXPECT_EQ(labelsOf(richtest::savedRtf(list, numbered)), QStringList({"1.\t", "2.\t"}));
    }

    // The anchor's text is no link on screen, and its field is written
    // around it again with the instruction as read.
    EXPECT_FALSE(formatAt(doc, QStringLiteral("target text")).isAnchor());
    EXPECT_EQ(fieldsOf(saved), QStringList({"HYPERLINK \"http://example.com/page\"|the link text ",
                                   "HYPERLINK |target text ", "HYPERLINK \"#place\"|to place "}))
        << saved.toStdString();

    // Typed into, the anchor's text stays in its field.
    QTextCursor typing = doc.textDocument()->find(QStringLiteral("target"));
    typing.clearSelection();
    typing.insertText(QStringLiteral(" new"));
    EXPECT_TRUE(fieldsOf(richtest::savedRtf(doc, path)).contains(QStringLiteral("HYPERLINK |target new text ")));
}

TEST(RtfAsWritten, FieldsWithoutATargetAreKeptAndLinksFoundAmongSwitches)
{
    // Instructions as word processors write them (written by hand): the
    // target is the first argument that is not a switch.
    const struct {
        const char *instruction;
        const char *link;     // the text's link target
        const char *kept;     // else the field kept as read
    } cases[] = {
        {"HYPERLINK \"\"", "", "HYPERLINK \"\""},
        {"HYPERLINK \\\\o \"A tip\"", "", "HYPERLINK \\o \"A tip\""},
        {"HYPERLINK \\\\l \"\"", "", "HYPERLINK \\l \"\""},
        {"HYPERLINK \"http://example.com/\" \\\\o \"A tip\"", "http://example.com/", ""},
        {"HYPERLINK \\\\o \"A tip\" \"http://example.com/\"", "http://example.com/", ""},
        {"HYPERLINK \\\\l \"chapter\"", "#chapter", ""},
        {"HYPERLINK \"other.rtf\" \\\\l \"chapter\"", "other.rtf#chapter", ""},
        {"HYPERLINK \"c:\\\\\\\\docs\\\\\\\\a.rtf\"", "file:///c:/docs/a.rtf", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instruction);
        const QByteArray rtf = "{\\rtf1\\ansi\\pard Go {\\field{\\*\\fldinst " + QByteArray(c.instruction)
                               + "}{\\fldrslt there}} now\\par}";
        const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QString(), RtfReader::Styles::Add);
        const RichItem *run = runOf(r, QStringLiteral("there"));
        ASSERT_TRUE(run);
        EXPECT_EQ(run->tag, QLatin1String(c.link));
        // Kept, it is written back as the same field around the same text.
        if (*c.kept) {
            const QByteArray written = RtfWriter::write(r.items, r.styles, QString());
            EXPECT_EQ(fieldsOf(written), QStringList(QLatin1String(c.kept) + QStringLiteral("|there")))
                << written.toStdString();
        }
    }
}
