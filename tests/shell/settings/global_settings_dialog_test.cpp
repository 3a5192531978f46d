// Global Settings and the file-association table: built-in rows, user rows
// taking an extension over, sorted writing, the restart round trip, and a
// cancelled dialog leaving the settings alone.
#include <QDir>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/bgr_color.h"
#include "platform/ini_file.h"
#include "shell/settings/file_associations.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/data/item_kinds.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

namespace {
// Decodes the whole file as UTF-8, so the cancel test can compare its text before and after: one
// added, dropped or changed key makes the two strings differ.
QString iniText(const QString &path)
{
    return QString::fromUtf8(testsupport::readAll(path));
}
} // namespace

TEST(FileAssociations, EmptySettingsGiveTheBuiltInRows)
{
    // The count starts at -1, a value read() has no reason to produce, so the later check for 0
    // proves that read() really sets it through the pointer when no rows are stored.
    IniFile ini(QString{});
    int stored = -1;
    const auto rows = FileAssociations::read(ini, &stored);
    EXPECT_EQ(stored, 0);
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(rows, FileAssociations::builtinRows());
    EXPECT_EQ(rows.front().extensions, "swb");
    EXPECT_EQ(rows.back().extensions, "xpl");

    FileAssocTable table;
    FileAssociations::fillTable(rows, table);
    // The lookup ignores letter case: the built-in row is spelled "jal" but is asked for here as
    // "JAL".
    const FileAssocRow *jal = table.find("JAL");
    ASSERT_NE(jal, nullptr);
    EXPECT_EQ(jal->kind, ItemKind::JalMain);
    EXPECT_EQ(jal->kind2, ItemKind::JalSource);
    EXPECT_EQ(jal->icon, 22);
    ASSERT_NE(table.find("jpeg"), nullptr);
    EXPECT_EQ(table.find("jpeg")->kind, ItemKind::Graphics);
}

TEST(FileAssociations, UserRowTakesTheExtensionOverFromTheBuiltInRow)
{
    IniFile ini(QString{});
    // An entry reads icon, first kind, second kind, then the extensions, which take up the rest of
    // the line and may hold commas themselves. FA1 is thus icon 5, kind 2 (AsciiEditor), no second
    // kind, and the two extensions JAL and JALX.
    ini.setText("[File Associates]\naantal=2\nFA1=5,2,0,JAL,JALX\nFA2=7,24,0,htm\n");
    int stored = 0;
    const auto rows = FileAssociations::read(ini, &stored);
    EXPECT_EQ(stored, 2);
    // The built-in "jal" row is gone; "htm,html" keeps only "html".
    int jalRows = 0;
    for (const auto &r : rows) {
        if (r.extensions.compare("jal", Qt::CaseInsensitive) == 0)
            ++jalRows;
        if (r.kind == ItemKind::HtmlSource)
            EXPECT_EQ(r.extensions, "html");
    }
    EXPECT_EQ(jalRows, 0);
    // Two user rows plus 26 of the 27 built-in ones: "jal" lost its only extension and went, while
    // the HTML row lost "htm" but still counts because "html" remains.
    EXPECT_EQ(rows.size(), 2u + 26u);

    FileAssocTable table;
    FileAssociations::fillTable(rows, table);
    EXPECT_EQ(table.find("jal")->kind, ItemKind::AsciiEditor);
    EXPECT_EQ(table.find("jal")->icon, 5);
    EXPECT_EQ(table.find("jalx")->kind, ItemKind::AsciiEditor);
    EXPECT_EQ(table.find("htm")->kind, ItemKind::IniFileSource);
    // Shows that the shortened built-in row still resolves. The loop above checks only the
    // HtmlSource rows it meets, so it would not notice if that row had vanished.
    EXPECT_EQ(table.find("html")->kind, ItemKind::HtmlSource);
}

