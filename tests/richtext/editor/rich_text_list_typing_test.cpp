// Typing into list items of the rich-text editor window as a user does: the
// list buttons, then keys. What the window shows in an item is what the saved
// page holds inside that item's <li>, and what the window shows again when
// the page is opened anew.
#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <functional>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/list_shape.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;
using namespace richtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// What a bulleted item shows ahead of its text. The marker is part of the window's plain text, so
// the expected window texts spell it out, while the expected saved shapes hold just the item's own
// text after "li:".
const QString Bullet = QString(QChar(0x2022)) + QLatin1Char('\t');

// Drives the editor through its view and tool buttons and keeps the window under test, so that
// case steps can be written as short lists of clicks and keys.
struct ListTyping : RichToolWindow
{
    // Replaced for each case. The test deletes the window once the page is saved, so the pointer
    // is good only from opening to that delete.
    RichTextEditorWindow *window = nullptr;

    // A page holding "Start", the caret after it.
    void openStartPage(const QString &page)
    {
        // Written afresh on each call, so a case starts from "Start" alone and not from the lists
        // the case before it saved under the same name.
        ASSERT_TRUE(writeAll(page, "<html><head><title>t</title></head><body>\n<p>Start</p>\n</body></html>\n"));
        window = open(page);
        window->resize(700, 500);
        window->show();
        // Lets the pending show and resize events run before the caret is placed and keys are
        // sent.
        QApplication::processEvents();
        QTextCursor c(window->document().textDocument());
        // The search gives a cursor that selects the word, so the end of its selection is the
        // position just after "Start".
        c.setPosition(window->document().textDocument()->find(QStringLiteral("Start")).selectionEnd());
        window->documentView->setTextCursor(c);
        window->documentView->setFocus();
    }
    // One key click per character, sent to the view, so the text takes the path of real typing
    // instead of being inserted through a cursor.
    void type(const QString &text) { QTest::keyClicks(window->documentView, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window->documentView, k, mods);
    }
    // Looked up from the current window on each call, so it stays right when a case replaces the
    // window.
    FormatToolPanels *tools() { return FormatToolPanels::of(window); }
};

struct TypingCase {
    const char *name;
    std::function<void(ListTyping &)> steps; // after Ctrl+End, Enter, "Parts:", Enter
    QString shown;                           // the window's text, from "Start" on
    QString saved;                           // the saved page's lists (listShape)
};

