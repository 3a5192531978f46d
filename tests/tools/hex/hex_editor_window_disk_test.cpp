// The hex editor and its file on disk: a save that cannot be written keeps
// the file, its backup and the edit; a file another program changed, replaced
// or deleted is never written over without the user's word, and bytes of a
// file rewritten in place are never mixed into a save.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tools/hex/hex_document.h"
#include "tools/hex/hex_editor_window.h"
#include "tools/hex/hex_find_dialogs.h"
#include "tools/hex/hex_view.h"

using namespace zorvo;

namespace {

// Gives `path` a modification time `seconds` from now, as a later save by
// another program would.
void hexTouchLater(const QString &path, int seconds = 5)
{
    struct utimbuf times {};
    times.actime = times.modtime = ::time(nullptr) + seconds;
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Another program's save through a new file renamed over the old one.
void hexReplacedElsewhere(const QString &path, const QByteArray &bytes)
{
    const QString next = path + QStringLiteral(".next");
    ASSERT_TRUE(testsupport::writeAll(next, bytes));
    ASSERT_TRUE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
    hexTouchLater(path);
}

// Another program writing into the same file, as "dd conv=notrunc" does.
void hexRewrittenInPlace(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    hexTouchLater(path);
}

class HexEditorDiskTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<HexEditorWindow> w;
    QString file;
    QString backup;

    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        settingsPath = dir.filePath("zorvo.ini");
        hexDialogHooks() = HexDialogHooks();
        file = dir.filePath("data.dat");
        backup = dir.filePath("data.dat.bak");
    }
    void TearDown() override
    {
        w.reset();
        WriteFaults::clear();
        hexDialogHooks() = HexDialogHooks();
        DialogService::resetTestHooks();
        settingsPath.clear();
    }
    // The file with `content`, opened and made editable, with one byte typed
    // in front.
    void openEdited(const QByteArray &content)
    {
        ASSERT_TRUE(testsupport::writeAll(file, content));
        w = std::make_unique<HexEditorWindow>();
        w->openFile(file);
        w->statusPanelClicked(0); // editable
        w->hexEdit->setCursorPosition(0);
        w->hexEdit->replaceSelection("X");
        ASSERT_TRUE(w->hexEdit->isModified());
    }
    // The window is activated and the activation settles.
    void activated()
    {
        emit w->windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
        QCoreApplication::processEvents();
    }
    void deactivated() { emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState); }
};

} // namespace

TEST_F(HexEditorDiskTest, AFailedSaveKeepsFileAndBackupSaysWhyAndClosingAsks)
{
    for (const NamedWriteFault &fault : kWriteFaults) {
        for (const bool onBackup : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (onBackup ? " on the backup" : " on the file"));
            ASSERT_TRUE(testsupport::writeAll(backup, "previous"));
            openEdited("0123456789");
            DialogService::clearMessages();
            {
                ScopedWriteFault injected(onBackup ? backup : file, fault.fault);
                w->saveFile(w->fileName);
                EXPECT_FALSE(w->lastSaveOk());
                EXPECT_EQ(testsupport::readAll(file), "0123456789");
                EXPECT_EQ(testsupport::readAll(backup), "previous");
                EXPECT_TRUE(w->hexEdit->isModified());
                EXPECT_EQ(w->hexEdit->document().readAll(), "X0123456789");
                ASSERT_EQ(DialogService::messages().size(), 1);
                const QString message = DialogService::messages().constFirst();
                EXPECT_TRUE(message.startsWith("Could not save " + file)) << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromLatin1(fault.reason))) << message.toStdString();
                EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());

                // Closing asks; Yes fails again and the window stays. Over a
                // file the system refuses, only whether to close anyway is
                // asked (No: the window stays).
                const bool refused = !onBackup && refusesWrites(fault.fault);
                DialogService::queueAnswer(refused ? mrNo : mrYes);
                EXPECT_FALSE(w->closeQuery());
                if (refused) {
                    ASSERT_EQ(DialogService::shown().size(), 2u);
                    EXPECT_TRUE(isCloseAnywayAbout(DialogService::shown().at(1).text, file));
                    // In the words its save told the refusal in.
                    EXPECT_TRUE(DialogService::shown().at(1).text.startsWith("Could not save " + file))
                        << DialogService::shown().at(1).text.toStdString();
                } else {
                    EXPECT_EQ(DialogService::shown().at(1).text, "HEX Editor, save changes ?\n" + file);
                }
            }
            w->saveFile(w->fileName);
            EXPECT_TRUE(w->lastSaveOk());
            EXPECT_EQ(testsupport::readAll(file), "X0123456789");
            EXPECT_EQ(testsupport::readAll(backup), "0123456789");
            w.reset();
        }
    }
}

