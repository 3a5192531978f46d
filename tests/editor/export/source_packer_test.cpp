// "Pack all sources in zip-file" with the real 7zz: the archive holds exactly
// the project's files (main folder, library folder, the ".asm" when there),
// byte for byte; packing again replaces it; a 7-Zip that fails or hangs
// leaves the previous archive as it was and says why; a missing 7-Zip gives
// its message.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/export/source_export.h"
#include "editor/export/source_packer.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// name -> bytes of every member, read by python's zipfile.
std::map<QString, QByteArray> zipMembers(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for n in z.namelist():\n"
                            "    d = z.read(n)\n"
                            "    sys.stdout.buffer.write(n.encode() + b'\\0' + str(len(d)).encode() + b'\\0' + d)\n"),
             archive});
    p.waitForFinished(60000);
    QByteArray out = p.readAllStandardOutput();
    std::map<QString, QByteArray> members;
    while (!out.isEmpty()) {
        const qsizetype a = out.indexOf('\0');
        const qsizetype b = out.indexOf('\0', a + 1);
        if (a < 0 || b < 0)
            break;
        const qsizetype n = out.mid(a + 1, b - a - 1).toLongLong();
        members[QString::fromUtf8(out.left(a))] = out.mid(b + 1, n);
        out = out.mid(b + 1 + n);
    }
    return members;
}

bool writePackerScript(const QString &path, const QByteArray &body)
{
    return writeAll(path, "#!/bin/sh\n" + body)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct SourcePacking : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    QString proj, lib, program;
    QPointer<CodeEditorWindow> w;
    QPointer<GlobalSettingsDialog> settings;

    void SetUp() override
    {
        if (sevenZipCrypt7zz().isEmpty())
            GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        DocumentConverters::reset();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};
        packOptions() = PackOptions{};
        packOptions().showWaitAfterMs = 60000;
        // A project in folders with blanks and capitals.
        proj = dir.path() + "/My Proj/";
        lib = dir.path() + "/Jal Lib/";
        QDir().mkpath(proj);
        QDir().mkpath(lib);
        for (const char *f : {"Blink.jal", "local_defs.jal"})
            ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("pack/Proj/") + f), proj + f));
        for (const char *f : {"delay.jal", "16f877a.jal"})
            ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("pack/Lib/") + f), lib + f));
        jalMainPath = proj;
        jalLibPath = lib;
        program = proj + "Blink.jal";
        setSevenZip("");
    }
    void TearDown() override
    {
        delete w;
        delete settings;
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        DialogService::resetTestHooks();
        packOptions() = PackOptions{};
        jalMainPath.clear();
        jalLibPath.clear();
    }
    static QString sevenZipCrypt7zz() { return QStandardPaths::findExecutable(QStringLiteral("7zz")); }
    // The "Location of 7-Zip program" of the Global Settings.
    void setSevenZip(const QString &program)
    {
        // The old window writes its settings when it goes: first it goes.
        delete settings;
        const QString ini = dir.path() + "/zorvo.ini";
        IniFile f(ini);
        f.writeString(GlobalSettingsDialog::Section, QStringLiteral("Edit_7zip"), program);
        f.updateFile();
        settings = new GlobalSettingsDialog(ini);
        theGlobalSettings = settings;
    }
    CodeEditorWindow *openProgram()
    {
        w = new CodeEditorWindow;
        w->kind = ItemKind::JalMain;
        w->isMainFile = true;
        w->openFile(program);
        return w;
    }
    std::map<QString, QByteArray> expected(std::initializer_list<QString> files) const
    {
        std::map<QString, QByteArray> m;
        for (const QString &f : files)
            m[QFileInfo(f).fileName()] = readAll(f);
        return m;
    }
};

} // namespace