// Each case is checked three ways: the window's text after the keys, the lists in the saved file,
// and the text of a second window opened on that file. A marker saved as item text, or an item's
// text saved outside its <li>, would show up in the second or third check.
TEST_F(ListTyping, WhatAnItemShowsIsSavedInsideItAndShownAgainWhenOpened)
{
    const std::vector<TypingCase> cases = {
        {"bullets",
         [](ListTyping &t) {
             // The caret stands on the empty paragraph below "Parts:", so the button makes an
             // empty item there and the typing fills it.
             t.tools()->bulletButton->click();
             t.type("PIC16F877A");
             t.key(Qt::Key_Return);
             t.type("20 MHz crystal");
         },
         "Start\nParts:\n" + Bullet + "PIC16F877A\n" + Bullet + "20 MHz crystal\n",
         "ul:disc( li:PIC16F877A li:20 MHz crystal )"},
        {"numbers",
         [](ListTyping &t) {
             t.tools()->numberedButton->click();
             t.type("PIC16F877A");
             t.key(Qt::Key_Return);
             t.type("20 MHz crystal");
         },
         "Start\nParts:\n1.\tPIC16F877A\n2.\t20 MHz crystal\n",
         "ol:1( li:1 PIC16F877A li:2 20 MHz crystal )"},
        {"an item split by Enter in its text",
         [](ListTyping &t) {
             t.tools()->numberedButton->click();
             t.type("PIC16F877A");
             // "PIC16F877A" has ten characters. Four steps left from its end put the caret after
             // "PIC16F", so Enter leaves "877A" to become item 2.
             for (int i = 0; i < 4; ++i)
                 t.key(Qt::Key_Left);
             t.key(Qt::Key_Return);
         },
         "Start\nParts:\n1.\tPIC16F\n2.\t877A\n", "ol:1( li:1 PIC16F li:2 877A )"},
        {"text typed at the start of an item goes after its marker",
         [](ListTyping &t) {
             t.tools()->bulletButton->click();
             t.type("crystal");
             // Wherever Home leaves the caret, the typed text must land between the marker and
             // "crystal", giving "20 MHz crystal" in one item.
             t.key(Qt::Key_Home);
             t.type("20 MHz ");
         },
         "Start\nParts:\n" + Bullet + "20 MHz crystal\n", "ul:disc( li:20 MHz crystal )"},
        {"an item's text selected backwards and typed over",
         [](ListTyping &t) {
             t.tools()->bulletButton->click();
             t.type("crystal");
             // Seven steps cover exactly "crystal", so the selection runs from the end of the text
             // back to its start and leaves the marker out. Typing over it must keep the item a
             // list item.
             for (int i = 0; i < 7; ++i)
                 t.key(Qt::Key_Left, Qt::ShiftModifier);
             t.type("quartz");
         },
         "Start\nParts:\n" + Bullet + "quartz\n", "ul:disc( li:quartz )"},
        {"text typed after the list button on a paragraph that has text",
         [](ListTyping &t) {
             t.type("crystal");
             // Turning the paragraph into an item puts a marker ahead of the text, yet the caret
             // has to stay behind "crystal" for " 20 MHz" to follow it.
             t.tools()->bulletButton->click();
             t.type(" 20 MHz");
             t.key(Qt::Key_Return);
             t.type("PIC");
             // Enter made "PIC" a second bulleted item. The button must change that item alone, so
             // the saved page has two lists, a bulleted one and a numbered one starting at 1.
             t.tools()->numberedButton->click();
         },
         "Start\nParts:\n" + Bullet + "crystal 20 MHz\n1.\tPIC\n", "ul:disc( li:crystal 20 MHz ) ol:1( li:1 PIC )"},
    };
    for (const TypingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(QStringLiteral("parts.htm"));
        openStartPage(page);
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Return);
        type("Parts:");
        key(Qt::Key_Return);
        c.steps(*this);
        EXPECT_EQ(window->document().toPlainText(), c.shown);

        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        const QString saved = QString::fromUtf8(readAll(page));
        EXPECT_EQ(listShape(saved), c.saved) << saved.toStdString();
        // Gone before the page is opened again, so what the second window shows comes from the
        // file.
        delete window;

        RichTextEditorWindow *again = open(page);
        EXPECT_EQ(again->document().toPlainText(), c.shown);
        delete again;
    }
}

struct PageEditCase {
    const char *name;
    const char *lists;   // the page's lists, between two paragraphs
    const char *caretAt; // the caret goes after this text
    std::function<void(ListTyping &)> keys;
    const char *saved;   // the saved page's lists (listShape)
};

