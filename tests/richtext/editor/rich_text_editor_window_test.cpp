// The rich-text editor window: opening and saving by format, the frameset
// page, what stands behind an opening's message, saves on close and
// deactivation, Save As, Shift+Enter word lists, the command set, commands
// the window leaves to the base class, style-set reloads, find, page breaks
// and Insert File; and the two plain routines behind find and Shift+Enter.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "tests/richtext/rich_test_documents.h"
#include "richtext/editor/rich_editor_logic.h"
#include "richtext/editor/rich_editor_status_bar.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_search.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"
#include "richtext/layout/rich_text_layout.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using namespace richtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// A cursor at the first occurrence of `text` in the document, moved by `offset`.
QTextCursor caretAt(QTextDocument *doc, const QString &text, int offset = 0)
{
    // A text that is not found gives a null cursor. It is reported with EXPECT, because ASSERT
    // cannot be used in a function that returns a value.
    QTextCursor c = doc->find(text);
    EXPECT_FALSE(c.isNull()) << text.toStdString();
    // A fresh cursor, so the result has no selection. The offset counts from the start of the
    // match: "alpha" with 5 stands right behind the word.
    QTextCursor at(doc);
    at.setPosition(c.selectionStart() + offset);
    return at;
}

} // namespace

// The word at a caret is the one it stands in or touches at either end; on an item that is not
// text there is none.
TEST(RichTextSearch, WordAtCaret)
{
    RichDocument doc;
    RichItem pic;
    pic.style = RichItemStyle::Picture;
    pic.picture = picture(QStringLiteral("p.png"));
    RichItem line;
    line.style = RichItemStyle::BreakLine;
    // Item indexes used below: 0 the text, 1 the picture, 2 the line, 3 the table, 4 the last
    // paragraph.
    doc.setItems({para(QStringLiteral("alpha beta, gamma")), pic, line,
                  table(1, 1, {cell(0, 0, {para(QStringLiteral("cell words"))})}), para(QStringLiteral("end"))});
    QTextDocument *t = doc.textDocument();

    struct Case {
        const char *what;
        QTextCursor cursor;
        QString word;
    };
    // The picture and the line have no text to search for, so their carets are placed by item
    // index.
    QTextCursor onPicture(t);
    onPicture.setPosition(doc.itemPosition(1));
    QTextCursor onLine(t);
    onLine.setPosition(doc.itemPosition(2));
    QTextCursor start(t);
    // In "alpha beta, gamma" the caret at 5 touches the end of "alpha", 6 is the start of "beta",
    // 10 lies between "beta" and its comma, and 14 is inside "gamma". An empty word is expected on
    // the picture and the line.
    const Case cases[] = {
        {"start of the text", start, QStringLiteral("alpha")},
        {"on the blank after a word", caretAt(t, QStringLiteral("alpha"), 5), QStringLiteral("alpha")},
        {"just before a word", caretAt(t, QStringLiteral("beta")), QStringLiteral("beta")},
        {"inside a word", caretAt(t, QStringLiteral("gamma"), 2), QStringLiteral("gamma")},
        {"after a word before a comma", caretAt(t, QStringLiteral("beta"), 4), QStringLiteral("beta")},
        {"picture", onPicture, QString()},
        {"break line", onLine, QString()},
        {"in a table cell", caretAt(t, QStringLiteral("words"), 1), QStringLiteral("words")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wordAtCaret(c.cursor), c.word) << c.what;
}

// The dialog's options and the search's bits are separate sets, so the mapping is checked option
// by option and in combination.
TEST(RichTextSearch, FindOptionsMapToSearchBits)
{
    using O = FindDialogOption;
    struct Case {
        FindDialogOptions options;
        int bits;
    };
    // The literal 7 holds the three search bits together to the values 1, 2 and 4, in whatever
    // order.
    const Case cases[] = {
        {{}, 0},
        {O::MatchCase, RichSearch::MatchCase},
        {O::Down, RichSearch::Down},
        {O::WholeWord, RichSearch::WholeWord},
        {O::MatchCase | O::Down | O::WholeWord, 7},
        // The dialog's own flags change nothing.
        {O::FindNext | O::Replace | O::ReplaceAll | O::HideUpDown, 0},
        {O::Down | O::FindNext | O::Replace, RichSearch::Down},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toRichSearchOptions(c.options), c.bits) << int(c.options);
}

// In "cat concat Cat cat" the words start at 0, 4, 11 and 15, and a further "cat" sits inside
// "concat" at 7. The cursor is passed on from search to search, so each one starts from the match
// before it.
TEST(RichTextSearch, FindsForwardBackwardAndWholeWords)
{
    RichDocument doc;
    doc.setItems({para(QStringLiteral("cat concat Cat cat"))});
    QTextCursor c(doc.textDocument());
    ASSERT_TRUE(findRichText(c, QStringLiteral("cat"), RichSearch::Down | RichSearch::WholeWord | RichSearch::MatchCase));
    EXPECT_EQ(c.selectionStart(), 0);
    // From the match at 0 it passes 7, which is no whole word, and 11, which has another case, and
    // stops at 15.
    ASSERT_TRUE(findRichText(c, QStringLiteral("cat"), RichSearch::Down | RichSearch::WholeWord | RichSearch::MatchCase));
    EXPECT_EQ(c.selectionStart(), 15);
    // Without the Down bit the search goes backward, and without MatchCase the "Cat" at 11 counts.
    ASSERT_TRUE(findRichText(c, QStringLiteral("cat"), RichSearch::WholeWord)); // backward, any case
    EXPECT_EQ(c.selectionStart(), 11);
    EXPECT_FALSE(findRichText(c, QStringLiteral("dog"), RichSearch::Down));
    // A search that fails leaves the cursor on the last match.
    EXPECT_EQ(c.selectionStart(), 11);
}

// Compares the command set of a state with nothing set against one with everything set: what
// depends on the document must be missing from the first, and what does not must be there all the
// same.
TEST(RichEditorLogic, CommandSetFollowsTheDocument)
{
    // By default no flag is set: nothing to save, undo, copy or paste.
    RichEditorCommandState none;
    const CommandSet bare = richEditorCommandSet(none);
    for (int code : {int(ccSave), int(ccUndo), int(ccRedo), int(ccCut), int(ccCopy), int(ccDelete), int(ccPaste),
                     int(ccPasteAs), int(ccPrint), int(ccPrintPreview), int(ccAnchorBookmark)})
        EXPECT_FALSE(bare.test(code)) << code;
    // These codes are offered whatever the state of the document.
    for (int code : {1, 2, 4, 6, 7, 12, 14, 18, 19, 37, 39, 40, 91, 92, 101, 102, 103})
        EXPECT_TRUE(bare.test(code)) << code;
    // All seven flags of the state are set, so a code missing from this set is missing in any
    // state the flags can describe by adding to it.
    RichEditorCommandState all{true, true, true, true, true, true, true};
    const CommandSet full = richEditorCommandSet(all);
    for (int code : {13, 15, 16, 31, 32, 33, 34, 35, 36, 38, 121})
        EXPECT_TRUE(full.test(code)) << code;
    // "Paste As ..." goes with Paste, whatever else there is.
    for (bool canPaste : {false, true}) {
        // The other flags stay set, so a difference between the two rounds can come from canPaste
        // alone.
        RichEditorCommandState s = all;
        s.canPaste = canPaste;
        const CommandSet set = richEditorCommandSet(s);
        EXPECT_EQ(set.test(ccPasteAs), set.test(ccPaste)) << canPaste;
    }
    // Even the full state leaves these two out; the window passes them on to the base class when
    // they are sent to it.
    EXPECT_FALSE(full.test(ccReplace));
    EXPECT_FALSE(full.test(ccGoTo));
}

namespace {

// Fixture for a single editor window without a workbench: a FakeMain takes the commands the window
// sends to its main window, DialogService runs in test mode with its answers queued or handled,
// and the files, settings and word lists lie in a temporary folder.
struct RichWindow : ::testing::Test
{
    QTemporaryDir dir;
    editortest::FakeMain main;
    // QPointer turns null when a window is deleted, so a test may delete its window itself and
    // TearDown does not delete it again.
    QList<QPointer<RichTextEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // The main window is a static pointer to a member of this fixture, so TearDown has to
        // clear it before the fixture goes.
        ChildWindow::setMainWindow(&main);
        installHtmlPageFiles();
        // The clipboard is shared by the whole process; text left in it by another test would turn
        // Paste on.
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The windows go first, while the main window they may still send commands to is set.
        for (const QPointer<RichTextEditorWindow> &w : windows)
            if (w)
                delete w.data();
        ChildWindow::setMainWindow(nullptr);
        RichTextEditorWindow::hooks() = {};
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    // Makes a window and opens the file in it without showing it; tests that need layout, focus or
    // visible panels show it themselves. A path that does not exist is created as an empty file by
    // openFile.
    RichTextEditorWindow *open(const QString &file)
    {
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        // The word lists are pointed into the temporary folder, so Shift+Enter cannot write to
        // lists elsewhere. Neither file exists until a test makes it.
        w->wordListFile = path("zorvo_WordList.cfg");
        w->codeListFile = path("zorvo_CodeList.cfg");
        w->openFile(file);
        return w;
    }
    // Sends real key events to the view, so the text goes in at the caret, which stands at the
    // start of a document just opened.
    void type(RichTextEditorWindow *w, const QString &text)
    {
        w->documentView->setFocus();
        QTest::keyClicks(w->documentView, text);
    }
};

} // namespace

// Opening a path with no file makes the file at once, with zero bytes, and gives an editable
// window that is not modified.
TEST_F(RichWindow, AMissingPageIsCreatedEmpty)
{
    const QString page = path("new.htm");
    RichTextEditorWindow *w = open(page);
    EXPECT_TRUE(QFileInfo::exists(page));
    EXPECT_EQ(readAll(page), QByteArray());
    // An empty document may have no items at all or one blank paragraph; either will do.
    EXPECT_TRUE(w->document().items().empty() || w->document().toPlainText().trimmed().isEmpty());
    EXPECT_EQ(w->windowTitle(), "(htm) " + page);
    EXPECT_EQ(w->kind, ItemKind::HtmlRtfEditor);
    EXPECT_EQ(w->childType, int(ctRichText));
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->statusBar->modeText(), "Edit");
}

