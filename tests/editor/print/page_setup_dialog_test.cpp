// The page set-up dialog: unit conversion, loading and storing a set-up,
// number checks and the header/footer line commands.
#include "editor/print/page_setup_dialog.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Drives the page set-up dialog without any printing: a set-up goes in through loadFromPrint, the
// test changes edits, boxes or the caret, and storeToPrint gives the result. The fixture catches
// message boxes, keeps a copy of each and answers OK, so a test can check that an error was shown
// or that none was. Font choice goes through a replaceable callback, and TearDown resets it
// together with the message handler. The last test leaves the dialog out and checks the byte form
// of a set-up alone.
struct PageSetupDialogTest : ::testing::Test {
    PageSetupDialog dlg;
    std::vector<ShownDialog> shown;

    void SetUp() override
    {
        DialogService::setHandler([this](ShownDialog &d) {
            shown.push_back(d);
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, and one test's font callback refers to its
        // local variables. Both must be gone before the next test.
        DialogService::resetTestHooks();
        PageSetupDialog::resetDialogs();
    }

    static PageSetup richSetup()
    {
        PageSetup p;
        // The measures all differ, so two edits mixed up in loading or storing cannot cancel out,
        // and the fractions test the way through text and back.
        p.margins = {PageUnits::Mm, 20, 12.5, 30, 22, 3, 11, 9, 1.5, 2.5, 0.75, true};
        p.lineNumbers = true;
        p.lineNumbersInMargin = true;
        p.highlight = false;
        p.colors = false;
        p.wrap = false;
        const QString bold = QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold).toString();
        const QString italic = [] {
            QFont f(QStringLiteral("DejaVu Serif"), 9);
            f.setItalic(true);
            return f.toString();
        }();
        p.header.items = {{QStringLiteral("$TITLE$"), bold, 1, hfaLeft},
                          {QStringLiteral("second left"), QString(), 2, hfaLeft},
                          {QStringLiteral("centre"), italic, 1, hfaCenter},
                          {QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), QString(), 1, hfaRight}};
        p.header.frameTypes = hfFrameLine | hfFrameShaded;
        p.header.lineColor = QColor(200, 10, 10);
        p.header.shadowColor = QColor(10, 200, 10);
        p.header.mirrorPosition = true;
        p.footer.items = {{QStringLiteral("$DATE$"), QString(), 1, hfaCenter},
                          {QStringLiteral("$TIME$"), bold, 2, hfaCenter},
                          {QStringLiteral("three"), italic, 3, hfaCenter}};
        p.footer.frameTypes = hfFrameBox;
        p.footer.lineColor = QColor(1, 2, 3);
        return p;
    }
};

