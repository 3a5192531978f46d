// A damaged document tree file must not cost the user the tree: the program
// starts, says what happened, and the damaged file is still on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/app/zorvo_process.h"
#include "tests/common/test_support.h"

namespace {

TEST(DamagedTreeApp, ProgramStartsSaysSoAndKeepsTheFile)
{
    QTemporaryDir home, settings;
    const QString ini = settings.filePath("Work.ini");
    const QString tree = settings.filePath("Work_tree.bin");
    // A valid start of a tree stream cut off in the middle of its properties.
    const QByteArray damaged = QByteArray("TPF0\x10tstreaming_tree\x0cTreeView1\x04Left\x02", 30);
    ASSERT_TRUE(testsupport::writeAll(tree, damaged));

    ZorvoProcess zorvo({ini}, "yes", 3000, home.path());
    const ProcessRun run = zorvo.finish();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.stderrText.contains(kShown)) << run.stderrText.toStdString();

    // The damaged bytes survive under a new name and the user was told where.
    const QStringList aside = QDir(settings.path()).entryList({"Work_tree.bin.damaged*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(settings.path()).entryList().join(", ").toStdString();
    EXPECT_EQ(testsupport::readAll(settings.filePath(aside.first())), damaged);
    EXPECT_TRUE(run.stderrText.contains(aside.first())) << run.stderrText.toStdString();
}

} // namespace