// The reader does not take in framesets, so the document stays empty; writing it back would
// replace the frames with an empty page. The window is therefore read-only and refuses even an
// explicit save.
TEST_F(RichWindow, AFramesetPageIsNotReadAndNeverWrittenOver)
{
    const QString page = path("frames.html");
    const QByteArray frames = "<html><frameset cols=\"50%,50%\"><frame src=\"a.htm\"></frameset></html>";
    ASSERT_TRUE(writeAll(page, frames));
    RichTextEditorWindow *w = open(page);
    EXPECT_TRUE(w->document().toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(w->documentView->isReadOnly());
    EXPECT_FALSE(w->readOnlyReason().isEmpty());
    EXPECT_TRUE(w->statusBar->text().contains("frameset"));
    // The reason stands in the status bar without a message box, unlike a page with tables nested
    // too deep.
    EXPECT_TRUE(DialogService::messages().isEmpty());
    // Even a document marked modified is not saved over the page.
    w->setModified(true);
    // Both ways to the disk are tried, the direct save and the one on closing.
    w->saveFile(w->fileName);
    w->close();
    EXPECT_EQ(readAll(page), frames);
}

// Whatever made the document read-only at opening, the status bar must say so, the mode panel must
// not switch it back and closing must leave the file's bytes alone.
TEST_F(RichWindow, ADocumentThatCannotBeEditedSaysReadOnlyInTheStatusBar)
{
    QByteArray longPage = "<html><body>";
    // The loop ends one byte or more above the limit, which makes this a long page with a progress
    // dialog to cancel.
    while (longPage.size() <= RichTextEditorWindow::LargePageBytes)
        longPage += "<p>a paragraph of a long page with <b>bold</b> words</p>";
    longPage += "</body></html>";
    const struct {
        const char *name;
        const char *file;
        QByteArray bytes;
        bool cancel; // the opening is cancelled as soon as it shows its progress
    } cases[] = {
        {"a frameset page", "frames.html", "<html><frameset cols=\"50%\"><frame src=\"a.htm\"></frameset></html>", false},
        {"a file of another program", "old.rvf", "-8 1 3\r\n0 1 an old document of another program\r\n", false},
        {"a long page whose opening was cancelled", "long.html", longPage, true},
        {"a small file asking for a huge table", "huge.rvf",
         readAll(testsupport::fixture(QStringLiteral("rvf/table_of_3_by_33333_in_2468_bytes.rvf"))), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.file);
        ASSERT_TRUE(writeAll(file, c.bytes));
        // Built by hand instead of with open(), because the window has to be shown before the file
        // is read; otherwise the invisible panels would prove nothing.
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->show();
        // Queued before openFile and run when openFile lets events through while reading, since
        // the test itself cannot act until openFile returns.
        if (c.cancel)
            QTimer::singleShot(0, w, [w] {
                if (auto *progress = w->findChild<QProgressDialog *>())
                    progress->cancel();
            });
        w->openFile(file);
        ASSERT_FALSE(w->readOnlyReason().isEmpty());
        ASSERT_TRUE(w->documentView->isReadOnly());
        EXPECT_EQ(w->statusBar->modeText(), "ReadOnly");
        EXPECT_EQ(w->statusBar->modeColor(), bgrToQColor(globalStatusbarPassiveColor()));
        EXPECT_EQ(w->statusBar->text(), w->readOnlyReason());
        EXPECT_FALSE(w->textStylePanel->isVisible());
        // Clicks on the panel cannot make it editable, nor say so.
        for (int click = 1; click <= 2; ++click) {
            // Panel 1 switches an ordinary document between editing and read-only. Two clicks are
            // tried, since a plain toggle would be back at its start after the second.
            emit w->statusBar->panelPressed(1);
            EXPECT_TRUE(w->documentView->isReadOnly()) << click;
            EXPECT_EQ(w->statusBar->modeText(), "ReadOnly") << click;
            EXPECT_FALSE(w->textStylePanel->isVisible()) << click;
        }
        // Marked modified so that closing has something it would normally save; it must close
        // without a write.
        w->setModified(true);
        EXPECT_TRUE(w->close());
        EXPECT_EQ(readAll(file), c.bytes);
    }
}

// Tables nested 22 deep are read with their inner levels flattened: no text is lost, the user is
// told once, and the file stays as it was unless the user edits it.
TEST_F(RichWindow, DeeplyNestedTablesOpenFlattenedWithAMessage)
{
    QByteArray html = "<html><body>";
    // The first loop opens 22 tables, each inside the cell of the one before; the second closes
    // them all from the inside out.
    for (int i = 1; i <= 22; ++i)
        html += "<table><tr><td>level " + QByteArray::number(i);
    for (int i = 0; i < 22; ++i)
        html += "</td></tr></table>";
    html += "</body></html>";
    const QString page = path("nested.htm");
    ASSERT_TRUE(writeAll(page, html));
    RichTextEditorWindow *w = open(page);
    w->resize(600, 400);
    w->show();
    // Laid out and painted: this never ended with all 22 levels.
    w->documentView->viewport()->grab();
    // Said once the window stands in front with the page.
    QApplication::processEvents();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("flattened"));
    // The text of the deepest level is still there, although its table may not be.
    EXPECT_TRUE(w->document().toPlainText().contains("level 22"));
    // Flattening must not count as a change, or closing would write the flattened tables over the
    // page.
    EXPECT_FALSE(w->isModified());
    w->close();
    EXPECT_EQ(readAll(page), html);
}