// Here the items come from HTML instead of the list buttons, and the check is on the lists that
// are saved.
TEST_F(ListTyping, ItemsReadFromAPageTakeTypedTextAndNewItems)
{
    // The lists leave out </li>, as HTML allows: the next <li> or the end of the list closes an
    // item.
    const std::vector<PageEditCase> cases = {
        {"typed at the start of an item", "<ul><li>crystal</ul>", "", [](ListTyping &t) { t.type("20 MHz "); },
         "ul:disc( li:20 MHz crystal )"},
        {"a numbered item added between two", "<ol><li>one<li>two</ol>", "one",
         [](ListTyping &t) {
             // The new item takes number 2, so "two" has to move on from 2 to 3 in the saved page.
             t.key(Qt::Key_Return);
             t.type("between");
         },
         "ol:1( li:1 one li:2 between li:3 two )"},
        {"an item added in a nested list", "<ul><li>outer<ul><li>inner</ul><li>last</ul>", "inner",
         [](ListTyping &t) {
             // The new item must join the inner list. "last" stays in the outer one, after the
             // nested list has closed.
             t.key(Qt::Key_Return);
             t.type("inner too");
         },
         "ul:disc( li:outer ul:circle( li:inner li:inner too ) li:last )"},
        {"a bold word typed inside a formatted item", "<ul><li>a <b>bold</b> word</ul>", "a bo",
         [](ListTyping &t) { t.type("ld and bo"); }, "ul:disc( li:a bold and bold word )"},
    };
    for (const PageEditCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(QStringLiteral("edit.htm"));
        const QByteArray html =
            QByteArray("<html><body>\n<p>before</p>\n") + c.lists + "\n<p>after</p>\n</body></html>\n";
        ASSERT_TRUE(writeAll(page, html));
        window = open(page);
        window->show();
        QApplication::processEvents();
        QTextDocument *text = window->document().textDocument();
        QTextCursor at(text);
        // An empty text: the start of the first item's text, after its marker.
        const QString where = c.caretAt;
        // The search runs over the shown text, across formatting. "a bo" ends inside the bold
        // word, so typing "ld and bo" there yields "a bold and bold word".
        at.setPosition(where.isEmpty() ? text->find(QStringLiteral("\t")).selectionEnd()
                                       : text->find(where).selectionEnd());
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
        c.keys(*this);
        sendChildCommand(window, ccSave, 0, &main);
        const QString saved = QString::fromUtf8(readAll(page));
        EXPECT_EQ(listShape(saved), c.saved) << saved.toStdString();
        delete window;
    }
}

struct ListKeyCase {
    const char *name;
    const char *caretAt; // the caret goes after this text; "" = the start of "Two"'s text
    std::function<void(ListTyping &)> keys;
    QString shown; // the window's text after the keys, and again after the saved page is opened
    const char *saved; // the saved page's lists (listShape)
};

