// The data module's life: page set-up loaded from and saved to
// "pagesetup.bin" in the settings folder, log names, start-up state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "shell/data/shared_services.h"
#include "shell/data/shipped_files.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Checks the page set-up as a value, as bytes and as a file, then the SharedServices object that
// reads it when constructed and may write it when destroyed. The state under test is largely
// global: settingsDir, exeDir, the language paths and theSharedServices. Tests that construct
// SharedServices therefore put a SettingsDirScope on a temporary folder first, and it must outlive
// the object. Tests that call initSharedServices with made-up paths end by calling it with the
// real program path, so later tests start from true values.
class SettingsDirScope
{
public:
    explicit SettingsDirScope(const QString &dir)
        : m_saved(settingsDir)
    {
        settingsDir = withTrailingSeparator(dir);
    }
    // Runs even when an ASSERT leaves the test early, because a failed ASSERT returns from the
    // test body and unwinds its locals.
    ~SettingsDirScope() { settingsDir = m_saved; }

private:
    QString m_saved;
};

TEST(PageSetup, DefaultsOfThePrintLayout)
{
    const PageSetup p;
    EXPECT_EQ(p.copies, 1);
    EXPECT_EQ(p.margins.units, PageUnits::Mm);
    EXPECT_DOUBLE_EQ(p.margins.left, 25);
    EXPECT_DOUBLE_EQ(p.margins.right, 15);
    EXPECT_DOUBLE_EQ(p.margins.top, 25);
    EXPECT_DOUBLE_EQ(p.margins.bottom, 25);
    EXPECT_DOUBLE_EQ(p.margins.header, 15);
    EXPECT_DOUBLE_EQ(p.margins.footer, 15);
    EXPECT_DOUBLE_EQ(p.margins.leftHFTextIndent, 2);
    EXPECT_DOUBLE_EQ(p.margins.hfInternalMargin, 0.5);
    EXPECT_FALSE(p.margins.mirrorMargins);
    EXPECT_TRUE(p.colors);
    EXPECT_EQ(p.tabWidth, 8);
    EXPECT_EQ(p.background, QColor(Qt::white));
    // Compared for equality, so exactly these two flags must be set; an extra one would fail as
    // well.
    EXPECT_EQ(p.header.frameTypes, hfFrameBox | hfFrameShaded);
}

TEST(PageSetup, RoundTripsEveryField)
{
    PageSetup p;
    // The values differ from known defaults where those are tested above, such as 3 copies against
    // 1 and a tab width of 4 against 8. A field missing from the bytes would then come back as its
    // default and show up in the comparison.
    p.copies = 3;
    p.margins.units = PageUnits::Inches;
    p.margins.left = 1.25;
    p.margins.gutter = 0.5;
    p.margins.mirrorMargins = true;
    p.lineNumbers = true;
    p.wrap = false;
    p.tabWidth = 4;
    // The dash lies outside Latin-1, so the title survives only if the bytes hold real Unicode
    // text.
    p.title = QStringLiteral("blink.jal — ü");
    p.header.items.push_back({QStringLiteral("$TITLE$"), QStringLiteral("Sans,10,-1,5,700,0,0,0,0,0"), 1, hfaLeft});
    // An empty second string next to the filled one above: both forms must come back unchanged.
    p.header.items.push_back({QStringLiteral("$PAGENUM$ / $PAGECOUNT$"), QString(), 1, hfaRight});
    p.footer.items.push_back({QStringLiteral("$DATE$"), QString(), 2, hfaCenter});
    p.footer.frameTypes = hfFrameLine;
    p.footer.lineColor = QColor(10, 20, 30);

    PageSetup q;
    ASSERT_TRUE(q.fromBytes(p.toBytes()));
    EXPECT_TRUE(q == p);
}