// The handler takes a picture of the view at the moment the message would be up, which is the one
// point where an empty page could be seen behind it.
TEST_F(RichWindow, ThePageStaysShownWhileItsOpeningMessageIsUp)
{
    QByteArray nested = "<html><body><p>words above the tables</p>";
    for (int i = 1; i <= 22; ++i)
        nested += "<table><tr><td>level " + QByteArray::number(i);
    for (int i = 0; i < 22; ++i)
        nested += "</td></tr></table>";
    nested += "</body></html>";
    QByteArray longPage = "<html><body>";
    while (longPage.size() <= RichTextEditorWindow::LargePageBytes)
        longPage += "<p>a paragraph of a long page with <b>bold</b> words</p>";
    longPage += "</body></html>";
    // One more than the highest progress value, so the comparison with cancelFrom below never
    // comes true.
    constexpr int Never = RichTextEditorWindow::ProgressSteps + 1;
    const struct {
        const char *name;
        const char *file;
        QByteArray bytes;
        // Seven eighths of the way to the styling stage is still within the reading stage, with
        // part of the page already read.
        int cancelFrom; // the progress value from which the opening is cancelled
        const char *message; // a part of the message the opening shows
    } cases[] = {
        {"tables nested too deep", "nested.htm", nested, Never, "flattened"},
        {"a long page cancelled while read", "long.html", longPage, RichTextEditorWindow::StylingProgressFrom * 7 / 8,
         "cancelled"},
    };
    // Compares the pixels with the top left one: an image of a single colour counts as empty, and
    // the first pixel that differs ends the search.
    const auto drawsSomething = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return true;
        return false;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.file);
        ASSERT_TRUE(writeAll(file, c.bytes));
        // Opened in a shown window, as a page read again after a change on
        // disk is: behind the message the window shows what it read, not an
        // empty page.
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->resize(600, 400);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTimer watch;
        // An interval of 0 fires whenever events are answered, also inside openFile, which is how
        // the test gets to the progress dialog while the page is being read.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, w, [&] {
            // The dialog exists just during the opening, so the search may find nothing.
            auto *progress = w->findChild<QProgressDialog *>();
            if (progress && progress->isVisible() && progress->value() >= c.cancelFrom)
                progress->cancel();
        });
        watch.start();
        QImage behindMessage;
        QStringList messages;
        // Each message replaces the picture, while the texts are collected; the first text is the
        // one compared below.
        DialogService::setHandler([&](ShownDialog &d) {
            messages << d.text;
            behindMessage = w->documentView->viewport()->grab().toImage();
            return int(mrOk);
        });
        w->openFile(file);
        watch.stop();
        // The message comes once the window stands in front with the page.
        QApplication::processEvents();
        // The handler holds references to locals of this round, so it is removed before they go.
        DialogService::setHandler({});
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.first().contains(QLatin1String(c.message))) << messages.first().toStdString();
        EXPECT_TRUE(drawsSomething(behindMessage)) << "an empty page behind the message";
        EXPECT_TRUE(drawsSomething(w->documentView->viewport()->grab().toImage()));
    }
}

TEST_F(RichWindow, OnlyAModifiedDocumentIsWrittenOnCloseOrDeactivationOnceWithABak)
{
    const QString file = path("doc.rtf");
    ASSERT_TRUE(writeAll(file, "{\\rtf1\\ansi first version\\par}"));
    RichTextEditorWindow *w = open(file);
    int saves = 0;
    QObject::connect(w, &RichTextEditorWindow::saved, [&saves] { ++saves; });
    // Going from active to no state is the signal of the user leaving the window. Nothing was
    // typed yet, so there is no write and no backup.
    emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(QFileInfo::exists(path("doc.rtf.bak")));

    // Typed at the start of the document, which gives "new first version" in the file.
    type(w, "new ");
    EXPECT_TRUE(w->isModified());
    emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(readAll(path("doc.rtf.bak")), QByteArray("{\\rtf1\\ansi first version\\par}"));
    EXPECT_TRUE(readAll(file).contains("new first version"));
    // Unchanged since: neither deactivation nor closing writes again.
    emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    w->close();
    EXPECT_EQ(saves, 1);
    // The main window hears of the closing once, whether or not it saved.
    EXPECT_EQ(main.count(ccChildClosing), 1);
}