// Keys at the edges of list items as a word processor answers them, with the
// saved page holding what the window shows.
TEST_F(ListTyping, BackspaceDeleteAndEnterAtTheEdgesOfItemsSaveWhatIsShown)
{
    const std::vector<ListKeyCase> cases = {
        {"Home, Backspace joins the item to the one before", "Two",
         [](ListTyping &t) {
             // The caret starts after "Two". Joining must drop that item's marker as well as the
             // paragraph break, or it would end up inside "OneTwo".
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Backspace);
         },
         "before\n" + Bullet + "OneTwo\n" + Bullet + "Three\nafter\n", "ul:disc( li:OneTwo li:Three )"},
        {"Backspace right after the marker joins too", "",
         [](ListTyping &t) { t.key(Qt::Key_Backspace); },
         "before\n" + Bullet + "OneTwo\n" + Bullet + "Three\nafter\n", "ul:disc( li:OneTwo li:Three )"},
        {"Backspace at the first item joins it to the paragraph before", "One",
         [](ListTyping &t) {
             // There is no item before this one, so its text leaves the list for the paragraph
             // above, and the saved list begins at "Two".
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Backspace);
         },
         "beforeOne\n" + Bullet + "Two\n" + Bullet + "Three\nafter\n", "ul:disc( li:Two li:Three )"},
        {"Delete at the end of an item joins the next one", "One",
         [](ListTyping &t) { t.key(Qt::Key_Delete); },
         "before\n" + Bullet + "OneTwo\n" + Bullet + "Three\nafter\n", "ul:disc( li:OneTwo li:Three )"},
        {"Home, Delete takes the bullet off", "Two",
         [](ListTyping &t) {
             // Unlike Backspace from the same place, Delete takes away just the marker. "Two"
             // stays on its own line as a plain paragraph, which splits the list into two in the
             // saved page.
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Delete);
         },
         "before\n" + Bullet + "One\nTwo\n" + Bullet + "Three\nafter\n", "ul:disc( li:One ) ul:disc( li:Three )"},
        {"a selection from one item into the next one's marker", "On",
         [](ListTyping &t) {
             // From after "On", the selection takes in "e", then reaches down to the next item and
             // back to the start of its line. Deleting it removes the end of one item and the
             // break between the two, and "On" meets "Two" with no marker left between them.
             t.key(Qt::Key_Right, Qt::ShiftModifier);
             t.key(Qt::Key_Down, Qt::ShiftModifier);
             t.key(Qt::Key_Home, Qt::ShiftModifier);
             t.key(Qt::Key_Delete);
         },
         "before\n" + Bullet + "OnTwo\n" + Bullet + "Three\nafter\n", "ul:disc( li:OnTwo li:Three )"},
        {"Enter on an empty item ends the list", "Three",
         [](ListTyping &t) {
             // The first Enter adds an empty fourth item. The second turns it into a plain
             // paragraph instead of adding a fifth, so "Done." is saved outside the list.
             t.key(Qt::Key_Return);
             t.key(Qt::Key_Return);
             t.type("Done.");
         },
         "before\n" + Bullet + "One\n" + Bullet + "Two\n" + Bullet + "Three\nDone.\nafter\n",
         "ul:disc( li:One li:Two li:Three )"},
        {"Enter on an empty numbered item in the middle", "Alpha",
         [](ListTyping &t) {
             // The same two keys between two items split the list. "Beta" keeps number 2, so the
             // second saved list carries on from the first and does not restart at 1.
             t.key(Qt::Key_Return);
             t.key(Qt::Key_Return);
             t.type("Note.");
         },
         "before\n1.\tAlpha\nNote.\n2.\tBeta\nafter\n", "ol:1( li:1 Alpha ) ol:1( li:2 Beta )"},
    };
    for (const ListKeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(QStringLiteral("keys.htm"));
        // The case's name picks its page: one containing "numbered" gets Alpha and Beta, the
        // others One, Two and Three. Renaming a case can therefore change its list, and its caret
        // text must occur in the list it gets.
        const QByteArray lists = QByteArray(c.name).contains("numbered") ? "<ol><li>Alpha<li>Beta</ol>"
                                                                         : "<ul><li>One<li>Two<li>Three</ul>";
        ASSERT_TRUE(writeAll(page, "<html><body><p>before</p>" + lists + "<p>after</p></body></html>\n"));
        window = open(page);
        window->show();
        QApplication::processEvents();
        QTextDocument *text = window->document().textDocument();
        QTextCursor at(text);
        const QString where = c.caretAt;
        // An empty text means the start of "Two" here, not the first item as in the test above, so
        // it suits just the cases on the bulleted page.
        at.setPosition(where.isEmpty() ? text->find(QStringLiteral("Two")).selectionStart()
                                       : text->find(where).selectionEnd());
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
        c.keys(*this);
        EXPECT_EQ(window->document().toPlainText(), c.shown);
        sendChildCommand(window, ccSave, 0, &main);
        const QString saved = QString::fromUtf8(readAll(page));
        EXPECT_EQ(listShape(saved), c.saved) << saved.toStdString();
        delete window;

        RichTextEditorWindow *again = open(page);
        // Plain paragraphs that came out of a list, and numbering that continues past one, must
        // read the same from the file as they did after the keys.
        EXPECT_EQ(again->document().toPlainText(), c.shown);
        delete again;
    }
}

TEST_F(ListTyping, TextOfAnotherStyleInAnItemKeepsItsStyle)
{
    openStartPage(path(QStringLiteral("styled.htm")));
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Return);
    tools()->bulletButton->click();
    type("Pin ");
    // Clicked in the middle of an item with nothing selected, so the style has to apply to the
    // text typed next and leave the marker and "Pin " as they were.
    tools()->clickStyle(3);
    type("RB0");
    sendChildCommand(window, ccSave, 0, &main);
    delete window;

    RichTextEditorWindow *again = open(path(QStringLiteral("styled.htm")));
    const RichItemList items = again->document().items();
    // The opening paragraph, the marker and two runs of item text, since the change of style
    // splits the item's text. The count is asserted because the lines below index up to 3.
    ASSERT_EQ(items.size(), 4u);
    // The marker has a style of its own, apart from that of the text it introduces.
    EXPECT_EQ(items[1].style, RichItemStyle::ListMarker);
    EXPECT_EQ(items[2].text, "Pin ");
    EXPECT_EQ(items[2].style, 0);
    EXPECT_EQ(items[3].text, "RB0");
    EXPECT_EQ(items[3].style, 3);
}

} // namespace
