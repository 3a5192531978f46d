// Editing a page of another program in the rich-text editor window as a
// user does (Enter, typing, the "n" normal text button and the paragraph
// style buttons in the paragraphs of its headings, preformatted text,
// quotations and definition lists): the saved page puts every word in the
// element the window shows it in, and an anchor (an id) stays on the
// element that had it, once.
#include <QApplication>
#include <climits>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <functional>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/list_shape.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_elements_editing {

bool isShownElement(const QString &tag)
{
    static const QSet<QString> tags = {"h1", "h2", "h3", "h4", "h5", "h6", "p", "pre", "blockquote", "dl", "dt", "dd"};
    return tags.contains(tag);
}

// A saved page's body as a browser reads it:
//   shape: its words inside the elements above, "h2( #intro Intro ) p( New
//          para )"; an anchor (an "a" name, an id) reads "#name", a line
//          break (a "br", a line end in "pre") "/"; empty paragraphs are
//          left out;
//   lines: per line of text, the elements it stands in but "p", the text
//          style of its first run and its text: "h2|13|Intro".
struct PageView {
    QString shape;
    QStringList lines;
};

PageView readPage(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<(/?)([A-Za-z0-9]+)([^>]*)>"));
    static const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"?([^\"\\s>]+)"));
    static const QRegularExpression styleClass(QStringLiteral("\\bclass\\s*=\\s*\"?rvts(\\d+)"));
    static const QSet<QString> endParagraph = {"h1", "h2", "h3",    "h4", "h5", "h6", "p",  "pre", "blockquote",
                                               "dl", "dt", "dd",    "ul", "ol", "li", "hr", "div", "table"};
    PageView view;
    QStringList shape;
    QStringList open;
    QString lineText;
    QString lineStyle;
    const auto endLine = [&] {
        if (!lineText.trimmed().isEmpty()) {
            QStringList around;
            for (const QString &tag : open)
                if (tag != QLatin1String("p"))
                    around << tag;
            view.lines << around.join(QLatin1Char('/')) + QLatin1Char('|') + lineStyle + QLatin1Char('|')
                              + lineText.simplified();
        }
        lineText.clear();
        lineStyle.clear();
    };
    const auto close = [&](const QString &tag) {
        if (!open.contains(tag))
            return;
        endLine();
        while (!open.isEmpty()) {
            shape << QStringLiteral(")");
            if (open.takeLast() == tag)
                break;
        }
    };
    const auto text = [&](QString t) {
        t = richtest::decodedText(t);
        if (!open.contains(QLatin1String("pre"))) {
            if (!t.simplified().isEmpty())
                shape << t.simplified();
            lineText += t;
            return;
        }
        const QStringList lines = t.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                shape << QStringLiteral("/");
                endLine();
            }
            if (!lines[i].isEmpty())
                shape << lines[i];
            lineText += lines[i];
        }
    };
    const qsizetype bodyAt = html.indexOf(QLatin1String("<body"));
    const QString body = html.mid(bodyAt < 0 ? 0 : bodyAt);
    qsizetype at = 0;
    bool afterPreStart = false;
    for (auto it = tags.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString between = body.mid(at, m.capturedStart() - at);
        // A browser drops the line end right after "<pre>".
        if (afterPreStart && between.startsWith(QLatin1Char('\n')))
            between.remove(0, 1);
        if (!between.isEmpty())
            afterPreStart = false;
        text(between);
        at = m.capturedEnd();
        const QString tag = m.captured(2).toLower();
        const QString attributes = m.captured(3);
        if (m.captured(1) == QLatin1String("/")) {
            if (isShownElement(tag))
                close(tag);
            continue;
        }
        if (endParagraph.contains(tag)) {
            close(QStringLiteral("p"));
            endLine();
        }
        if ((tag == QLatin1String("dt") || tag == QLatin1String("dd")) && !open.isEmpty()
            && (open.last() == QLatin1String("dt") || open.last() == QLatin1String("dd")))
            close(open.last());
        if (isShownElement(tag)) {
            endLine();
            shape << tag + QLatin1Char('(');
            open << tag;
            afterPreStart = tag == QLatin1String("pre");
        } else if (tag == QLatin1String("br")) {
            shape << QStringLiteral("/");
            endLine();
        }
        if (const QRegularExpressionMatch a = anchor.match(attributes); a.hasMatch())
            shape << QLatin1Char('#') + a.captured(1);
        if (const QRegularExpressionMatch s = styleClass.match(attributes);
            s.hasMatch() && tag == QLatin1String("span") && lineStyle.isEmpty())
            lineStyle = s.captured(1);
    }
    endLine();
    view.shape = shape.join(QLatin1Char(' '));
    static const QRegularExpression emptyParagraph(QStringLiteral("p\\( (/ )?\\) ?"));
    view.shape.remove(emptyParagraph);
    view.shape = view.shape.trimmed();
    return view;
}

