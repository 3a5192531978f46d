// Links and anchors of the rich-text editor: link kinds, following links,
// Edit Link, Edit Checkpoint, the anchors window, links to anchors through a
// saved page, and addresses dropped as links.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QMenu>
#include <QAction>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "richtext/editor/rich_editor_status_bar.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/links/anchors_window.h"
#include "richtext/links/link_dialogs.h"
#include "richtext/links/rich_links.h"
#include "richtext/html/html_page_file.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Gives a paragraph that carries a checkpoint. In the text document the checkpoint takes one
// character of its own in front of the text, so positions and block texts read from the document
// are one further along than the item's text suggests.
RichItem anchored(const QString &text, const QString &name)
{
    RichItem item = para(text);
    // The second field stays empty because these tests look a checkpoint up by its name.
    item.checkpoint = RichCheckpoint{name, QString()};
    return item;
}

// Puts the caret of the view at the first match of the text plus an offset. The offset counts from
// the start of the match and may go past its end: "go" with 3 lands behind the blank of "go ". The
// text has to occur in the document; a failed assertion leaves this helper but not the test that
// called it, which then runs on with the caret where it was.
void linkCaretTo(RichTextEditorWindow *w, const QString &text, int offset = 0)
{
    QTextCursor found = w->document().textDocument()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor c(w->document().textDocument());
    c.setPosition(found.selectionStart() + offset);
    w->documentView->setTextCursor(c);
}

} // namespace

// Checks the kind that a tag gets from its address alone; no window or document is needed. Rows
// that fit two rules fix which one wins.
TEST(RichLinks, LinkKindsInTheirOrder)
{
    // A tag as it is stored with an item, and the number linkKind has to give for it.
    struct Case {
        const char *tag;
        int kind;
    };
    const Case cases[] = {
        {"http://example.org/page.htm", 14},
        {"HTTPS://x.org", 14},
        {"ftp://files.org/a.zip", 14},
        {"site.url", 92},
        {"Start.LNK", 91},
        {"me@example.org", 6},
        {"mailto:me@example.org", 6},
        {"docs/page.html", 42},
        {"PAGE.HTM#part", 42},
        {"page.htm|target=\"_blank\"", 42},
        {"  page.shtml  ", 0},
        {"notes.txt", 0},
        {"#anchor", 0},
        {"", 0},
        {"odd@name.url", 92},
    };
    // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it; the tag is
    // printed to tell them apart.
    for (const Case &c : cases)
        EXPECT_EQ(RichLinks::linkKind(c.tag), c.kind) << c.tag;
    // The text "0" stands for having no tag, so it becomes the empty tag just as empty text does,
    // while other text is taken over as it is.
    EXPECT_EQ(RichLinks::textToTag("0"), "");
    EXPECT_EQ(RichLinks::textToTag(""), "");
    EXPECT_EQ(RichLinks::textToTag("note"), "note");
    EXPECT_EQ(RichLinks::tagToText(""), "");
}