TEST(FileAssociations, FirstUserRowWinsAndBadKindsReadAsZero)
{
    IniFile ini(QString{});
    // FA1 and FA2 both claim "abc" in different case. FA3 has an icon that is not a number, a
    // negative first kind and 63 as its second; the first two read as 0, while 63 is a real kind
    // and is kept.
    ini.setText("[File Associates]\naantal=3\nFA1=1,4,99,abc\nFA2=2,7,0,ABC,def\nFA3=x,-3,63,ghi\n");
    const auto rows = FileAssociations::read(ini);
    // Indexing by position relies on read() putting the user rows first, in their FA order, ahead
    // of the built-in ones.
    EXPECT_EQ(rows[0].kind, ItemKind::JalSource);
    EXPECT_EQ(rows[0].kind2, ItemKind::None); // 99 is no kind
    EXPECT_EQ(rows[2].icon, 0);
    EXPECT_EQ(rows[2].kind, ItemKind::None);
    EXPECT_EQ(rows[2].kind2, ItemKind::SignalWorkbench);
    FileAssocTable table;
    FileAssociations::fillTable(rows, table);
    EXPECT_EQ(table.find("abc")->kind, ItemKind::JalSource);
    // Losing "abc" to FA1 does not cost FA2 its other extension: "def" still resolves to FA2's
    // kind 7, WindowsAssociate.
    EXPECT_EQ(table.find("def")->kind, ItemKind::WindowsAssociate);
}

TEST(FileAssociations, WritingSortsLowersAndSkipsEmptyRows)
{
    // Rows typed with a line break are left out too: the number of entries
    // stays right and the text adds no keys.
    using K = ItemKind;
    // Three of these eight rows survive. The blank text, the row with neither kind and the two
    // with line breaks are dropped, and the second "jal,jalx" gives way to the first, which
    // differs from it only in case. "zz" stays because one kind, even the second alone, is enough.
    std::vector<AssocGridRow> rows = {
        {22, "JAL,JALX", K::JalMain, K::JalSource},
        {19, "bat,cmd", K::BatchFile, K::Executable},
        {1, "   ", K::AsciiEditor, K::None},
        {1, "none", K::None, K::None},
        {9, "jal,jalx", K::AsciiEditor, K::None},
        {3, "zz", K::None, K::WindowsAssociate},
        {4, "txt\nFA9=1,2,0,evil", K::AsciiEditor, K::None},
        {4, "aa\rbb", K::AsciiEditor, K::None},
    };
    IniFile ini(QString{});
    // A leftover key numbered above the new count: write() has to clear the old entries, not just
    // overwrite FA1 to FA3.
    ini.writeString("File Associates", "FA9", "stale");
    FileAssociations::write(ini, rows);
    EXPECT_EQ(ini.readSection("File Associates"), QStringList({"aantal", "FA1", "FA2", "FA3"}));
    EXPECT_EQ(ini.readInteger("File Associates", "aantal", 0), 3);
    // The order follows the extension text, not the icon or the grid position: "bat,cmd" was the
    // second row and becomes FA1, ahead of "jal,jalx".
    EXPECT_EQ(ini.readString("File Associates", "FA1", ""), "19,6,5,bat,cmd");
    EXPECT_EQ(ini.readString("File Associates", "FA2", ""), "22,3,4,jal,jalx");
    EXPECT_EQ(ini.readString("File Associates", "FA3", ""), "3,0,7,zz");
}

TEST(FileAssociations, MoreRowsThanTheOldGridHeldSurviveARoundTrip)
{
    IniFile ini(QString{});
    QString text = "[File Associates]\naantal=130\n";
    // Each pass adds one entry with its own extension, for example FA7=7,2,0,x007. No built-in row
    // uses these names, so none of the 27 is displaced.
    for (int i = 1; i <= 130; ++i)
        text += QString("FA%1=%2,2,0,x%3\n").arg(i).arg(i).arg(i, 3, 10, QChar('0'));
    ini.setText(text);
    const auto rows = FileAssociations::read(ini);
    FileAssocTable table;
    FileAssociations::fillTable(rows, table);
    ASSERT_NE(table.find("x130"), nullptr);
    EXPECT_EQ(table.find("x130")->icon, 130);

    IniFile out(QString{});
    FileAssociations::write(out, rows);
    // read() appended the built-in rows, so write() stores all 157. Reading them back must add
    // none a second time, which is why the sizes below match.
    EXPECT_EQ(out.readInteger("File Associates", "aantal", 0), 130 + 27);
    const auto again = FileAssociations::read(out);
    EXPECT_EQ(again.size(), rows.size());
}

