// The formatting tools of the rich-text editor: style buttons, paragraph,
// list and indent buttons following the caret, the style-set box, the page
// colour reaching every window of the set, and the text-style editor.
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "platform/ini_file.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/format/rich_formatting.h"
#include "richtext/format/text_style_dialog.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Puts the caret of a window at the first occurrence of `text`, plus `offset`.
void formatCaretTo(RichTextEditorWindow *w, const QString &text, int offset = 0)
{
    QTextCursor found = w->document().textDocument()->find(text);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // caret where it was.
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    // The found cursor has the text selected. A new one is placed without a selection, so that the
    // buttons act on a caret.
    QTextCursor c(w->document().textDocument());
    c.setPosition(found.selectionStart() + offset);
    w->documentView->setTextCursor(c);
}

std::vector<bool> checked(const std::vector<QToolButton *> &buttons)
{
    // The states keep the order of the buttons, so a test can compare a whole row at once and
    // notice a second button left down.
    std::vector<bool> out;
    for (QToolButton *b : buttons)
        out.push_back(b->isChecked());
    return out;
}

// Every settings change reaches every rich-text window, as the main window relays it.
struct Relay : QObject, ChildCommandReceiver {
    void childCommand(const ChildMessage &m) override
    {
        // Other commands are dropped. The sender's own window is reloaded too, since the loop goes
        // over every open one.
        if (m.code == ccSettingsChanged)
            for (RichTextEditorWindow *w : RichTextEditorWindow::openWindows())
                sendChildCommand(w, ccReloadSettings, 0, this);
    }
};

} // namespace

using FormatTools = RichToolWindow;

TEST_F(FormatTools, PanelsHoldTheButtonsInTheirStylesFontsAndHideWhileReadOnly)
{
    RichTextEditorWindow *w = open(path("a.rvf"));
    FormatToolPanels *tools = FormatToolPanels::of(w);
    ASSERT_TRUE(tools);
    // The loop below indexes 13 buttons and captions, so a wrong count has to end the test here.
    ASSERT_EQ(tools->styleButtons.size(), 13u);
    // The place in the list is the style number: it ties the caption to the object name and to the
    // style whose name is the tool tip. Styles 7 to 9 have no caption.
    const char *captions[] = {"n", "H", "h", "c", "L", "x", "m", "", "", "", "n", "uni", "ff"};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(tools->styleButtons[i]->objectName(), QString("sb_style%1").arg(i));
        EXPECT_EQ(tools->styleButtons[i]->text(), captions[i]);
        EXPECT_EQ(tools->styleButtons[i]->toolTip(), w->document().styleSet().textStyle(i).name);
    }
    EXPECT_TRUE(tools->styleButtons[1]->font().bold()); // "Heading"
    EXPECT_EQ(tools->styleSetBox->minimum(), 1);
    EXPECT_EQ(tools->styleSetBox->maximum(), 3);
    // isVisible() is false for children of a window that is not shown, so the window has to be
    // shown before the panels are checked.
    w->show();
    EXPECT_TRUE(w->textStylePanel->isVisible());
    // The window itself stays shown, so panels that are no longer visible were hidden by the
    // read-only mode.
    w->setReadOnlyMode(true);
    EXPECT_FALSE(w->textStylePanel->isVisible());
    EXPECT_FALSE(w->paraStylePanel->isVisible());
}