// Types a word into a copy of an RTF file and looks for pieces of the original formatting in what
// is written back.
TEST_F(RichWindow, AnRtfFileKeepsItsParagraphAndCharacterLooksThroughATypedWordAndSave)
{
    const QString file = path("wordpad.rtf");
    // Works on a copy, because the save below writes over the file.
    ASSERT_TRUE(QFile::copy(testsupport::fixture("rtf/wordpad_style.rtf"), file));
    RichTextEditorWindow *w = open(file);
    // The caret stands right before "Plain", so the typed word joins that run: the saved run reads
    // "New Plain words, an" in one group with the same font and size.
    w->documentView->setTextCursor(caretAt(w->document().textDocument(), "Plain"));
    type(w, "New ");
    w->saveFile(w->fileName);
    ASSERT_FALSE(w->isModified());
    const QByteArray saved = readAll(file);
    // The window's style set, given again after opening, keeps the
    // paragraph styles the file needed as well as its text styles.
    // Lengths and line spacing are written as the file gave them.
    for (const char *part : {"\\qc\\sa200\\sl276\\slmult1 {\\f0\\fs22 Centred line}",
                             "\\li720\\fi-360\\ri360\\sb120\\sa200\\sl276\\slmult1 {\\f0\\fs22 Indented",
                             "\\trleft-108", "\\cellx2892", "\\cellx7392",
                             "{\\f0\\fs22 New Plain words, an }{\\f0\\fs22\\i italic}", "Calibri;", "\\cf1 red}"})
        EXPECT_TRUE(saved.contains(part)) << part << "\n" << saved.constData();
}

// The backup's name is the whole file name with ".bak" added, so led.rtf gives led.rtf.bak. With
// the extension replaced, all three would share led.bak and the last save would win.
TEST_F(RichWindow, FilesThatShareTheirBaseNameKeepABackupEach)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"led.rtf", "{\\rtf1\\ansi led as rich text\\par}"},
        {"led.htm", "<html><body><p>led as a page</p></body></html>"},
        {"led.txt", "led as text\n"},
    };
    for (const auto &f : files)
        ASSERT_TRUE(writeAll(path(f.name), f.bytes));
    // All files are saved before any backup is read, so a shared backup would have been written
    // over by then.
    for (const auto &f : files) {
        RichTextEditorWindow *w = open(path(f.name));
        type(w, "new ");
        w->saveFile(w->fileName);
        EXPECT_FALSE(w->isModified()) << f.name;
    }
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(readAll(path(f.name)).contains("new led as")) << readAll(path(f.name)).constData();
        EXPECT_EQ(readAll(path(QLatin1String(f.name) + ".bak")), f.bytes);
    }
}

// Saving a page as RTF makes a copy: the page is saved too, the window stays on the page, and the
// main window is asked to add the new file to its tree.
TEST_F(RichWindow, SaveAsRtfFromAPageWritesBothAndKeepsThePage)
{
    const QString page = path("page.htm");
    ASSERT_TRUE(writeAll(page, "<html><head><title>T</title></head><body><p>Hello page</p></body></html>"));
    RichTextEditorWindow *w = open(page);
    EXPECT_EQ(w->pageTitle(), "T");
    const QString rtf = path("copy.rtf");
    // The hook stands in for the file dialog. It is static, and TearDown clears it.
    RichTextEditorWindow::hooks().askSaveAsName = [&rtf](RichTextEditorWindow *) { return rtf; };
    sendChildCommand(w, ccSaveAs, 0, &main);
    EXPECT_TRUE(readAll(rtf).startsWith("{\\rtf"));
    EXPECT_TRUE(readAll(rtf).contains("Hello page"));
    EXPECT_TRUE(QFileInfo::exists(path("page.htm.bak"))); // the page was written again
    EXPECT_TRUE(readAll(page).contains("Hello page"));
    EXPECT_EQ(w->fileName, page);
    EXPECT_EQ(main.count(ccAddToTree), 0); // posted, not sent
    // The request to the main window waits in the event queue; this delivers it.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(main.count(ccAddToTree), 1);
    EXPECT_EQ(main.requestFiles.last(), rtf);
}

// Shift+Enter adds the word at the caret to a list file: a word in the fixed font goes to the code
// list, another to the word list. A list whose file does not exist is left alone, so the existence
// of the file turns the feature on.
TEST_F(RichWindow, ShiftEnterAddsTheWordToTheListOfItsStyleWhenTheFileExists)
{
    const QString file = path("words.rvf");
    RichTextEditorWindow *w = open(file);
    w->document().setItems({para("plainword here"), para("codeword", TextStyleRole::FixedFont)});
    // The caret is put two characters into the word, and the whole word is still what gets added.
    auto shiftEnterOn = [w](const QString &word) {
        w->documentView->setTextCursor(caretAt(w->document().textDocument(), word, 2));
        QTest::keyClick(w->documentView, Qt::Key_Return, Qt::ShiftModifier);
    };
    // An unchanged number of items shows that Shift+Enter put no new line or paragraph into the
    // document.
    const int items = int(w->document().items().size());
    shiftEnterOn("codeword");
    shiftEnterOn("plainword");
    EXPECT_FALSE(QFileInfo::exists(w->codeListFile));
    EXPECT_FALSE(QFileInfo::exists(w->wordListFile));
    EXPECT_EQ(int(w->document().items().size()), items); // the key is swallowed

    // The list ends without a line break. One has to be written before the new word, or the file
    // would read "firstcodeword".
    ASSERT_TRUE(writeAll(w->codeListFile, "first"));
    shiftEnterOn("codeword");
    shiftEnterOn("plainword");
    EXPECT_EQ(readAll(w->codeListFile), QByteArray("first\ncodeword\n"));
    // The second key press was on "plainword", whose list still has no file; it is neither created
    // nor is the word put into the other list.
    EXPECT_FALSE(QFileInfo::exists(w->wordListFile));
    // The list in memory follows the file.
    EXPECT_TRUE(w->codeList.contains("codeword"));

    // An empty file is enough to turn the list on, and the first word then gets no blank line
    // before it.
    ASSERT_TRUE(writeAll(w->wordListFile, ""));
    shiftEnterOn("plainword");
    EXPECT_EQ(readAll(w->wordListFile), QByteArray("plainword\n"));
    EXPECT_EQ(readAll(w->codeListFile), QByteArray("first\ncodeword\n"));
}