TEST(PageSetup, DamagedBytesChangeNothing)
{
    PageSetup p;
    p.header.items.push_back({QStringLiteral("x"), QString(), 1, hfaLeft});
    const QByteArray good = p.toBytes();
    // The cuts run from no bytes at all to a copy that lacks just its last byte, so a nearly
    // complete set-up is refused too.
    for (int cut : {0, 3, 6, 20, int(good.size()) - 1}) {
        PageSetup q;
        // 42 marks the object as untouched: a read that assigned fields before finding the damage
        // would overwrite it.
        q.copies = 42;
        EXPECT_FALSE(q.fromBytes(good.left(cut))) << cut;
        EXPECT_EQ(q.copies, 42) << cut;
    }
    QByteArray otherMagic = good;
    // The length stays right, so the first byte alone must cause the refusal.
    otherMagic[0] = 'X';
    PageSetup q;
    EXPECT_FALSE(q.fromBytes(otherMagic));
}

TEST(DataModule, SavesAndLoadsThePageSetupInTheSettingsFolder)
{
    QTemporaryDir dir;
    SettingsDirScope scope(dir.path());
    {
        SharedServices dm;
        EXPECT_EQ(theSharedServices, &dm);
        EXPECT_TRUE(dm.printPageSetup == PageSetup()); // no file yet: defaults
        dm.printPageSetup.margins.left = 31;
        // The changes are saved by no explicit call; the destructor at the end of this block
        // writes them, which is why the object has a scope of its own.
        dm.printPageSetup.lineNumbers = true;
    }
    EXPECT_EQ(theSharedServices, nullptr);
    const QString file = dir.filePath(QStringLiteral("pagesetup.bin"));
    ASSERT_TRUE(QFile::exists(file));
    {
        SharedServices dm;
        EXPECT_DOUBLE_EQ(dm.printPageSetup.margins.left, 31);
        EXPECT_TRUE(dm.printPageSetup.lineNumbers);
        EXPECT_TRUE(dm.pythonEngine.isAvailable()) << dm.pythonEngine.errorString().toStdString();
    }
    // A damaged file gives the defaults and a note, and stays as it is on
    // the way out; only a saved set-up replaces it.
    testsupport::writeAll(file, "garbage");
    {
        SharedServices dm;
        EXPECT_TRUE(dm.printPageSetup == PageSetup());
        EXPECT_TRUE(dm.pageSetupNote.contains(file));
    }
    // Read after the block has ended, because the destructor is what might have overwritten the
    // file.
    EXPECT_EQ(testsupport::readAll(file), QByteArray("garbage"));
    {
        SharedServices dm;
        // The file still holds the garbage, so this object also starts with defaults and a note;
        // the successful save is what empties the note.
        dm.printPageSetup.margins.left = 12;
        ASSERT_TRUE(dm.savePageSetup());
        EXPECT_TRUE(dm.pageSetupNote.isEmpty());
    }
    // A separate object reads the file after the module is gone, so the 12 can only come from
    // disk.
    PageSetup back;
    EXPECT_TRUE(back.loadFromFile(file));
    EXPECT_DOUBLE_EQ(back.margins.left, 12);
}

TEST(DataModule, TheDebugLogIsNamedAfterTheProgram)
{
    QTemporaryDir dir;
    SettingsDirScope scope(dir.path());
    // Declared after the scope and so destroyed before it, while settingsDir still names the
    // temporary folder.
    SharedServices dm;
    const QString base = QFileInfo(programFileName()).completeBaseName();
    EXPECT_TRUE(debugLogFile.endsWith(base + QStringLiteral("_debug_log.txt")));
    // The inner QFileInfo takes the folder out of the log's path; the outer one asks about that
    // folder, since the log itself need not exist yet.
    EXPECT_TRUE(QFileInfo(QFileInfo(debugLogFile).absolutePath()).isWritable());
}