TEST(HexDocumentWrite, ABigSaveStreamedInPiecesFailsWholeOrNotAtAll)
{
    // More than one piece of the streamed save, with an edit in each half.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    const QString bak = dir.filePath("big.bak");
    QByteArray original(9 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char((i * 7) >> 3);
    ASSERT_TRUE(testsupport::writeAll(path, original));
    ASSERT_TRUE(testsupport::writeAll(bak, "old backup"));
    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    doc.overwrite(10, "AB");
    doc.insert(original.size() - 5, "tail");
    QByteArray expected = original;
    expected.replace(10, 2, "AB");
    expected.insert(original.size() - 5, "tail");
    for (const NamedWriteFault &fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        ScopedWriteFault injected(path, fault.fault);
        QString error;
        EXPECT_FALSE(doc.saveAs(path, bak, &error));
        EXPECT_EQ(error, QString::fromLatin1(fault.reason));
        EXPECT_TRUE(testsupport::readAll(path) == original);
        EXPECT_EQ(testsupport::readAll(bak), "old backup");
        EXPECT_TRUE(doc.isModified());
        EXPECT_TRUE(doc.readAll() == expected);
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
    QString error;
    ASSERT_TRUE(doc.saveAs(path, bak, &error)) << error.toStdString();
    EXPECT_TRUE(testsupport::readAll(path) == expected);
    EXPECT_TRUE(testsupport::readAll(bak) == original);
}

TEST_F(HexEditorDiskTest, AFileReplacedElsewhereIsWrittenOnlyAsTheUserAnswers)
{
    struct Case {
        const char *name;
        int answer;
        QByteArray fileAfter;
        QByteArray documentAfter;
        bool modifiedAfter;
    };
    const Case cases[] = {
        {"cancel", DiskFileGuard::CancelAnswer, "theirs", "Xmine", true},
        {"overwrite", DiskFileGuard::OverwriteAnswer, "Xmine", "Xmine", false},
        {"reload", DiskFileGuard::ReloadAnswer, "theirs", "theirs", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openEdited("mine");
        hexReplacedElsewhere(file, "theirs");
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        w->saveFile(w->fileName);
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedQuestion(file));
        EXPECT_EQ(testsupport::readAll(file), c.fileAfter);
        EXPECT_EQ(w->hexEdit->document().readAll(), c.documentAfter);
        EXPECT_EQ(w->hexEdit->isModified(), c.modifiedAfter);
        EXPECT_FALSE(c.modifiedAfter && w->lastSaveOk());
        w.reset();
    }
}

TEST_F(HexEditorDiskTest, BytesOfAFileRewrittenInPlaceAreNeverMixedIntoASave)
{
    openEdited("0123456789");
    // The window read "0123456789"; another program now writes over its
    // first bytes and adds one. Overwriting would take the rest from there.
    hexRewrittenInPlace(file, "abcdefghijk");
    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::OverwriteAnswer);
    w->saveFile(w->fileName);
    ASSERT_EQ(DialogService::messages().size(), 2);
    EXPECT_EQ(DialogService::messages()[1], HexEditorWindow::changedInPlaceMessage(file));
    EXPECT_EQ(testsupport::readAll(file), "abcdefghijk");
    EXPECT_TRUE(w->hexEdit->isModified());
    EXPECT_FALSE(w->lastSaveOk());

    // Save As elsewhere would take them from there as well.
    const QString elsewhere = dir.filePath("copy.dat");
    hexDialogHooks().saveAs = [&](const QString &) { return elsewhere; };
    DialogService::clearMessages();
    sendChildCommand(w.get(), ccSaveAs, 0, nullptr);
    EXPECT_EQ(DialogService::messages(), QStringList{HexEditorWindow::changedInPlaceMessage(file)});
    EXPECT_FALSE(QFile::exists(elsewhere));

    // Reloaded, the window shows the file as it is and saves normally.
    DialogService::queueAnswer(DiskFileGuard::ReloadAnswer);
    w->saveFile(w->fileName);
    EXPECT_EQ(w->hexEdit->document().readAll(), "abcdefghijk");
    EXPECT_FALSE(w->hexEdit->isModified());
}

TEST_F(HexEditorDiskTest, LeavingTheWindowNeverWritesOverANewerFileWithoutAsking)
{
    openEdited("mine");
    hexReplacedElsewhere(file, "theirs");
    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    deactivated(); // another window became active: the silent save
    // It asks once the switch to the other window is over.
    EXPECT_TRUE(DialogService::shown().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedQuestion(file));
    EXPECT_EQ(testsupport::readAll(file), "theirs");
    EXPECT_TRUE(w->hexEdit->isModified());

    // Unchanged on disk, the silent save goes on as before.
    w.reset();
    openEdited("mine");
    DialogService::clearMessages();
    deactivated();
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_EQ(testsupport::readAll(file), "Xmine");
}

TEST_F(HexEditorDiskTest, ActivationOffersToReloadAndReportsADeletedFileOnce)
{
    ASSERT_TRUE(testsupport::writeAll(file, "mine"));
    w = std::make_unique<HexEditorWindow>();
    w->openFile(file);
    hexReplacedElsewhere(file, "theirs");
    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    activated();
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedOnActivationQuestion(file));
    EXPECT_EQ(w->hexEdit->document().readAll(), "theirs");
    EXPECT_FALSE(w->hexEdit->isModified());
    activated();
    EXPECT_EQ(DialogService::shown().size(), 1u); // nothing new to ask

    ASSERT_TRUE(QFile::remove(file));
    DialogService::clearMessages();
    activated();
    activated();
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::deletedNotice(file)});
    EXPECT_EQ(w->hexEdit->document().readAll(), "theirs");

    // The next save writes the file again.
    w->statusPanelClicked(0);
    w->hexEdit->setCursorPosition(0);
    w->hexEdit->replaceSelection("Y");
    w->saveFile(w->fileName);
    EXPECT_TRUE(w->lastSaveOk());
    EXPECT_EQ(testsupport::readAll(file), "Ytheirs");
}