// The same six commands are checked twice: first with an untouched document and an empty
// clipboard, then after typing, selecting and filling the clipboard.
TEST_F(RichWindow, CommandSetWithoutSelectionOrClipboard)
{
    RichTextEditorWindow *w = open(path("c.rvf"));
    CommandSet s;
    w->getCommands(s);
    for (int code : {int(ccSave), int(ccCut), int(ccCopy), int(ccDelete), int(ccPaste), int(ccUndo)})
        EXPECT_FALSE(s.test(code)) << code;
    // The typing brings Save and Undo, the selection below Cut, Copy and Delete, and the text on
    // the clipboard Paste.
    type(w, "some text");
    w->documentView->selectAll();
    auto *data = new QMimeData;
    data->setText("clip");
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    w->getCommands(s);
    for (int code : {int(ccSave), int(ccCut), int(ccCopy), int(ccDelete), int(ccPaste), int(ccUndo)})
        EXPECT_TRUE(s.test(code)) << code;
}

// A command without a handler here must reach the base class, which answers with a message naming
// its code. The messages are cleared for each code, so each must give exactly that one.
TEST_F(RichWindow, CommandsItDoesNotHandleGoToTheBaseClass)
{
    RichTextEditorWindow *w = open(path("u.rvf"));
    for (int code : {int(ccExport), int(ccInsertFile), int(ccReplace), int(ccGoTo), int(ccPrint), int(ccGenerateJalDoc)}) {
        DialogService::clearMessages();
        sendChildCommand(w, code, 0, &main);
        EXPECT_EQ(DialogService::messages(), QStringList{"Unknown Message from parent = " + QString::number(code)});
    }
}

// Window a changes its own style sets and saves them; b learns of it through the settings file and
// a ccReloadSettings sent by the main window, not from a directly.
TEST_F(RichWindow, SavedStyleSetsRestyleEveryOpenWindow)
{
    RichTextEditorWindow *a = open(path("a.rvf"));
    RichTextEditorWindow *b = open(path("b.rvf"));
    // The main window answers ccSettingsChanged with ccReloadSettings to every rich-text window.
    struct Relay : QObject, ChildCommandReceiver {
        void childCommand(const ChildMessage &m) override
        {
            if (m.code == ccSettingsChanged)
                for (RichTextEditorWindow *w : RichTextEditorWindow::openWindows())
                    sendChildCommand(w, ccReloadSettings, 0, this);
        }
    } relay;
    // The relay has to be the main window before the save, since that is when ccSettingsChanged is
    // sent.
    ChildWindow::setMainWindow(&relay);
    a->styleSets().set(1).textStyles[0].font.size = 23;
    a->saveStyleSets();
    // The change must be in the settings file, as that is where the other window reads it.
    EXPECT_EQ(IniFile(path("settings.ini")).readInteger("RVStyle1", "Text0Size", 0), 23);
    // Both are checked: the style the open document is shown with, and the window's own copy of
    // the sets.
    EXPECT_EQ(b->document().styleSet().textStyle(0).font.size, 23);
    EXPECT_EQ(b->styleSets().set(1).textStyles[0].font.size, 23);
    // The relay is a local and goes at the end of this test, before TearDown deletes the windows,
    // so the main window is put back here.
    ChildWindow::setMainWindow(&main);
}

// A save the window makes by itself reports a failure once and not again on the next leaving; a
// save the user asks for reports it every time; and closing asks before the text is lost.
TEST_F(RichWindow, AFailedSaveIsReportedButNotTwiceInARowOnDeactivation)
{
    QDir(dir.path()).mkdir("sub");
    const QString file = path("sub/doc.txt");
    RichTextEditorWindow *w = open(file);
    type(w, "text");
    // With the folder gone the save cannot write, while the window and its text are still there.
    QDir(path("sub")).removeRecursively();
    emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().startsWith("ERROR: cannot save " + file));
    // The document stays modified after the failure, so a later save tries again.
    EXPECT_TRUE(w->isModified());
    sendChildCommand(w, ccSave, 0, &main); // asked for: reported again
    EXPECT_EQ(DialogService::messages().size(), 2);
    // Closing would lose the text: the user is asked once, and No keeps the window.
    DialogService::clearMessages();
    // Queued beforehand, because the question is asked and answered inside closeQuery.
    DialogService::queueAnswer(mrNo);
    EXPECT_FALSE(w->closeQuery());
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_TRUE(DialogService::shown().front().text.endsWith("Close it anyway and lose the changes ?"));
    // Yes lets the window close although the text was never written.
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(w->closeQuery());
}

// In "one two one" the matches are at 0 and 8. The dialog's search sets the text that findAgain
// repeats, true going forward and false backward.
TEST_F(RichWindow, FindSelectsTheMatchOrSaysCantFind)
{
    RichTextEditorWindow *w = open(path("f.rvf"));
    w->document().setItems({para("one two one")});
    w->documentView->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(w->findFromDialog("one", FindDialogOption::Down | FindDialogOption::WholeWord));
    EXPECT_EQ(w->documentView->textCursor().selectedText(), "one");
    // Starts from the selected match at 0, so it goes on to 8 and does not find the same word
    // again.
    EXPECT_TRUE(w->findAgain(true));
    EXPECT_EQ(w->documentView->textCursor().selectionStart(), 8);
    EXPECT_TRUE(w->findAgain(false));
    EXPECT_EQ(w->documentView->textCursor().selectionStart(), 0);
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_FALSE(w->findFromDialog("three", FindDialogOption::Down));
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().front().text, "Can't find");
    EXPECT_EQ(DialogService::shown().front().caption, "Search complete");
    // Just the dialog's search shows a message; a repeated search that fails returns false and
    // leaves the number of dialogs at one.
    EXPECT_FALSE(w->findAgain(true)); // F3 only beeps
    EXPECT_EQ(DialogService::shown().size(), 1u);
}

