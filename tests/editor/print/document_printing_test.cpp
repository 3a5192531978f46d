// The code editor's print, print preview and page set-up commands, printing
// to PDF files.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/highlight/word_list_highlighter.h"
#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/prefs/document_printing.h"
#include "editor/print/main_program_print_dialog.h"
#include "editor/print/page_setup_dialog.h"
#include "editor/print/print_preview_dialog.h"
#include "editor/print/print_services.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/on_top_message.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;

namespace {

// Runs the editor's print, preview and page set-up commands on real windows and judges them by the
// text of the PDF they leave, which pdftotext extracts. The fixture replaces the print dialog with
// a callback that sends the printer to one known PDF and counts its calls. Tests put in further
// callbacks for the options, preview and page set-up dialogs and make many of their checks inside
// them, while the command is still running. These hooks and the page set-up are shared by the
// whole program, so they are set before a window opens and the hooks are cleared once the windows
// are gone.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits a minute at most. A PDF that is missing or unreadable gives an empty text, so a check
    // for expected words fails instead of hanging.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PrintCommands : ::testing::Test {
    QTemporaryDir dir;
    FakeMain main;
    // Guarded pointers: a window that was already deleted reads as null here, and TearDown can
    // delete the whole list without freeing it twice.
    QList<QPointer<CodeEditorWindow>> windows;
    int printDialogs = 0;
    QString pdf;

    void SetUp() override
    {
        // A skip in SetUp leaves before any hook is set. The test body does not run then, but
        // TearDown still does, with an empty window list.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        // One test stores a 33 left margin and line numbers in this shared set-up. Starting from
        // the defaults keeps that out of the tests that follow.
        sharedPageSetup() = PageSetup();
        pdf = dir.filePath(QStringLiteral("out.pdf"));
        // Stands in for a user who picks a PDF file and presses OK. The count shows whether a
        // command got as far as the print dialog at all.
        documentPrintHooks().printDialog = [this](QWidget *, QPrinter &printer) {
            ++printDialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        // The preview dialog asks through a hook of its own. A test that later replaces the other
        // hook leaves this one as it is.
        PrintPreviewDialog::printDialog() = documentPrintHooks().printDialog;
    }
    void TearDown() override
    {
        // The windows go first, while the main window they were opened under is still set.
        for (const QPointer<CodeEditorWindow> &w : windows)
            delete w.data();
        ChildWindow::setMainWindow(nullptr);
        resetDocumentPrintHooks();
        // The listing callback refers to local variables of its test by reference, so it must not
        // outlive that test.
        documentPrintHooks().buildListing = nullptr;
        DialogService::resetTestHooks();
    }
    // Writes the text to a real file in the temporary folder and opens it. Kind and main flag are
    // set before openFile, so they are in place while the file loads. The fixture keeps ownership
    // of the window; callers must not delete it.
    CodeEditorWindow *open(const QString &name, const QByteArray &text, ItemKind kind, bool isMain = false)
    {
        const QString file = dir.filePath(name);
        testsupport::writeAll(file, text);
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = kind;
        w->isMainFile = isMain;
        w->openFile(file);
        return w;
    }
};

TEST_F(PrintCommands, OtherDocumentsPrintAsTheyAreWithBackgroundsRestored)
{
    CodeEditorWindow *w = open(QStringLiteral("blink.jal"), "-- blink\nvar byte counter = 7\nforever loop\nend loop\n", ItemKind::JalSource);
    auto *hl = dynamic_cast<WordListHighlighter *>(w->highlighter);
    ASSERT_NE(hl, nullptr);
    // Gives one attribute a colour, so that there is something to take away for printing and to
    // put back. Without it, the comparison afterwards could pass although nothing was ever
    // restored.
    hl->setAttributeBackground(WordListHighlighter::aNumber, clYellow);
    const auto before = hl->saveAttributes();
    // Runs in the middle of printDocument, which makes it the place to see that the backgrounds
    // are already off when the print dialog opens. It replaces the fixture's callback, so it has
    // to choose the PDF itself.
    documentPrintHooks().printDialog = [&](QWidget *, QPrinter &printer) {
        ++printDialogs;
        for (const auto &a : hl->Attributes())
            EXPECT_EQ(a.Background, clNone);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    GTEST_ASSERT_TRUE(printDocument(w));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(hl->saveAttributes(), before);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("var byte counter = 7")));

