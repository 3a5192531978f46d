// The browser's colour preferences in the settings file, the preferences
// dialog's panels, and the title dialog.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/common/test_support.h"
#include "tools/browser/browser_preferences.h"

using namespace zorvo;

namespace {

// Checks that colours set through the preferences dialog reach the settings file and are found
// there by the next dialog built on it. Where the file is inspected afterwards, the dialog lives
// in an inner block, so it is destroyed before the file is opened. Static function hooks stand in
// for the user: one answers the colour chooser, the others run in place of a modal loop. Key names
// mix upper and lower case on purpose, in the list as well as in the look-ups.
const char *const kStoredKeys[] = {
    "Panel_color1", "Panel_color2", "Panel_color3", "Panel_color4", "Panel_color5", "Panel_color6",
    "Panel_color7", "Panel_color8", "Panel_color9", "Panel_color11", "Panel_color_file", "panel_color_https",
    "Panel_color_open_all_links", "panel_color_parent_tab",
};

struct BrowserPreferencesTest : ::testing::Test {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath("zorvo.ini"); }
    // The hooks are static members and outlive a test, so one left set would answer for the
    // dialogs of the next test.
    void TearDown() override
    {
        BrowserPreferencesDialog::chooseColor = nullptr;
        BrowserPreferencesDialog::run = nullptr;
        BrowserTitleDialog::run = nullptr;
    }
};

} // namespace

TEST_F(BrowserPreferencesTest, FreshSettingsGiveButtonFaceForEveryStoredKeyAtTheEnd)
{
    {
        BrowserPreferencesDialog dlg(ini());
        for (const auto &p : dlg.preferences().panels())
            EXPECT_EQ(p.color, clBtnFace) << qPrintable(p.name);
    }
    IniFile file(ini());
    // The file holds the colour as signed decimal text: 0xFF00000F read as a signed 32-bit number
    // is -16777201. The default "missing" makes an absent key fail.
    for (const char *key : kStoredKeys)
        EXPECT_EQ(file.readString("webbrowser preferences", key, "missing"), "-16777201") << key;
    EXPECT_FALSE(file.valueExists("webbrowser preferences", "Panel_color12"));
    // The exact count, 14 keys, catches a key written in addition to the expected ones.
    EXPECT_EQ(file.readSection("webbrowser preferences").size(), int(std::size(kStoredKeys)));
}

TEST_F(BrowserPreferencesTest, Color10IsStoredAndReloadedButNeverInTheCycle)
{
    {
        BrowserPreferencesDialog dlg(ini());
        // Set in capitals here and read back below as "Panel_color11", so the look-up by name has
        // to ignore case.
        dlg.preferences().setColor("PANEL_COLOR11", BgrColor(0x123456));
        dlg.preferences().setColor("Panel_color12", BgrColor(0x654321));
    }
    BrowserPreferencesDialog again(ini());
    EXPECT_EQ(again.preferences().color("Panel_color11"), BgrColor(0x123456));
    EXPECT_EQ(again.preferences().color("Panel_color12"), clBtnFace);  // not stored
    EXPECT_EQ(again.panelButton("panel_color11")->text(), "color10");
    BgrColor c;
    EXPECT_FALSE(again.preferences().lookup("panel_color10", c));
}

TEST_F(BrowserPreferencesTest, AColourChosenThenCancelIsKeptAndSaved)
{
    {
        BrowserPreferencesDialog dlg(ini());
        BrowserPreferencesDialog::chooseColor = [](QWidget *, BgrColor &c) {
            c = BgrColor(0x00FF00);
            return true;
        };
        int changes = 0;
        QObject::connect(&dlg, &BrowserPreferencesDialog::colorsChanged, [&] { ++changes; });
        BrowserPreferencesDialog::run = [](BrowserPreferencesDialog *d) {
            // The click runs the chooser hook, so the colour is already set when this function
            // returns Rejected.
            d->panelButton("Panel_color_file")->click();
            return int(QDialog::Rejected);
        };
        EXPECT_EQ(dlg.showModal(), QDialog::Rejected);
        EXPECT_EQ(dlg.preferences().fileTabColor(), BgrColor(0x00FF00));
        EXPECT_GE(changes, 1);
        // A chooser left with Cancel changes nothing.
        BrowserPreferencesDialog::chooseColor = [](QWidget *, BgrColor &c) {
            // The colour is overwritten although the answer is false, so the dialog must go by the
            // return value and not by whether the variable changed.
            c = BgrColor(0x0000FF);
            return false;
        };
        dlg.choosePanelColor("panel_color_https");
        EXPECT_EQ(dlg.preferences().httpsTabColor(), clBtnFace);
    }
    IniFile file(ini());
    EXPECT_EQ(file.readInteger("webbrowser preferences", "Panel_color_file", 0), 0x00FF00);
}

TEST_F(BrowserPreferencesTest, SignedSystemColoursAreReadAsTheyAre)
{
    {
        IniFile file(ini());
        file.writeString("webbrowser preferences", "panel_color_parent_tab", "-16777192");
        file.writeString("webbrowser preferences", "Panel_color3", "255");
        file.updateFile();
    }
    BrowserPreferencesDialog dlg(ini());
    // -16777192 is 0xFF000018 as a signed number; its sign has to survive reading, unlike the
    // plain 255 of the other key.
    EXPECT_EQ(dlg.preferences().parentTabColor(), BgrColor(-16777192));
    EXPECT_EQ(dlg.preferences().color("panel_color3"), BgrColor(255));
}

TEST_F(BrowserPreferencesTest, TitleDialogFillsItsEditsAndAnswers)
{
    BrowserTitleDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Browser, edit title");
    EXPECT_EQ(dlg.titleEdit->objectName(), "edit_title");
    EXPECT_EQ(dlg.urlEdit->objectName(), "edit_URL");
    // Runs inside ask(), after the arguments were put into the edits and before the answer is
    // turned into true or false.
    BrowserTitleDialog::run = [](BrowserTitleDialog *d) {
        EXPECT_EQ(d->titleEdit->text(), "New Tab");
        EXPECT_TRUE(d->urlEdit->text().isEmpty());
        d->titleEdit->setText("Mine");
        d->urlEdit->setText("http://m/");
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(dlg.ask("New Tab", "", true));
    EXPECT_EQ(dlg.titleEdit->text(), "Mine");
    BrowserTitleDialog::run = [](BrowserTitleDialog *) { return int(QDialog::Rejected); };
    EXPECT_FALSE(dlg.ask("x", "y", false));
}