// Ctrl+Enter splits the paragraph at the caret and marks the second half to start a new page.
// Inside a table cell the key must change nothing.
TEST_F(RichWindow, CtrlEnterBreaksThePageButNotInATable)
{
    RichTextEditorWindow *w = open(path("p.rvf"));
    w->document().setItems({para("before after"), table(1, 1, {cell(0, 0, {para("in cell")})})});
    w->documentView->setTextCursor(caretAt(w->document().textDocument(), "after"));
    QTest::keyClick(w->documentView, Qt::Key_Return, Qt::ControlModifier);
    RichItemList items = w->document().items();
    // At least three items: the two halves "before " and "after", and the table behind them.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[1].text, "after");
    EXPECT_TRUE(items[1].pageBreakBefore);
    // A copy of the whole item list, so that any change made by the key in the cell shows in the
    // comparison, not just a page break.
    const RichItemList before = w->document().items();
    w->documentView->setTextCursor(caretAt(w->document().textDocument(), "cell"));
    QTest::keyClick(w->documentView, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->document().items(), before);
}

// A file is inserted at the caret, here the end of the document; one that cannot be read returns
// false with a single error box.
TEST_F(RichWindow, InsertFileInsertsAtTheCaretOrSaysErrorReadingFile)
{
    RichTextEditorWindow *w = open(path("i.rvf"));
    w->document().setItems({para("start")});
    ASSERT_TRUE(writeAll(path("add.txt"), "added line\n"));
    QTextCursor end(w->document().textDocument());
    end.movePosition(QTextCursor::End);
    w->documentView->setTextCursor(end);
    // The number goes with the kind of file: 3 for the text file here, 1 for the .rvf file below.
    EXPECT_TRUE(w->insertFile(path("add.txt"), 3));
    EXPECT_TRUE(w->document().toPlainText().contains("added line"));
    ASSERT_TRUE(writeAll(path("bad.rvf"), "not ours"));
    EXPECT_FALSE(w->insertFile(path("bad.rvf"), 1));
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().front().text, "Error reading file");
    EXPECT_EQ(DialogService::shown().front().caption, "Error");
}

// Clicking the mode panel with unsaved text asks to save first, then makes the page read-only and
// hides what is used for editing; a second click brings it back.
TEST_F(RichWindow, ReadOnlyToggleAsksToSaveAndHidesTheToolPanels)
{
    const QString file = path("r.txt");
    RichTextEditorWindow *w = open(file);
    w->show();
    type(w, "changed");
    // Queued before the click, as the question is asked inside the emit.
    DialogService::queueAnswer(mrYes);
    emit w->statusBar->panelPressed(1);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().front().text, "The resource has already been changed\rSave the changes ?\r");
    // The file was created empty at opening; the one paragraph is written with a line break at its
    // end.
    EXPECT_EQ(readAll(file), QByteArray("changed\n"));
    EXPECT_TRUE(w->ReadOnly);
    EXPECT_TRUE(w->documentView->isReadOnly());
    EXPECT_FALSE(w->textStylePanel->isVisible());
    EXPECT_FALSE(w->paraStylePanel->isVisible());
    EXPECT_FALSE(w->documentView->cellGridShown());
    EXPECT_EQ(w->statusBar->modeText(), "ReadOnly");
    EXPECT_EQ(w->contextMenuFor(), 0);
    // The typing before the switch is still in the undo history: the
    // read-only page neither offers nor carries out its undo.
    CommandSet commands;
    w->getCommands(commands);
    EXPECT_FALSE(commands.test(ccUndo));
    const QString shown = w->document().toPlainText();
    // Makes sure the typed text is there before Undo is sent; without it the comparison after Undo
    // would prove nothing.
    ASSERT_TRUE(shown.startsWith("changed"));
    // Sent straight to the window, past the command set, so the window itself has to refuse it.
    sendChildCommand(w, ccUndo, 0, &main);
    EXPECT_EQ(w->document().toPlainText(), shown);
    emit w->statusBar->panelPressed(1);
    EXPECT_FALSE(w->ReadOnly);
    EXPECT_TRUE(w->paraStylePanel->isVisible());
    // Still the one dialog from before: switching back to editing has nothing to save and asks
    // nothing.
    EXPECT_EQ(DialogService::shown().size(), 1u);
}

// Panel 0 of the status bar opens a box for the page's title. Typing in it shows in the status bar
// at once and marks the document modified; the title reaches the file with the next save.
TEST_F(RichWindow, TheTitleBoxOfAPageIsSavedAsTheTitle)
{
    const QString page = path("t.htm");
    RichTextEditorWindow *w = open(page);
    w->show();
    emit w->statusBar->panelPressed(0);
    ASSERT_TRUE(w->htmlTitleEdit->isVisible());
    QTest::keyClicks(w->htmlTitleEdit, "My page");
    EXPECT_EQ(w->statusBar->text(), "My page");
    EXPECT_TRUE(w->isModified());
    // Return closes the box and keeps what was typed.
    QTest::keyClick(w->htmlTitleEdit, Qt::Key_Return);
    EXPECT_FALSE(w->htmlTitleEdit->isVisible());
    w->saveFile(page);
    EXPECT_TRUE(readAll(page).contains("<title>My page</title>"));
    // A text file has no title box.
    RichTextEditorWindow *t = open(path("x.txt"));
    t->show();
    emit t->statusBar->panelPressed(0);
    EXPECT_FALSE(t->htmlTitleEdit->isVisible());
}

// The number given is added to the key names, so entry 3 writes "ln3" for the position and "edfn3"
// for the file name.
TEST_F(RichWindow, WindowStateKeepsTheScrollPositionUnderLn)
{
    RichTextEditorWindow *w = open(path("s.rvf"));
    IniFile ini(path("state.ini"));
    w->writeWindowState(ini, "Opened Files", 3);
    EXPECT_TRUE(ini.valueExists("Opened Files", "ln3"));
    EXPECT_EQ(ini.readString("Opened Files", "edfn3", ""), path("s.rvf"));
}

// A long page is read and styled before the view lays it out, and the view
// then lays it out in steps from the top: right after opening, its end is
// not laid out yet (laying it out on every change made long pages quadratic).
TEST_F(RichWindow, ALongPageIsLaidOutByTheViewFromTheTopAfterItWasRead)
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < 3000; ++i)
        html += "<p>paragraph " + QByteArray::number(i) + " with <b>bold</b> words</p><ul><li>item</li></ul>";
    html += "<p>the end</p></body></html>";
    const QString page = path("long.html");
    ASSERT_TRUE(writeAll(page, html));
    // The window is shown and exposed before the file is opened, so that the view could lay the
    // page out during the opening if it wanted to.
    auto *w = new RichTextEditorWindow(path("settings.ini"));
    windows << w;
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->openFile(page);
    QTextDocument *doc = w->document().textDocument();
    ASSERT_TRUE(doc->toPlainText().endsWith("the end"));
    // A block without lines has not been laid out. The text is complete at this point, as checked
    // above, so just the layout is still behind.
    EXPECT_EQ(doc->lastBlock().layout()->lineCount(), 0);
    EXPECT_EQ(w->documentView->textCursor().position(), 0);
    // Asking for the size of the whole document makes the layout finish, since the height is not
    // known before that.
    doc->documentLayout()->documentSize();
    EXPECT_GT(doc->lastBlock().layout()->lineCount(), 0);
    w->hide();
}