TEST(DataModuleUnit, InitialisationClearsTheLanguagePaths)
{
    // Everything gets a value that differs from the expected result, so the checks show what the
    // call resets and that jalDefaultLibPath is left alone.
    jalMainPath = QStringLiteral("/a/");
    pythonLibPath = QStringLiteral("/b/");
    jalDefaultLibPath = QStringLiteral("/lib/jal/");
    startupAborted = true;
    appClosing = true;
    initSharedServices(QStringLiteral("/opt/Zorvo Tools/zorvo"));
    EXPECT_EQ(exeDir, QStringLiteral("/opt/Zorvo Tools/")); // case kept
    EXPECT_TRUE(jalMainPath.isEmpty());
    EXPECT_TRUE(pythonLibPath.isEmpty());
    EXPECT_EQ(jalDefaultLibPath, QStringLiteral("/lib/jal/"));
    EXPECT_FALSE(startupAborted);
    EXPECT_FALSE(appClosing);
    EXPECT_EQ(windowsVersion, 0);
    EXPECT_FALSE(windowsVersionName.isEmpty());
    initSharedServices(QCoreApplication::applicationFilePath());
    // Cleared by hand, because initSharedServices keeps this path and it would leak into later
    // tests.
    jalDefaultLibPath.clear();
}

// "cmake --install" puts the program in <prefix>/bin and what it ships in
// <prefix>/share/zorvo; a build folder holds both side by side.
TEST(DataModuleUnit, ShippedFilesAreFoundInTheInstalledLayout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const auto makeFile = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // True only if the file opened and both bytes were accepted; the file closes when the
        // lambda returns.
        return f.open(QIODevice::WriteOnly) && f.write("x\n") == 2;
    };
    ASSERT_TRUE(makeFile(root + "prefix/bin/zorvo"));
    ASSERT_TRUE(makeFile(root + "prefix/share/zorvo/JAL_keywords.txt"));
    ASSERT_TRUE(makeFile(root + "build/zorvo"));            // a build folder
    ASSERT_TRUE(makeFile(root + "build/JAL_keywords.txt"));
    ASSERT_TRUE(makeFile(root + "lone/bin/zorvo"));         // bin without share/zorvo
    ASSERT_TRUE(makeFile(root + "other/tools/zorvo"));      // not in a bin folder
    // With share/zorvo present beside tools, only the name of the program's folder can make this
    // layout count as not installed.
    ASSERT_TRUE(QDir().mkpath(root + "other/share/zorvo"));

    const struct {
        const char *program;
        bool installed;
        const char *shipped;
    } cases[] = {
        {"prefix/bin/zorvo", true, "prefix/share/zorvo/"},
        {"build/zorvo", false, "build/"},
        {"lone/bin/zorvo", false, "lone/bin/"},
        {"other/tools/zorvo", false, "other/tools/"},
    };
    for (const auto &c : cases) {
        const QString program = root + c.program;
        EXPECT_EQ(isInstalledProgram(program), c.installed) << c.program;
        EXPECT_EQ(shippedFolderOf(program), root + c.shipped) << c.program;
        initSharedServices(program);
        // exeDir follows the shipped files, not the program: for prefix/bin/zorvo it becomes
        // prefix/share/zorvo/.
        EXPECT_EQ(exeDir, root + c.shipped) << c.program;
    }

    // The installed program reads its keyword list from share/zorvo until the
    // user has a copy of their own.
    initSharedServices(root + "prefix/bin/zorvo");
    EXPECT_EQ(shippedFile("JAL_keywords.txt"), root + "prefix/share/zorvo/JAL_keywords.txt");
    const QString copy = userCopyOf("JAL_keywords.txt");
    EXPECT_TRUE(copy.startsWith(userDataDir()));
    ASSERT_TRUE(makeFile(copy));
    EXPECT_EQ(shippedFile("JAL_keywords.txt"), copy);
    // Removed by hand, or later lookups of this name would find the copy ahead of the shipped
    // file.
    QFile::remove(copy);
    initSharedServices(QCoreApplication::applicationFilePath());
}

} // namespace
