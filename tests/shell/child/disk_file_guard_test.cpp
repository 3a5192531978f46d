/*
 * Checks how a guard that remembers one file decides what a save or a window activation may do
 * once another program has changed or deleted that file. The fixture writes a real file and lets
 * the guard remember it; a test then changes it on disk, queues the user's answer and compares the
 * decision and the messages shown. The guard only decides: reading and writing are left to the
 * caller, who must call remember again after reading. The message log matters as much as the
 * decision, since many cases turn on whether the user was asked at all.
 */
#include "shell/child/disk_file_guard.h"

#include "platform/dialog_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "tests/common/test_support.h"

using namespace zorvo;

using namespace testsupport;

namespace {

// Another program's save: new content and a later time, as an editor or
// a build would leave it.
void changeElsewhere(const QString &path, const QByteArray &bytes)
{
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(writeAll(path, bytes));
    struct utimbuf times {};
    // Five seconds ahead, so the time differs from the remembered one even when the whole test
    // runs within a second.
    times.actime = times.modtime = ::time(nullptr) + 5;
    ::utime(QFile::encodeName(path).constData(), &times);
}

class DiskFileGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        path = dir.filePath("doc.jal");
        // The file must exist before remember, which records its state as the one to compare with
        // later.
        ASSERT_TRUE(writeAll(path, "read here"));
        guard.remember(path);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    QTemporaryDir dir;
    QString path;
    DiskFileGuard guard;
};

} // namespace

TEST_F(DiskFileGuardTest, AnUnchangedFileIsWrittenWithoutAQuestion)
{
    EXPECT_EQ(guard.state(path), DiskFileGuard::State::Unchanged);
    EXPECT_EQ(guard.beforeSave(path, nullptr), DiskFileGuard::Decision::Write);
    // The second argument says whether the window has unsaved changes.
    EXPECT_EQ(guard.beforeStepSave(path, false, nullptr), DiskFileGuard::Decision::Write);
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr));
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(DiskFileGuardTest, AChangedFileIsWrittenOnlyWhenTheUserSaysOverwrite)
{
    changeElsewhere(path, "changed elsewhere");
    EXPECT_EQ(guard.state(path), DiskFileGuard::State::Changed);
    const struct {
        int answer;
        DiskFileGuard::Decision decision;
    } cases[] = {
        {DiskFileGuard::ReloadAnswer, DiskFileGuard::Decision::Reload},
        {DiskFileGuard::OverwriteAnswer, DiskFileGuard::Decision::Write},
        {DiskFileGuard::CancelAnswer, DiskFileGuard::Decision::Cancel},
    };
    // A decision does not update the guard. After Reload or Write the file still counts as
    // changed, because nobody called remember, and so each round is asked anew.
    for (const auto &c : cases) {
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        EXPECT_EQ(guard.beforeSave(path, nullptr), c.decision);
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_EQ(DialogService::messages().first(), DiskFileGuard::changedQuestion(path));
    }
    // Unanswered (escape) means cancel.
    EXPECT_EQ(guard.beforeSave(path, nullptr), DiskFileGuard::Decision::Cancel);
}

TEST_F(DiskFileGuardTest, AStepSaveReloadsAnUnmodifiedWindowAndAsksForAModifiedOne)
{
    changeElsewhere(path, "changed elsewhere");
    // With no edits to lose, the file is reloaded without a choice and the user just gets a
    // notice. The modified window below gets the question instead.
    EXPECT_EQ(guard.beforeStepSave(path, false, nullptr), DiskFileGuard::Decision::Reload);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), DiskFileGuard::reloadedNotice(path));
    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    EXPECT_EQ(guard.beforeStepSave(path, true, nullptr), DiskFileGuard::Decision::Cancel);
    EXPECT_EQ(DialogService::messages().first(), DiskFileGuard::changedQuestion(path));
}

TEST_F(DiskFileGuardTest, ActivationOffersAReloadOncePerChangeAndReportsADeletion)
{
    changeElsewhere(path, "changed elsewhere");
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(guard.reloadOnActivation(path, false, nullptr));
    // Without this the file would still count as changed, and the next activation would have no
    // reason to stay quiet.
    guard.remember(path); // the editor read it again
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr));

    // Both changes may get the same time if they fall within one second; the longer content still
    // tells them apart.
    changeElsewhere(path, "changed again, longer");
    DialogService::queueAnswer(mrNo);
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr));
    DialogService::clearMessages();
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr)) << "asked once per change";
    EXPECT_TRUE(DialogService::messages().isEmpty());

    ASSERT_TRUE(QFile::remove(path));
    // There is nothing left to reload, so the answer is false, and the deletion is reported once,
    // not at each activation.
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr));
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), DiskFileGuard::deletedNotice(path));
    EXPECT_FALSE(guard.reloadOnActivation(path, false, nullptr));
    EXPECT_EQ(DialogService::messages().size(), 1);
    // The next save writes the file again without a question.
    EXPECT_EQ(guard.beforeSave(path, nullptr), DiskFileGuard::Decision::Write);
}

TEST_F(DiskFileGuardTest, AnotherPathOrNoFileIsNeverAskedAbout)
{
    changeElsewhere(path, "changed elsewhere");
    // A save under another name cannot overwrite the change, so there is nothing to ask about.
    // After forget the same holds for the original path.
    EXPECT_EQ(guard.beforeSave(dir.filePath("other.jal"), nullptr), DiskFileGuard::Decision::Write);
    guard.forget();
    EXPECT_EQ(guard.beforeSave(path, nullptr), DiskFileGuard::Decision::Write);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// A save the window makes by itself (when it is left) asks about a changed
// file once; after that answer it writes nothing and asks nothing until the
// file changes again. A save the user asks for always asks.
TEST_F(DiskFileGuardTest, ASaveOnLeavingAsksOncePerChange)
{
    changeElsewhere(path, "changed elsewhere");
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    EXPECT_EQ(guard.beforeStepSave(path, true, nullptr, false), DiskFileGuard::Decision::Cancel);
    EXPECT_EQ(DialogService::messages().size(), 1);
    // No answer is queued here, and an unanswered question would also give Cancel. Only the
    // unchanged message count proves that the user was not asked.
    EXPECT_EQ(guard.beforeStepSave(path, true, nullptr, false), DiskFileGuard::Decision::Cancel);
    EXPECT_EQ(DialogService::messages().size(), 1) << "not asked again for the same change";
    DialogService::queueAnswer(DiskFileGuard::OverwriteAnswer);
    // The earlier answer silences only the window's own saves. This one is the user's, so it asks
    // again and the count rises to 2.
    EXPECT_EQ(guard.beforeSave(path, nullptr), DiskFileGuard::Decision::Write);
    EXPECT_EQ(DialogService::messages().size(), 2);
    changeElsewhere(path, "changed once more, and longer");
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    EXPECT_EQ(guard.beforeStepSave(path, true, nullptr, false), DiskFileGuard::Decision::Cancel);
    EXPECT_EQ(DialogService::messages().size(), 3) << "a new change is asked about";
}