// Two sources meet here: the page gives the background, and a rvf.css in its folder gives the
// number of the style set. The set must not put its own background over the page's.
TEST_F(RichWindow, APageKeepsItsBackgroundAndTheStyleSetOfItsFolder)
{
    const QString page = path("bg.htm");
    ASSERT_TRUE(writeAll(page, "<html><body bgcolor=\"#FFFF00\"><p>yellow</p></body></html>"));
    // Written before the opening, which is when the folder's style set is chosen.
    ASSERT_TRUE(writeAll(path("rvf.css"), "STYLESET{set: 2;}\n"));
    RichTextEditorWindow *w = open(page);
    EXPECT_EQ(w->styleSetNumber(), 2);
    // The page writes red, green, blue as FFFF00; BgrColor has blue in the high byte, so the same
    // yellow is 0x00FFFF.
    EXPECT_EQ(w->document().styleSet().backgroundColor, BgrColor(0x00FFFF));
}

TEST_F(RichWindow, APageKeepsTheCaptionOfItsTable)
{
    // doxygen-doc's tables.html: the window's style set has no style for a
    // caption; the one the reader added stays, so the caption is written back.
    const QString page = path("caption.html");
    ASSERT_TRUE(writeAll(page, "<html><body><table class=\"doxtable\">\n<caption>Complex table</caption>\n"
                               "<tr><th>Column 1</th></tr></table></body></html>"));
    RichTextEditorWindow *w = open(page);
    // Saved without a change by the user: an explicit save writes the page anyway, which makes
    // this a round trip through reader and writer.
    w->saveFile(w->fileName);
    EXPECT_TRUE(readAll(page).contains("<caption>Complex table</caption")) << readAll(page).constData();
}

// Deleting the window while its view has the keyboard makes the view lose the focus in the middle
// of the destruction. Whatever the window does on a change of focus must cope with that, with and
// without unsaved text.
TEST_F(RichWindow, AShownActiveWindowWithTheKeyboardCanBeDeleted)
{
    const QString page = path("focus.htm");
    ASSERT_TRUE(writeAll(page, "<html><body><p>some words</p><table><tr><td>cell</td></tr></table></body></html>"));
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        RichTextEditorWindow *w = open(page);
        w->resize(600, 400);
        w->show();
        w->activateWindow();
        // A widget gets the keyboard focus just in an active window, so this has to come before
        // setFocus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->documentView->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->documentView->hasFocus(); }, 2000));
        if (modified)
            type(w, QStringLiteral("typed "));
        // The view loses the keyboard while the window goes.
        delete w;
        // Lets through events posted during the destruction; one that still reached for the
        // deleted window would show here.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
    }
}