    // Cancelled in the print dialog: nothing printed, backgrounds back.
    QFile::remove(pdf);
    documentPrintHooks().printDialog = [](QWidget *, QPrinter &) { return false; };
    EXPECT_FALSE(printDocument(w));
    // The PDF of the first run was removed above, so a file found here could only come from the
    // cancelled run.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(hl->saveAttributes(), before);
}

// A main program takes a longer way than other documents: first the options dialog, then the
// listing built from the choices, then the print dialog. Each stage is replaced by a callback
// here.
TEST_F(PrintCommands, MainProgramGoesThroughTheOptionsAndTheListing)
{
    CodeEditorWindow *w = open(QStringLiteral("main.jal"), "-- main program\nvar byte x\n", ItemKind::JalMain, true);
    ASSERT_NE(w->textEdit->lexer(), nullptr);
    // Both paper colours are kept for comparison at the end, since printing must not leave the
    // lexer with other colours.
    const QColor paper = w->textEdit->lexer()->paper(0);
    const QColor defaultPaper = w->textEdit->lexer()->defaultPaper();
    ProjectListingChoice seen;
    // Records the choice it is given and puts a head line before the editor's own lines, so the
    // PDF shows that the listing was printed and not the bare document.
    documentPrintHooks().buildListing = [&](CodeEditorWindow *form, const ProjectListingChoice &choice) {
        seen = choice;
        return QStringList{QStringLiteral("-- LISTING HEAD")} + form->editorLines();
    };
    // Refusing the options ends the command before the print dialog, which the count of 0
    // confirms.
    documentPrintHooks().runOptions = [](MainProgramPrintDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Printing MainJAL file");
        return false;
    };
    EXPECT_FALSE(printDocument(w));
    EXPECT_EQ(printDialogs, 0);

    documentPrintHooks().runOptions = [](MainProgramPrintDialog *dlg) {
        // The boxes are set both ways, one off and two on, so swapped or ignored choices show up
        // in the recorded values.
        dlg->projectOverviewCheck->setChecked(false);
        dlg->localFilesCheck->setChecked(true);
        dlg->interruptsCheck->setChecked(true);
        return true;
    };
    EXPECT_TRUE(printDocument(w));
    EXPECT_FALSE(seen.projectOverview);
    EXPECT_TRUE(seen.localFiles);
    EXPECT_TRUE(seen.interruptExpansion);
    const QString text = pdfText(pdf);
    // A missing text has index -1, so this check alone would pass without the head line. The next
    // one rules that out.
    EXPECT_LT(text.indexOf(QStringLiteral("-- LISTING HEAD")), text.indexOf(QStringLiteral("-- main program")));
    EXPECT_GE(text.indexOf(QStringLiteral("-- LISTING HEAD")), 0);
    // The document itself is unchanged, and so is its look.
    EXPECT_EQ(w->editorLines(), (QStringList{"-- main program", "var byte x"}));
    EXPECT_EQ(w->textEdit->lexer()->paper(0), paper);
    EXPECT_EQ(w->textEdit->lexer()->defaultPaper(), defaultPaper);
}

TEST_F(PrintCommands, BatchLogAfterTheQuestionWithFiveBlanks)
{
    CodeEditorWindow *w = open(QStringLiteral("run.bat"), "echo hi\n", ItemKind::BatchFile);
    w->addLogLine(QStringLiteral("first log line"), 0);
    w->addLogLine(QStringLiteral("second log line"), 0);
    w->show();
    w->showLogPane(100);
    // A widget gets the keyboard focus only in the active window. With the focus in the log pane,
    // the print command asks about the Batch output instead of taking the document.
    QApplication::setActiveWindow(w);
    w->logText->setFocus();
    ASSERT_TRUE(w->logText->hasFocus());

    // The queued answer is used up by the question that printDocument asks. No ends the command
    // before the print dialog.
    DialogService::queueAnswer(mrNo);
    EXPECT_FALSE(printDocument(w));
    EXPECT_EQ(printDialogs, 0);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, "You've selected to print the Batch output\rAre you sure ?");

    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(printDocument(w));
    const QString text = pdfText(pdf);
    // A PDF may hold the "fi" of "first" as a single ligature character. Compatibility
    // normalization splits it into two letters again; "second" has no such pair and needs none of
    // this.
    EXPECT_TRUE(text.normalized(QString::NormalizationForm_KC).contains(QStringLiteral("first log line")));
    EXPECT_TRUE(text.contains(QStringLiteral("second log line")));
    EXPECT_FALSE(text.contains(QStringLiteral("echo hi")));
    // The five blanks in front: the first word starts well right of the
    // 25 mm (70.9 pt) left margin.
    QProcess p;
    // With -bbox the program gives each word's position in points instead of plain text.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
    // Takes the left edge of the word "second", which no ligature can break up.
    const auto m = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>second<")).match(boxes);
    ASSERT_TRUE(m.hasMatch()) << boxes.toStdString();
    // 25 mm are 25 / 25.4 * 72 = 70.9 pt. The word has to start between 78.9 and 110.9 pt, so five
    // blanks may take from 8 to 40 pt, whatever the font's exact width.
    EXPECT_GT(m.captured(1).toDouble(), 70.9 + 8);
    EXPECT_LT(m.captured(1).toDouble(), 70.9 + 40);
}