// Gives each test its own directory and an unused settings path, and shields the program-wide
// association table. Building a dialog refills that table, so SetUp copies it before any dialog
// exists and TearDown puts it back. The dialogs are locals of the test bodies, so they are
// destroyed, and have done their final write, before the table is restored and the directory is
// removed.
class GlobalPrefsWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString ini;
    std::vector<FileAssocRow> savedTable; // the window fills the program's one table
    void SetUp() override
    {
        ini = dir.filePath("zorvo.ini");
        savedTable = fileAssocTable().rows();
    }
    void TearDown() override { fileAssocTable().rows() = savedTable; }
};

TEST_F(GlobalPrefsWindow, EmptySettingsShowBuiltInRowsAndFillTheLookup)
{
    GlobalSettingsDialog prefs(ini);
    // Counts only the entries stored in the file, so it is 0 even though the grid shows the 27
    // built-in rows.
    EXPECT_EQ(prefs.assocCount(), 0);
    const auto rows = prefs.gridRows();
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(prefs.fileAssociationGrid->item(14, 1)->text(), "jal");
    EXPECT_EQ(prefs.fileAssociationGrid->item(14, 2)->text(), itemKindName(ItemKind::JalMain));
    EXPECT_EQ(prefs.fileAssociationGrid->item(14, 3)->text(), itemKindName(ItemKind::JalSource));
    EXPECT_EQ(prefs.fileAssociationGrid->item(0, 3)->text(), ""); // kind 0: empty cell
    // No table is passed in: the answer comes from the shared table, which the dialog's
    // constructor has just filled.
    EXPECT_EQ(kindOfTarget("/src/blink.jal"), ItemKind::JalMain);
    EXPECT_EQ(prefs.values().encryptedTimeout, 10); // the stored default 1 is raised
    EXPECT_EQ(prefs.values().progDoc, "help/zorvo_frame.html");
}

TEST_F(GlobalPrefsWindow, OkWritesSortedAndARestartReadsTheSameTable)
{
    {
        GlobalSettingsDialog prefs(ini);
        // The user changes the "jal" row and adds one in the first empty row.
        prefs.fileAssociationGrid->item(14, 1)->setText("JAL,JALX");
        // The cell's kind is the number under Qt::UserRole, not its visible text, so a test has to
        // set the role. 2 is AsciiEditor.
        prefs.fileAssociationGrid->item(14, 2)->setData(Qt::UserRole, 2);
        // Rows 0 to 26 hold the built-in associations, so 27 is the first free one. Its icon and
        // first kind stay unset and are written as 0, giving "0,0,7,abc".
        prefs.fileAssociationGrid->item(27, 1)->setText("abc");
        prefs.fileAssociationGrid->item(27, 3)->setData(Qt::UserRole, 7);
        prefs.encryptedTimeoutSpin->setValue(120);
        prefs.accept();
        EXPECT_EQ(prefs.values().encryptedTimeout, 120);
    }
    IniFile file(ini);
    EXPECT_EQ(file.readInteger("global_prefs", "Spin_encrypted_timeout", 0), 120);
    const int n = file.readInteger("File Associates", "aantal", 0);
    QStringList texts;
    // Section 3 onwards skips icon and both kinds but keeps the commas between extensions:
    // "19,6,5,bat,cmd" yields "bat,cmd".
    for (int i = 1; i <= n; ++i)
        texts << file.readString("File Associates", "FA" + QString::number(i), "").section(',', 3);
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(n, 28);
    EXPECT_TRUE(texts.contains("jal,jalx"));
    EXPECT_FALSE(texts.contains("jal"));
    EXPECT_LT(texts.indexOf("bat,cmd"), texts.indexOf("jal,jalx"));
    // The list counts from 0 and the FA keys from 1, hence the added 1.
    EXPECT_EQ(file.readString("File Associates", "FA" + QString::number(texts.indexOf("abc") + 1), ""), "0,0,7,abc");

    // The next start reads the same table, and the user's row holds "jal".
    GlobalSettingsDialog again(ini);
    IniFile written(ini);
    EXPECT_EQ(FileAssociations::read(written), again.associationRows());
    EXPECT_EQ(again.assocCount(), 28);
    EXPECT_EQ(again.associationRows().size(), 28u); // no built-in row needed adding
    EXPECT_EQ(kindOfTarget("/src/blink.jal"), ItemKind::AsciiEditor);
    EXPECT_EQ(fileAssocTable().find("jalx")->kind, ItemKind::AsciiEditor);
}