TEST_F(SourcePacking, RealSevenZipPacksTheProjectAndPackingAgainReplacesIt)
{
    CodeEditorWindow *e = openProgram();
    ASSERT_FALSE(e->codeTreeVisible());
    ASSERT_TRUE(packSourcesInZip(e)) << DialogService::messages().join("\n").toStdString();
    const QString archive = proj + "Blink.zip";
    // The include found nowhere is left out; each file is looked for in the
    // main folder before the library.
    EXPECT_EQ(zipMembers(archive),
              expected({program, proj + "local_defs.jal", lib + "delay.jal", lib + "16f877a.jal"}));
    const QStringList listed = QString::fromUtf8(readAll(proj + "Blink_temp_zip_list.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed.front(), program);
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // The assembler file joins when it is there; the archive is replaced, not added to.
    ASSERT_TRUE(writeAll(proj + "Blink.asm", "; generated\n"));
    QFile::remove(proj + "local_defs.jal");
    ASSERT_TRUE(packSourcesInZip(e));
    EXPECT_EQ(zipMembers(archive), expected({program, lib + "delay.jal", lib + "16f877a.jal", proj + "Blink.asm"}));
    // No work folder is left beside the archive.
    EXPECT_EQ(QDir(proj).entryList(QStringList{".zip-packing-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(SourcePacking, FailingHangingOrMissingSevenZipKeepsTheOldArchive)
{
    CodeEditorWindow *e = openProgram();
    ASSERT_TRUE(packSourcesInZip(e));
    const QString archive = proj + "Blink.zip";
    const QByteArray before = readAll(archive);
    ASSERT_FALSE(before.isEmpty());

    // A stand-in that writes half an archive and fails.
    const QString failing = dir.path() + "/fake 7zz";
    ASSERT_TRUE(writePackerScript(failing, "echo partial > \"$2\"\necho 'ERROR: There is not enough space on the disk'\n"
                                     "exit 2\n"));
    setSevenZip(failing);
    DialogService::clearMessages();
    EXPECT_FALSE(packSourcesInZip(e));
    EXPECT_EQ(readAll(archive), before);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().front(),
              "The zip-file " + archive + " was not made:\nERROR: There is not enough space on the disk");

    // One that hangs is stopped by the time-out.
    const QString hanging = dir.path() + "/hanging7z";
    ASSERT_TRUE(writePackerScript(hanging, "echo partial > \"$2\"\nexec sleep 60\n"));
    setSevenZip(hanging);
    packOptions().timeoutMs = 300;
    DialogService::clearMessages();
    EXPECT_FALSE(packSourcesInZip(e));
    EXPECT_EQ(readAll(archive), before);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().front().contains("did not finish in time"));

    // None at all.
    setSevenZip(dir.path() + "/no such 7zz");
    DialogService::clearMessages();
    EXPECT_FALSE(packSourcesInZip(e));
    EXPECT_EQ(DialogService::messages(), QStringList{"Zip compression program not found"});
    EXPECT_EQ(readAll(archive), before);
    EXPECT_EQ(QDir(proj).entryList(QStringList{".zip-packing-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(SourcePacking, ADocumentWithoutProjectFilesPacksItself)
{
    const QString notes = dir.path() + "/Notes.txt";
    ASSERT_TRUE(writeAll(notes, "remember\n"));
    w = new CodeEditorWindow;
    w->openFile(notes);
    ASSERT_TRUE(packSourcesInZip(w));
    EXPECT_EQ(zipMembers(dir.path() + "/Notes.zip"), expected({notes}));
}

// A program and files named relative to the current folder, each name
// starting with "-": 7zz packs them as files and reads none as a switch, nor
// a "*" in a name as a pattern.
TEST_F(SourcePacking, RelativeNamesStartingWithADashArePackedAsFiles)
{
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct BackHomeAfterPacking
    {
        QString folder;
        ~BackHomeAfterPacking() { QDir::setCurrent(folder); }
    } backHome{home};
    ASSERT_TRUE(QDir().mkpath("-d"));
    ASSERT_TRUE(writeAll("-d/-x.jal", "include --help\n"));
    ASSERT_TRUE(writeAll("-d/--help.jal", "-- help\n"));
    ASSERT_TRUE(writeAll("-d/-x.asm", "; listing\n"));
    ASSERT_TRUE(writeAll("-d/-x*", "star\n"));
    SourcePacker packer;
    const PackOutcome o = packer.pack("-d/-x.jal", {"-d/-x.jal", "-d/--help.jal", "-d/-x*"});
    ASSERT_TRUE(o.ok()) << o.detail.toStdString();
    EXPECT_EQ(zipMembers(dir.path() + "/-d/-x.zip"),
              expected({dir.path() + "/-d/-x.jal", dir.path() + "/-d/--help.jal", dir.path() + "/-d/-x*"}));
    EXPECT_EQ(QDir(dir.path()).entryList({"-*", "*.zip", "*.txt"}, QDir::Files), QStringList())
        << "nothing written beside the folder";
}

TEST(SourcePackList, FirstNameOnceMainBeforeLibraryAndTheAsm)
{
    QTemporaryDir dir;
    const QString m = dir.path() + "/m/", l = dir.path() + "/l/";
    QDir().mkpath(m);
    QDir().mkpath(l);
    for (const QString &f : {m + "p.jal", m + "a.jal", l + "a.jal", l + "b.jal", m + "p.asm"})
        writeAll(f, "x");
    EXPECT_EQ(SourcePacker::packList({"p.jal", "a.jal", "p.jal", "b.jal", "c.jal"}, m, l),
              (QStringList{m + "p.jal", m + "a.jal", l + "b.jal", m + "p.asm"}));
    // Folders typed without their last "/" hold the same files.
    EXPECT_EQ(SourcePacker::packList({"p.jal", "a.jal", "b.jal"}, m.chopped(1), l.chopped(1)),
              (QStringList{m + "p.jal", m + "a.jal", l + "b.jal", m + "p.asm"}));
    // No library folder: nothing is looked for where the program runs.
    EXPECT_EQ(SourcePacker::packList({"p.jal", "b.jal"}, m, ""), (QStringList{m + "p.jal", m + "p.asm"}));
    EXPECT_EQ(SourcePacker::packList({}, m, l), QStringList());
    EXPECT_EQ(SourcePacker::listFileFor("/x/Blink.jal"), "/x/Blink_temp_zip_list.txt");
    EXPECT_EQ(SourcePacker::archiveFor("/x/Blink.jal"), "/x/Blink.zip");
}
