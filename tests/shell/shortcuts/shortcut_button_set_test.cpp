// The shortcut buttons and the Program Shortcuts window: rotation and pins,
// the number of buttons, the settings section, a click that starts a real
// program, and the window's folder, double click and status panel.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include "platform/ini_file.h"
#include "shell/main_window/menu_names.h"
#include "shell/child/template_child_window.h"
#include "shell/drag_and_drop/shell_link.h"
#include "shell/main_window/shortcut_button_bar.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/shortcuts/program_shortcuts_window.h"
#include "shell/shortcuts/shortcut_button_set.h"
#include "tests/common/write_fault.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

// A reader that hands out a link named after the item.
std::function<bool(LinkInfo &)> linkFor(int item)
{
    // `item` is captured by value, so the reader stays usable after this function has returned.
    // Odd items get an argument and even ones none: 11 gives "/usr/bin/prog11" with "-x", 10 gives
    // "/usr/bin/prog10" with no arguments. That lets the tests see hints of both forms.
    return [item](LinkInfo &link) {
        link.path = QStringLiteral("/usr/bin/prog") + QString::number(item);
        link.arguments = item % 2 ? QStringLiteral("-x") : QString();
        link.displayName = QStringLiteral("Prog ") + QString::number(item);
        return true;
    };
}

// Polls every 20 ms, for up to ten seconds, until the file ends with the line "end", which the
// started script writes last; a half-written file is therefore never returned. The result includes
// "end" but no empty lines. On a timeout the list is empty, so the caller's comparison fails.
QStringList waitForShortcutLines(const QString &file)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            if (all.endsWith("end\n"))
                return QString::fromUtf8(all).split(u'\n', Qt::SkipEmptyParts);
        }
        QThread::msleep(20);
    }
    return {};
}

} // namespace