TEST_F(FormatTools, StyleAndParagraphButtonsApplyAndFollowTheCaret)
{
    RichTextEditorWindow *w = open(path("b.rvf"));
    // The second paragraph has text style 1 and paragraph style 2, which differ from the first
    // one's, so the buttons must change with the caret.
    w->document().setItems({para("plain words"), para("heading text", 1, 2)});
    // Clearing the undo steps makes the check for no undo step below count for the clicks alone.
    w->document().textDocument()->clearUndoRedoStacks();
    FormatToolPanels *tools = FormatToolPanels::of(w);

    // Offset 2 puts the caret inside the word, away from the paragraph's start, where the format
    // to follow could be in doubt.
    formatCaretTo(w, "heading", 2);
    EXPECT_EQ(checked(tools->styleButtons)[1], true);
    // Paragraph styles start at 1 on these buttons while the list counts from 0, so style 2 is the
    // second entry.
    EXPECT_EQ(checked(tools->paraButtons), (std::vector<bool>{false, true, false, false}));

    // The button of the current style changes nothing: no undo step, no change.
    w->setModified(false);
    tools->clickStyle(1);
    EXPECT_FALSE(w->isModified());
    EXPECT_FALSE(w->document().textDocument()->isUndoAvailable());
    tools->clickPara(2);
    EXPECT_FALSE(w->isModified());

    // A selection takes the style; one undo step brings it back.
    QTextCursor sel = w->document().textDocument()->find("plain");
    // find() returns a cursor with the word selected, so the click restyles "plain" and not the
    // typing format at a caret.
    w->documentView->setTextCursor(sel);
    tools->clickStyle(3);
    RichItemList items = w->document().items();
    // The first paragraph now splits in two where the style changes, "plain" and " words", with
    // the heading after them.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].text, "plain");
    EXPECT_EQ(items[0].style, 3);
    EXPECT_EQ(items[1].text, " words");
    EXPECT_EQ(items[1].style, 0);
    EXPECT_TRUE(checked(tools->styleButtons)[3]);
    w->document().textDocument()->undo();
    // The two pieces are one item again, so a single undo took back the whole restyling.
    EXPECT_EQ(w->document().items()[0].text, "plain words");

    // Paragraph style 3 (right) on the first paragraph only.
    formatCaretTo(w, "plain");
    tools->clickPara(3);
    items = w->document().items();
    EXPECT_EQ(items[0].paraStyle, 3);
    // The heading is the last item and keeps style 2, which shows that the click reached the
    // caret's paragraph alone.
    EXPECT_EQ(items.back().paraStyle, 2);
    EXPECT_EQ(checked(tools->paraButtons), (std::vector<bool>{false, false, true, false}));
}

TEST_F(FormatTools, ListButtonsShowTheCaretsListAndIndentsMoveLevelsOrParagraphStyles)
{
    RichTextEditorWindow *w = open(path("c.rvf"));
    w->document().setItems({para("first"), para("second"), para("plain")});
    FormatToolPanels *tools = FormatToolPanels::of(w);

    formatCaretTo(w, "second");
    QTextCursor c = w->documentView->textCursor();
    // The first call moves both ends of the selection to the first item. The second keeps the
    // anchor and moves the caret to the end of "second", so "plain" stays outside the list.
    c.setPosition(w->document().itemPosition(0));
    c.setPosition(w->document().textDocument()->find("second").selectionEnd(), QTextCursor::KeepAnchor);
    w->documentView->setTextCursor(c);
    tools->setNumberedList(true);
    // The plain text includes the list markers, so the numbers 1 and 2 show one list running over
    // both paragraphs.
    EXPECT_EQ(w->document().toPlainText(), "1.\tfirst\n2.\tsecond\nplain\n");

    struct Case {
        const char *where;
        bool numbered;
        bool bullets;
    };
    // The caret goes into the list and then out of it, so the button has to be released again as
    // well as pressed.
    for (const Case &k : {Case{"second", true, false}, Case{"plain", false, false}}) {
        formatCaretTo(w, k.where);
        EXPECT_EQ(tools->numberedButton->isChecked(), k.numbered) << k.where;
        EXPECT_EQ(tools->bulletButton->isChecked(), k.bullets) << k.where;
    }

    // Indent in a list: level 0 -> 1 only from 0, and back.
    formatCaretTo(w, "second");
    tools->clickIndent(true);
    EXPECT_EQ(RichFormatting::caretList(w->document(), w->documentView->textCursor()).level, 1);
    // A second indent must stay at level 1 and not go on to 2.
    tools->clickIndent(true);
    EXPECT_EQ(RichFormatting::caretList(w->document(), w->documentView->textCursor()).level, 1);
    tools->clickIndent(false);
    EXPECT_EQ(RichFormatting::caretList(w->document(), w->documentView->textCursor()).level, 0);

    // Outside a list: style 0 -> 4, again nothing, back to 0.
    formatCaretTo(w, "plain");
    // Each pair holds the direction, 1 for in and 0 for out, and the paragraph style expected
    // afterwards. Repeating a direction checks that it stops at 4 and at 0.
    const int steps[][2] = {{1, 4}, {1, 4}, {0, 0}, {0, 0}};
    for (const auto &s : steps) {
        tools->clickIndent(s[0] == 1);
        EXPECT_EQ(RichFormatting::currentParaStyle(w->documentView->textCursor()), s[1]);
    }

    // Bullets replace the numbering; released, the list is gone.
    formatCaretTo(w, "first");
    tools->setBulletList(true);
    EXPECT_TRUE(tools->bulletButton->isChecked());
    EXPECT_FALSE(tools->numberedButton->isChecked());
    tools->setBulletList(false);
    // The text starts with the word itself, so the marker has gone along with the released button.
    EXPECT_TRUE(w->document().toPlainText().startsWith("first\n"));
    EXPECT_FALSE(tools->bulletButton->isChecked());
}

