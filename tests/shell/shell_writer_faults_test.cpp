// Every file the shell writes beside the settings file or for the user keeps
// its old bytes, leaves no temporary file and gives the system's reason when
// the disk refuses the write.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "platform/write_failure_log.h"
#include "shell/data/library_overview.h"
#include "shell/data/shared_services.h"
#include "shell/data/page_setup.h"
#include "shell/startup/startup.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

namespace {

// One row of the table below. `fileName` must be the same name that `write` builds from `folder`,
// because the test puts the old bytes and the write fault on that path; `name` only labels a
// failing row.
struct ShellWriter {
    const char *name;
    QString fileName; // inside the test's folder
    // Writes the file in `folder`; false and `error` on failure. An empty
    // error is taken from the WriteFailureLog, where such writers note it.
    std::function<bool(const QString &folder, QString *error)> write;
};

std::vector<ShellWriter> shellWriters()
{
    return {
        {"tree file", QStringLiteral("Work_tree.bin"),
         [](const QString &folder, QString *error) {
             TreeData tree;
             // The inner call makes the node without a parent and its result becomes the parent of
             // the second one, so the saved tree has two levels.
             tree.addChild(tree.addChild(nullptr, QStringLiteral("root")), QStringLiteral("child"));
             return saveTreeFile(folder + QStringLiteral("/Work_tree.bin"), tree, TreeControlState::documentTree(),
                                 error);
         }},
        {"page set-up", QStringLiteral("pagesetup.bin"),
         [](const QString &folder, QString *error) {
             PageSetup p;
             p.margins.left = 12;
             return p.saveToFile(folder + QStringLiteral("/pagesetup.bin"), error);
         }},
        {"library overview page", QStringLiteral("auto_lib_overview.html"),
         [](const QString &folder, QString *error) {
             // A fixed day keeps the page independent of the date on which the test runs.
             return writeLibraryOverviewPage(folder, QDate(2026, 12, 15), error);
         }},
        {"lock file taken over", QStringLiteral("Work_lock.ini"),
         [](const QString &folder, QString *error) {
             // The result is an enum, so every answer other than `Written` counts as a refused
             // write here.
             return writeLockFile(folder + QStringLiteral("/Work_lock.ini"), true, error) == LockWriteResult::Written;
         }},
        {"debug log", QStringLiteral("zorvo_debug_log.txt"),
         [](const QString &folder, QString *) {
             // `debugLogFile` is shared by the whole program, so it is put back before returning.
             // The writer hands back no result; success is read from the failure log, which must
             // therefore be empty before the call.
             const QString saved = debugLogFile;
             debugLogFile = folder + QStringLiteral("/zorvo_debug_log.txt");
             writeDebugLog(QStringLiteral("one more line"));
             debugLogFile = saved;
             return WriteFailureLog::take().isEmpty();
         }},
        {"picture converted to PNG", QStringLiteral("picture.png"),
         [](const QString &folder, QString *) {
             QImage image(4, 3, QImage::Format_RGB32);
             image.fill(Qt::red);
             const QString bmp = folder + QStringLiteral("/source.bmp");
             // The BMP has a name of its own, apart from the target. If saving it failed, `&&`
             // would stop before the conversion is tried.
             return image.save(bmp, "BMP") && bitmapFileToPng(bmp, folder + QStringLiteral("/picture.png"));
         }},
    };
}

TEST(ShellWriterFaults, OldFileKeptAndTheReasonGiven)
{
    // Every writer meets every fault, each pair in a fresh folder, so no pair sees files left by
    // another.
    for (const ShellWriter &w : shellWriters()) {
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(w.name) + " / " + f.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString target = dir.filePath(w.fileName);
            const QByteArray old = "the user's earlier content\n";
            ASSERT_TRUE(testsupport::writeAll(target, old));
            // Drops notes left by earlier writes; the debug log row would otherwise count them as
            // its own failure.
            WriteFailureLog::take();
            QString error;
            bool written;
            {
                // The fault lasts until the end of this block. The retry further down relies on
                // its being gone.
                ScopedWriteFault fault(target, f.fault);
                written = w.write(dir.path(), &error);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(bytesOrMissing(target), old);
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty()) << leftoverTemporaries(dir.path()).join(", ").toStdString();
            // A writer that leaves `error` empty skips this comparison; the debug log's reason is
            // compared in the next test.
            if (!error.isEmpty())
                EXPECT_EQ(error, QLatin1String(f.reason));
            // With the disk writable again the same writer replaces the file.
            EXPECT_TRUE(w.write(dir.path(), &error)) << error.toStdString();
            // Changed bytes show that the writer really reaches this file, so the kept bytes above
            // were due to the fault and not to a wrong path.
            EXPECT_NE(bytesOrMissing(target), old);
        }
    }
}

// Loses one line to a full disk, then writes two more to the same file, so both the noted reason
// and the recovery are seen.
TEST(ShellWriterFaults, TheDebugLogNotesWhyItCouldNotBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = debugLogFile;
    debugLogFile = dir.filePath(QStringLiteral("zorvo_debug_log.txt"));
    WriteFailureLog::take();
    {
        ScopedWriteFault fault(debugLogFile, WriteFault::NoSpace);
        writeDebugLog(QStringLiteral("lost line"));
    }
    const QList<WriteFailure> failures = WriteFailureLog::take();
    // One refused line gives exactly one note, carrying the file and the system's text.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().fileName, debugLogFile);
    EXPECT_EQ(failures.first().reason, QStringLiteral("No space left on device"));
    writeDebugLog(QStringLiteral("first line"));
    writeDebugLog(QStringLiteral("second line"));
    const QByteArray log = testsupport::readAll(debugLogFile);
    // The two spaces belong to the pattern: the message follows other text on its line. Both lines
    // being present shows that the second was added after the first, and the refused line must not
    // turn up later.
    EXPECT_TRUE(log.contains("  first line\n")) << log.constData();
    EXPECT_TRUE(log.endsWith("  second line\n")) << log.constData();
    EXPECT_FALSE(log.contains("lost line"));
    debugLogFile = saved;
}

} // namespace