// What the window shows, in the form of PageView::lines: per paragraph with
// text, the page elements its block format keeps it in but "p" and "div",
// the text style of its first run (none where the run still has the look
// the page gave it, which the saved page gives with its own elements) and
// its text (after a list marker).
QStringList shownLines(const QTextDocument &doc)
{
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const RichDocument::MarkerSpan marker = RichDocument::listMarker(b);
        QString text = b.text().mid(marker.isValid() ? marker.to - b.position() : 0);
        text.remove(QChar::ObjectReplacementCharacter);
        if (text.trimmed().isEmpty())
            continue;
        QStringList around;
        for (const QString &entry : b.blockFormat()
                                        .stringProperty(RichDocument::HtmlBlocksProperty)
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (keptHtmlTag(entry) != QLatin1String("p") && keptHtmlTag(entry) != QLatin1String("div"))
                around << keptHtmlTag(entry);
        int style = -1;
        for (auto it = b.begin(); !it.atEnd() && style < 0; ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.objectType() != RichDocument::CheckpointObjectType && !f.hasProperty(RichDocument::ListStyleProperty))
                style = f.hasProperty(RichDocument::HtmlReadStyleProperty)
                                && f.intProperty(RichDocument::HtmlReadStyleProperty)
                                       == f.intProperty(RichDocument::TextStyleProperty)
                            ? INT_MAX
                            : f.intProperty(RichDocument::TextStyleProperty);
        }
        lines << around.join(QLatin1Char('/')) + QLatin1Char('|') + (style == INT_MAX ? QString() : QString::number(style))
                     + QLatin1Char('|') + text.simplified();
    }
    return lines;
}

struct KeptEditing : richtest::RichToolWindow
{
    RichTextEditorWindow *window = nullptr;

    // Opens a page with `body`, the caret after `caretAt`.
    void openPage(const QByteArray &body, const QString &caretAt)
    {
        const QString page = path(QStringLiteral("page.html"));
        ASSERT_TRUE(writeAll(page, "<html><head><title>t</title></head><body>\n" + body + "\n</body></html>\n"));
        window = open(page);
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        QTextDocument *text = window->document().textDocument();
        QTextCursor at(text);
        at.setPosition(text->find(caretAt).selectionEnd());
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
    }
    // Saves the page as Ctrl+S does; its text.
    QString save()
    {
        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        return QString::fromUtf8(readAll(path(QStringLiteral("page.html"))));
    }
    void type(const QString &text) { QTest::keyClicks(window->documentView, text); }
    void key(Qt::Key k) { QTest::keyClick(window->documentView, k); }
    void normalText() { FormatToolPanels::of(window)->styleButtons[TextStyleRole::Normal]->click(); }
    // The alignment buttons: Left, Center, Right, Justify.
    void align(int button) { FormatToolPanels::of(window)->paraButtons[button]->click(); }
};

struct EditCase {
    const char *name;
    const char *body;    // the page's body
    const char *caretAt; // the caret goes after this text
    std::function<void(KeptEditing &)> steps;
    const char *saved;   // the saved page's shape (PageView::shape)
};