TEST_F(PrintCommands, PreviewPagesScaleAndPrint)
{
    QStringList lines;
    // Enough lines for more than two pages, so that the first, the last and the last but one are
    // different pages.
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    CodeEditorWindow *w = open(QStringLiteral("long.txt"), lines.join('\n').toUtf8(), ItemKind::AsciiEditor);
    // The checks sit inside the callback and would be passed over silently if it were never
    // called; this flag proves that it was.
    bool ran = false;
    documentPrintHooks().runPreview = [&](PrintPreviewDialog *dlg) {
        ran = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Preview ") + w->windowTitle());
        dlg->show();
        const int pages = dlg->pageCount();
        EXPECT_GT(pages, 2);
        EXPECT_EQ(dlg->pageLabel->text(), QStringLiteral("Page 1 / %1").arg(pages));
        EXPECT_TRUE(dlg->printerLabel->text().startsWith(QStringLiteral("printer: ")));
        EXPECT_TRUE(dlg->paperSizeLabel->text().startsWith(QStringLiteral("papersize: ")));
        EXPECT_TRUE(dlg->paperSizeLabel->text().contains(QStringLiteral(" x ")));

        EXPECT_EQ(dlg->scaleMode(), PrintPreviewDialog::WholePage);
        EXPECT_TRUE(dlg->fullPageButton->isChecked());
        dlg->navigate(Qt::Key_End);
        // One arg call fills both places, so on the last page of 5 the label reads "Page 5 / 5".
        EXPECT_EQ(dlg->pageLabel->text(), QStringLiteral("Page %1 / %1").arg(pages));
        dlg->navigate(Qt::Key_PageUp);
        EXPECT_EQ(dlg->currentPage(), pages - 1);
        dlg->navigate(Qt::Key_Home);
        EXPECT_EQ(dlg->currentPage(), 1);

        // The preview widget draws in a graphics view inside it. Mouse clicks have to go to that
        // view's viewport, where a scroll area receives them.
        QGraphicsView *view = dlg->preview->findChild<QGraphicsView *>();
        ASSERT_NE(view, nullptr);
        // A right click switches between whole page and page width, and the two buttons follow the
        // mode.
        QTest::mouseClick(view->viewport(), Qt::RightButton);
        EXPECT_EQ(dlg->scaleMode(), PrintPreviewDialog::PageWidth);
        EXPECT_TRUE(dlg->pageWidthButton->isChecked());
        EXPECT_FALSE(dlg->fullPageButton->isChecked());
        dlg->navigate(Qt::Key_End);
        EXPECT_EQ(dlg->currentPage(), pages);
        QTest::mouseClick(view->viewport(), Qt::RightButton);
        EXPECT_EQ(dlg->scaleMode(), PrintPreviewDialog::WholePage);
        EXPECT_TRUE(dlg->fullPageButton->isChecked());

        dlg->printPages();
        EXPECT_EQ(printDialogs, 1);
        dlg->close();
    };
    previewDocument(w);
    EXPECT_TRUE(ran);
    // The last line of the document is in the PDF, so printing did not stop at the page that was
    // being shown.
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("line 300")));
}