TEST_F(PageSetupDialogTest, UnitChangeConvertsTheEditsAndBack)
{
    PageSetup p;
    dlg.loadFromPrint(p);
    EXPECT_EQ(dlg.leftEdit->text(), "25");
    EXPECT_EQ(dlg.rightEdit->text(), "15");
    EXPECT_EQ(dlg.hfInternalMarginEdit->text(), "0.5");

    // Choosing a unit rewrites the edits at once: 25 mm becomes 2.5 cm and 0.5 mm becomes 0.05 cm.
    dlg.unitsCombo->setCurrentIndex(1); // cm
    EXPECT_EQ(dlg.leftEdit->text(), "2.5");
    EXPECT_EQ(dlg.rightEdit->text(), "1.5");
    EXPECT_EQ(dlg.hfInternalMarginEdit->text(), "0.05");

    // 25 mm are about 0.984 inches, not a round number. After two such units the edits must still
    // come back to exactly 25, so rounding for display may not add up.
    dlg.unitsCombo->setCurrentIndex(2); // inches
    dlg.unitsCombo->setCurrentIndex(3); // thousandths
    dlg.unitsCombo->setCurrentIndex(0); // mm again
    EXPECT_EQ(dlg.leftEdit->text(), "25");
    EXPECT_EQ(dlg.rightEdit->text(), "15");
    EXPECT_EQ(dlg.hfInternalMarginEdit->text(), "0.5");

    dlg.unitsCombo->setCurrentIndex(1);
    PageSetup stored;
    ASSERT_TRUE(dlg.storeToPrint(stored));
    // The values are stored in the unit on show together with that unit, here 2.5 with Cm, and are
    // not turned back into millimetres.
    EXPECT_EQ(stored.margins.units, PageUnits::Cm);
    EXPECT_DOUBLE_EQ(stored.margins.left, 2.5);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PageSetupDialogTest, LoadThenStoreGivesTheSameSetupAndTheSameBytes)
{
    const PageSetup original = richSetup();
    dlg.loadFromPrint(original);
    EXPECT_EQ(dlg.headerLeftBox->toPlainText(), "$TITLE$\nsecond left");
    EXPECT_EQ(dlg.headerCenterBox->toPlainText(), "centre");
    EXPECT_EQ(dlg.headerRightBox->toPlainText(), "Page $PAGENUM$ of $PAGECOUNT$");
    EXPECT_EQ(dlg.footerCenterBox->toPlainText(), "$DATE$\n$TIME$\nthree");
    // lineFont counts lines from 0, while the items' lineNumber counts from 1.
    EXPECT_TRUE(PageSetupDialog::lineFont(dlg.headerLeftBox, 0).bold());
    EXPECT_FALSE(PageSetupDialog::lineFont(dlg.headerLeftBox, 1).bold());

    PageSetup stored;
    ASSERT_TRUE(dlg.storeToPrint(stored));
    // The parts are compared before the whole, so a failure names the part that differs. The last
    // comparison adds the options outside them.
    EXPECT_EQ(stored.margins, original.margins);
    EXPECT_EQ(stored.header, original.header);
    EXPECT_EQ(stored.footer, original.footer);
    EXPECT_EQ(stored, original);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pagesetup.bin"));
    ASSERT_TRUE(original.saveToFile(file));
    PageSetup reread;
    ASSERT_TRUE(reread.loadFromFile(file));
    // A fresh dialog, so nothing left over from the first one can hide a value that the file lost.
    PageSetupDialog again;
    again.loadFromPrint(reread);
    PageSetup restored;
    ASSERT_TRUE(again.storeToPrint(restored));
    EXPECT_EQ(restored.toBytes(), testsupport::readAll(file));
}

TEST_F(PageSetupDialogTest, InvalidNumberStopsTheReadingAtThatEdit)
{
    PageSetup p;
    dlg.loadFromPrint(p);
    // Good values before the bad one and a good one after it show the reading order: left, right,
    // top, bottom.
    dlg.leftEdit->setText(QStringLiteral("11"));
    dlg.rightEdit->setText(QStringLiteral("12"));
    dlg.topEdit->setText(QStringLiteral("1.2.3"));
    dlg.bottomEdit->setText(QStringLiteral("44"));
    dlg.mirrorMarginsCheck->setChecked(true);
    dlg.wrapCheck->setChecked(false);

    PageSetup target;
    EXPECT_FALSE(dlg.storeToPrint(target));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Invalid number!");
    EXPECT_EQ(shown[0].type, DlgType::Error);
    // A failed store still changes its target: left and right are already taken over, top and
    // bottom keep their defaults. Callers must not count on an untouched set-up after false.
    EXPECT_DOUBLE_EQ(target.margins.left, 11);
    EXPECT_DOUBLE_EQ(target.margins.right, 12);
    EXPECT_DOUBLE_EQ(target.margins.top, PageMargins().top);
    EXPECT_DOUBLE_EQ(target.margins.bottom, PageMargins().bottom);
    EXPECT_TRUE(target.margins.mirrorMargins);
    EXPECT_TRUE(target.wrap); // the options after the margins were not read

    // Empty text, a lone point, a decimal comma and a sign are refused too. The last of them,
    // "-3", stays in the edit for the check of OK below.
    for (const char *bad : {"", ".", "1,5", "-3"}) {
        dlg.topEdit->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(dlg.storeToPrint(target)) << bad;
    }
    // OK keeps the dialog open on the bad edit.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dlg.topEdit);
}

TEST_F(PageSetupDialogTest, MarginEditsTakeOnlyDigitsAndPoint)
{
    dlg.leftEdit->clear();
    // Letters and the comma are dropped while typing, so 1, 2, point and 5 remain. Backspace still
    // works, and "12." is allowed while editing.
    QTest::keyClicks(dlg.leftEdit, QStringLiteral("1a2.,5x"));
    EXPECT_EQ(dlg.leftEdit->text(), "12.5");
    QTest::keyClick(dlg.leftEdit, Qt::Key_Backspace);
    EXPECT_EQ(dlg.leftEdit->text(), "12.");
}