TEST_F(KeptEditing, WordsLandInTheElementTheWindowShowsThemIn)
{
    const std::vector<EditCase> cases = {
        {"Enter at the end of a heading, typing, normal text",
         "<h2 id=\"intro\">Intro</h2><p>Body</p>", "Intro",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New para");
             t.normalText();
         },
         "h2( #intro Intro ) p( New para ) p( Body )"},
        {"Enter inside a heading: two headings, the id on the first",
         "<h2 id=\"intro\">Intro</h2><p>Body</p>", "In",
         [](KeptEditing &t) { t.key(Qt::Key_Return); },
         "h2( #intro In ) h2( tro ) p( Body )"},
        {"Enter inside a heading of two lines: the second heading takes the rest",
         "<h2>One<br>Two</h2><p>Body</p>", "O",
         [](KeptEditing &t) { t.key(Qt::Key_Return); },
         "h2( O ) h2( ne / Two ) p( Body )"},
        {"Enter at the start of a heading: a paragraph in front, the id on the heading",
         "<p>Body</p><h2 id=\"intro\">Intro</h2>", "Intro",
         [](KeptEditing &t) {
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Return);
             t.key(Qt::Key_Up);
             t.type("Lead");
         },
         "p( Body ) p( Lead ) h2( #intro Intro )"},
        {"Enter after a heading in a quotation: a paragraph of the quotation",
         "<blockquote><h3>Q</h3><p>said</p></blockquote>", "Q",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New");
         },
         "blockquote( h3( Q ) New p( said ) )"},
        {"Enter after a list item's heading: the next item is normal text",
         "<ul><li><h3>Title</h3></li><li>Two</li></ul>", "Title",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New");
         },
         "h3( Title ) New Two"},
        {"Enter in preformatted text: a line of it",
         "<pre>one\ntwo</pre><p>Body</p>", "one",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("more");
         },
         "pre( one / more / two ) p( Body )"},
        {"Enter in preformatted text, normal text, typing",
         "<pre id=\"code\">one\ntwo</pre><p>Body</p>", "one",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.normalText();
             t.type("New para");
         },
         "pre( #code one ) p( New para ) pre( two ) p( Body )"},
        {"Enter in preformatted text, typing, normal text",
         "<pre>one\ntwo</pre><p>Body</p>", "one",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New para");
             t.normalText();
         },
         "pre( one ) p( New para ) pre( two ) p( Body )"},
        {"Enter in a quotation: a paragraph of it",
         "<blockquote><p>said</p><p>then</p></blockquote>", "said",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("more");
         },
         "blockquote( p( said ) p( more ) p( then ) )"},
        {"Enter in a quotation, typing, normal text: the quotation split in two, its id on the first",
         "<blockquote id=\"q\"><p>said</p><p>then</p></blockquote>", "said",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New para");
             t.normalText();
         },
         "blockquote( #q p( said ) ) p( New para ) blockquote( p( then ) )"},
        {"a quotation's paragraph aligned left", "<blockquote><p>a</p><p>b</p><p>c</p></blockquote>", "b",
         [](KeptEditing &t) { t.align(0); }, "blockquote( p( a ) ) p( b ) blockquote( p( c ) )"},
        {"Enter in a definition: a line of it",
         "<dl><dt>Term</dt><dd>Meaning</dd></dl><p>Body</p>", "Meaning",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("more");
         },
         "dl( dt( Term ) dd( Meaning / more ) ) p( Body )"},
        {"Enter after a term, typing, normal text: the list split in two",
         "<dl id=\"terms\"><dt>Term</dt><dd>Meaning</dd></dl><p>Body</p>", "Term",
         [](KeptEditing &t) {
             t.key(Qt::Key_Return);
             t.type("New para");
             t.normalText();
         },
         "dl( #terms dt( Term ) ) p( New para ) dl( dd( Meaning ) ) p( Body )"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        openPage(c.body, QString::fromUtf8(c.caretAt));
        c.steps(*this);
        const QStringList shown = shownLines(*window->document().textDocument());
        const QString saved = save();
        const PageView view = readPage(saved);
        EXPECT_EQ(view.shape, QString::fromUtf8(c.saved)) << saved.toStdString();
        EXPECT_EQ(view.lines, shown) << "the window and the saved page disagree\n" << saved.toStdString();
        delete window;

        RichTextEditorWindow *again = open(path(QStringLiteral("page.html")));
        EXPECT_EQ(shownLines(*again->document().textDocument()), shown) << "opened again";
        delete again;
    }
}

// A paragraph that leaves its quotation keeps the direction the window
// shows it in.
TEST_F(KeptEditing, AParagraphTakenOutOfAQuotationKeepsItsDirection)
{
    openPage("<blockquote><p dir=\"rtl\">first</p><p>second</p></blockquote>", QStringLiteral("first"));
    ASSERT_EQ(window->document().textDocument()->begin().blockFormat().layoutDirection(), Qt::RightToLeft);
    align(2);
    const QString saved = save();
    EXPECT_EQ(readPage(saved).shape, QStringLiteral("p( first ) blockquote( p( second ) )")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("<p class=rvps3 dir=\"?rtl\"?>"))))
        << saved.toStdString();
}

} // namespace html_kept_elements_editing