TEST(RichLinks, JumpsByTarget)
{
    using J = RichLinks::Jump;
    // What a link has to lead to. The value is compared with the anchor or with the target,
    // depending on the action, and is left empty for script blocks.
    struct Case {
        const char *tag;
        J::Action action;
        QString value; // anchor or target
    };
    // The page lies in /pages/site, so "sub/page.htm" becomes /pages/site/sub/page.htm and
    // "../up.htm" climbs one folder to /pages/up.htm. Absolute paths and addresses with a scheme
    // stay as they are. An anchor is decoded, "%20" to a blank, because checkpoints are named in
    // plain text.
    const Case cases[] = {
        {"#Part%20Two", J::ScrollToAnchor, "Part Two"},
        {"http://example.org/a b", J::Open, "http://example.org/a b"},
        {"mailto:me@example.org", J::Open, "mailto:me@example.org"},
        {"sub/page.htm", J::Open, "/pages/site/sub/page.htm"},
        {"/abs/file.pdf", J::Open, "/abs/file.pdf"},
        {"http://weird_3", J::ScriptBlock, ""},
        // Only the address is followed: not a link's extra attributes, nor
        // the "|" that Edit Link stores after an address without any.
        {"../up.htm|target=\"_blank\"", J::Open, "/pages/up.htm"},
        {"sub/page.htm|", J::Open, "/pages/site/sub/page.htm"},
        {"http://example.org/a|target=\"_blank\"", J::Open, "http://example.org/a"},
        {"#Part%20Two|", J::ScrollToAnchor, "Part Two"},
        {"http://weird_3|", J::ScriptBlock, ""},
        {"sub/page.htm#part|target=_top", J::Open, "/pages/site/sub/page.htm#part"},
    };
    for (const Case &c : cases) {
        // decideJump only works out what to do from the tag and the page's own file name. It can
        // therefore be tested with paths that do not exist on the computer.
        const J j = RichLinks::decideJump(c.tag, "/pages/site/index.htm");
        EXPECT_EQ(j.action, c.action) << c.tag;
        // Only the field that belongs to the action is compared. Both script rows name block 3, so
        // that number is written out in the last branch.
        if (c.action == J::ScrollToAnchor)
            EXPECT_EQ(j.anchor, c.value) << c.tag;
        else if (c.action == J::Open)
            EXPECT_EQ(j.target, c.value) << c.tag;
        else
            EXPECT_EQ(j.scriptBlock, 3);
    }
    // The file a target names on this computer, to be found before it is opened.
    EXPECT_EQ(RichLinks::decideJump("sub/page.htm#part|target=_top", "/pages/site/index.htm").file,
              "/pages/site/sub/page.htm");
    // A file address is turned into a path, with "%20" decoded, since the path is what gets looked
    // up on disk.
    EXPECT_EQ(RichLinks::decideJump("file:///pages/a%20b.pdf", "/pages/site/index.htm").file, "/pages/a b.pdf");
    // Web and mail addresses name no file here. The empty result keeps them from being looked for
    // on disk and reported as missing.
    EXPECT_EQ(RichLinks::decideJump("http://example.org/a", "/pages/site/index.htm").file, "");
    EXPECT_EQ(RichLinks::decideJump("mailto:me@example.org|", "/pages/site/index.htm").file, "");
}

using LinkWindow = RichToolWindow;

// Emits the view's signal directly, so this covers what the editor does with an activated link and
// leaves the mouse out. The three parts share one window, and the count of sent commands runs on
// through them.
TEST_F(LinkWindow, AnAnchorLinkScrollsToItsCheckpointAndSendsNothing)
{
    RichTextEditorWindow *w = open(path("long.rvf"));
    RichItemList items{para("top")};
    // 200 lines are far more than a window 300 pixels high can show, so the checkpoint starts out
    // of sight and reaching it must move the scroll bar.
    for (int i = 0; i < 200; ++i)
        items.push_back(para(QString("filler line %1").arg(i)));
    items.push_back(anchored("second part", "Part Two"));
    w->document().setItems(items);
    w->resize(500, 300);
    w->show();
    emit w->documentView->linkActivated("#Part%20Two");
    // An anchor in the same page is dealt with inside the editor; the main window must not be
    // asked to open anything.
    EXPECT_EQ(main.count(ccOpenLink), 0);
    EXPECT_GT(w->documentView->verticalScrollBar()->value(), 0);
    // The first character of the block is the checkpoint's own, so it is cut off before the text
    // is compared.
    EXPECT_EQ(w->documentView->textCursor().block().text().mid(1), "second part");

    // A name without a checkpoint does nothing.
    const int at = w->documentView->verticalScrollBar()->value();
    emit w->documentView->linkActivated("#Nowhere");
    EXPECT_EQ(w->documentView->verticalScrollBar()->value(), at);
    EXPECT_EQ(main.count(ccOpenLink), 0);

    // Other targets go to the main window, made absolute against the page.
    ASSERT_TRUE(testsupport::writeAll(path("other.htm"), "<p>other</p>"));
    emit w->documentView->linkActivated("other.htm");
    // ASSERT because the next line takes the last entry of a list that would be empty if nothing
    // had been sent. The count is 1 as neither anchor above sent a command.
    ASSERT_EQ(main.count(ccOpenLink), 1);
    EXPECT_EQ(main.requestFiles.last(), path("other.htm"));
}