TEST_F(GlobalPrefsWindow, OkOnASettingsFileThatCannotBeWrittenSaysWhyAndKeepsTheChoice)
{
    ASSERT_TRUE(testsupport::writeAll(ini, "[global_prefs]\nSpin_encrypted_timeout=30\n"));
    const QByteArray before = testsupport::readAll(ini);
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    {
        GlobalSettingsDialog prefs(ini);
        // Declared after the dialog, so it is destroyed first. The fault is lifted before the
        // dialog's destructor makes its final write, and that write can succeed; swapping the two
        // declarations would make it fail too.
        ScopedWriteFault fault(ini, WriteFault::NoSpace);
        prefs.encryptedTimeoutSpin->setValue(120);
        prefs.accept();
        EXPECT_EQ(prefs.values().encryptedTimeout, 120) << "the file's old value must not come back";
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_EQ(DialogService::messages().first(),
                  QStringLiteral("The settings could not be written:\n") + ini + QStringLiteral("\nNo space left on device"));
        // The failed write must leave the old file byte for byte as it was, not cut short or half
        // written.
        EXPECT_EQ(testsupport::readAll(ini), before);
    }
    // With the disk writable again, the end of the run writes the choice.
    EXPECT_EQ(IniFile(ini).readInteger("global_prefs", "Spin_encrypted_timeout", 0), 120);
    DialogService::resetTestHooks();
}

TEST_F(GlobalPrefsWindow, CancelWritesNothingNowOrAtTheEnd)
{
    testsupport::writeAll(ini, "[global_prefs]\nSpin_encrypted_timeout=30\n");
    const QString before = iniText(ini);
    {
        GlobalSettingsDialog prefs(ini);
        const QString afterRead = iniText(ini);
        // Building the dialog only reads: filling in defaults and built-in rows must not touch the
        // file yet.
        EXPECT_EQ(afterRead, before);
        prefs.show();
        prefs.encryptedTimeoutSpin->setValue(500);
        prefs.fileAssociationGrid->item(0, 1)->setText("changed");
        prefs.shortcutButtonCountSpin->setValue(9);
        prefs.reject();
        // reject() also puts the widgets back to what was loaded: 30 from the file, and the
        // defaults for what the file does not mention.
        EXPECT_EQ(prefs.encryptedTimeoutSpin->value(), 30);
        EXPECT_EQ(prefs.fileAssociationGrid->item(0, 1)->text(), "swb");
        EXPECT_EQ(prefs.shortcutButtonCountSpin->value(), 2);
        EXPECT_EQ(iniText(ini), before);
    }
    // At the end of the run the stored values (with the table) are written.
    IniFile file(ini);
    EXPECT_EQ(file.readInteger("global_prefs", "Spin_encrypted_timeout", 0), 30);
    EXPECT_EQ(file.readInteger("File Associates", "aantal", 0), 27);
    // The grid starts with "swb", but writing sorts, and digits come before letters, so "8xp,8xpr"
    // becomes FA1 even after a cancel.
    EXPECT_EQ(file.readString("File Associates", "FA1", ""), "30,51,7,8xp,8xpr");
}

