// The real program on a document tree nested 100,000 levels deep: it starts,
// shows the tree, and at the close writes the tree file again, removes its
// lock file and ends normally.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model.h"
#include "tests/app/zorvo_process.h"

using namespace zorvo;

namespace {

constexpr int kAppDeepLevels = 100000;

TEST(DeepTreeApp, ProgramEndsNormallyAndRemovesItsLock)
{
    QTemporaryDir home, settings;
    ASSERT_TRUE(home.isValid() && settings.isValid());
    const QString ini = settings.filePath(QStringLiteral("Work.ini"));
    const QString treeFile = settings.filePath(QStringLiteral("Work_tree.bin"));
    const QString lock = settings.filePath(QStringLiteral("Work_lock.ini"));
    {
        TreeData tree;
        TreeNode *parent = nullptr;
        for (int i = 0; i < kAppDeepLevels; ++i) {
            parent = tree.addChild(parent, QStringLiteral("level %1").arg(i));
            parent->ensureData().NE = true;
        }
        QString error;
        ASSERT_TRUE(saveTreeFile(treeFile, tree, TreeControlState::documentTree(), &error)) << error.toStdString();
    }

    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 4000, home.path());
    const ProcessRun r = zorvo.finish(120000);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(lock)) << "a normal close removes the lock file";

    // The tree was loaded and written back at the close (its root renamed).
    TreeData read;
    TreeControlState state;
    ASSERT_EQ(loadTreeFile(treeFile, read, state).status, TreeLoadResult::Loaded);
    EXPECT_EQ(read.count(), kAppDeepLevels);
    EXPECT_EQ(read.root()->caption, QStringLiteral("Brasswick"));
    const TreeNode *deepest = read.nodeAt(kAppDeepLevels - 1);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->caption, QStringLiteral("level %1").arg(kAppDeepLevels - 1));
}

} // namespace