TEST_F(PrintCommands, PreviewTakesThePagingKeysFromTheStart)
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    CodeEditorWindow *w = open(QStringLiteral("keys.txt"), lines.join('\n').toUtf8(), ItemKind::AsciiEditor);
    bool ran = false;
    documentPrintHooks().runPreview = [&](PrintPreviewDialog *dlg) {
        ran = true;
        dlg->show();
        const int pages = dlg->pageCount();
        ASSERT_GT(pages, 2);
        // The keys go where the keyboard is when the dialog opens, without a
        // click first; later, a button that took the focus passes them on.
        QWidget *opened = dlg->focusWidget();
        ASSERT_NE(opened, nullptr);
        // The focus may lie on a widget deep inside the preview, so the test is for an ancestor
        // and not for the preview itself.
        EXPECT_TRUE(dlg->preview->isAncestorOf(opened));
        struct Step
        {
            QWidget *target;
            int key;
            int page;
        };
        // The steps build on each other: from page 1 to 2, to the last, to the last but one, back
        // to 1 and to 2 again. Changing the order changes the expected pages.
        for (const Step &s : {Step{opened, Qt::Key_PageDown, 2}, Step{opened, Qt::Key_End, pages},
                              Step{opened, Qt::Key_PageUp, pages - 1}, Step{dlg->closeButton, Qt::Key_Home, 1},
                              Step{dlg->fullPageButton, Qt::Key_PageDown, 2}}) {
            QTest::keyClick(s.target, Qt::Key(s.key));
            EXPECT_EQ(dlg->pageLabel->text(), QStringLiteral("Page %1 / %2").arg(s.page).arg(pages))
                << s.target->objectName().toStdString() << " " << s.key;
        }
        // A key sent to the close button must only turn the page, not press the button.
        EXPECT_TRUE(dlg->isVisible());
        dlg->close();
    };
    previewDocument(w);
    EXPECT_TRUE(ran);
}

TEST_F(PrintCommands, PreviewPrintDoesNothingWithoutPages)
{
    CodeEditorWindow *w = open(QStringLiteral("empty.txt"), "", ItemKind::AsciiEditor);
    documentPrintHooks().runPreview = [&](PrintPreviewDialog *dlg) {
        dlg->show();
        EXPECT_EQ(dlg->pageCount(), 0) << w->textEdit->length() << " [" << w->textEdit->text().toStdString() << "]";
        // With no pages, printing must stop before the print dialog, so the count stays 0.
        dlg->printPages();
        dlg->close();
    };
    previewDocument(w);
    EXPECT_EQ(printDialogs, 0);
}

TEST_F(PrintCommands, PageSetupStoresOnOkOnlyAndTheCommandsAreOn)
{
    CodeEditorWindow *w = open(QStringLiteral("a.txt"), "a\n", ItemKind::AsciiEditor);
    CommandSet commands;
    w->getCommands(commands);
    EXPECT_TRUE(commands.test(ccPrint));
    EXPECT_TRUE(commands.test(ccPrintPreview));
    EXPECT_TRUE(commands.test(ccPageSetup));

    documentPrintHooks().runPageSetup = [](PageSetupDialog *dlg) {
        dlg->leftEdit->setText(QStringLiteral("33"));
        return false;
    };
    EXPECT_FALSE(pageSetupForDocument(w));
    // The typed 33 is dropped on Cancel, and the margin is still the default that SetUp put in.
    EXPECT_DOUBLE_EQ(sharedPageSetup().margins.left, PageMargins().left);

    documentPrintHooks().runPageSetup = [](PageSetupDialog *dlg) {
        dlg->leftEdit->setText(QStringLiteral("33"));
        dlg->lineNumbersCheck->setChecked(true);
        return true;
    };
    EXPECT_TRUE(pageSetupForDocument(w));
    EXPECT_DOUBLE_EQ(sharedPageSetup().margins.left, 33);
    EXPECT_TRUE(sharedPageSetup().lineNumbers);
    // The shared code printer has a set-up of its own, which must follow the stored one or the
    // next print would use old settings.
    EXPECT_TRUE(sharedCodePrinter().Setup.lineNumbers);
}

TEST(OnTopMessageKeys, F1ClosesIt)
{
    QPointer<OnTopMessage> msg = new OnTopMessage;
    msg->showText(QStringLiteral("help"), {QStringLiteral("some text")}, QPoint(10, 10));
    ASSERT_TRUE(msg->isVisible());
    QTest::keyClick(msg->messageText, Qt::Key_F1);
    QApplication::processEvents();
    // Closing may either hide the message or delete it. The guarded pointer allows for both, and
    // deleting null below does no harm.
    EXPECT_TRUE(msg.isNull() || !msg->isVisible());
    delete msg.data();
}

} // namespace