TEST_F(GlobalPrefsWindow, NoSettingsFileNameWritesNothing)
{
    {
        // The inner block destroys the dialog before the directory is listed, so both occasions
        // for writing, accept() and the destructor, have passed.
        GlobalSettingsDialog prefs(QString{});
        prefs.accept();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(GlobalPrefsWindow, CheckNowAsksTheUpdaterAndClosesOnYes)
{
    GlobalSettingsDialog prefs(ini);
    EXPECT_FALSE(prefs.checkForNewVersion()); // no updater yet: nothing happens
    std::vector<bool> answers = {false, true};
    int asked = 0;
    // The hook belongs to the class, not to this dialog, and captures locals by reference, so it
    // must be cleared before the test returns. It answers no to the first click and yes to the
    // second.
    GlobalSettingsDialog::setUpdateCheck([&](GlobalSettingsDialog &) { return answers[size_t(asked++)]; });
    prefs.show();
    QAbstractButton *now = prefs.newVersionGroup->button(3);
    ASSERT_NE(now, nullptr);
    now->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(prefs.updateNow);
    EXPECT_TRUE(prefs.isVisible());
    now->click();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(prefs.updateNow);
    EXPECT_FALSE(prefs.isVisible());
    // The dialog still exists here, so this covers only the closing itself, not the write its
    // destructor makes.
    EXPECT_FALSE(QFile::exists(ini)); // closing this way writes nothing
    GlobalSettingsDialog::setUpdateCheck(nullptr);
}

// The association grid is drawn with its first, third, fifth ... row and its
// icon column on the hint colour, the other cells on the list's own colour.
TEST_F(GlobalPrefsWindow, AssociationGridStripesTheFirstRowAndEveryOtherOne)
{
    GlobalSettingsDialog prefs(ini);
    QTableWidget *grid = prefs.fileAssociationGrid;
    auto *tabs = prefs.findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    // The grid is itself a tab page and has to be the current one to be laid out and painted.
    tabs->setCurrentWidget(grid);
    // Selected or current cells may be painted in highlight colours, which would hide the stripes
    // being sampled.
    grid->clearSelection();
    grid->setCurrentItem(nullptr);
    prefs.resize(700, 500);
    prefs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prefs));
    // Grabs the viewport rather than the whole grid, because visualItemRect() gives viewport
    // coordinates; headers would shift every sample.
    const QImage shot = grid->viewport()->grab().toImage();
    const QColor info = bgrToQColor(clInfoBk);
    const QColor plain = grid->palette().color(QPalette::Base);
    // If the theme made both colours equal, the comparisons below could not tell a striped cell
    // from a plain one.
    ASSERT_NE(info, plain);
    // A point near a cell's bottom-right corner, away from its text.
    const auto colourOf = [&](int row, int column) {
        const QRect cell = grid->visualItemRect(grid->item(row, column));
        return shot.pixelColor(cell.right() - 3 * shot.devicePixelRatio(), cell.bottom() - 3 * shot.devicePixelRatio());
    };
    // Rows count from 0, so the striped ones are 0 and 2. Column 0 is sampled on the unstriped
    // rows 1 and 3, where only the icon column's own rule can produce the hint colour.
    const struct {
        int row, column;
        bool onInfo;
    } cells[] = {
        {0, 1, true}, {1, 1, false}, {2, 1, true}, {3, 1, false},
        {0, 3, true}, {1, 3, false}, {1, 0, true}, {3, 0, true},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        EXPECT_EQ(colourOf(c.row, c.column).name().toStdString(), (c.onInfo ? info : plain).name().toStdString());
    }
}