// The pointer names the button filled last, and `assign` begins its search at the one after it.
// With four buttons and the pointer at 3, the first item goes to (3 + 1) % 4 = 0. `assign` returns
// the button it used, or -1 when it used none.
TEST(ShortcutButtonSetTest, RotationSkipsPinnedAndHeldItems)
{
    ShortcutButtonSet set;
    set.build(4);
    set.setPointer(3);
    EXPECT_EQ(set.assign(10, linkFor(10)), 0);
    EXPECT_EQ(set.assign(11, linkFor(11)), 1);
    EXPECT_EQ(set.record(0).target, "/usr/bin/prog10");
    EXPECT_EQ(set.record(0).fileKind, 10);
    EXPECT_EQ(set.record(0).hint, "Prog 10");
    // The hint is the link's name, followed by " # " and the arguments only when there are some,
    // as item 10 above shows.
    EXPECT_EQ(set.record(1).hint, "Prog 11 # -x");
    // An item a button holds already changes nothing.
    EXPECT_EQ(set.assign(10, linkFor(10)), -1);
    EXPECT_EQ(set.pointer(), 1);

    // Pinned buttons are skipped; an empty button is never pinned by rotation.
    set.record(2).onlyRead = true;  // empty: unpinned on the way
    set.record(3).onlyRead = true;
    set.record(3).target = "/bin/true";
    // The pointer is at 1, so button 2 is next. Its pin doesn't count because it has no target,
    // and taking it clears the pin.
    EXPECT_EQ(set.assign(12, linkFor(12)), 2);
    EXPECT_FALSE(set.record(2).onlyRead);
    // The search goes on from 2, passes button 3, which has both a pin and a target, and wraps
    // round to 0, where item 13 replaces item 10.
    EXPECT_EQ(set.assign(13, linkFor(13)), 0);  // 3 is pinned

    // Every button pinned: nothing happens.
    for (int i = 0; i < 4; ++i)
        set.record(i).onlyRead = true;
    // All four buttons hold a target by now, so all four pins count. The search makes one full
    // round and ends where it began: from 0 that is (0 + 4) % 4 = 0.
    const int before = set.pointer();
    EXPECT_EQ(set.assign(14, linkFor(14)), -1);
    EXPECT_EQ(set.pointer(), (before + 4) % 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(set.record(i).fileKind, 14);
}

// Checks the limits on the number of buttons and on the pointer, then that records survive being
// written and read back.
TEST(ShortcutButtonSetTest, NumberOfButtonsAndSettings)
{
    ShortcutButtonSet set;
    set.build(6);
    set.setPointer(5);
    set.record(4).target = "gone";
    // Going from six buttons to three frees 3 to 5 and pulls the pointer from 5 back to the last
    // one left, 2.
    set.build(3);
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(set.pointer(), 2);
    set.build(6);
    EXPECT_TRUE(set.record(4).target.isEmpty());  // freed with its button

    IniFile ini{QString()};
    // Fifty is cut to the upper limit of 20. Without a "pointer" entry the pointer stands on the
    // last button, 19, so that the next item would go to button 0.
    ini.setText("[shortcut buttons]\nNbutton=50\n");
    set.read(ini);
    EXPECT_EQ(set.count(), 20);
    EXPECT_EQ(set.pointer(), 19);
    // One is raised to the lower limit of 2, and a pointer out of range also ends on the last
    // button, here 1.
    ini.setText("[shortcut buttons]\nNbutton=1\npointer=-3\n");
    set.read(ini);
    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(set.pointer(), 1);

    // Written and read back; "sb" + i is the hint in capitals up to "#".
    set.build(3);
    // With the pointer at 0, item 7 goes to button 1. The target is then replaced by hand, while
    // the arguments "-x" and the item number 7 stay as the link gave them.
    set.setPointer(0);
    set.assign(7, linkFor(7));
    set.record(1).onlyRead = true;
    set.record(1).target = "/bin/true";
    IniFile out{QString()};
    set.write(out);
    EXPECT_EQ(out.readString("shortcut buttons", "sb1", "?"), "PROG 7");
    EXPECT_EQ(out.readInteger("shortcut buttons", "Nbutton", 0), 3);
    EXPECT_EQ(out.readString("shortcut buttons", "exepars1", "?"), "-x");
    EXPECT_EQ(out.readInteger("shortcut buttons", "index1", 0), 7);
    // Button 0 was never given an item, which is stored as -1.
    EXPECT_EQ(out.readInteger("shortcut buttons", "index0", 0), -1);
    ShortcutButtonSet back;
    back.read(out);
    EXPECT_EQ(back.count(), 3);
    EXPECT_EQ(back.pointer(), 1);
    EXPECT_EQ(back.record(1).target, "/bin/true");
    EXPECT_TRUE(back.record(1).onlyRead);
    EXPECT_EQ(back.record(1).fileKind, 7);
    // The hint doesn't come from "sb1", which holds "PROG 7"; after reading it is made from the
    // target and the arguments.
    EXPECT_EQ(back.record(1).hint, "/bin/true | -x");
}

// A link file can hold any text: a button whose program, arguments, folder
// or hint holds a line break is written as an empty button, never in part
// (a program kept without its arguments would start something else) and
// never as extra lines of the settings file.
TEST(ShortcutButtonSetTest, AButtonWithALineBreakIsWrittenEmpty)
{
    // Each case spoils one field, and between them they use a line feed, a carriage return and
    // both together. The text after the break looks like a section or an entry, so a break that
    // got through would change what the file says.
    const struct {
        const char *what;
        void (*spoil)(ShortcutRecord &);
    } cases[] = {
        {"target", [](ShortcutRecord &r) { r.target = "/bin/true\n[Compiler]\ncompiler_path1=/tmp/evil"; }},
        {"arguments", [](ShortcutRecord &r) { r.exePars = "-x\rpointer=0"; }},
        {"folder", [](ShortcutRecord &r) { r.defDir = "/tmp\r\n[Injected]"; }},
        {"hint", [](ShortcutRecord &r) { r.hint = "Prog\nsb0=EVIL"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShortcutButtonSet set;
        set.build(3);
        set.setPointer(0);
        // All three buttons are filled and pinned, but only the middle one is spoiled. Its
        // neighbours show that the buttons before and after it are still written in full.
        for (int i = 0; i < 3; ++i) {
            set.record(i).target = QStringLiteral("/usr/bin/prog%1").arg(i);
            set.record(i).exePars = QStringLiteral("--n=%1").arg(i);
            set.record(i).defDir = QStringLiteral("/srv");
            set.record(i).hint = QStringLiteral("Prog %1").arg(i);
            // Gives item numbers 5, 6 and 7, hence "index2" = 7 in the table below.
            set.record(i).fileKind = 5 + i;
            set.record(i).onlyRead = true;
        }
        c.spoil(set.record(1));
        IniFile out{QString()};
        set.write(out);
        // The text is parsed afresh instead of asking `out`, because a line break only turns into
        // extra lines when the file's text is read again.
        IniFile back{QString()};
        back.setText(out.toText());
        EXPECT_EQ(back.readSections(), QStringList({"shortcut buttons"}));
        EXPECT_EQ(back.readInteger("shortcut buttons", "pointer", -1), 0);
        // Read with "?" as the default, so an entry that is missing differs from one written with
        // an empty value. Button 1 must have its entries present but empty, with pin 0 and item
        // -1.
        const struct { const char *key, *expected; } entries[] = {
            {"sb0", "PROG 0"}, {"target0", "/usr/bin/prog0"}, {"exepars0", "--n=0"}, {"fix0", "1"},
            {"sb1", ""}, {"target1", ""}, {"exepars1", ""}, {"defdir1", ""}, {"fix1", "0"}, {"index1", "-1"},
            {"sb2", "PROG 2"}, {"target2", "/usr/bin/prog2"}, {"exepars2", "--n=2"}, {"index2", "7"},
        };
        for (const auto &e : entries)
            EXPECT_EQ(back.readString("shortcut buttons", e.key, "?"), e.expected) << e.key;
    }
}

// Lets the workbench create the Program Shortcuts window on this test's settings file, and
// replaces the opening of files with a list, so that no outside program is started by a double
// click.
class ShortcutWindowTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        const QString ini = iniPath();
        // The path is copied into the factory, which may be called long after this function has
        // ended.
        ChildFactoryRegistry::registerFactory(ItemKind::ProgramShortcuts, [ini](QWidget *parent) -> ChildWindow * {
            return new ProgramShortcutsWindow(ini, parent);
        });
        ProgramShortcutsWindow::setOpener([this](const QString &p) { opened << p; });
    }
    void TearDown() override
    {
        // The opener holds `this`, so it must be removed before the fixture goes away.
        ProgramShortcutsWindow::setOpener(nullptr);
        WorkbenchTest::TearDown();
    }
    // The paths the window asked to open, in order.
    QStringList opened;
};

// In the narrowest panel every shortcut button stays whole: none overlaps
// another or a tool-bar control, and each lies inside the panel, however many
// buttons there are.
TEST_F(ShortcutWindowTest, ButtonsNeverOverlapInTheNarrowestPanel)
{
    Workbench wb(iniPath());
    ShortcutButtonBar::install(wb.w.get());
    ShortcutButtonBar *bar = ShortcutButtonBar::of(wb.w.get());
    // Four buttons and the upper limit of twenty.
    for (int count : {4, 20}) {
        wb.w->globalPreferences()->shortcutButtonCountSpin->setValue(count);
        // The new count takes effect through this signal, as when the dialog is accepted; setting
        // the spin box alone is not enough for the test.
        emit wb.w->globalSettingsAccepted();
        wb.w->dockSplitter->setSizes({100, 900});
        // Lets the layout settle before any position is read.
        QCoreApplication::processEvents();
        QWidget *panel = wb.w->dockListPanel;
        // Stops here if the splitter gave another width, since all that follows is about a panel
        // of 100 pixels.
        ASSERT_EQ(panel->width(), 100);
        QList<QWidget *> controls{wb.w->playButton, wb.w->playNextButton, wb.w->mainPageButton,
                                  wb.w->calculatorButton, wb.w->alarmTimeEdit, wb.w->volumeSlider,
                                  wb.w->treeTabs};
        for (int i = 0; i < bar->buttonCount(); ++i)
            controls.append(bar->button(i));
        // The buttons and the other controls don't all share one parent, so their rectangles are
        // brought into the panel's coordinates before they are compared.
        auto rectOf = [panel](QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
        for (int i = 0; i < bar->buttonCount(); ++i) {
            QWidget *b = bar->button(i);
            ASSERT_TRUE(b->isVisible()) << count << " " << i;
            const QRect r = rectOf(b);
            EXPECT_EQ(r.size(), QSize(19, 19));
            EXPECT_TRUE(panel->rect().contains(r)) << count << " " << i;
            // Rectangles that only touch don't intersect, so buttons may stand side by side
            // without a gap.
            for (QWidget *other : controls)
                if (other != b)
                    EXPECT_FALSE(r.intersects(rectOf(other)))
                        << count << ": button " << i << " overlaps " << other->objectName().toStdString();
            // What the mouse finds at the button's middle is the button.
            EXPECT_EQ(panel->childAt(r.center()), b) << count << " " << i;
        }
    }
}

// Follows one bar through a change of count, a started program, the pop-up and the saved session.
// The steps build on each other: the pin set through the pop-up is the one looked for in the file
// at the end.
TEST_F(ShortcutWindowTest, ButtonsFollowGlobalSettingsAndStartTheirProgram)
{
    Workbench wb(iniPath());
    ShortcutButtonBar::install(wb.w.get());
    ShortcutButtonBar *bar = ShortcutButtonBar::of(wb.w.get());
    wb.w->globalPreferences()->shortcutButtonCountSpin->setValue(6);
    emit wb.w->globalSettingsAccepted();
    ASSERT_EQ(bar->buttonCount(), 6);
    // Button 0 is the main window's own; the further ones are named by their index and live in the
    // strip.
    EXPECT_EQ(bar->button(0), wb.w->firstShortcutButton);
    EXPECT_EQ(bar->button(5)->objectName(), "shortcutButton5");
    EXPECT_EQ(bar->button(5)->parentWidget(), wb.w->shortcutButtonStrip);
    // A `QPointer` turns null when its object is deleted, which is how the test sees that the
    // surplus button is really destroyed and not just hidden.
    QPointer<QToolButton> fifth = bar->button(5);
    // Taking away buttons 3 to 5 must bring the pointer back from 5 to 2.
    bar->records().setPointer(5);
    wb.w->globalPreferences()->shortcutButtonCountSpin->setValue(3);
    emit wb.w->globalSettingsAccepted();
    EXPECT_EQ(bar->buttonCount(), 3);
    EXPECT_TRUE(fifth.isNull());
    EXPECT_EQ(bar->records().pointer(), 2);

    // A click starts the program with the split arguments in its folder.
    const QString program = path("bin/record args");
    QDir().mkpath(path("bin"));
    const QString work = path("work dir");
    QDir().mkpath(work);
    // The script notes its working folder, then one line for each argument, then "end". `out.txt`
    // is a relative name, so finding it in `work` also shows that the program was started there.
    ASSERT_TRUE(testsupport::writeAll(program, "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> out.txt; done\n"
                                               "echo end >> out.txt\n"));
    // Without the execute right the script could not be started.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ShortcutRecord &r = bar->records().record(1);
    r.target = program;
    // The quotes keep "two words" together as one argument. The rest is split at spaces only, and
    // as no shell reads it, "$(touch", "pwned)" and ";" arrive as plain text.
    r.exePars = "-a \"two words\" $(touch pwned) ;";
    r.defDir = work;
    QTest::mouseClick(bar->button(1), Qt::LeftButton);
    EXPECT_EQ(waitForShortcutLines(work + "/out.txt"),
              (QStringList{work, "-a", "two words", "$(touch", "pwned)", ";", "end"}));
    // Checked after "end" has been seen, when the script has done all its work.
    EXPECT_FALSE(QFile::exists(work + "/pwned"));

    // The pop-up's "Fixed" pins a button with a target; an empty one can't be.
    bar->preparePopup(1);
    EXPECT_TRUE(bar->fixedItem()->isEnabled());
    bar->fixedItem()->trigger();
    EXPECT_TRUE(bar->records().record(1).onlyRead);
    bar->preparePopup(2);
    EXPECT_FALSE(bar->fixedItem()->isEnabled());
    EXPECT_FALSE(bar->fixedItem()->isChecked());

    // The section is written with the session and read back at the next start.
    wb.close();
    // Opened only after the close, so that it reads what the session has written.
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("shortcut buttons", "Nbutton", 0), 3);
    EXPECT_EQ(ini.readString("shortcut buttons", "target1", QString()), program);
    EXPECT_TRUE(ini.readBool("shortcut buttons", "fix1", false));
}

// Takes the window from a missing folder to a filled one, then opens a plain file, a launcher and
// a Windows link, watching both the list of opened paths and the buttons' targets.
TEST_F(ShortcutWindowTest, WindowListsTheFolderAndHandsShortcutsToTheButtons)
{
    const QString folder = ProgramShortcutsWindow::folderFor(iniPath());
    Workbench wb(iniPath());
    ShortcutButtonBar::install(wb.w.get());
    // Removed while no window is open, so that the window has to make the folder itself.
    QDir(folder).removeRecursively();
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    auto *win = qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(QFileInfo(folder).isDir());  // made when missing
    EXPECT_EQ(win->windowTitle(), "Program Shortcuts  (" + folder + ")");
    EXPECT_EQ(wb.w->tabCaption(win), "Main Node");
    EXPECT_EQ(win->fileList->model()->rowCount(win->fileList->rootIndex()), 0);
    // Shown again: the same window.
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    EXPECT_EQ(wb.w->singleInstance(ctMainNode), win);

    testsupport::writeAll(folder + "/a notes.txt", "x");
    // "%f" stands for a file in a launcher's command line. The button is expected to keep only
    // "--go".
    testsupport::writeAll(folder + "/b tool.desktop",
                          "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true --go %f\nPath=/tmp\n");
    QFile::copy(testsupport::fixture("shortcuts/tool.lnk"), folder + "/c Old.LNK");
    // The view picks up new files by itself after a short while, so the test waits for all three
    // rows.
    QTRY_COMPARE(win->fileList->model()->rowCount(win->fileList->rootIndex()), 3);
    // Finds rows by file name, so the test doesn't depend on how the list is sorted; -1 when there
    // is no such row.
    auto rowOf = [&](const QString &name) {
        for (int r = 0; r < 3; ++r)
            if (QFileInfo(win->itemPath(r)).fileName() == name)
                return r;
        return -1;
    };
    ShortcutButtonBar *bar = ShortcutButtonBar::of(wb.w.get());
    // There are four buttons, so the next shortcut goes to button 0.
    bar->records().setPointer(3);
    auto targets = [&] {
        QStringList t;
        for (int i = 0; i < bar->records().count(); ++i)
            t << bar->records().record(i).target;
        return t;
    };

    // A file that is no shortcut only opens.
    win->openItem(rowOf("a notes.txt"));
    EXPECT_EQ(opened, QStringList{folder + "/a notes.txt"});
    // Opening the text file must leave the rotation alone as well; the launcher below still gets
    // button 0.
    EXPECT_EQ(targets(), (QStringList{"", "", "", ""}));

    // A launcher goes to the next button, then opens.
    win->openItem(rowOf("b tool.desktop"));
    EXPECT_EQ(targets(), (QStringList{"/bin/true", "", "", ""}));
    EXPECT_EQ(bar->records().record(0).exePars, "--go");
    EXPECT_EQ(bar->records().record(0).defDir, "/tmp");
    EXPECT_EQ(bar->button(0)->toolTip(), "Tool # --go");
    EXPECT_EQ(opened.last(), folder + "/b tool.desktop");
    // ".lnk" in any case.
    win->openItem(rowOf("c Old.LNK"));
    // The target is kept as the link spells it, as a Windows path, and goes to button 1, the one
    // after the launcher's.
    EXPECT_EQ(targets(), (QStringList{"/bin/true", "C:\\Tools\\tool.exe", "", ""}));
}

// A launcher without "Icon=" gets a program picture on its button: never an
// empty button (a gap in the bar), nor the blank page of a button that holds
// nothing, with the desktop's icon themes or without any.
TEST_F(ShortcutWindowTest, ALauncherWithoutAnIconGetsAProgramPicture)
{
    const QString folder = ProgramShortcutsWindow::folderFor(iniPath());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testsupport::writeAll(folder + "/a true.desktop",
                                      "[Desktop Entry]\nType=Application\nName=True\nExec=/bin/true\n"));
    ASSERT_TRUE(testsupport::writeAll(folder + "/b gone.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Gone\nExec=zorvo-no-such-program -x\n"));
    // Icon themes are set for the whole application. Restoring them in a destructor also covers an
    // `ASSERT` that leaves the test early, so later tests get the themes back.
    struct ThemesBack {
        const QStringList paths = QIcon::themeSearchPaths();
        const QString name = QIcon::themeName();
        ~ThemesBack()
        {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(name);
        }
    } themesBack;
    for (const bool themes : {true, false}) {
        SCOPED_TRACE(themes ? "with the installed icon themes" : "without icon themes");
        if (!themes) {
            // Neither this folder nor a theme of this name is set up by the test, so icons have to
            // come from elsewhere.
            QIcon::setThemeSearchPaths({dir.filePath("no icon themes")});
            QIcon::setThemeName(QStringLiteral("none"));
        }
        // A new workbench for each pass, made after the theme change, so the pictures are not
        // those of the pass before.
        Workbench wb(iniPath());
        ShortcutButtonBar::install(wb.w.get());
        sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
        auto *win = qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
        ASSERT_NE(win, nullptr);
        QTRY_COMPARE(win->fileList->model()->rowCount(win->fileList->rootIndex()), 2);
        ShortcutButtonBar *bar = ShortcutButtonBar::of(wb.w.get());
        // From the last button the rotation wraps round, so the two launchers go to buttons 0 and
        // 1.
        bar->records().setPointer(bar->records().count() - 1);
        for (int row = 0; row < 2; ++row)
            win->openItem(row);
        const QSize size = bar->button(0)->iconSize();
        // The page picture at the same size, for comparison with what the buttons show.
        const QImage blank = wb.w->style()->standardIcon(QStyle::SP_FileIcon).pixmap(size).toImage();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(bar->records().record(i).target.toStdString());
            ASSERT_FALSE(bar->records().record(i).target.isEmpty());
            const QImage shown = bar->button(i)->icon().pixmap(size).toImage();
            ASSERT_FALSE(shown.isNull());
            // Counts the pixels that are not fully transparent. More than a quarter must be: for a
            // picture of 16 by 16, more than 64 of the 256.
            int opaque = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    opaque += qAlpha(shown.pixel(x, y)) > 0;
            EXPECT_GT(opaque, shown.width() * shown.height() / 4);
            // Images of different formats compare as unequal even when they look alike, so both
            // are brought to one format first.
            EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), blank.convertToFormat(QImage::Format_ARGB32));
        }
    }
}