// Goes the whole way from a mouse click with Ctrl to the request at the main window, or to the
// message when the file is not there. A local target is looked up first; a web address is passed
// on without that.
TEST_F(LinkWindow, CtrlClickFollowsTheAddressAndNamesAMissingFile)
{
    ASSERT_TRUE(testsupport::writeAll(path("other.htm"), "<p>other</p>"));
    // Either a request or a message is expected, not both: an empty "opened" selects the branch
    // that checks the message.
    struct Case {
        const char *what;
        QString tag;
        QString opened; // empty: nothing is sent to the main window
        QString message;
    };
    // The extra attributes after "|" are dropped, but "#part" stays in what is opened. The lookup
    // on disk goes without it, so the message for "gone.htm#part" names gone.htm alone.
    const Case cases[] = {
        {"a link with a target window", "other.htm|target=\"_blank\"", path("other.htm"), ""},
        {"a link after OK in Edit Link", "other.htm|", path("other.htm"), ""},
        {"a place in another page", "other.htm#part|", path("other.htm") + "#part", ""},
        {"a web address with a target", "http://example.org/|target=_blank", "http://example.org/", ""},
        {"a missing file", "gone.htm|target=\"_blank\"", "", "File not found:\n\n" + path("gone.htm")},
        {"a missing file at a place", "gone.htm#part", "", "File not found:\n\n" + path("gone.htm")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RichTextEditorWindow *w = open(path("links.htm"));
        w->document().setItems({para("see "), run("the link", 4, c.tag), run(" here", 0)});
        w->resize(500, 300);
        w->show();
        // The click below needs a laid-out view, because its place is worked out from the caret's
        // rectangle.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Messages are gathered in one place for the whole program, so those of the row before
        // have to go first.
        DialogService::clearMessages();
        // The main window of the fixture lives through all rows, so each row compares with the
        // count it began with.
        const int sent = main.count(ccOpenLink);
        // Ctrl+click in the middle of the link's text.
        QTextCursor inLink(w->document().textDocument());
        inLink.setPosition(w->document().textDocument()->find("the link").selectionStart() + 3);
        // cursorRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the view itself. Three characters into "the link" the caret stands right behind
        // "the".
        const QPoint at = w->documentView->cursorRect(inLink).center();
        QTest::mouseClick(w->documentView->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        if (c.opened.isEmpty()) {
            EXPECT_EQ(main.count(ccOpenLink), sent);
            EXPECT_EQ(DialogService::messages(), QStringList({c.message}));
        } else {
            ASSERT_EQ(main.count(ccOpenLink), sent + 1);
            EXPECT_EQ(main.requestFiles.last(), c.opened);
            EXPECT_TRUE(DialogService::messages().isEmpty());
        }
        // The next row opens the same path again and should get a window of its own.
        delete w;
    }
}

TEST_F(LinkWindow, TextTypedBesideAScriptStandInIsTheUsersAndIsSaved)
{
    // A doxygen page: the second script begins a paragraph after the
    // stand-in of a comment, the third is followed at once by the
    // paragraph's text.
    const QString page = path("index.html");
    // Works on a copy, since the page is saved further down and the fixture must stay unchanged.
    ASSERT_TRUE(QFile::copy(testsupport::fixture("html_pages/doxygen_script_paragraph.html"), page));
    RichTextEditorWindow *w = open(page);
    w->resize(600, 400);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTextDocument *doc = w->document().textDocument();
    // The scripts are taken from the opened document, so the saved page can be searched for
    // exactly what was read.
    const QString scripts = HtmlPageFile::scriptFileText(w->document().htmlPage().scriptBlocks);
    const QString second = HtmlPageFile::scriptBlock(scripts, 2);
    const QString third = HtmlPageFile::scriptBlock(scripts, 3);
    // Makes sure that numbers 2 and 3 are the scripts the rows below are about. If the fixture
    // changed, the test would stop here and not fail in some puzzling way later.
    ASSERT_TRUE(second.contains("initNavTree"));
    ASSERT_TRUE(third.contains("initMenu"));

    struct Case {
        const char *what;
        QString standIn;
        bool atItsEnd; // else at the start of its paragraph (Home)
        QString typed;
    };
    const Case cases[] = {
        {"at the start of the paragraph a comment and a script begin", "script-link-2", false, "Hello "},
        {"right after a script", "script-link-3", true, "Big "},
        {"at the start of a paragraph whose script text follows", "script-link-3", false, "Here "},
    };
    RichTextView *view = w->documentView;
    view->setFocus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QTextCursor found = doc->find(c.standIn);
        ASSERT_FALSE(found.isNull());
        QTextCursor caret(doc);
        caret.setPosition(c.atItsEnd ? found.selectionEnd() : found.block().position());
        view->setTextCursor(caret);
        QTest::keyClicks(view, c.typed);
        // The typed text is plain text beside the stand-in, which stays as it was.
        const QTextCursor typed = doc->find(c.typed);
        ASSERT_FALSE(typed.isNull());
        QTextCursor inTyped(doc);
        // A cursor reports the format of the character before it, so one step into the match gives
        // the format of its first character. At the start itself it would report the neighbour's.
        inTyped.setPosition(typed.selectionStart() + 1);
        EXPECT_EQ(inTyped.charFormat().stringProperty(RichDocument::TagProperty), QString());
        QTextCursor inStandIn(doc);
        inStandIn.setPosition(doc->find(c.standIn).selectionStart() + 1);
        EXPECT_EQ(inStandIn.charFormat().stringProperty(RichDocument::TagProperty),
                  "http://weird_" + c.standIn.mid(12));
    }
    const QString shown = doc->toPlainText();
    EXPECT_TRUE(shown.contains("Hello script-link-2")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("script-link-3Big Doxygen is")) << shown.toStdString();
    EXPECT_EQ(doc->find("Here ").block(), doc->find("script-link-3").block());

    w->saveFile(page);
    ASSERT_TRUE(w->lastSaveOk());
    const QString saved = QString::fromUtf8(testsupport::readAll(page));
    EXPECT_FALSE(saved.contains("script-link-"));
    // The places are compared as one rising chain: Hello, second script, Here, third script, Big.
    // A part that is not found gives -1, and as the first must be at least 0, a missing one breaks
    // the chain at some step.
    const qsizetype hello = saved.indexOf("Hello ");
    const qsizetype secondAt = saved.indexOf(second);
    const qsizetype here = saved.indexOf("Here ");
    const qsizetype thirdAt = saved.indexOf(third);
    const qsizetype big = saved.indexOf("Big Doxygen is");
    EXPECT_GE(hello, 0);
    EXPECT_LT(hello, secondAt);
    EXPECT_LT(secondAt, here);
    EXPECT_LT(here, thirdAt);
    EXPECT_LT(thirdAt, big);
}

TEST_F(LinkWindow, AScriptStandInIsNotFollowed)
{
    const QString page = path("script.htm");
    ASSERT_TRUE(testsupport::writeAll(page, "<html><body><p>before</p><script>var x = 1;</script><p>after</p></body></html>"));
    RichTextEditorWindow *w = open(page);
    // Without a script read from the page, the checks below would pass or fail for the wrong
    // reason.
    ASSERT_FALSE(w->document().htmlPage().scriptBlocks.isEmpty());
    // Opening the page wrote nothing beside it and opened nothing else.
    EXPECT_FALSE(QFileInfo::exists(HtmlPageFile::scriptFileName(page)));
    EXPECT_EQ(main.count(ccOpenByExtension), 0);
    emit w->documentView->linkActivated("http://weird_1");
    EXPECT_EQ(main.count(ccOpenLink), 0);
    // The number at the end of the address picks the block, counted from 1.
    EXPECT_TRUE(w->statusBar->text().startsWith("script block 1")) << w->statusBar->text().toStdString();
}

TEST_F(LinkWindow, APartKeptAsWrittenIsNotFollowedAndTypingBesideItIsPlainText)
{
    const QString page = path("form.htm");
    ASSERT_TRUE(testsupport::writeAll(page, "<html><body><p>before</p>\n<form action=\"x\"><input name=q></form>\n"
                                            "<p>after</p></body></html>"));
    RichTextEditorWindow *w = open(page);
    ASSERT_EQ(w->document().htmlPage().keptParts.size(), 1);
    emit w->documentView->linkActivated("http://kept_1");
    EXPECT_EQ(main.count(ccOpenLink), 0);
    EXPECT_TRUE(w->statusBar->text().startsWith("part 1 of the page")) << w->statusBar->text().toStdString();
    // The status bar shows the source as well, so the user can tell which part it is.
    EXPECT_TRUE(w->statusBar->text().contains("<form action=\"x\">")) << w->statusBar->text().toStdString();

    w->resize(600, 400);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTextDocument *doc = w->document().textDocument();
    const QTextCursor found = doc->find("form-1");
    ASSERT_FALSE(found.isNull());
    QTextCursor caret(doc);
    caret.setPosition(found.selectionEnd());
    w->documentView->setFocus();
    w->documentView->setTextCursor(caret);
    QTest::keyClicks(w->documentView, "Mine");
    QTextCursor inTyped(doc);
    inTyped.setPosition(doc->find("Mine").selectionStart() + 1);
    EXPECT_EQ(inTyped.charFormat().stringProperty(RichDocument::TagProperty), QString());
    w->saveFile(page);
    ASSERT_TRUE(w->lastSaveOk());
    const QString saved = QString::fromUtf8(testsupport::readAll(page));
    // The form has to come back character for character, even the attribute without quotes, with
    // the typed text after it in a span of its own. Only the white space between the two is left
    // open.
    EXPECT_TRUE(saved.contains(QRegularExpression("<form action=\"x\"><input name=q></form>\\s*<span class=rvts0>Mine")))
        << saved.toStdString();
}

// The link and its extra attributes are stored in one tag, parted by "|". The rows fix when that
// tag is rewritten and that the window counts as modified only then.
TEST_F(LinkWindow, EditLinkKeepsOrReplacesTheExtraAttributes)
{
    struct Case {
        const char *what;
        QString tag;
        QString newLink; // empty: unchanged
        QString newExtra;
        bool ok;
        QString stored;
    };
    // Once something changed, the "|" is written even when there are no extra attributes: "a.htm"
    // becomes "c.htm|". OK without a change leaves "a.htm" without the bar, and Cancel drops what
    // was typed.
    const Case cases[] = {
        {"only the link changed", "a.htm|target=\"_blank\"", "b.htm", "target=\"_blank\"", true,
         "b.htm|target=\"_blank\""},
        {"empty extra", "a.htm", "c.htm", "", true, "c.htm|"},
        {"no change", "a.htm", "a.htm", "", true, "a.htm"},
        {"cancel", "a.htm", "d.htm", "", false, "a.htm"},
    };
    for (const Case &c : cases) {
        RichTextEditorWindow *w = open(path("links.rvf"));
        w->document().setItems({para("see "), run("the link", 4, c.tag), run(" here", 0)});
        // Filling in the items must not count as a change, since the flag is compared at the end.
        w->setModified(false);
        linkCaretTo(w, "link");
        // Takes the place of showing the dialog: it gets the finished dialog, fills it in and
        // returns the result code that closing it would give. It holds references to the current
        // row, so each row sets it anew.
        LinkTools::dialogRunner() = [&](QDialog *d) {
            auto *e = qobject_cast<EditLinkDialog *>(d);
            EXPECT_TRUE(e);
            EXPECT_EQ(e->windowTitle(), "Edit Link");
            EXPECT_EQ(e->textLabel->text(), "the link");
            e->linkEdit->setText(c.newLink);
            e->extraEdit->setText(c.newExtra);
            return c.ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w->editItemProperties();
        // Item 1 is the link between "see " and " here". It must stay one item with its text,
        // whatever happens to the tag.
        EXPECT_EQ(w->document().items()[1].tag, c.stored) << c.what;
        EXPECT_EQ(w->document().items()[1].text, "the link") << c.what;
        EXPECT_EQ(w->isModified(), c.stored != c.tag) << c.what;
        delete w;
    }
}

// One dialog serves for adding, editing and deleting, depending on whether the caret's item has a
// checkpoint. The three calls run in a fixed order and each relies on what the one before left
// behind.
TEST_F(LinkWindow, EditCheckpointAddsEditsAndDeletes)
{
    RichTextEditorWindow *w = open(path("cp.rvf"));
    w->document().setItems({para("alpha"), anchored("beta", "B")});
    // Counts the dialogs shown: 0 adds to "alpha", 1 renames the one of "beta", 2 deletes that of
    // "alpha" again.
    int step = 0;
    LinkTools::dialogRunner() = [&](QDialog *d) {
        auto *cp = qobject_cast<CheckpointDialog *>(d);
        EXPECT_TRUE(cp);
        EXPECT_EQ(cp->windowTitle(), "Edit Checkpoint");
        switch (step++) {
        case 0:
            EXPECT_EQ(cp->statusLabel->text(), "Checkpoint does not exist");
            EXPECT_EQ(cp->okButton->text(), "Add");
            EXPECT_FALSE(cp->deleteButton->isEnabled());
            cp->nameEdit->setText("A");
            return int(CheckpointDialog::Accepted);
        case 1:
            // Checkpoints are numbered from 0 in the order of the document. "A" has just been
            // added in front, so "B" is number 1.
            EXPECT_EQ(cp->statusLabel->text(), "Editing checkpoint #1");
            EXPECT_EQ(cp->nameEdit->text(), "B");
            EXPECT_EQ(cp->okButton->text(), "OK");
            EXPECT_TRUE(cp->deleteButton->isEnabled());
            cp->nameEdit->setText("Beta");
            return int(CheckpointDialog::Accepted);
        default:
            // Deleting is a result code of its own beside accepting, so the caller can tell the
            // two apart.
            return int(CheckpointDialog::Deleted);
        }
    };
    // The caret stands in the middle of the word, yet the checkpoint goes to the item as a whole;
    // the checks below see "alpha" unsplit.
    linkCaretTo(w, "alpha", 2);
    LinkTools::of(w)->editCheckpoint();
    linkCaretTo(w, "beta", 1);
    LinkTools::of(w)->editCheckpoint();
    // A list of its own, read from the document at this moment, so it is fetched again after the
    // deletion.
    std::vector<RichLinks::Checkpoint> all = RichLinks::checkpoints(w->document());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "A");
    EXPECT_EQ(all[1].name, "Beta");
    EXPECT_EQ(w->document().items()[0].checkpoint->name, "A");
    EXPECT_EQ(w->document().items()[0].text, "alpha");
    linkCaretTo(w, "alpha");
    LinkTools::of(w)->editCheckpoint();
    all = RichLinks::checkpoints(w->document());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Beta");
}

TEST_F(LinkWindow, AParagraphThatBeginsWithAnAnchorIsSavedAndShownAgain)
{
    // Typed as a user does: "alpha", a new line, and "omega" given an anchor
    // either before it is typed (on the empty line) or after.
    for (const bool anchorFirst : {true, false}) {
        // Names the order being tried in any failure, as both runs share the same checks.
        SCOPED_TRACE(anchorFirst);
        const QString page = path(anchorFirst ? "a.htm" : "b.htm");
        RichTextEditorWindow *w = open(page);
        // The window is empty at the start and one dialog appears in each run, so the answer can
        // be the same for both.
        LinkTools::dialogRunner() = [](QDialog *d) {
            qobject_cast<CheckpointDialog *>(d)->nameEdit->setText("omega");
            return int(CheckpointDialog::Accepted);
        };
        RichTextView *view = w->documentView;
        QTest::keyClicks(view, "alpha");
        QTest::keyClick(view, Qt::Key_Return);
        if (anchorFirst)
            LinkTools::of(w)->editCheckpoint();
        QTest::keyClicks(view, "omega");
        if (!anchorFirst)
            LinkTools::of(w)->editCheckpoint();
        // Saving is of interest only if the anchor was really set; on the empty line there was no
        // text it could have been given to.
        ASSERT_EQ(RichLinks::checkpoints(w->document()).size(), 1u);
        w->saveFile(page);
        delete w;

        RichTextEditorWindow *again = open(page);
        again->show();
        QApplication::processEvents();
        QTextDocument *doc = again->document().textDocument();
        // The checkpoint's own character would otherwise stand in front of "omega". The page's
        // bytes are printed on failure, since the fault could be in writing or in reading.
        const QString shown = doc->toPlainText().remove(QChar::ObjectReplacementCharacter);
        EXPECT_EQ(shown, "alpha\nomega") << testsupport::readAll(page).toStdString();
        // The position found is that of the checkpoint's character, which stands directly before
        // the text.
        EXPECT_EQ(RichLinks::findCheckpoint(again->document(), "omega"), doc->find("omega").selectionStart() - 1);
        // Both lines are laid out one below the other in the view.
        const QTextBlock omega = doc->find("omega").block();
        ASSERT_TRUE(omega.isValid());
        EXPECT_TRUE(omega.isVisible());
        ASSERT_TRUE(omega.layout());
        EXPECT_GT(omega.layout()->lineCount(), 0);
        // These rectangles are in the coordinates of the document. To compare one with the visible
        // area it has to be moved up by the scroll bar's value, as is done below.
        const QRectF first = doc->documentLayout()->blockBoundingRect(doc->begin());
        const QRectF second = doc->documentLayout()->blockBoundingRect(omega);
        EXPECT_GE(second.top(), first.bottom());
        EXPECT_GT(second.height(), 0);
        EXPECT_TRUE(again->documentView->viewport()->rect().intersects(
            second.translated(0, -again->documentView->verticalScrollBar()->value()).toRect()));
        again->hide();
        delete again;
    }
}

// Covers the window that lists the checkpoints: its command shows and hides it, and a right click
// on an entry puts a link to that checkpoint at the caret of the editor.
TEST_F(LinkWindow, AnchorsWindowListsCheckpointsAndARightClickInsertsALink)
{
    RichTextEditorWindow *w = open(path("Guide.rvf"));
    w->document().setItems({anchored("intro", "Start"), para("text here"), anchored("more", "Part Two")});
    w->show();
    // Sent as a command with the main window as its source, the way a menu reaches the editor, and
    // not by calling the tool directly.
    sendChildCommand(w, ccAnchorBookmark, 0, &main);
    AnchorsWindow *anchors = LinkTools::of(w)->anchorsWindow();
    ASSERT_TRUE(anchors);
    EXPECT_TRUE(anchors->isVisible());
    // The title uses the file's name without folder and ending, followed by two blanks.
    EXPECT_EQ(anchors->windowTitle(), "Guide  Anchors");
    ASSERT_EQ(anchors->tree->topLevelItemCount(), 2);
    EXPECT_EQ(anchors->tree->topLevelItem(1)->text(0), "Part Two");

    linkCaretTo(w, "here");
    const QRect r = anchors->tree->visualItemRect(anchors->tree->topLevelItem(1));
    // visualItemRect is relative to the tree's viewport, so the click has to go there.
    QTest::mouseClick(anchors->tree->viewport(), Qt::RightButton, {}, r.center());
    const RichItemList items = w->document().items();
    // "text ", " " (current style), "Part Two" linked, " " (style 0), "here"
    ASSERT_EQ(items.size(), 5u);
    // The blank put in before the link has the style of the text around it and merges with "text
    // ", which gives two blanks. The one after the link merges with "here" in the same way, so no
    // items of blanks alone remain.
    EXPECT_EQ(items[1].text, "text  ");
    EXPECT_EQ(items[2].text, "Part Two");
    EXPECT_EQ(items[2].style, 4);
    // The name is stored as it is, with its blank and without "%20".
    EXPECT_EQ(items[2].tag, "#Part Two");
    EXPECT_EQ(items[3].text, " here");
    EXPECT_EQ(items[3].style, 0);

    // Closing only hides; Show Anchors again shows it.
    anchors->close();
    EXPECT_FALSE(anchors->isVisible());
    sendChildCommand(w, ccAnchorBookmark, 0, &main);
    EXPECT_TRUE(anchors->isVisible());
    // The command works as a switch: sent while the window is shown, it hides it.
    sendChildCommand(w, ccAnchorBookmark, 0, &main);
    EXPECT_FALSE(anchors->isVisible());

    // A second editor gets an anchors window of its own, and a document without checkpoints gives
    // an empty list.
    RichTextEditorWindow *empty = open(path("none.rvf"));
    LinkTools::of(empty)->showAnchors();
    EXPECT_EQ(LinkTools::of(empty)->anchorsWindow()->tree->topLevelItemCount(), 0);
}

// Follows a link to an anchor through inserting, saving and opening again, and then asks whether
// its checkpoint is still found under the same name.
TEST_F(LinkWindow, ALinkToAnAnchorIsSavedAndReadBack)
{
    const QString page = path("anchors.htm");
    RichTextEditorWindow *w = open(page);
    w->document().setItems({para("go "), anchored("target text", "Part Two")});
    // Three characters from the start of "go" is behind the blank, at the end of the first
    // paragraph.
    linkCaretTo(w, "go", 3);
    // The command takes the name of the anchor from this field, so it has to be set before the
    // command is sent.
    w->requestText = "Part Two";
    sendChildCommand(w, ccInsertAnchorLink, 0, &main);
    w->saveFile(page);
    // The flag is cleared by a save that worked, so this also tells that the file was written.
    ASSERT_FALSE(w->isModified());
    EXPECT_TRUE(testsupport::readAll(page).contains("href=\"#Part Two\"")) << testsupport::readAll(page).toStdString();
    delete w;
    RichTextEditorWindow *again = open(page);
    bool found = false;
    // Looks through the items for the link, so the test does not depend on how reading the page
    // divides the text around it.
    for (const RichItem &item : again->document().items())
        if (item.style == 4 && item.text == "Part Two" && item.tag == "#Part Two")
            found = true;

    EXPECT_TRUE(found);
    // The link still leads to its checkpoint.
    EXPECT_GE(RichLinks::findCheckpoint(again->document(), "Part Two"), 0);
}

// Pasting stands in for dropping here. The address gets a paragraph of its own, and the text typed
// next starts another one in the plain style, so it does not become part of the link.
TEST_F(LinkWindow, ADroppedAddressBecomesALinkOnALineOfItsOwn)
{
    RichTextEditorWindow *w = open(path("drop.rvf"));
    w->document().setItems({para("text")});
    linkCaretTo(w, "text", 4);
    // On the heap because the clipboard takes ownership of it; the local file further down stays
    // with the test and can live on the stack.
    auto *data = new QMimeData;
    data->setUrls({QUrl("https://example.org/x")});
    QApplication::clipboard()->setMimeData(data);
    w->documentView->paste();
    QCoreApplication::processEvents(); // the caret goes to the item after the link
    EXPECT_EQ(w->documentView->textCursor().position(), w->document().itemPosition(3));
    const RichItemList items = w->document().items();
    ASSERT_GE(items.size(), 4u);
    // The new paragraph begins with two blanks in an item of their own and the link follows on the
    // same line, so the paragraph start belongs to the blanks and not to the link.
    EXPECT_EQ(items[1].text, "  ");
    EXPECT_TRUE(items[1].newParagraph);
    EXPECT_EQ(items[2].text, "https://example.org/x");
    EXPECT_EQ(items[2].style, 4);
    EXPECT_EQ(items[2].tag, "https://example.org/x");
    EXPECT_TRUE(items[3].newParagraph);
    EXPECT_EQ(items[3].style, 0);
    // Local files are left to the other tools.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path("x.png"))});
    // False tells the caller that nothing was inserted, so that another tool can take the data.
    EXPECT_FALSE(LinkTools::of(w)->insertUrl(&file));
}

// Checks the tools' entries in the menu as well as the command that the editor reports it can
// carry out.
TEST_F(LinkWindow, ContextMenuOffersAnchorsAndLinkProperties)
{
    RichTextEditorWindow *w = open(path("menu.rvf"));
    w->document().setItems({para("see "), run("the link", 4, "a.htm")});
    linkCaretTo(w, "link");
    // The entries depend on where the caret is, so the menu is brought up to date after the caret
    // was put on the link.
    w->updateContextMenu();
    EXPECT_TRUE(w->editPropertiesAction->isEnabled());
    QStringList texts;
    for (QAction *a : w->contextMenu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains("Edit/Insert Anchor ..."));
    EXPECT_TRUE(texts.contains("Show Anchors"));
    CommandSet set;
    // Fills the set with the commands the editor offers at the moment; the anchors command has to
    // be among them.
    w->getCommands(set);
    EXPECT_TRUE(set.test(ccAnchorBookmark));
}
