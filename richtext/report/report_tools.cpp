/*
 * Adds a report button to rich-text windows and carries out one report run per click, from wait
 * window to print preview. The run is synchronous: the generator works on the window's three
 * documents and calls back for progress, the new-files question and saving. A single wait window,
 * held by a guarded pointer, is shared by those callbacks and the closing code. The preview is a
 * shared instance too, so it is set up for the report and reset once shown.
 */
#include "richtext/report/report_tools.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/print/print_preview_window.h"
#include "richtext/report/report_generator.h"

namespace zorvo {

ReportWaitWindow::ReportWaitWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_wait_for_report"));
    setWindowTitle(QStringLiteral("Report"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Please wait while report is generated"));
    QFont big = text->font();
    big.setBold(true);
    text->setFont(big);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("(header/footer in textstyle 7)")));
    progressLabel = new QLabel;
    progressLabel->setObjectName(QStringLiteral("Label_progress"));
    layout->addWidget(progressLabel);
    resize(360, 120);
}

void ReportWaitWindow::setProgress(const QString &text)
{
    progressLabel->setText(text);
    // The run keeps the event loop busy, so the label repaints only if events are handled here.
    // User input stays queued, so a second click cannot start a run inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace ReportTools {

namespace {

QPointer<ReportWaitWindow> &waitPointer()
{
    // Becomes null by itself if the parent window is destroyed and takes the wait window with it.
    static QPointer<ReportWaitWindow> wait;
    return wait;
}

void showWait(RichTextEditorWindow *window)
{
    QPointer<ReportWaitWindow> &wait = waitPointer();
    if (!wait)
        wait = new ReportWaitWindow(window->window());
    // Centred on the main window.
    const QRect over = window->window()->geometry();
    // With a window centred on (800, 450) and a 360 x 120 wait window, the corner goes to (620,
    // 390).
    wait->move(over.center() - QPoint(wait->width() / 2, wait->height() / 2));
    wait->show();
    wait->raise();
}

void closeWait()
{
    if (ReportWaitWindow *wait = waitPointer()) {
        wait->hide();
        wait->deleteLater();
        // Deletion happens later, so the pointer is cleared now; otherwise a new run could pick up
        // the dying window.
        waitPointer() = nullptr;
    }
}

// The hourglass from the start until the preview opens.
struct WaitCursor {
    bool on = false;
    void set(bool wanted)
    {
        // Override cursors stack in Qt. The flag keeps it to one push and one pop, however often
        // the same state is set.
        if (wanted && !on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!wanted && on)
            QApplication::restoreOverrideCursor();
        on = wanted;
    }
    ~WaitCursor() { set(false); }
};

} // namespace

ReportWaitWindow *waitWindow()
{
    return waitPointer();
}

std::function<void(PrintPreviewWindow *)> &previewRunner()
{
    static std::function<void(PrintPreviewWindow *)> runner;
    return runner;
}

void createReport(RichTextEditorWindow *window)
{
    WaitCursor cursor;
    cursor.set(true);
    showWait(window);
    PrintPreviewWindow *preview = PrintPreviewWindow::instance();

    ReportGenerator generator(window->document(), window->tempDocument(), window->fullDocument(), window->fileName);
    generator.paperMm = RichPagination::paperOf(PrintPreviewWindow::printer());
    generator.progress = [](const QString &text) {
        if (ReportWaitWindow *wait = waitPointer())
            wait->setProgress(text);
    };
    generator.askAddNewFiles = [&]() {
        // This window stays on top and could cover the question.
        if (ReportWaitWindow *wait = waitPointer())
            wait->hide();
        cursor.set(false);
        const bool yes = DialogService::messageDlg(
                             QStringLiteral("New files were found in the directory\rDo you want to add them to the list"),
                             DlgType::Confirmation, mbYesNo, window)
                         == mrYes;
        // After Yes the run ends, so the hourglass and wait window come back only for No.
        if (!yes) {
            cursor.set(true);
            showWait(window);
        }
        return yes;
    };
    generator.savePage = [window]() {
        return window->saveBeforeStep();
    };

    const ReportGenerator::Outcome outcome = generator.run();
    // Without an error text, as when new files were added, the run ends silently.
    if (outcome != ReportGenerator::Outcome::Ready) {
        cursor.set(false);
        closeWait();
        if (!generator.error().isEmpty())
            DialogService::messageDlg(generator.error(), DlgType::Error, mbOK, window);
        return;
    }

    // The generator built the report in the temp document; the preview only borrows it until the
    // pointer is reset below.
    preview->document = &window->tempDocument();
    preview->title = generator.title();
    preview->fileName.clear(); // a report is no file of its own
    preview->reportMode = true;
    cursor.set(false);
    if (previewRunner())
        previewRunner()(preview);
    else
        preview->showPreview();
    // Report mode belongs to this report only.
    preview->reportMode = false;
    preview->document = nullptr;
    closeWait();
}

void install()
{
    // Reaches only windows created after this call; a second call would add a second button.
    RichTextEditorWindow::hooks().onCreated.push_back([](RichTextEditorWindow *window) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("sb_report"));
        button->setText(QStringLiteral("Report"));
        button->setToolTip(QStringLiteral("Create Report"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, window, [window] { createReport(window); });
        // Before the stretch that closes the panel's row.
        const int at = std::max(0, window->paraStyleLayout->count() - 1);
        // With five entries the button goes in at index 4, before the last; an empty row gives 0.
        window->paraStyleLayout->insertWidget(at, button);
    });
}

} // namespace ReportTools

} // namespace zorvo
