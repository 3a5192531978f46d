// The diagram code's message dialog, input query, file-dialog defaults,
// framed panels and the shared idle event.
#include "diagram/widgets/idle_events.h"
#include "diagram/widgets/message_form.h"
#include "diagram/widgets/panel_frame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Collects the captions in the order of form.buttons(), mnemonic ampersands included, so a
// comparison with a literal list checks the sequence and the accelerator letters together.
QStringList captionsOf(const MessageForm &form)
{
    QStringList out;
    for (QPushButton *b : form.buttons())
        out.append(b->text());
    return out;
}

} // namespace

TEST(StyleMessageDialog, ButtonsOrderDefaultAndCancel)
{
    struct Case {
        DlgButtons buttons;
        QStringList captions;
        QString defaultCaption;
        QString cancelCaption;
    };
    // Across these rows the default is OK where present, else Yes, else Retry, and the cancel
    // button is Cancel, else No, else OK. In the eleven-button row, OK therefore wins over Yes and
    // Cancel wins over No. An empty set still yields one OK button that fills both roles.
    const Case cases[] = {
        {mbNo | mbYes, {"&Yes", "&No"}, "&Yes", "&No"},
        {mbCancel | mbOK, {"OK", "Cancel"}, "OK", "Cancel"},
        {mbYesNoCancel, {"&Yes", "&No", "Cancel"}, "&Yes", "Cancel"},
        {mbAbortRetryIgnore, {"&Abort", "&Retry", "&Ignore"}, "&Retry", ""},
        {mbYes | mbNo | mbYesToAll | mbNoToAll | mbAll | mbOK | mbAbort | mbRetry | mbIgnore | mbCancel | mbHelp,
         {"&Yes", "&No", "Yes to &All", "N&o to All", "&All", "OK", "&Abort", "&Retry", "&Ignore", "Cancel", "&Help"},
         "OK", "Cancel"},
        {0, {"OK"}, "OK", "OK"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<MessageForm> form(createStyleMessageDialog("Question?", DlgType::Confirmation, c.buttons));
        EXPECT_EQ(captionsOf(*form), c.captions);
        EXPECT_EQ(form->defaultButton() ? form->defaultButton()->text() : QString(), c.defaultCaption);
        EXPECT_EQ(form->cancelButton() ? form->cancelButton()->text() : QString(), c.cancelCaption);
        // Left to right on screen, none overlapping, all inside the dialog.
        const QList<QPushButton *> buttons = form->buttons();
        for (int i = 1; i < buttons.size(); ++i)
            EXPECT_LT(buttons[i - 1]->geometry().right(), buttons[i]->geometry().left());
        EXPECT_GE(buttons.first()->x(), 0);
        EXPECT_LE(buttons.last()->geometry().right(), form->width());
    }
}

TEST(StyleMessageDialog, ButtonsAnswerTheirResultAndEscapeIsCancel)
{
    std::unique_ptr<MessageForm> form(createStyleMessageDialog("Save?", DlgType::Confirmation,
                                                               mbYes | mbNo | mbYesToAll | mbNoToAll | mbAll));
    const int expected[] = {mrYes, mrNo, mrYesToAll, mrNoToAll, mrAll};
    // The index works for both lists because expected follows the form's own button order. The
    // same form is clicked five times without being run, and each click replaces the previous
    // result.
    for (int i = 0; i < 5; ++i) {
        form->buttons()[i]->click();
        EXPECT_EQ(form->result(), expected[i]);
    }
    // The last click left mrAll, so the mrNo below has to come from reject() itself. QDialog's own
    // reject() would leave 0 (Rejected) instead of the cancel button's answer.
    form->reject();
    EXPECT_EQ(form->result(), mrNo);
}

TEST(StyleMessageDialog, KindsCaptionsIconsAndLiteralAmpersand)
{
    struct Case {
        DlgType type;
        QString caption;
        bool icon;
    };
    const Case cases[] = {
        {DlgType::Warning, "Warning", true},
        {DlgType::Error, "Error", true},
        {DlgType::Information, "Information", true},
        {DlgType::Confirmation, "Confirm", true},
        {DlgType::Custom, QCoreApplication::applicationName(), false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<MessageForm> form(createStyleMessageDialog("Fish & Chips", c.type, mbOK));
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->hasIcon(), c.icon);
        auto *label = form->findChild<QLabel *>("Message");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Fish & Chips");
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(StyleMessageDialog, AnsweredThroughTheDialogService)
{
    DialogService::resetTestHooks();
    DialogService::queueAnswer(mrNo);
    EXPECT_EQ(styleMessageDlg("Overwrite?", DlgType::Confirmation, mbYesNo), mrNo);
    styleShowMessage("Done");
    ASSERT_EQ(DialogService::shown().size(), 2u);
    EXPECT_EQ(DialogService::shown()[0].caption, "Confirm");
    EXPECT_EQ(DialogService::shown()[1].text, "Done");
    EXPECT_EQ(DialogService::shown()[1].buttons, DlgButtons(mbOK));

    QString value = "old";
    // One input is queued for two queries. The first takes it and succeeds; the second finds
    // nothing queued, returns false like a cancelled dialog and leaves value at "new".
    DialogService::queueInput("new");
    EXPECT_TRUE(styleInputQuery("Rename", "Page title (empty for auto):", value));
    EXPECT_EQ(value, "new");
    EXPECT_FALSE(styleInputQuery("Rename", "Page title (empty for auto):", value, true));
    EXPECT_EQ(value, "new");
    EXPECT_TRUE(DialogService::shown().back().password);
    DialogService::resetTestHooks();
}

TEST(StyleFileDialogs, SaveDialogDefaults)
{
    const QString filter = "Windows bitmap (*.bmp)|*.bmp|Portable network graphics (*.png)|*.png";
    struct Case {
        QString fileName;
        QString name;
        QString ext;
        int index;
    };
    // filterIndex counts the description|pattern pairs from 1, so .png, the second pair, gives 2.
    // An extension that no pair lists, such as gif, is kept but falls back to 1. For /home/u/.emf
    // the base name is empty and the folder is dropped too. The dot in /home/u.d belongs to a
    // folder and is not taken as the start of an extension.
    const Case cases[] = {
        {"/home/u/picture.png", "/home/u/picture", "png", 2},
        {"/home/u/picture.bmp", "/home/u/picture", "bmp", 1},
        {"/home/u/picture.gif", "/home/u/picture", "gif", 1},
        {"/home/u/.emf", "", "emf", 1},
        {"/home/u.d/picture", "/home/u.d/picture", "", 1},
    };
    for (const Case &c : cases) {
        const SaveDialogDefaults d = saveDialogDefaults(c.fileName, filter, QString());
        EXPECT_EQ(d.proposedName, c.name) << c.fileName.toStdString();
        EXPECT_EQ(d.defaultExtension, c.ext) << c.fileName.toStdString();
        EXPECT_EQ(d.filterIndex, c.index) << c.fileName.toStdString();
    }
    EXPECT_EQ(qtNameFilters("Windows metafile (*.wmf,*.emf)|*.wmf;*.emf|All (*.*)|*.*"),
              QStringList({"Windows metafile (*.wmf *.emf)", "All (*.*)"}));
}

TEST(StyleFileDialogs, SaveAddsTheChosenFiltersExtension)
{
    const QString dir = QDir::tempPath();
    // The hook acts as the user: it inspects the prepared dialog, picks a file and returns true to
    // accept. It holds dir by reference, so it has to be replaced or removed before this test
    // returns.
    setFileDialogHook([&](QFileDialog &dialog) {
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog.selectedNameFilter(), "Portable network graphics (*.png)");
        dialog.selectFile(dir + "/chosen");
        return true;
    });
    QString name = dir + "/picture.png";
    EXPECT_TRUE(executeSaveDialog(name, "Windows bitmap (*.bmp)|*.bmp|Portable network graphics (*.png)|*.png",
                                  ofOverwritePrompt));
    EXPECT_EQ(name, dir + "/chosen.png");

    setFileDialogHook([](QFileDialog &) { return false; });
    name = dir + "/kept.png";
    EXPECT_FALSE(executeOpenDialog(name, "All (*.*)|*.*", ofFileMustExist));
    EXPECT_EQ(name, dir + "/kept.png");
    setFileDialogHook({});
}

TEST(Panels, BufferCoversTheAreaInsideTheFrames)
{
    DoubleBufferedPanel panel;
    // A visible widget gets its resize event at once, while a hidden one gets it when shown. The
    // checks below read the buffer and the counter right after resize().
    panel.show();
    panel.setBevelOuter(PanelFrame::BevelLowered);
    panel.setBevelInner(PanelFrame::BevelRaised);
    panel.setBevelWidth(2);
    panel.setBorderWidth(3);
    panel.resize(100, 60);
    // Per side: outer bevel 2 + inner bevel 2 + border 3 = 7, so both sides take 14 and the buffer
    // is 86 x 46.
    EXPECT_EQ(panel.frameSize(), 2 * (2 * 2 + 3));
    EXPECT_EQ(panel.buffer().size(), QSize(100 - 14, 60 - 14));

    // What the owner draws into the buffer is what shows inside the frames;
    // the outer edge carries the lowered bevel's shadow.
    panel.buffer().fill(Qt::red);
    const QImage shot = panel.grab().toImage();
    // The buffer starts at 7, so its last pixel is at x = 7 + 86 - 1 = 92 and y = 7 + 46 - 1 = 52,
    // while (6, 6) is still frame.
    EXPECT_EQ(shot.pixel(7, 7), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(92, 52), QColor(Qt::red).rgb());
    EXPECT_NE(shot.pixel(6, 6), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(0, 0), panel.palette().color(QPalette::Dark).rgb());

    int resized = 0;
    panel.onResize = [&] { ++resized; };
    // 10 - 14 is negative, so the buffer size is held at 1 x 1 instead of becoming empty.
    panel.resize(10, 10);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(panel.buffer().size(), QSize(1, 1));
}

TEST(IdleEvents, RoundsRunNewestFirstAndSurviveRemoval)
{
    std::vector<int> calls;
    int a = 0, b = 0, c = 0;
    addIdleHandler(&a, [&](bool &) { calls.push_back(1); });
    addIdleHandler(&b, [&](bool &) { calls.push_back(2); });
    addIdleHandler(&c, [&](bool &) {
        calls.push_back(3);
        // Removes itself while the round is going through the handlers; the two older ones must
        // still run.
        removeIdleHandler(&c);
    });
    runIdleRound();
    EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(idleHandlerCount(), 2);

    // A handler removing an older one that has not run yet: that one is skipped.
    calls.clear();
    // b is removed and added again to replace its function; it is now newer than a and so runs
    // before it.
    removeIdleHandler(&b);
    addIdleHandler(&b, [&](bool &) {
        calls.push_back(2);
        removeIdleHandler(&a);
    });
    runIdleRound();
    EXPECT_EQ(calls, (std::vector<int>{2}));
    // False because the round already removed a. Removing b then leaves the list empty, which the
    // count of 1 in the next test depends on.
    EXPECT_FALSE(removeIdleHandler(&a));
    EXPECT_TRUE(removeIdleHandler(&b));
    EXPECT_EQ(idleHandlerCount(), 0);
}

TEST(IdleEvents, TheEventLoopRunsRoundsAndNotifiersFireOnce)
{
    auto list = std::make_unique<QListWidget>();
    int notified = 0;
    attachIdleNotifier(list.get(), [&] { ++notified; });
    EXPECT_EQ(idleHandlerCount(), 1);
    // One pass of the loop that would wait: a posted event keeps it from
    // waiting for long, and the round runs before it is handled.
    const auto waitOnce = [] {
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    waitOnce();
    EXPECT_EQ(notified, 1);
    // processEvents() does not carry out deferred deletions when no event loop is running, so they
    // are sent by hand before the next rounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitOnce();
    waitOnce();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(idleHandlerCount(), 0);

    // A control deleted before the round takes its notifier with it.
    attachIdleNotifier(list.get(), [&] { ++notified; });
    list.reset();
    EXPECT_EQ(idleHandlerCount(), 0);
    runIdleRound();
    EXPECT_EQ(notified, 1);
}