TEST_F(FormatTools, StyleSetBoxSwitchesTheSetAndTheSavedPageReopensInIt)
{
    const QString page = path("set.htm");
    RichTextEditorWindow *w = open(page);
    w->document().setItems({para("in set two")});
    FormatToolPanels *tools = FormatToolPanels::of(w);
    // Set 2 gets its colour while another set is shown, so the yellow found after the switch can
    // only come from set 2.
    w->styleSets().set(2).backgroundColor = clYellow;
    // Cleared so that the modified flag checked below is due to the box.
    w->setModified(false);
    tools->styleSetBox->setValue(2);
    EXPECT_EQ(w->styleSetNumber(), 2);
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(w->document().styleSet().backgroundColor, clYellow);
    w->saveFile(page);
    ASSERT_FALSE(w->isModified());
    // With the first window gone, the next one has to take the set from what was saved.
    delete w;

    RichTextEditorWindow *again = open(page);
    // The test gives the new window no number, so the 2 must have been kept by the save.
    EXPECT_EQ(again->styleSetNumber(), 2);
    EXPECT_EQ(FormatToolPanels::of(again)->styleSetBox->value(), 2);
}

TEST_F(FormatTools, APageColourChosenInOneWindowReachesTheOtherWindowOfTheSet)
{
    Relay relay;
    // The relay stands in for the main window so that a settings change in one window is passed on
    // to the other.
    ChildWindow::setMainWindow(&relay);
    RichTextEditorWindow *a = open(path("one.rvf"));
    RichTextEditorWindow *b = open(path("two.rvf"));
    QString caption;
    // This takes the place of the colour dialog: the colour goes back through the reference, and
    // true means that it was accepted.
    FormatToolPanels::colorChooser() = [&](int, int, BgrColor &c, BgrColor autoColor, const QString &cap) {
        EXPECT_EQ(autoColor, clWhite);
        caption = cap;
        c = clAqua;
        return true;
    };
    FormatToolPanels::of(a)->chooseBackgroundColor();
    EXPECT_EQ(caption, "transparent");
    EXPECT_EQ(a->document().styleSet().backgroundColor, clAqua);
    // Nothing was done in this window, so its new colour arrived through the relayed reload.
    EXPECT_EQ(b->document().styleSet().backgroundColor, clAqua);
    EXPECT_EQ(b->documentView->viewport()->palette().color(QPalette::Base), bgrToQColor(clAqua));
    // The number is written with blue first and red last: aqua is blue FF, green FF and red 00,
    // hence $00FFFF00.
    EXPECT_EQ(IniFile(path("settings.ini")).readString("RVStyle1", "Color", ""), "$00FFFF00");
    // Cancelled: nothing changes.
    FormatToolPanels::colorChooser() = [&](int, int, BgrColor &, BgrColor, const QString &cap) {
        caption = cap;
        return false;
    };
    FormatToolPanels::of(a)->chooseBackgroundColor();
    // The caption names the other choice on offer: "transparent" while the page had no colour of
    // its own, "auto" once aqua was set.
    EXPECT_EQ(caption, "auto");
    EXPECT_EQ(b->document().styleSet().backgroundColor, clAqua);
    // The relay is a local object and is about to go, so the fixture's main window must take its
    // place before the test ends.
    ChildWindow::setMainWindow(&main);
}

