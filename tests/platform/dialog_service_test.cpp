/*
 * Runs message and input dialogs without a user and checks both the result handed back and the
 * record kept of what was shown. Answers come from a queue, a standing automatic answer or a
 * handler; with none of them, test mode returns the answer that dismissing the dialog would give.
 * One case turns test mode off and clicks a real message box from a timer. The hooks and the
 * record are static state of DialogService, so the fixture resets them around its tests.
 */
#include "platform/dialog_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Resetting on both sides keeps a leftover answer, handler or log entry from reaching the next
// test, even one outside this fixture.
class DialogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { DialogService::resetTestHooks(); }
    void TearDown() override { DialogService::resetTestHooks(); }
};

} // namespace

TEST_F(DialogServiceTest, QueuedAnswersAreUsedInOrderAndTextsLogged)
{
    DialogService::queueAnswer(mrYes);
    DialogService::queueAnswer(mrNo);
    EXPECT_TRUE(DialogService::askYesNo("Delete the item?"));
    EXPECT_FALSE(DialogService::askYesNo("Really?"));
    // Both queued answers are used up by now, so the result is the dismissing one: mrCancel, as
    // Cancel is among the buttons.
    EXPECT_EQ(DialogService::messageDlg("Save changes?", DlgType::Warning, mbYesNoCancel), mrCancel);
    DialogService::showMessage("error inifilename unknown");
    EXPECT_EQ(DialogService::messages(),
              QStringList({"Delete the item?", "Really?", "Save changes?", "error inifilename unknown"}));

    const auto &shown = DialogService::shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].type, DlgType::Confirmation);
    EXPECT_EQ(shown[0].caption, "Confirm");
    EXPECT_EQ(shown[0].buttons, mbYes | mbNo);
    EXPECT_EQ(shown[2].caption, "Warning");
    EXPECT_EQ(shown[2].result, mrCancel);
    EXPECT_EQ(shown[3].kind, ShownDialog::Message);
    EXPECT_EQ(shown[3].buttons, DlgButtons(mbOK));

    DialogService::clearMessages();
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(DialogServiceTest, AutoAnswerAndEscapeAnswers)
{
    DialogService::setTestMode(true);
    // Dismissing gives Cancel where it is offered, else No, and OK for a lone OK button.
    // Abort/Retry/Ignore has no Cancel button but still reports mrCancel.
    const struct { DlgButtons buttons; int result; } escapes[] = {
        {mbYesNoCancel, mrCancel}, {mbYesNo, mrNo}, {mbOK, mrOk}, {mbAbortRetryIgnore, mrCancel},
    };
    for (const auto &c : escapes)
        EXPECT_EQ(DialogService::messageDlg("q", DlgType::Information, c.buttons), c.result);

    DialogService::setAutoAnswer(mrYes);
    EXPECT_TRUE(DialogService::askYesNo("one"));
    EXPECT_TRUE(DialogService::askYesNo("two"));
    // A queued answer goes before the automatic one and serves a single dialog, after which the
    // automatic answer applies again.
    DialogService::queueAnswer(mrNo);
    EXPECT_FALSE(DialogService::askYesNo("queued first"));
    EXPECT_TRUE(DialogService::askYesNo("then auto again"));
}

TEST_F(DialogServiceTest, HandlerSeesEveryDialog)
{
    std::vector<QString> seen;
    // The handler gets the dialog by reference, so text put in d.input reaches the caller's value
    // once mrOk is returned. The int casts give the lambda's returns one type, which return type
    // deduction needs.
    DialogService::setHandler([&](ShownDialog &d) {
        seen.push_back(d.caption + "|" + d.text);
        if (d.kind == ShownDialog::Input) {
            EXPECT_TRUE(d.password);
            d.input = "secret";
            return int(mrOk);
        }
        return d.type == DlgType::Error ? int(mrRetry) : int(mrOk);
    });
    EXPECT_EQ(DialogService::messageDlg("Disk full", DlgType::Error, mbRetry | mbCancel), mrRetry);
    QString value = "old";
    EXPECT_TRUE(DialogService::inputQuery("Password", "Enter the password:", value, true));
    EXPECT_EQ(value, "secret");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Error|Disk full");
    EXPECT_EQ(seen[1], "Password|Enter the password:");
}

TEST_F(DialogServiceTest, InputQueryKeepsTheValueWhenCancelled)
{
    DialogService::queueInput("Chapter 2");
    QString value = "Chapter 1";
    EXPECT_TRUE(DialogService::inputQuery("Rename", "Page title (empty for auto):", value));
    EXPECT_EQ(value, "Chapter 2");
    // The single queued input was taken by the first call; this one counts as cancelled and must
    // leave the value alone.
    EXPECT_FALSE(DialogService::inputQuery("Rename", "Page title (empty for auto):", value));
    EXPECT_EQ(value, "Chapter 2");
    EXPECT_EQ(DialogService::shown().back().result, mrCancel);
}

TEST_F(DialogServiceTest, OffscreenNeverBlocksWithoutHooks)
{
    // The case depends on the offscreen platform: there test mode is on even though the fixture
    // has just reset the hooks.
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    EXPECT_TRUE(DialogService::testMode());
    EXPECT_FALSE(DialogService::askYesNo("No hook set"));
    EXPECT_EQ(DialogService::messages(), QStringList({"No hook set"}));
}

TEST_F(DialogServiceTest, RealBoxMapsTheClickedButton)
{
    DialogService::setTestMode(false);
    QString title;
    QStringList buttonTexts;
    Qt::TextFormat format = Qt::AutoText;
    QTimer clicker;
    clicker.setInterval(10);
    // messageDlg blocks in the box's own event loop, so the click must come from a timer started
    // beforehand. A tick that finds no box yet returns, and the next one looks again 10 ms later.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        clicker.stop();
        title = box->windowTitle();
        format = box->textFormat();
        for (QAbstractButton *b : box->buttons())
            buttonTexts << b->text();
        box->button(QMessageBox::No)->click();
    });
    clicker.start();
    EXPECT_EQ(DialogService::messageDlg("Overwrite <b>x</b>?", DlgType::Confirmation, mbYesNoCancel), mrNo);
    EXPECT_EQ(title, "Confirm");
    // Plain text shows the <b> in the message literally instead of as markup.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttonTexts.size(), 3);
    EXPECT_EQ(DialogService::messages(), QStringList({"Overwrite <b>x</b>?"}));
}

// The settings file's name captions the program's own messages without being
// Qt's display name, which the platform would append to every window title.
TEST(DialogServiceTitle, TheApplicationTitleCaptionsCustomMessagesAndNoWindowTitle)
{
    DialogService::setApplicationTitle(QStringLiteral("z"));
    EXPECT_EQ(DialogService::captionFor(DlgType::Custom), "z");
    EXPECT_EQ(DialogService::applicationTitle(), "z");
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() != "z");
    // The title is static and this test has no fixture, so it is put back here; a null string
    // falls back to the application name.
    DialogService::setApplicationTitle(QString());
    EXPECT_EQ(DialogService::applicationTitle(), QCoreApplication::applicationName());
}
