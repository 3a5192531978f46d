/*
 * Drives the INC translation window through its own widgets and checks the text it shows, the file
 * it saves and the settings it keeps. The tests load an include file into a form, have it
 * translated by showing the window or clicking Start, then read the panes, the button states and
 * the messages DialogService collected. The shared fixture supplies a temporary directory for
 * copied inputs and the settings file. Callbacks set on the form stand in for the file choosers,
 * so no test waits for a user. Without the installed gputils files the tests are skipped.
 */
#include "jal/inc_translation_dialog.h"
#include "jal/inc_translator.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "tests/common/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

const QString kHeader = QStringLiteral("/usr/share/gputils/header/p16f877a.inc");
const QString kLkr = QStringLiteral("/usr/share/gputils/lkr/16f877a_g.lkr");

// Hashes the raw bytes, so a rewrite that changed nothing but the line ends would still give a
// different value.
QByteArray sha(const QString &path)
{
    return QCryptographicHash::hash(testsupport::readAll(path), QCryptographicHash::Sha256);
}

struct WindowFixture : ::testing::Test {
    QTemporaryDir dir;
    QString settings;

    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, so it must cope
        // with a fixture whose settings path is empty and whose test mode was not switched on.
        if (!QFileInfo::exists(kHeader) || !QFileInfo::exists(kLkr))
            GTEST_SKIP() << "gputils not installed";
        settings = dir.filePath("zorvo.ini");
        // Messages collected by an earlier test are dropped first; several tests below count
        // messages or expect that none of a kind exist.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // A writable copy of the real files, with Windows line ends so that a
    // rewrite would show.
    QString copyInputs()
    {
        QByteArray inc = testsupport::readAll(kHeader);
        inc.replace("\n", "\r\n");
        testsupport::writeAll(dir.filePath("p16f877a.inc"), inc);
        testsupport::writeAll(dir.filePath("16f877a_g.lkr"), testsupport::readAll(kLkr));
        return dir.filePath("p16f877a.inc");
    }

    // Shows the window the way translateIncFile does, without blocking.
    void showAndSettle(IncTranslationDialog &form)
    {
        form.show();
        // The translation is awaited through the event loop, because the pane need not be filled
        // when show() returns. The wait ends as soon as the pane has text.
        QTRY_VERIFY(!form.translationText->toPlainText().isEmpty());
    }
};

TEST_F(WindowFixture, FirstShowTranslatesAndLeavesTheInputsAlone)
{
    // The first round reads the installed files in place, the second reads CRLF copies in the
    // temporary directory. The copies are writable, so a write-back that file permissions would
    // stop in the first round can show in the second.
    for (const bool realFiles : {true, false}) {
        const QString inc = realFiles ? kHeader : copyInputs();
        const QString lkr = realFiles ? kLkr : dir.filePath("16f877a_g.lkr");
        const QByteArray incHash = sha(inc), lkrHash = sha(lkr);
        {
            // The form lives in its own block so that it is destroyed before the hashes are
            // compared; a write done on closing or in the destructor is then caught too.
            IncTranslationDialog form(nullptr, settings);
            EXPECT_EQ(form.windowTitle(), "MPlab INC-file translation to JAL-file (V11.0)");
            // The buttons open up in steps: Start waits for a loaded include file, Save waits for
            // a finished translation.
            EXPECT_FALSE(form.startButton->isEnabled());
            form.loadIncludeFile(inc);
            EXPECT_EQ(form.linkerScriptFile(), lkr);
            EXPECT_TRUE(form.startButton->isEnabled());
            EXPECT_FALSE(form.saveButton->isEnabled());
            showAndSettle(form);
            EXPECT_TRUE(form.translationText->toPlainText().endsWith("pragma target chip 16F877A"));
            EXPECT_TRUE(form.saveButton->isEnabled());
            // A second Start gives the same text (apart from the time stamp,
            // which may have moved on by a second).
            const auto withoutDate = [](QString text) {
                return text.remove(QRegularExpression("-- date = [^\n]*"));
            };
            const QString first = withoutDate(form.translationText->toPlainText());
            form.startButton->click();
            EXPECT_EQ(withoutDate(form.translationText->toPlainText()), first);
            form.cancelButton->click();
        }
        EXPECT_EQ(sha(inc), incHash) << inc.toStdString();
        EXPECT_EQ(sha(lkr), lkrHash) << lkr.toStdString();
    }
    // Both rounds found their linker script, so no message about a missing one may have been
    // collected.
    EXPECT_TRUE(DialogService::messages().filter("not found").isEmpty());
}

TEST_F(WindowFixture, AnEditedPaneIsTranslatedButNeverWrittenBack)
{
    const QString inc = copyInputs();
    const QString lkr = dir.filePath("16f877a_g.lkr");
    const QByteArray incHash = sha(inc), lkrHash = sha(lkr);
    IncTranslationDialog form(nullptr, settings);
    form.loadIncludeFile(inc);
    showAndSettle(form);
    form.linkerScriptText->setPlainText("// edited");
    // A new cursor on a document stands at position 0, so the edit becomes the first line of the
    // include pane.
    QTextCursor cursor(form.includeText->document());
    cursor.insertText("; edited\n");
    form.startButton->click();
    // The edited script is what was translated ...
    EXPECT_TRUE(form.translationText->toPlainText().contains("-- LKR FILE NOT FOUND !!!!"));
    form.cancelButton->click();
    // ... and neither input file changed.
    EXPECT_EQ(sha(lkr), lkrHash);
    EXPECT_EQ(sha(inc), incHash);
}