// A page's own background colour, from "bgcolor" or from its style sheet,
// is what the view paints behind the text and what the swatch shows.
TEST_F(FormatTools, APagesBackgroundColourIsShownInTheViewAndTheSwatch)
{
    // Both pages ask for the same yellow, one by attribute and one by style sheet, so one set of
    // checks serves for both.
    const struct {
        const char *name;
        const char *html;
    } pages[] = {
        {"bgcolor", "<html><body bgcolor=\"#FFFF00\"><p>yellow</p></body></html>"},
        {"style sheet", "<html><head><style>\nBODY{background-color: #ffff00;}\n</style></head>"
                        "<body><p>yellow</p></body></html>"},
    };
    int n = 0;
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        const QString file = path(QStringLiteral("bg%1.htm").arg(++n));
        ASSERT_TRUE(testsupport::writeAll(file, page.html));
        RichTextEditorWindow *w = open(file);
        // BgrColor keeps red in the lowest byte, so the page's #FFFF00 reads 0x00FFFF here.
        ASSERT_EQ(w->document().styleSet().backgroundColor, BgrColor(0x00FFFF));
        // Hosted as the main window hosts its children: under a splitter
        // that has a style sheet of its own.
        QSplitter host;
        host.setStyleSheet("QSplitter::handle { background-color: #87ceeb; }");
        host.addWidget(w);
        host.resize(600, 400);
        host.show();
        // The pixels are grabbed from the screen layout, so the window must be up before its size
        // and contents mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Below the one line of text: nothing but the page.
        const QImage view = w->documentView->viewport()->grab().toImage();
        // The point is in the middle, 10 pixels above the lower edge.
        EXPECT_EQ(QColor(view.pixel(view.width() / 2, view.height() - 10)), QColor(Qt::yellow));
        const QImage swatch = FormatToolPanels::of(w)->backgroundShape->grab().toImage();
        EXPECT_EQ(QColor(swatch.pixel(swatch.width() / 2, swatch.height() / 2)), QColor(Qt::yellow));
        // "bg" opens the colour dialog on the page's colour.
        BgrColor start = clNone;
        QString caption;
        FormatToolPanels::colorChooser() = [&](int, int, BgrColor &c, BgrColor, const QString &cap) {
            // The start value clNone is overwritten here, so the check after the call also shows
            // that the chooser was run.
            start = c;
            caption = cap;
            return false;
        };
        FormatToolPanels::of(w)->chooseBackgroundColor();
        EXPECT_EQ(start, BgrColor(0x00FFFF));
        EXPECT_EQ(caption, "auto");
        EXPECT_EQ(w->document().styleSet().backgroundColor, BgrColor(0x00FFFF));
        // The splitter became the window's parent. Deleting the window first takes it out of the
        // splitter, which then does not delete it again at the end of the pass.
        delete w;
    }
}