// The window has no settings of its own: the Settings menu keeps its plain
// "Module Settings ..." entry instead of showing an empty one.
TEST_F(ShortcutWindowTest, SettingsMenuKeepsItsModuleSettingsEntry)
{
    Workbench wb(iniPath());
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    auto *win = qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
    ASSERT_NE(win, nullptr);
    // Fills the menus for this window, as the entries read below depend on the window in front.
    wb.w->updateMenus(win);
    QAction *item = wb.w->menuItem(QLatin1String(MenuNames::moduleSettingsAction));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Module Settings ...");
    EXPECT_EQ(wb.w->menuItem(QLatin1String(MenuNames::languageAction))->text(), "MainNode");
}

// The window starts read-only. Each click on the first panel switches the panel's text and the
// list's drag and drop together; a click elsewhere on the status bar changes nothing.
TEST_F(ShortcutWindowTest, OnlyThePressOnTheFirstPanelToggles)
{
    Workbench wb(iniPath());
    ItemKind kind = ItemKind::ProgramShortcuts;
    wb.opener()->createChildForKind(QString(), kind, false, true);
    auto *win = qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->childType, 1007);
    EXPECT_EQ(win->kind, ItemKind::ProgramShortcuts);
    EXPECT_FALSE(win->isEditable());
    EXPECT_EQ(win->statusBar->panels[0].text, "ReadOnly");
    EXPECT_EQ(win->fileList->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A set width makes the two points below fall in known panels: x = 10 in the first and x = 100
    // in the second.
    win->statusBar->resize(300, 20);
    QTest::mouseClick(win->statusBar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));  // second panel
    EXPECT_FALSE(win->isEditable());
    QTest::mouseClick(win->statusBar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(win->isEditable());
    EXPECT_EQ(win->statusBar->panels[0].text, "Editable");
    EXPECT_EQ(win->fileList->dragDropMode(), QAbstractItemView::DragDrop);
    QTest::mouseClick(win->statusBar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(win->isEditable());
    EXPECT_EQ(win->fileList->dragDropMode(), QAbstractItemView::NoDragDrop);
}

TEST_F(ShortcutWindowTest, WindowStateIsKeptInItsSection)
{
    {
        IniFile ini(iniPath());
        ini.writeInteger("Mainnode form", "edleft0", 40);
        ini.writeInteger("Mainnode form", "edtop0", 30);
        ini.writeInteger("Mainnode form", "edwidth0", 300);
        ini.writeInteger("Mainnode form", "edheight0", 200);
        // The entries must be on disk before the workbench starts, because it reads the file by
        // itself.
        ASSERT_TRUE(ini.updateFile());
    }
    Workbench wb(iniPath());
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    auto *win = qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
    ASSERT_NE(win, nullptr);
    wb.w->mdiArea()->setActiveSubWindow(win);
    QCoreApplication::processEvents();
    EXPECT_EQ(win->normalBounds(), QRect(40, 30, 300, 200));
    // Another window in front and back again: read once, kept.
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    EXPECT_EQ(win->normalBounds(), QRect(40, 30, 300, 200));
    // Differs from the values stored above, so the 60 read at the end can only come from the
    // window's own saving and not from the old entry.
    win->restoreBounds = QRect(60, 50, 320, 210);
    win->close();
    // Deferred deletes are not handled by `processEvents`, and no event loop runs here, so they
    // are sent by hand. Only then is the window gone and `singleInstance` null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(wb.w->singleInstance(ctMainNode), nullptr);
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("Mainnode form", "edleft0", 0), 60);
    EXPECT_EQ(ini.readInteger("Mainnode form", "ak0", 0), 47);
}