TEST_F(WindowFixture, MissingLinkerScript)
{
    // A fuse name without a group, for the translator to remark on.
    testsupport::writeAll(dir.filePath("p16f999.inc"), testsupport::readAll(kHeader) + "\n_NOGROUP EQU H'3FFF'\n");
    IncTranslationDialog form(nullptr, settings);
    form.loadIncludeFile(dir.filePath("p16f999.inc"));
    // The name looked for is the include file's name without its leading "p", so p16f999.inc asks
    // for 16F999.LKR.
    EXPECT_TRUE(DialogService::messages().contains("LKR-file not found: 16F999.LKR"));
    EXPECT_TRUE(form.linkerScriptText->toPlainText().isEmpty());
    form.startButton->click();
    EXPECT_TRUE(form.translationText->toPlainText().endsWith("-- LKR FILE NOT FOUND !!!!"));
    // The translator's own remarks reach the dialog service too.
    EXPECT_FALSE(DialogService::messages().filter("Error in INC-file, section Fuses,\r\nNo underscores in the middle of:").isEmpty());
    // The pane does hold text here, but the translation ended at the missing script, and that
    // keeps Save disabled.
    EXPECT_FALSE(form.saveButton->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("16f999.lkr")));
}

TEST_F(WindowFixture, RegistersOfHighBanksAndWhatIsNotTranslatedAreShown)
{
    // The 16F1827 has registers up to bank 31 and bit names that two
    // registers share (BF of both SSP modules).
    const QString inc = QStringLiteral("/usr/share/gputils/header/p16f1827.inc");
    // SetUp checked the 16F877A files alone, so this header needs a check of its own.
    if (!QFileInfo::exists(inc))
        GTEST_SKIP() << "gputils not installed";
    IncTranslationDialog form(nullptr, settings);
    form.loadIncludeFile(inc);
    showAndSettle(form);
    const QString text = form.translationText->toPlainText();
    // 0x21C is 4 * 128 + 0x1C, a register in bank 4, beyond the four banks of a classic chip.
    EXPECT_TRUE(text.contains(QRegularExpression("\\nvar volatile byte SSP2STAT\\s+at 0x21C\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("\\nvar volatile bit  CCP4M1\\s+at CCP4CON : 1\\n")));
    EXPECT_TRUE(text.contains("\n-- not translated: BF at SSP2STAT : 0, the name is declared above at SSP1STAT : 0\n"));
    const QStringList told = DialogService::messages().filter("could not be translated");
    // However many names are left out, they are gathered into one message.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("\r\nBF at SSP2STAT : 0 (the name is declared above at SSP1STAT : 0)"));
    EXPECT_TRUE(form.saveButton->isEnabled());
    form.cancelButton->click();
}

TEST_F(WindowFixture, SaveOpenAndRememberedSettings)
{
    const QString inc = copyInputs();
    // The output goes to a second directory so that the remembered source and destination folders
    // can be told apart below.
    QTemporaryDir out;
    {
        IncTranslationDialog form(nullptr, settings);
        form.loadIncludeFile(inc);
        showAndSettle(form);
        QString proposed;
        form.chooseOutputFile = [&](const QString &startDir, const QString &name) {
            EXPECT_EQ(startDir, dir.path()); // no remembered folder yet: the include file's
            proposed = name;
            return out.filePath(name);
        };
        form.saveButton->click();
        EXPECT_EQ(proposed, "16f877a_inc_all.jal");
        // The saved file is the shown text plus one final line end.
        EXPECT_EQ(QString::fromUtf8(testsupport::readAll(out.filePath(proposed))), form.translationText->toPlainText() + "\n");
        // The shown and the saved text begin with the header's first line.
        const QString firstLine = "-- " + QString(77, '-') + "\n";
        EXPECT_TRUE(form.translationText->toPlainText().startsWith(firstLine))
            << form.translationText->toPlainText().left(200).toStdString();
        EXPECT_TRUE(testsupport::readAll(out.filePath(proposed)).startsWith(firstLine.toUtf8()));

        // Open: another include file; Save waits for a new translation.
        testsupport::writeAll(dir.filePath("p16f84a.inc"), testsupport::readAll("/usr/share/gputils/header/p16f84a.inc"));
        // Opening another file must leave Start usable but take Save away, since the text in the
        // pane still belongs to the previous include file.
        form.chooseIncludeFile = [&](const QString &startDir) {
            EXPECT_EQ(startDir, dir.path());
            return dir.filePath("p16f84a.inc");
        };
        form.openButton->click();
        EXPECT_EQ(form.includeFile(), dir.filePath("p16f84a.inc"));
        EXPECT_TRUE(form.startButton->isEnabled());
        EXPECT_FALSE(form.saveButton->isEnabled());
        // A width set by hand lets the check below tell a stored size from a default one.
        form.resize(900, 600);
        form.cancelButton->click();
    }
    // The settings are read after the block has destroyed the form, so values written on closing
    // or on destruction are both in the file.
    IniFile ini(settings);
    EXPECT_EQ(ini.readString("INC translation", "destination directory", ""), out.path());
    EXPECT_EQ(ini.readString("INC translation", "source directory", ""), dir.path());
    EXPECT_EQ(ini.readInteger("INC translation", "width", 0), 900);
    EXPECT_TRUE(ini.valueExists("INC translation", "Panel3"));
    EXPECT_TRUE(ini.valueExists("INC translation", "Memo_lkr"));

    // The next window starts its save dialog in the remembered folder.
    IncTranslationDialog again(nullptr, settings);
    again.loadIncludeFile(inc);
    again.startButton->click();
    QString start;
    again.chooseOutputFile = [&](const QString &startDir, const QString &) {
        start = startDir;
        // An empty name means that nothing was chosen. The start folder has been recorded by then,
        // which is all this part needs; had the callback not run, the comparison below would fail
        // on an empty string.
        return QString();
    };
    again.saveButton->click();
    EXPECT_EQ(start, out.path());
}

} // namespace