TEST_F(PageSetupDialogTest, LineCommandsActOnTheWholeCaretLineAndKeepTheCaret)
{
    PageSetup p;
    dlg.loadFromPrint(p);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.pages->setCurrentWidget(dlg.headerFooterPage);
    QTextEdit *box = dlg.headerCenterBox;
    box->setPlainText(QStringLiteral("first line\nsecond line here\nthird"));
    box->setFocus();
    dlg.setActiveHFBox(box);
    QTextCursor c = box->textCursor();
    c.setPosition(QStringLiteral("first line\nsecond").size());
    box->setTextCursor(c);
    EXPECT_EQ(dlg.caretLine(), 1);
    EXPECT_EQ(dlg.caretColumn(), 6);

    dlg.toggleBold();
    EXPECT_FALSE(PageSetupDialog::lineFont(box, 0).bold());
    EXPECT_TRUE(PageSetupDialog::lineFont(box, 1).bold());
    EXPECT_FALSE(PageSetupDialog::lineFont(box, 2).bold());
    // "second line here" begins at position 11 and has 16 characters. A cursor reports the format
    // of the character before it, hence pos + 1.
    for (int pos = 11; pos < 11 + 16; ++pos) {
        QTextCursor at(box->document());
        at.setPosition(pos + 1);
        EXPECT_TRUE(at.charFormat().font().bold()) << pos;
    }
    EXPECT_EQ(box->textCursor().position(), QStringLiteral("first line\nsecond").size());
    EXPECT_FALSE(box->textCursor().hasSelection());

    dlg.toggleItalic();
    dlg.toggleUnderline();
    const QFont f = PageSetupDialog::lineFont(box, 1);
    EXPECT_TRUE(f.bold() && f.italic() && f.underline());

    QFont chosen(QStringLiteral("DejaVu Serif"), 15);
    PageSetupDialog::dialogs().chooseFont = [&](QWidget *, QFont &font) {
        font = chosen;
        return true;
    };
    dlg.chooseLineFont();
    // The chosen font replaces the line's font completely, so the bold, italic and underline set
    // before are gone.
    EXPECT_EQ(PageSetupDialog::lineFont(box, 1).toString(), chosen.toString());

    dlg.insertMacro(QStringLiteral("$PAGENUM$"));
    // The macro goes in at the caret, after "second", which also shows that the commands before it
    // did not move the caret.
    EXPECT_EQ(box->toPlainText(), "first line\nsecond$PAGENUM$ line here\nthird");

    PageSetup stored;
    ASSERT_TRUE(dlg.storeToPrint(stored));
    ASSERT_EQ(stored.header.items.size(), 3u);
    EXPECT_EQ(stored.header.items[1].text, "second$PAGENUM$ line here");
    EXPECT_EQ(stored.header.items[1].font, chosen.toString());
    EXPECT_EQ(stored.header.items[1].alignment, int(hfaCenter));
    EXPECT_EQ(stored.header.items[1].lineNumber, 2);
}

TEST_F(PageSetupDialogTest, CommandsOnlyWhileAHeaderOrFooterBoxHasTheFocus)
{
    PageSetup p;
    dlg.loadFromPrint(p);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    EXPECT_FALSE(dlg.boldAction->isEnabled());
    dlg.pages->setCurrentWidget(dlg.headerFooterPage);
    dlg.footerRightBox->setFocus();
    // Lets the focus change be dealt with before the state of the commands is read.
    QApplication::processEvents();
    EXPECT_EQ(dlg.activeHFBox(), dlg.footerRightBox);
    EXPECT_TRUE(dlg.boldAction->isEnabled());
    dlg.footerMirrorCheck->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.boldAction->isEnabled());
    // The box is remembered after it loses the focus; only the commands are switched off.
    EXPECT_EQ(dlg.activeHFBox(), dlg.footerRightBox);
}

TEST(PageSetupFile, DamagedOrForeignBytesAreRefused)
{
    PageSetup p;
    p.margins.left = 99;
    const QByteArray good = p.toBytes();
    PageSetup q;
    // Foreign bytes, the first half of a good set-up and no bytes at all. Each must leave the
    // target at its defaults, with nothing half read.
    for (const QByteArray &bad : {QByteArray("PK\x03\x04garbage"), good.left(good.size() / 2), QByteArray()}) {
        EXPECT_FALSE(q.fromBytes(bad));
        EXPECT_EQ(q, PageSetup());
    }
    EXPECT_TRUE(q.fromBytes(good));
    EXPECT_EQ(q, p);
}

} // namespace