// openFile answers events while it reads, styles and lays out a long page, so the user can resize,
// close, save or cancel in the middle. The cases cancel at different stages. In all of them the
// file must keep its bytes, and a page that was cut short must end up read-only.
TEST_F(RichWindow, ALongPageShowsProgressAndCanBeCancelledWithoutLosingThePage)
{
    // Two long pages: one opens at its top, one was saved scrolled down.
    const auto longPage = [](const QByteArray &head) {
        QByteArray html = "<html><head><title>long</title>" + head + "</head><body>";
        for (int i = 0; html.size() <= RichTextEditorWindow::LargePageBytes; ++i) {
            html += "<p>paragraph " + QByteArray::number(i) + " with <b>bold</b> and <a href=\"x.htm\">linked</a> words</p>";
            // A table after paragraphs 0, 50, 100 and so on, so the page is not made of plain
            // paragraphs alone.
            if (i % 50 == 0)
                html += "<table border=\"1\"><tr><td>cell " + QByteArray::number(i) + "</td><td>two</td></tr></table>";
        }
        return html + "<p>the end</p></body></html>";
    };
    const QByteArray topHtml = longPage("");
    const QByteArray scrolledHtml = longPage("<meta name=\"vscrollpos\" content=\"25\" />");
    // One paragraph without a space, as a pasted base64 picture.
    QByteArray wordHtml = "<html><head><title>long</title></head><body><p>";
    for (quint32 x = 3; wordHtml.size() <= RichTextEditorWindow::LargePageBytes;) {
        // A fixed start value gives the same letters in every run, and quint32 wraps around
        // without harm. From 3 the first x is 3310558080; shifted by 16 it is 50515, and 50515 %
        // 62 is 47, the letter "v". The remainder stays within the 62 characters.
        x = x * 1103515245u + 12345u;
        wordHtml += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[(x >> 16) % 62];
    }
    wordHtml += "</p><p>the end</p></body></html>";
    ASSERT_TRUE(writeAll(path("long.html"), topHtml));
    ASSERT_TRUE(writeAll(path("scrolled.html"), scrolledHtml));
    ASSERT_TRUE(writeAll(path("word.html"), wordHtml));

    constexpr int Never = RichTextEditorWindow::ProgressSteps + 1;
    // Lies below any progress value, so a plain "value >= cancelFrom" would be true from the
    // start; the code below checks for it by name.
    constexpr int atOnce = -1;
    const struct {
        const char *name;
        const char *file;
        // A reference to one of the three pages above, so the long texts are not copied for each
        // case.
        const QByteArray &html;
        int cancelFrom; // the progress value from which the page filled in is cancelled
    } cases[] = {
        {"read to the end", "long.html", topHtml, Never},
        {"cancelled while read", "long.html", topHtml, atOnce},
        {"cancelled while given its looks", "long.html", topHtml, RichTextEditorWindow::StylingProgressFrom},
        {"scrolled, read to the end", "scrolled.html", scrolledHtml, Never},
        {"scrolled, cancelled while laid out", "scrolled.html", scrolledHtml, RichTextEditorWindow::LayoutProgressFrom},
        {"cancelled while laid out", "long.html", topHtml, RichTextEditorWindow::LayoutProgressFrom},
        {"one long paragraph, read to the end", "word.html", wordHtml, Never},
        {"one long paragraph, cancelled before it is laid out", "word.html", wordHtml,
         RichTextEditorWindow::StylingProgressFrom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(c.file);
        const bool cancel = c.cancelFrom != Never;
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->resize(800, 600);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Runs as soon as the window answers events while the page is read.
        bool reading = true;
        bool answered = false;
        bool progressShown = false;
        QTimer::singleShot(0, w, [&] {
            // Stays false if this first runs after openFile has returned, as `reading` is false by
            // then: it shows that events were answered during the reading.
            answered = reading;
            // A new width while the page is read must not lay it out.
            w->resize(700, 600);
            auto *progress = w->findChild<QProgressDialog *>();
            progressShown = progress && progress->isVisible();
            // Neither closing nor saving a half-read page may happen.
            w->setModified(true);
            // The document is marked modified, so closing would normally save it. While the page
            // is being read the window refuses to close, and the save after it must not write; the
            // file's bytes are compared once openFile is back.
            EXPECT_FALSE(w->close());
            w->saveFile(w->fileName);
            // Cancelled last, after the checks that need the reading to be still going on.
            if (progress && c.cancelFrom == atOnce)
                progress->cancel();
        });
        // Runs every time events are answered: what the bar shows once the
        // whole page stands in the document, and a cancel there.
        int firstAfterFill = -1;
        bool notLaidOutWhenFilled = false;
        int lastShown = -1;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, w, [&] {
            auto *progress = w->findChild<QProgressDialog *>();
            if (!progress || !progress->isVisible())
                return;
            lastShown = progress->value();
            // The page's last paragraph tells that the text is complete. The block before the last
            // one is looked at too, as an empty block may follow it.
            const QTextBlock last = w->document().textDocument()->lastBlock();
            if (last.text() != "the end" && last.previous().text() != "the end")
                return;
            // Done on the first call after the text is complete; later calls just follow the
            // progress and cancel.
            if (firstAfterFill < 0) {
                firstAfterFill = progress->value();
                // A null page size means that no width has been given to the document yet, so
                // nothing has been laid out.
                notLaidOutWhenFilled = w->document().textDocument()->pageSize().isNull();
                w->setModified(true);
                EXPECT_FALSE(w->close());
                w->saveFile(w->fileName);
            }
            // Reached just when the whole text is in the document, so these cases are cancelled
            // during styling or layout, not while reading.
            if (progress->value() >= c.cancelFrom && c.cancelFrom != atOnce)
                progress->cancel();
        });
        watch.start();
        w->openFile(page);
        watch.stop();
        reading = false;
        EXPECT_TRUE(answered);
        EXPECT_TRUE(progressShown);
        // The progress dialog must be gone and the view must paint again, whether the opening
        // ended by itself or was cancelled.
        EXPECT_EQ(w->findChild<QProgressDialog *>(), nullptr);
        EXPECT_TRUE(w->documentView->updatesEnabled());
        EXPECT_EQ(readAll(page), c.html);
        // Cancelled at once, the document was never filled, so firstAfterFill is still -1 and
        // there is nothing to compare.
        if (c.cancelFrom != atOnce) {
            // Events were answered after the document was filled, and the
            // bar had moved on to the looks of the page by then.
            EXPECT_GE(firstAfterFill, RichTextEditorWindow::StylingProgressFrom);
            // The width the window got meanwhile had not reached the page:
            // the whole page would have been laid out in one piece.
            EXPECT_TRUE(notLaidOutWhenFilled);
        }
        if (!cancel) {
            EXPECT_EQ(lastShown, RichTextEditorWindow::ProgressSteps);
            EXPECT_TRUE(w->document().textDocument()->toPlainText().trimmed().endsWith("the end"))
                << w->document().textDocument()->toPlainText().right(80).toStdString();
            EXPECT_TRUE(w->readOnlyReason().isEmpty());
            // Both timers marked the half-read document as modified; an opening that comes to its
            // end has to clear that.
            EXPECT_FALSE(w->isModified());
            // Read, the page has the view's width of now.
            EXPECT_EQ(qRound(w->document().textDocument()->pageSize().width()),
                      w->documentView->viewport()->width());
            // The page was saved with a scroll position of 25, counted in steps of ScrollStep, so
            // the scroll bar must stand at 25 times that step.
            if (QByteArray(c.file) == "scrolled.html")
                EXPECT_EQ(w->documentView->verticalScrollBar()->value(), 25 * RichTextView::ScrollStep);
        } else {
            if (c.cancelFrom != atOnce)
                EXPECT_GE(lastShown, c.cancelFrom);
            // What was put into the document by then stays, laid out only
            // as far as the layout had come: nothing of the page while it
            // was read, all its text afterwards.
            QTextDocument *text = w->document().textDocument();
            if (c.cancelFrom == atOnce) {
                EXPECT_TRUE(w->document().toPlainText().trimmed().isEmpty());
            } else {
                EXPECT_TRUE(w->document().toPlainText().trimmed().endsWith("the end"));
                auto *layout = qobject_cast<RichTextLayout *>(text->documentLayout());
                ASSERT_NE(layout, nullptr);
                // A position of 0 or more says that the layout was stopped, and where. Less than
                // half of the characters shows that cancelling did not first lay out the rest.
                EXPECT_GE(layout->stoppedAt(), 0);
                EXPECT_LT(layout->stoppedAt(), text->characterCount() / 2);
                // Stopped inside the long paragraph, after about a screenful
                // of lines, also once the view has its width.
                QApplication::processEvents();
                // The long paragraph is the first block of its page. The upper limit shows that
                // its layout stopped inside the paragraph, and the lower one that there is
                // something to see.
                EXPECT_LE(text->begin().layout()->lineCount(), 200);
                EXPECT_GT(text->begin().layout()->lineCount(), 0);
            }
            // Read-only, and saying so: a save would cut the page short.
            EXPECT_TRUE(w->documentView->isReadOnly());
            EXPECT_TRUE(w->readOnlyReason().contains("cancelled"));
            EXPECT_TRUE(w->readOnlyReason().contains("read-only"));
            // Said once the window stands in front with the page.
            QApplication::processEvents();
            ASSERT_EQ(DialogService::messages().size(), 1);
            // The message and the reason kept by the window are the same text, so the status bar
            // and the dialog cannot differ.
            EXPECT_EQ(DialogService::messages().first(), w->readOnlyReason());
            DialogService::clearMessages();
            w->setModified(true);
            // With the opening over, the window closes again, but without saving, although it is
            // marked modified.
            EXPECT_TRUE(w->close());
            EXPECT_EQ(readAll(page), c.html);
        }
        // Deleted here so that the next case starts with a single window; its entry in `windows`
        // turns null.
        delete w;
    }
}
