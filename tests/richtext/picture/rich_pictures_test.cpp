// Pictures of the rich-text editor: the names of the picture files beside a
// page, Insert Image of real pictures, pasted and captured bitmaps, the
// picture tool on a picture, "Image Orginal Size", formulas rendered by the
// real mimetex (and a renderer that never ends), the formula editor and its
// template pages, and files dropped on the document.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/formula/formula_editor_dialog.h"
#include "richtext/formula/formula_renderer.h"
#include "richtext/formula/formula_templates.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "richtext/picture/image_file_naming.h"
#include "richtext/picture/picture_file.h"
#include "richtext/picture/picture_tool_window.h"
#include "richtext/picture/rich_pictures.h"
#include "richtext/picture/screen_capture_overlay.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QString GeanyPngPicture = QStringLiteral("/usr/share/doc/geany/html/images/find_dialog.png");
const QString XsltGifPicture = QStringLiteral("/usr/share/doc/libxslt1-dev/html/node.gif");

QString identifyPicture(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {file});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Runs real editor windows without a user. The places where RichPictures would open a dialog or
// grab the screen are replaceable static functions, and each test puts a lambda there that plays
// the user's part. Pages, settings and word lists live in dir; programDir stands in for the
// program's folder.
struct PictureWindow : ::testing::Test
{
    QTemporaryDir dir;
    QTemporaryDir programDir;
    editortest::FakeMain main;
    // QPointer turns null when a test deletes a window itself, so TearDown does not delete it a
    // second time.
    QList<QPointer<RichTextEditorWindow>> windows;
    QString oldExeDir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        installHtmlPageFiles();
        RichTextEditorWindow::hooks() = {};
        RichPictures::install();
        // The formula picture and edited templates go to a folder of the test.
        oldExeDir = exeDir;
        // exeDir is global to the process; the old value is kept in oldExeDir and put back in
        // TearDown.
        exeDir = programDir.path() + "/";
        FormulaRenderer::setProgram({});
    }
    void TearDown() override
    {
        // A capture shows the window; like the main window, close before deleting.
        for (const QPointer<RichTextEditorWindow> &w : windows)
            if (w) {
                w->hide();
                delete w.data();
            }
        ChildWindow::setMainWindow(nullptr);
        RichTextEditorWindow::hooks() = {};
        RichFileIo::setHtmlHandlers({}, {});
        // These functions outlive the test, and some of the lambdas refer to its local variables.
        // Without the reset a later test could call one whose variables are gone.
        RichPictures::askImageFile() = nullptr;
        // The two dialog functions go back to running exec() instead of being emptied.
        RichPictures::execPictureTool() = [](PictureToolWindow *t) { return t->exec(); };
        RichPictures::execFormulaEditor() = [](FormulaEditorDialog *d) { return d->exec(); };
        ScreenCaptureOverlay::chooseRectangle() = nullptr;
        RichPictures::grabScreen() = nullptr;
        FormulaRenderer::setProgram({});
        exeDir = oldExeDir;
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    // The file need not exist: several tests open a new page this way and just use its name for
    // the pictures beside it.
    RichTextEditorWindow *open(const QString &file)
    {
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->wordListFile = path("zorvo_WordList.cfg");
        w->codeListFile = path("zorvo_CodeList.cfg");
        w->openFile(file);
        return w;
    }
    // Collects the pictures in document order. The shared pointers keep the listed pictures alive
    // after the document has replaced its own, so call this again after each edit to see the new
    // state.
    static QList<std::shared_ptr<const RichPicture>> pictures(RichTextEditorWindow *w)
    {
        QList<std::shared_ptr<const RichPicture>> out;
        forEachRichItem(w->document().items(), [&out](const RichItem &item, int) {
            if (item.picture)
                out << item.picture;
            return true;
        });
        return out;
    }
    // Puts the caret before the first picture of the document.
    static void caretOnFirstPicture(RichTextEditorWindow *w)
    {
        QTextDocument *doc = w->document().textDocument();
        for (int pos = 0; pos < doc->characterCount(); ++pos) {
            // Selects one character at a time, because charFormat() of a plain caret describes the
            // character before it. With the selection from pos to pos + 1 it describes the
            // character at pos, and the caret is then put back to pos, in front of the picture.
            QTextCursor c(doc);
            c.setPosition(pos);
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            if (c.charFormat().isImageFormat()) {
                c.clearSelection();
                c.setPosition(pos);
                w->documentView->setTextCursor(c);
                return;
            }
        }
        // Records the failure but does not end the calling test, which goes on with the caret
        // where it was.
        ADD_FAILURE() << "no picture";
    }
};

} // namespace