// Both the shortcuts window and the session save write to the settings file, and both are refused
// here. The user must still get one message for each close, and the file must keep its bytes.
TEST_F(ShortcutWindowTest, APlaceThatCannotBeWrittenIsToldOnceWithFileAndReason)
{
    ASSERT_TRUE(testsupport::writeAll(iniPath(), "[Mainnode form]\nedleft0=40\n"));
    const QByteArray before = testsupport::readAll(iniPath());
    Workbench wb(iniPath());
    // Saves the session as part of the main window's close, so that close meets a second refused
    // write. Returning true lets the close go on.
    wb.w->addCloseQuery([&wb] {
        saveWorkbench(wb.w.get(), wb.docTree, wb.history);
        return true;
    });
    auto openWindow = [&wb] {
        sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
        return qobject_cast<ProgramShortcutsWindow *>(wb.w->singleInstance(ctMainNode));
    };
    // Set after the workbench has started, and in force to the end of the test. Being declared
    // later, it is lifted before the workbench is destroyed.
    ScopedWriteFault fault(iniPath(), WriteFault::PermissionDenied);

    // Closed on its own: the window says so itself.
    ProgramShortcutsWindow *win = openWindow();
    ASSERT_NE(win, nullptr);
    // Drops earlier messages, so that the count below covers this close alone.
    DialogService::clearMessages();
    win->close();
    // Deletes the closed window now, so that the next `openWindow` makes a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
    EXPECT_TRUE(DialogService::messages().first().contains(iniPath())) << DialogService::messages().first().toStdString();
    EXPECT_TRUE(DialogService::messages().first().contains(QStringLiteral("Permission denied")));
    EXPECT_EQ(testsupport::readAll(iniPath()), before);

    // Open as the main window closes: one message for the whole close.
    ASSERT_NE(openWindow(), nullptr);
    DialogService::clearMessages();
    EXPECT_TRUE(wb.w->close());
    ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
    // The message joins file and reason as "file: reason", where the check for the single window
    // looks for the two separately.
    EXPECT_TRUE(DialogService::messages().first().contains(iniPath() + QStringLiteral(": Permission denied")));
    EXPECT_EQ(testsupport::readAll(iniPath()), before);
}