TEST_F(FormatTools, TextStyleEditorStoresItsControlsAndOkRestylesEveryWindow)
{
    Relay relay;
    ChildWindow::setMainWindow(&relay);
    RichTextEditorWindow *a = open(path("x.rvf"));
    RichTextEditorWindow *b = open(path("y.rvf"));
    TextStyleDialog *seen = nullptr;
    // The runner is called in place of showing the dialog, works its controls directly and returns
    // true for OK.
    FormatToolPanels::styleDialogRunner() = [&](TextStyleDialog *d) {
        seen = d;
        EXPECT_EQ(d->windowTitle(), "Edit TextStyles, set = 1");
        EXPECT_EQ(d->tabs->count(), 13);
        // The dialog opens on the tab of the style passed to editTextStyle, 3 here.
        EXPECT_EQ(d->tabs->currentIndex(), 3);
        EXPECT_EQ(d->previewText().trimmed(), "Normal >>>  Sample Text  <<< Normal");
        struct Case {
            QString size;
            int stored;
        };
        // The order matters: "big" comes right after 14 and must give 10, so a size that is no
        // number falls back to 10 and does not keep the last one.
        for (const Case &c : {Case{"14", 14}, Case{"big", 10}, Case{"", 10}, Case{"72", 72}}) {
            d->sizeBox->setCurrentText(c.size);
            EXPECT_EQ(d->styles().textStyle(3).font.size, c.stored) << c.size.toStdString();
        }
        // The loop ended on 72; this brings the size back to 10, the value both windows must show
        // after OK.
        d->sizeBox->setCurrentText("big");
        d->superscriptButton->setChecked(true);
        EXPECT_EQ(d->styles().textStyle(3).vAlign, 2);
        // Pressing subscript replaces superscript: vAlign goes from 2 to 1, and 1 is what the
        // windows get.
        d->subscriptButton->setChecked(true);
        EXPECT_EQ(d->styles().textStyle(3).vAlign, 1);
        d->protectedBox->setChecked(true);
        EXPECT_EQ(d->styles().textStyle(3).protection, TextProtection::Protected);
        d->protectedBox->setChecked(false);
        EXPECT_EQ(d->styles().textStyle(3).protection, 0);
        d->boldBox->setChecked(true);
        d->nameEdit->setText("Code");
        EXPECT_EQ(d->tabs->tabText(3), "Code");
        // Leaving the tab keeps what was edited; the link style enables Hover Color.
        d->tabs->setCurrentIndex(4);
        EXPECT_TRUE(d->hoverColorButton->isEnabled());
        EXPECT_TRUE(d->htmlLinksBox->isChecked());
        EXPECT_EQ(d->styles().textStyle(3).name, "Code");
        // Style 0 is no link, so the button that style 4 enabled must be disabled again.
        d->tabs->setCurrentIndex(0);
        EXPECT_FALSE(d->hoverColorButton->isEnabled());
        return true;
    };
    ASSERT_TRUE(FormatToolPanels::of(a)->editTextStyle(3));
    // If the runner had never been called, its checks would have been skipped in silence.
    ASSERT_TRUE(seen);
    for (RichTextEditorWindow *w : {a, b}) {
        const TextStyle &t = w->document().styleSet().textStyle(3);
        EXPECT_EQ(t.name, "Code");
        EXPECT_EQ(t.font.size, 10);
        EXPECT_TRUE(t.font.bold);
        EXPECT_EQ(t.vAlign, 1);
        // The tool tip is the style's name, so the panels of both windows must be refreshed, not
        // just their documents.
        EXPECT_EQ(FormatToolPanels::of(w)->styleButtons[3]->toolTip(), "Code");
    }
    IniFile ini(path("settings.ini"));
    EXPECT_EQ(ini.readString("RVStyle1", "Text3Name", ""), "Code");
    ChildWindow::setMainWindow(&main);

    // Cancel changes nothing.
    FormatToolPanels::styleDialogRunner() = [](TextStyleDialog *d) {
        // The edit is made in the open dialog, and returning false must keep it from reaching the
        // document.
        d->nameEdit->setText("Other");
        return false;
    };
    EXPECT_FALSE(FormatToolPanels::of(a)->editTextStyle(3));
    EXPECT_EQ(a->document().styleSet().textStyle(3).name, "Code");
}

TEST_F(FormatTools, ARightPressOnAStyleButtonOpensTheEditorForThatStyle)
{
    RichTextEditorWindow *w = open(path("r.rvf"));
    // -1 is no style number, so it stays visible if the editor is never opened.
    int shown = -1;
    FormatToolPanels::styleDialogRunner() = [&](TextStyleDialog *d) {
        shown = d->currentStyle();
        return false;
    };
    w->show();
    // There is no release after it: the press alone must open the editor, on the style with the
    // button's own number.
    QTest::mousePress(FormatToolPanels::of(w)->styleButtons[5], Qt::RightButton);
    EXPECT_EQ(shown, 5);
}
