// The whole program closed and started again on one settings file: the open
// documents come back (main sources first) and the history keeps its days.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "shell/tree/history_tree_logic.h"
#include "shell/tree/tree_file.h"
#include "tests/app/zorvo_process.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Gives each child of the history root as "caption (number of children)", so one comparison covers
// the days, their order and their sizes. A day with one document reads "Sunday 01-01-2023 (1)".
QStringList dayCaptions(const QString &historyFile)
{
    TreeData tree;
    TreeControlState state;
    const TreeLoadResult r = loadTreeFile(historyFile, tree, state);
    QStringList out;
    // A file that can't be loaded gives an empty list, which fails the caller's comparison instead
    // of reaching for a missing root.
    if (r.status != TreeLoadResult::Loaded || !tree.root())
        return out;
    for (int i = 0; i < tree.root()->childCount(); ++i)
        out << tree.root()->child(i)->caption + QStringLiteral(" (") + QString::number(tree.root()->child(i)->childCount())
                + QStringLiteral(")");
    return out;
}

TEST(SessionApp, DocumentsReopenMainSourcesFirstAndTheHistoryKeepsItsDays)
{
    QTemporaryDir home, settings;
    const QString ini = settings.filePath(QStringLiteral("Work.ini"));
    const QString lib = settings.filePath(QStringLiteral("p/lib.jal"));
    const QString main = settings.filePath(QStringLiteral("p/Blink.jal"));
    const QString notes = settings.filePath(QStringLiteral("notes.txt"));
    QDir().mkpath(settings.filePath(QStringLiteral("p")));
    for (const QString &f : {lib, main, notes})
        ASSERT_TRUE(testsupport::writeAll(f, "-- text\n"));

    {
        // Each edfnN goes with the akN of the same number. The main source is put last on purpose,
        // so finding it first later proves that it was moved.
        IniFile s(ini);
        const QString o = QStringLiteral("Opened Files");
        s.writeInteger(o, QStringLiteral("number"), 4);
        s.writeString(o, QStringLiteral("edfn1"), lib);
        s.writeInteger(o, QStringLiteral("ak1"), 4);
        s.writeString(o, QStringLiteral("edfn2"), notes);
        s.writeInteger(o, QStringLiteral("ak2"), 2);
        // This file is never created: four documents are listed but only three can come back.
        s.writeString(o, QStringLiteral("edfn3"), settings.filePath(QStringLiteral("p/deleted.jal")));
        s.writeInteger(o, QStringLiteral("ak3"), 4);
        s.writeString(o, QStringLiteral("edfn4"), main);
        s.writeInteger(o, QStringLiteral("ak4"), 3);
        ASSERT_TRUE(s.updateFile());
    }
    // A history from an earlier day.
    const QString historyFile = settings.filePath(QStringLiteral("Work_history_tree.bin"));
    {
        // One old day with one document, which both runs must leave in place.
        TreeData tree;
        TreeNode *root = tree.addChild(nullptr, QStringLiteral("History"));
        root->ensureData().FK1 = 11;
        TreeNode *day = tree.addChild(root, QStringLiteral("Sunday 01-01-2023"));
        TreeNode *item = tree.addChild(day, QStringLiteral("old"));
        item->ensureData().TG = QStringLiteral("/somewhere/old.txt");
        ASSERT_TRUE(saveTreeFile(historyFile, tree, TreeControlState::historyTree()));
    }

    const QString today = history::dayCaption(QDate::currentDate());
    // The second run starts from what the first one saved, so it shows that the result is stable
    // and that nothing is added twice.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ZorvoProcess zorvo({ini}, QStringLiteral("no"), 2500, home.path());
        const ProcessRun r = zorvo.finish();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
        // The deleted file has to drop out without this message.
        EXPECT_FALSE(r.stderrText.contains(QLatin1String("Filepath doesn't exist"))) << r.stderrText.toStdString();

        IniFile s(ini);
        const QString o = QStringLiteral("Opened Files");
        EXPECT_EQ(s.readInteger(o, QStringLiteral("number"), 0), 3);
        EXPECT_EQ(s.readString(o, QStringLiteral("edfn1"), QString()), main) << "the main source comes first";
        // The main source was listed with ak4 = 3; the value has to move with it to position 1.
        EXPECT_EQ(s.readInteger(o, QStringLiteral("ak1"), 0), 3);
        // Compared as a set, since the order of the two other documents is left open.
        const QSet<QString> others{s.readString(o, QStringLiteral("edfn2"), QString()),
                                   s.readString(o, QStringLiteral("edfn3"), QString())};
        EXPECT_EQ(others, (QSet<QString>{lib, notes}));
        EXPECT_EQ(s.readString(QStringLiteral("general"), QStringLiteral("version"), QString()), QStringLiteral("V2.6"));

        // Today comes before the older day and holds the three documents. It must still say 3
        // after the second run, not 6, and today must not appear twice.
        EXPECT_EQ(dayCaptions(historyFile),
                  (QStringList{today + QStringLiteral(" (3)"), QStringLiteral("Sunday 01-01-2023 (1)")}));
    }
}

} // namespace