TEST(ImageFileNaming, NextFreeNumberByKind)
{
    QTemporaryDir dir;
    // The extra dot is deliberate: only ".htm" is dropped, so the pictures are named after
    // "notes.page".
    const QString page = dir.filePath("notes.page.htm");
    struct Case {
        const char *format;
        const char *name;
    };
    const Case cases[] = {
        {"png", "notes.page_img1.png"}, {"gif", "notes.page_img1.gif"}, {"jpeg", "notes.page_img1.jpg"},
        {"jpg", "notes.page_img1.jpg"}, {"bmp", "notes.page_img1.png"}, {"", "notes.page_img1.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newImageFileName(page, c.format), QString::fromLatin1(c.name)) << c.format;
    writeAll(dir.filePath("notes.page_img1.png"), "x");
    // Numbers are counted for each extension separately: a taken img1.png moves PNG on to 2 and
    // leaves GIF at 1.
    EXPECT_EQ(newImageFileName(page, "png"), "notes.page_img2.png");
    EXPECT_EQ(newImageFileName(page, "gif"), "notes.page_img1.gif");
    writeAll(dir.filePath("notes.page_img3.png"), "x");
    // The first gap is used, not the highest number plus one: with 1 and 3 taken the answer is
    // still 2.
    EXPECT_EQ(newImageFileName(page, "png"), "notes.page_img2.png");
}

TEST_F(PictureWindow, InsertImageStoresEachKindUnderItsOwnExtension)
{
    ASSERT_TRUE(QFileInfo::exists(GeanyPngPicture));
    ASSERT_TRUE(QFileInfo::exists(XsltGifPicture));
    const QString page = path("page.htm");
    RichTextEditorWindow *w = open(page);
    // A BMP made here: stored as PNG under ".png".
    QImage bmp(20, 10, QImage::Format_RGB32);
    // The BMP is made on the spot and must come out as PNG, which its first bytes show below.
    bmp.fill(Qt::blue);
    ASSERT_TRUE(bmp.save(path("drawn.bmp"), "BMP"));

    struct Case {
        QString file;
        QString name;
        QByteArray magic;
    };
    const Case cases[] = {
        {GeanyPngPicture, "page_img1.png", QByteArray("\x89PNG", 4)},
        {XsltGifPicture, "page_img1.gif", "GIF8"},
        {path("drawn.bmp"), "page_img2.png", QByteArray("\x89PNG", 4)},
        {GeanyPngPicture, "page_img3.png", QByteArray("\x89PNG", 4)},
    };
    // The expected names follow from counting by extension: the GIF gets its own img1, the BMP
    // becomes the second PNG, and the Geany picture inserted again is stored as a third file
    // rather than shared with the first.
    for (const Case &c : cases) {
        RichPictures::askImageFile() = [&c](RichTextEditorWindow *) { return c.file; };
        RichPictures::of(w)->insertImageDialog();
        const QString stored = path(c.name);
        ASSERT_TRUE(QFileInfo::exists(stored)) << c.name.toStdString();
        EXPECT_TRUE(readAll(stored).startsWith(c.magic)) << c.name.toStdString();
        EXPECT_FALSE(identifyPicture(stored).isEmpty()) << c.name.toStdString();
    }
    // A GIF is copied byte for byte and not encoded again.
    EXPECT_EQ(readAll(path("page_img1.gif")), readAll(XsltGifPicture));
    const auto pics = pictures(w);
    ASSERT_EQ(pics.size(), 4);
    EXPECT_EQ(pics[1]->name, "page_img1.gif");
    EXPECT_EQ(pics[1]->imageFileName, "page_img1.gif");

    // Saved and read back, every picture loads by its name.
    w->saveFile(page);
    // Deletes the window before the page is opened again, so the pictures below can come just from
    // the saved page and the files beside it.
    delete w;
    RichTextEditorWindow *again = open(page);
    const auto back = pictures(again);
    ASSERT_EQ(back.size(), 4);
    for (const auto &p : back)
        EXPECT_FALSE(p->image().isNull()) << p->name.toStdString();

    // A file that is no picture: the message, nothing inserted.
    writeAll(path("bad.png"), "not a picture");
    DialogService::clearMessages();
    // insertImage() takes the path directly, without the file question; it returns false and
    // reports the path in one message.
    EXPECT_FALSE(RichPictures::of(again)->insertImage(path("bad.png")));
    EXPECT_EQ(DialogService::messages(), QStringList{"Cannot read picture from file " + path("bad.png")});
}

TEST_F(PictureWindow, PastedAndCapturedBitmapsBecomeFilesBesideThePage)
{
    RichTextEditorWindow *w = open(path("page.htm"));
    RichPictures *p = RichPictures::of(w);
    // A null image is turned down before a file name is used up, so the next bitmap still becomes
    // img1.
    EXPECT_FALSE(p->pasteBitmap(QImage()));
    EXPECT_TRUE(pictures(w).isEmpty());
    QImage bitmap(30, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    ASSERT_TRUE(p->pasteBitmap(bitmap));
    EXPECT_TRUE(QImage(path("page_img1.png")).size() == QSize(30, 20));

    // A capture: the marked part of the screen.
    QImage screen(200, 100, QImage::Format_RGB32);
    screen.fill(Qt::red);
    // The screen is replaced by a plain 200 x 100 image and the marking by a fixed rectangle, so
    // the stored file must measure 40 x 30.
    RichPictures::grabScreen() = [screen] { return screen; };
    ScreenCaptureOverlay::chooseRectangle() = [](const QImage &) { return QRect(10, 10, 40, 30); };
    p->captureScreen();
    EXPECT_EQ(QImage(path("page_img2.png")).size(), QSize(40, 30));
    EXPECT_FALSE(w->capturePending);
    // A cancelled capture inserts nothing.
    ScreenCaptureOverlay::chooseRectangle() = [](const QImage &) { return QRect(); };
    // A null rectangle is how a cancelled marking is reported; no third file may appear, and the
    // page keeps its two pictures.
    p->captureScreen();
    EXPECT_FALSE(QFileInfo::exists(path("page_img3.png")));
    EXPECT_EQ(pictures(w).size(), 2);
}

// A picture alone on the clipboard (a screenshot, "xclip -t image/png"):
// Paste is offered, and both Edit > Paste and Ctrl+V store it beside the page.
TEST_F(PictureWindow, APictureOnTheClipboardPastesWithPasteAndCtrlV)
{
    enum class How { EditPaste, CtrlV };
    // Each way of pasting gets a page of its own, so that both times the stored picture is the
    // first one, "_img1.png".
    for (const How how : {How::EditPaste, How::CtrlV}) {
        SCOPED_TRACE(how == How::EditPaste ? "Edit > Paste" : "Ctrl+V");
        const QString page = how == How::EditPaste ? "edit.htm" : "keys.htm";
        RichTextEditorWindow *w = open(path(page));
        QImage shot(24, 16, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        auto *data = new QMimeData;
        data->setImageData(shot);
        // The clipboard takes ownership of data, so it is not deleted here. It holds an image and
        // no text, which makes the picture alone the reason for offering Paste.
        QApplication::clipboard()->setMimeData(data);

        CommandSet commands;
        w->getCommands(commands);
        EXPECT_TRUE(commands.test(ccPaste));
        if (how == How::EditPaste) {
            // Takes the route of a command sent by the main window; the other branch sends the key
            // press straight to the document view.
            sendChildCommand(w, ccPaste, 0, &main);
        } else {
            w->documentView->setFocus();
            QTest::keyClick(w->documentView, Qt::Key_V, Qt::ControlModifier);
        }
        const QString file = path(QFileInfo(page).completeBaseName() + "_img1.png");
        EXPECT_EQ(QImage(file).size(), QSize(24, 16));
        ASSERT_EQ(pictures(w).size(), 1);
        EXPECT_EQ(pictures(w).first()->name, QFileInfo(file).fileName());
    }
}

TEST_F(PictureWindow, FreehandAndPictureToolRewriteThePictureFile)
{
    RichTextEditorWindow *w = open(path("page.htm"));
    RichPictures *p = RichPictures::of(w);
    bool sawFreehand = false;
    // Plays the user in the picture tool: it writes a picture of another size into the tool's file
    // and answers OK. The editor then has to read the file again, which is why the width
    // afterwards is 120.
    RichPictures::execPictureTool() = [&](PictureToolWindow *tool) {
        sawFreehand = true;
        // The tool writes the edited picture into its file.
        QImage drawn(120, 60, QImage::Format_RGB32);
        drawn.fill(Qt::black);
        EXPECT_TRUE(drawn.save(tool->picturePath(), "PNG"));
        return int(QDialog::Accepted);
    };
    p->insertFreehand();
    ASSERT_TRUE(sawFreehand);
    const QString file = path("page_img1.png");
    EXPECT_EQ(QImage(file).size(), QSize(120, 60));
    auto pics = pictures(w);
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(pics[0]->name, "page_img1.png");
    EXPECT_EQ(pics[0]->width, 120);
    // No second file for the drawing.
    EXPECT_FALSE(QFileInfo::exists(path("page_img2.png")));

    // Shown smaller, then back at its own size.
    caretOnFirstPicture(w);
    // The second visit rewrites the same file as 50 x 40; the item in the page has to be replaced
    // and take over the new size.
    RichPictures::execPictureTool() = [](PictureToolWindow *tool) {
        QImage drawn(50, 40, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        drawn.save(tool->picturePath(), "PNG");
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(p->editPictureItem(false));
    pics = pictures(w);
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(pics[0]->width, 50);
    EXPECT_EQ(pics[0]->height, 40);
}

// A drawing goes into the page only on OK: Cancel (also after the tool has
// saved once, leaving its copy of the blank) inserts nothing, keeps the
// selected text and leaves no file beside the page. A kept drawing replaces
// the selection, and Undo takes it back as one step.
TEST_F(PictureWindow, FreehandGoesInOnlyOnOk)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Each pass has its own folder, so the list of files after Cancel is not mixed with the
        // files of the other pass.
        QTemporaryDir pageDir;
        const QString page = pageDir.filePath("page.htm");
        writeAll(page, "<html><body><p>one two</p></body></html>");
        RichTextEditorWindow *w = open(page);
        QTextCursor c = w->documentView->textCursor();
        c.movePosition(QTextCursor::End);
        // Moving back to the start of the word while keeping the anchor selects "two", the text a
        // kept drawing has to replace.
        c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
        w->documentView->setTextCursor(c);
        const QString drawing = pageDir.filePath("page_img1.png");
        RichPictures::execPictureTool() = [&](PictureToolWindow *tool) {
            EXPECT_EQ(tool->picturePath(), drawing);
            // Nothing in the page while the user draws.
            EXPECT_TRUE(pictures(w).isEmpty());
            QString error;
            // Leaves a "page_img1_org.png" beside the drawing, as a save inside the tool would.
            // Cancel has to remove both files.
            EXPECT_TRUE(PictureFile::makeBackupOnce(tool->picturePath(), &error)) << error.toStdString();
            QImage drawn(80, 30, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            EXPECT_TRUE(drawn.save(tool->picturePath(), "PNG"));
            // The page's caret may move while the tool has the keyboard (it
            // did under a window manager); the drawing goes where the user
            // asked for it.
            w->documentView->moveCursor(QTextCursor::Start);
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        };
        RichPictures::of(w)->insertFreehand();
        const QString text = w->document().textDocument()->toPlainText();
        if (!ok) {
            EXPECT_TRUE(pictures(w).isEmpty());
            EXPECT_EQ(text, "one two");
            EXPECT_FALSE(w->isModified());
            EXPECT_EQ(QDir(pageDir.path()).entryList(QDir::Files), QStringList{"page.htm"});
            continue;
        }
        ASSERT_EQ(pictures(w).size(), 1);
        EXPECT_EQ(pictures(w)[0]->name, "page_img1.png");
        EXPECT_EQ(pictures(w)[0]->width, 80);
        // A picture counts as one character in the document's plain text, the object replacement
        // character, standing where "two" was.
        EXPECT_EQ(text, "one " + QString(QChar::ObjectReplacementCharacter));
        EXPECT_TRUE(QFileInfo::exists(drawing));
        // One undo has to bring back the selected text as well as remove the picture; were they
        // two steps, "two" would still be missing.
        w->document().textDocument()->undo();
        EXPECT_EQ(w->document().textDocument()->toPlainText(), "one two");
    }
}

TEST_F(PictureWindow, ImageOrginalSizeShowsThePictureAtItsOwnSize)
{
    const QString page = path("page.htm");
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    img.save(path("pic.png"));
    // The page shows the 64 x 32 picture at 10 x 5, so going back to its own size is a visible
    // change.
    writeAll(page, "<html><body><p><img width=10 height=5 alt=\"\" src=\"pic.png\"></p></body></html>");
    RichTextEditorWindow *w = open(page);
    ASSERT_EQ(pictures(w).size(), 1);
    EXPECT_EQ(pictures(w)[0]->width, 10);
    caretOnFirstPicture(w);
    RichPictures *p = RichPictures::of(w);
    // The menu's actions are enabled or disabled as it is about to open, so the signal is sent by
    // hand instead of showing the menu.
    emit w->contextMenu->aboutToShow();
    EXPECT_TRUE(p->originalSizeAction->isEnabled());
    EXPECT_FALSE(p->editFormulaAction->isEnabled());
    p->originalSizeAction->trigger();
    EXPECT_EQ(pictures(w)[0]->width, 64);
    EXPECT_EQ(pictures(w)[0]->height, 32);
    EXPECT_TRUE(w->isModified());
}

TEST_F(PictureWindow, FormulasRenderedByMimetex)
{
    ASSERT_TRUE(FormulaRenderer::available()) << "mimetex missing";
    const QString page = path("page.htm");
    RichTextEditorWindow *w = open(page);
    RichPictures::execFormulaEditor() = [](FormulaEditorDialog *d) {
        // The dialog is not run here, so activate() is called by hand; it puts the formula the
        // dialog was given into the memo and the size box.
        d->activate();
        d->formulaEdit->setPlainText("x^2");
        d->render();
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(RichPictures::of(w)->editFormula(QString(), QString()));
    const QString gif = path("page_img1.gif");
    EXPECT_TRUE(readAll(gif).startsWith("GIF87a"));
    auto pics = pictures(w);
    ASSERT_EQ(pics.size(), 1);
    // The formula is kept in the picture's alternative text behind "formula:", with its size
    // command in front. Editing it later starts from this text, so the prefix and the command must
    // both be stored.
    EXPECT_EQ(pics[0]->altText, "formula:\\Large x^2");
    EXPECT_EQ(pics[0]->imageFileName, "page_img1.gif");
    const QByteArray first = readAll(gif);

    // Edited again: the same file, rewritten, and the old picture replaced.
    caretOnFirstPicture(w);
    emit w->contextMenu->aboutToShow();
    EXPECT_TRUE(RichPictures::of(w)->editFormulaAction->isEnabled());
    QString seen;
    RichPictures::execFormulaEditor() = [&seen](FormulaEditorDialog *d) {
        d->activate();
        seen = d->formulaEdit->toPlainText();
        d->formulaEdit->setPlainText("x^2 + y^2");
        d->render();
        return int(QDialog::Accepted);
    };
    RichPictures::of(w)->editFormulaAction->trigger();
    // The memo shows the formula without "\Large"; that part goes into the size box.
    EXPECT_EQ(seen, "x^2");
    EXPECT_NE(readAll(gif), first);
    EXPECT_TRUE(readAll(gif).startsWith("GIF87a"));
    // The formula keeps its file: the GIF is rewritten in place and no second number is used.
    EXPECT_FALSE(QFileInfo::exists(path("page_img2.gif")));
    pics = pictures(w);
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(pics[0]->altText, "formula:\\Large x^2 + y^2");
}

TEST_F(PictureWindow, AFormulaEditedAgainKeepsTheSizeItWasMadeWith)
{
    ASSERT_TRUE(FormulaRenderer::available()) << "mimetex missing";
    RichTextEditorWindow *w = open(path("page.htm"));
    RichPictures::execFormulaEditor() = [](FormulaEditorDialog *d) {
        d->activate();
        d->formulaEdit->setPlainText("x^2");
        // Size 5 stands for "\LARGE", so the stored text has to carry that command and not the
        // "\Large" of the box's starting value 4.
        d->sizeSpin->setValue(5);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(RichPictures::of(w)->editFormula(QString(), QString()));
    ASSERT_EQ(pictures(w).size(), 1);
    EXPECT_EQ(pictures(w)[0]->altText, "formula:\\LARGE x^2");

    // Edit Formula and OK, twice: the size box shows the size, the memo the
    // formula alone, and the formula stays as it was.
    for (int i = 0; i < 2; ++i) {
        caretOnFirstPicture(w);
        emit w->contextMenu->aboutToShow();
        QString memo;
        // A size of -1 afterwards would show that the editor was not opened at all.
        int size = -1;
        RichPictures::execFormulaEditor() = [&](FormulaEditorDialog *d) {
            d->activate();
            memo = d->formulaEdit->toPlainText();
            size = d->sizeSpin->value();
            return int(QDialog::Accepted);
        };
        // Done twice because a mistake would build up: a command left in the memo would get
        // another one in front with each OK.
        RichPictures::of(w)->editFormulaAction->trigger();
        EXPECT_EQ(memo, "x^2") << i;
        EXPECT_EQ(size, 5) << i;
        ASSERT_EQ(pictures(w).size(), 1);
        EXPECT_EQ(pictures(w)[0]->altText, "formula:\\LARGE x^2") << i;
    }
}

TEST_F(PictureWindow, AFormulaIsOneArgumentAndARendererThatHangsIsStopped)
{
    ASSERT_TRUE(FormulaRenderer::available());
    const QString cwd = QDir::currentPath();
    // The files x, y and z would be created in the current folder if a shell ran the formula, so
    // that folder is made the test's own.
    QDir::setCurrent(dir.path());
    const QString gif = path("f.gif");
    // The quotes, $(...) and backticks would be carried out by a shell. As one argument to the
    // program they are nothing but characters of the formula, so no file appears; whether the
    // rendering succeeds does not matter here.
    FormulaRenderer::render(QStringLiteral("\\Large \"; touch x; \" $(touch y) `touch z`"), gif);
    for (const char *name : {"x", "y", "z"})
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromLatin1(name)))) << name;
    // The current folder belongs to the whole process and has to be put back before other tests
    // run.
    QDir::setCurrent(cwd);

    // A renderer that never ends is stopped, and no picture counts as made.
    const QString hang = path("hang.sh");
    // exec replaces the shell with sleep, so stopping the started process stops the sleep itself
    // and leaves no child behind.
    writeAll(hang, "#!/bin/sh\nexec sleep 1000\n");
    // Without the execute bit the script could not be started, and the test would meet the failed
    // start instead of the hang.
    QFile::setPermissions(hang, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FormulaRenderer::setProgram(hang);
    QString error;
    EXPECT_FALSE(FormulaRenderer::render("\\Large x", gif, &error));
    EXPECT_FALSE(error.isEmpty());

    // A missing renderer: the message names mimetex and its package.
    FormulaRenderer::setProgram(path("no-such-renderer"));
    RichTextEditorWindow *w = open(path("page.htm"));
    DialogService::clearMessages();
    EXPECT_FALSE(RichPictures::of(w)->editFormula(QString(), QString()));
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("mimetex"));
}

TEST_F(PictureWindow, FormulaEditorSizeCommandsLinesAndWipe)
{
    FormulaEditorDialog d;
    EXPECT_EQ(d.windowTitle(), "MimeTex  Formula  Editor");
    EXPECT_EQ(d.sizeSpin->value(), 4);
    struct Case {
        QString formula;
        int size;
        QString memo;
    };
    // Whatever size command a formula starts with goes into the size box,
    // and rendering gives the formula back as it came.
    const Case cases[] = {
        {"\\Large x", 4, "x"},
        {"\\small x", 1, "x"},
        {"\\LARGE x^2", 5, "x^2"},
        {"\\Huge a\\\\b", 7, "a\nb"},
        {"\\tiny \\Large y", 0, "\\Large y"},
        {"\\LARGEx", 0, "\\LARGEx"},
    };
    for (const Case &c : cases) {
        // Starts each case from 0, so a size left over from the case before cannot pass for the
        // right answer.
        d.sizeSpin->setValue(0);
        d.Formula = c.formula;
        d.activate();
        EXPECT_EQ(d.sizeSpin->value(), c.size) << c.formula.toStdString();
        EXPECT_EQ(d.formulaEdit->toPlainText(), c.memo) << c.formula.toStdString();
        // Formula now holds what activate() made of it. Running activate() on that once more must
        // change neither the formula nor the memo, or each visit to the editor would alter it.
        const QString rendered = d.Formula;
        d.activate();
        EXPECT_EQ(d.Formula, rendered) << c.formula.toStdString();
        EXPECT_EQ(d.formulaEdit->toPlainText(), c.memo) << c.formula.toStdString();
    }
    d.sizeSpin->setValue(4);
    d.formulaEdit->setPlainText("a\nb");
    d.render();
    EXPECT_EQ(d.Formula, "\\Large a\\\\b");
    d.sizeSpin->setValue(1);
    // Changing the size box is enough to update Formula; render() is not called in between.
    EXPECT_EQ(d.Formula, "\\small a\\\\b");

    // An empty memo wipes the preview and leaves the last picture file.
    d.formulaEdit->setPlainText("y");
    d.render();
    const QImage shown = d.previewImage();
    // There has to be a picture first, or the wipe below would have nothing to clear.
    ASSERT_FALSE(shown.isNull());
    ASSERT_TRUE(QFileInfo::exists(FormulaRenderer::picturePath()));
    d.formulaBackground = Qt::white;
    d.formulaEdit->setPlainText("");
    d.render();
    EXPECT_EQ(d.Formula, "");
    const QImage wiped = d.previewImage();
    for (int y = 0; y < wiped.height(); ++y)
        for (int x = 0; x < wiped.width(); ++x)
            ASSERT_EQ(wiped.pixel(x, y), QColor(Qt::white).rgba()) << x << "," << y;
    EXPECT_TRUE(QFileInfo::exists(FormulaRenderer::picturePath()));

    // The fill stops at the border colour.
    QImage framed(10, 10, QImage::Format_ARGB32);
    framed.fill(Qt::black);
    // Column 5 becomes a wall from top to bottom. The fill starts at (1, 1), so it reaches (4, 9)
    // on the left, while (6, 0) behind the wall stays black.
    for (int i = 0; i < 10; ++i)
        framed.setPixel(5, i, FormulaEditorDialog::wipeBorderColor().rgba());
    FormulaEditorDialog::floodFill(framed, QPoint(1, 1), Qt::white, FormulaEditorDialog::wipeBorderColor());
    EXPECT_EQ(framed.pixel(4, 9), QColor(Qt::white).rgba());
    EXPECT_EQ(framed.pixel(6, 0), QColor(Qt::black).rgba());
}

TEST(FormulaTemplates, PageLayout)
{
    // Counts 7 pixels for each character, so the expected rectangles do not depend on the fonts
    // installed.
    const auto width = [](const QString &text) { return int(text.size()) * 7; };
    // A caption alone: an empty page of the smallest size.
    FormulaTemplateLayout empty = layoutFormulaTemplate({"Empty"}, width);
    EXPECT_EQ(empty.caption, "Empty");
    EXPECT_TRUE(empty.buttons.isEmpty());
    EXPECT_EQ(empty.size, QSize(100, 300));

    const QString longLine(40, QLatin1Char('x'));
    // The first entry is the caption, "-" a separator and "|" the start of a new column. A button
    // is its text plus 4 wide: "ab" gives 18, "abcd" 32 and "c" 11, while the long line's 284 is
    // cut to 120.
    const FormulaTemplateLayout l = layoutFormulaTemplate({"Page", "ab", "-", "abcd", "|", longLine, "c"}, width);
    ASSERT_EQ(l.buttons.size(), 4);
    // Column 1: widest 28 + 4 = 32; column 2: cut to 120.
    EXPECT_EQ(l.buttons[0].rect, QRect(2, 2, 18, 16));
    EXPECT_EQ(l.buttons[0].line, 1);
    EXPECT_EQ(l.buttons[1].rect, QRect(2, 34, 32, 16));
    EXPECT_EQ(l.buttons[2].rect, QRect(38, 2, 120, 16));
    EXPECT_EQ(l.buttons[2].line, 5);
    EXPECT_EQ(l.buttons[3].rect, QRect(38, 18, 11, 16));
    ASSERT_EQ(l.separators.size(), 1);
    // The separator is 10 high but takes a whole row of 16, which puts "abcd" at 18 + 16 = 34. Its
    // width is the column's 32 + 4.
    EXPECT_EQ(l.separators[0], QRect(0, 18, 36, 10));
    ASSERT_EQ(l.columnLines.size(), 1);
    EXPECT_EQ(l.columnLines[0].x(), 34);
    EXPECT_EQ(l.size, QSize(32 + 4 + 120 + 4 + 10, 4 + 16 * 3 + 30));
}

TEST_F(PictureWindow, TemplatePagesComeFromTheFilesAndEditRebuildsThem)
{
    writeAll(programDir.filePath("formula_templates_0.txt"), "Help text\n");
    writeAll(programDir.filePath("formula_templates_2.txt"), "Greek\n\\alpha\n\\beta\n");
    writeAll(programDir.filePath("formula_templates_5.txt"), "Only a caption\n");
    // The dialog is made after the files are written, since its pages are expected right after
    // construction.
    FormulaEditorDialog d;
    EXPECT_EQ(d.helpEdit->toPlainText(), "Help text");
    EXPECT_FALSE(d.helpEdit->isEnabled());
    // File 0 gives the help page, and files 2 and 5 one page each. Numbers without a file leave no
    // empty tab, so page 1 comes from file 2.
    ASSERT_EQ(d.pages->count(), 3);
    EXPECT_EQ(d.pages->tabText(1), "Greek");
    EXPECT_EQ(d.pages->tabText(2), "Only a caption");
    EXPECT_TRUE(d.pages->widget(2)->findChildren<QToolButton *>().isEmpty());
    const QList<QToolButton *> buttons = d.pages->widget(1)->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 2);
    d.formulaEdit->setPlainText("y=");
    QTextCursor c = d.formulaEdit->textCursor();
    // setPlainText() leaves the caret at the start; the button inserts at the caret, so it is
    // moved behind "y=" first.
    c.movePosition(QTextCursor::End);
    d.formulaEdit->setTextCursor(c);
    buttons[1]->click();
    EXPECT_EQ(d.formulaEdit->toPlainText(), "y=\\beta");

    // "Edit" on the help page unlocks the help text; a changed help is kept.
    d.pages->setCurrentIndex(0);
    d.editClicked();
    EXPECT_TRUE(d.helpEdit->isEnabled());
    d.helpEdit->setPlainText("My notes");
    // setPlainText() clears the modified flag, so it is set by hand, as typing would do; done()
    // then stores the help even though the dialog is rejected.
    d.helpEdit->document()->setModified(true);
    d.done(QDialog::Rejected);
    // ... as the user's copy; the shipped file stays as it is and is read no more.
    EXPECT_EQ(readAll(userDataDir() + "formula_templates_0.txt"), "My notes\n");
    EXPECT_EQ(readAll(programDir.filePath("formula_templates_0.txt")), "Help text\n");
    EXPECT_EQ(formulaTemplateFile(0), userDataDir() + "formula_templates_0.txt");
    // Removes the user's copy, which would otherwise be read instead of the shipped help by later
    // tests.
    QFile::remove(userDataDir() + "formula_templates_0.txt");
}

TEST_F(PictureWindow, DroppedFiles)
{
    const QString page = path("pages/page.htm");
    QDir().mkpath(path("pages"));
    QDir().mkpath(path("elsewhere"));
    RichTextEditorWindow *w = open(page);
    RichPictures *p = RichPictures::of(w);

    // A BMP made by ImageMagick: a PNG beside the page with the next free number.
    writeAll(path("pages/page_img1.png"), "taken");
    const QString bmp = path("elsewhere/shot.bmp");
    QProcess convert;
    // The "BMP3:" prefix tells ImageMagick which format to write, whatever the file name says.
    convert.start("convert", {"-size", "16x8", "xc:red", "BMP3:" + bmp});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(bmp));
    // A PNG keeps its own file and path.
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::cyan);
    png.save(path("elsewhere/own.png"));
    // An HTML page without a title: its path is the link text.
    writeAll(path("elsewhere/untitled.html"), "<html><head><title></title></head><body>x</body></html>");

    EXPECT_TRUE(p->dropFiles({bmp, path("elsewhere/own.png"), path("elsewhere/untitled.html")}));
    EXPECT_EQ(QImage(path("pages/page_img2.png")).size(), QSize(16, 8));
    // The three files are the ones the test put there: shot.bmp, own.png and untitled.html.
    EXPECT_EQ(QDir(path("elsewhere")).entryList(QDir::Files).size(), 3); // nothing written there
    const auto pics = pictures(w);
    ASSERT_EQ(pics.size(), 2);
    // Dropped pictures are named by their full path, unlike inserted ones, which carry the bare
    // file name.
    EXPECT_EQ(pics[0]->name, path("pages/page_img2.png"));
    EXPECT_EQ(pics[1]->name, path("elsewhere/own.png"));
    EXPECT_EQ(pics[1]->imageFileName, path("elsewhere/own.png"));
    // The check of the link target sits inside the walk and would not run at all if no such item
    // existed; this flag makes that case fail.
    bool linked = false;
    forEachRichItem(w->document().items(), [&](const RichItem &item, int) {
        if (item.style == 4 && item.text == path("elsewhere/untitled.html")) {
            linked = true;
            // The tag holds the target before its first "|", written relative to the page's
            // folder: from "pages" up one level and into "elsewhere".
            EXPECT_EQ(item.tag.section('|', 0, 0), "../elsewhere/untitled.html");
        }
        return true;
    });
    EXPECT_TRUE(linked);

    // Another kind is left to the document's own drop handling.
    writeAll(path("elsewhere/notes.txt"), "text");
    EXPECT_FALSE(p->dropFiles({path("elsewhere/notes.txt")}));
}
