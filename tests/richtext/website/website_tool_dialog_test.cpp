// The web-site tool's window: opening generates the site, the template and
// picture tabs save into the site folder, GO verifies and lists broken links,
// a double click shows a link in its page, Print prints both lists and the
// settings come back.
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/text_codec.h"
#include "richtext/website/site_preview.h"
#include "richtext/website/website_tool_dialog.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/richtext/website/site_tool_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Builds a small site on disk for each test and opens the tool's dialog on it. SetUp writes two
// pages with one dead target each: home.html links to gone.html, and docs/one.html shows none.gif.
// The node list that open() hands to the dialog names the same two pages by full path. Files stay
// in the temporary folder for the whole test, so a later open() meets whatever an earlier dialog
// or the test itself wrote there.
class WebSiteToolDialogTest : public testsupport::SiteToolTest
{
protected:
    void SetUp() override
    {
        testsupport::SiteToolTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would go on with a folder that may not be ready.
        if (HasFatalFailure())
            return;
        // The trailing slash matters: paths are made by plain concatenation, here and in the
        // tests.
        site = dir.path() + "/site/";
        QDir().mkpath(site + "docs");
        testsupport::writeAll(site + "home.html",
                              "<html><head><title>Home</title></head><body>\n<p><a href=\"docs/one.html\">One</a>\n"
                              "<a href=\"gone.html\">Gone</a></p>\n</body></html>\n");
        testsupport::writeAll(site + "docs/one.html", "<html><body><img src=\"none.gif\"></body></html>\n");
        nodes = {{0, "Home", site + "home.html", true}, {1, "One", site + "docs/one.html", false}};
    }
    // Returns the dialog generated but not yet shown. Tests call show() themselves, because the
    // first showing changes the current tab and the set of visible tabs.
    std::unique_ptr<WebSiteToolDialog> open()
    {
        auto dialog = std::make_unique<WebSiteToolDialog>();
        dialog->setNodes(nodes, true);
        dialog->loadSiteImages();
        dialog->generateSite();
        return dialog;
    }

    QStringList visibleTabs(const WebSiteToolDialog &d) const
    {
        QStringList tabs;
        // Hidden tabs still count in count() and keep their index, so each one has to be asked
        // whether it is visible.
        for (int i = 0; i < d.pages->count(); ++i)
            if (d.pages->isTabVisible(i))
                tabs << d.pages->tabText(i);
        return tabs;
    }

};

TEST_F(WebSiteToolDialogTest, OpeningGeneratesTheSiteFromShippedFiles)
{
    auto d = open();
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join('\n').toStdString();
    for (const char *name : {SiteFile::Plus, SiteFile::minus, SiteFile::dot, SiteFile::logo, SiteFile::styleSheet,
                             SiteFile::frameTemplate, SiteFile::listStartTemplate, SiteFile::listStylesTemplate}) {
        EXPECT_TRUE(QFileInfo::exists(site + name)) << name;
        EXPECT_TRUE(QFileInfo::exists(settingsDir + name)) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(site + "home_index.html"));
    EXPECT_EQ(d->preview->url(), QUrl::fromLocalFile(site + "home_frame.html"));
    EXPECT_EQ(d->pages->currentWidget(), d->previewPage);
    EXPECT_TRUE(d->templates[0].editor->text().contains("%mainpage"));
    // Filling the editor from the file must not count as an edit.
    EXPECT_FALSE(d->templates[0].editor->isModified());
    EXPECT_EQ(d->templates[1].fileLabel->text(), site + SiteFile::listStartTemplate);
    EXPECT_FALSE(d->pictures[3]->pixmap().isNull());

    // The first showing offers the verifier.
    d->show();
    EXPECT_EQ(visibleTabs(*d), QStringList({"Verify / Upload", "Report", "Broken Links", "HTML source"}));
    EXPECT_EQ(d->pages->currentWidget(), d->verifyPage);
    EXPECT_TRUE(d->generateButton->isEnabled());
    EXPECT_FALSE(d->verifyButton->isEnabled());
    // Here the button switches tab sets: the verifying tabs give way to the generating ones, and
    // of the two buttons the one for the set not on show stays enabled.
    d->generateButton->click();
    EXPECT_EQ(visibleTabs(*d), QStringList({"Frame", "List Start", "List Styles", "Images", "IE"}));
    EXPECT_FALSE(d->generateButton->isEnabled());
    EXPECT_TRUE(d->verifyButton->isEnabled());
    d->reject();
}

TEST_F(WebSiteToolDialogTest, TemplateEditsAndPicturesAreSavedIntoTheSiteFolder)
{
    auto d = open();
    d->show();
    d->generateButton->click();
    WebSiteToolDialog::TemplateTab &frame = d->templates[0];
    frame.editor->append("<!-- mine -->\n");
    EXPECT_EQ(frame.modifiedLabel->text(), "Modified");
    // With the generating tabs already on show, an edit enables the button again, this time to
    // write the site anew.
    EXPECT_TRUE(d->generateButton->isEnabled());
    // The "Modified" label doubles as the save button: a click writes this one template and clears
    // the text.
    QTest::mouseClick(frame.modifiedLabel, Qt::LeftButton);
    EXPECT_EQ(frame.modifiedLabel->text(), "");
    EXPECT_TRUE(testsupport::readAll(site + SiteFile::frameTemplate).contains("<!-- mine -->"));
    EXPECT_EQ(frame.fileLabel->text(), site + SiteFile::frameTemplate);

    // "Generate" saves the other templates first and writes the pages again.
    d->templates[1].editor->append("<!-- list -->\n");
    // The list template has not been saved by hand, so its marker can reach home_index.html only
    // if the click saves before it generates.
    d->generateButton->click();
    EXPECT_TRUE(testsupport::readAll(site + "home_index.html").contains("<!-- list -->"));
    EXPECT_TRUE(testsupport::readAll(site + "home_frame.html").contains("<!-- mine -->"));

    // A picture replaced by another GIF, and the preview shown again.
    const QString other = dir.path() + "/other.gif";
    QFile::copy(site + SiteFile::logo, other);
    // The hook answers in place of a file dialog. It also checks that the dialog passes a place to
    // start from.
    d->choosePicture = [other](const QString &start) {
        EXPECT_FALSE(start.isEmpty());
        return other;
    };
    // Generating has already loaded the preview, so only the difference from this count shows the
    // reload caused by the new picture.
    const int loads = d->preview->loads();
    QTest::mouseClick(d->pictures[0], Qt::LeftButton);
    EXPECT_EQ(testsupport::readAll(site + SiteFile::Plus), testsupport::readAll(other));
    EXPECT_EQ(d->preview->loads(), loads + 1);
    d->reject();
}

TEST_F(WebSiteToolDialogTest, ATemplateEditChangesOnlyWhatWasEdited)
{
    // A frame template from the old Windows program: Windows-1252, one LF
    // line among CRLF ones, no final line end. An edit changes only the
    // line edited, Enter adds the file's own line end, and a character the
    // code page cannot hold is refused: the file stays as it was and the
    // editor modified.
    const QByteArray original = testsupport::readAll(testsupport::fixture("text/encodings/frame_cp1252.txt"));
    // An empty fixture would make the expected bytes empty too, and the first case would then be
    // taken for a refused one.
    ASSERT_FALSE(original.isEmpty());
    QByteArray edited = original;
    // The expected bytes are the original with two insertions: the comment in front of "<frameset"
    // and one more CRLF after "</head>". All other bytes, the lone LF included, must survive the
    // save.
    edited.replace("<frameset", "<!-- mine --><frameset").replace("</head>\r\n", "</head>\r\n\r\n");
    const struct {
        const char *what;
        QString typed;
        QByteArray saved; // empty: refused
    } cases[] = {
        {"a comment and a new line", QStringLiteral("<!-- mine -->"), edited},
        {"a character Windows-1252 lacks", QString(QChar(0x03A3)), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(site);
        // The template is in place before open(), and the text check below holds only if
        // generating keeps a template it finds in the site folder.
        testsupport::writeAll(site + SiteFile::frameTemplate, original);
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        auto d = open();
        d->show();
        d->generateButton->click();
        WebSiteToolDialog::TemplateTab &frame = d->templates[0];
        // Latin-1 turns each byte into the code point of the same number. Windows-1252 differs
        // from it between 0x80 and 0x9F, so the curly quotes 0x93 and 0x94 are mapped by hand to
        // U+201C and U+201D.
        const QString read =
            QString::fromLatin1(original).replace(QChar(0x93), QChar(0x201C)).replace(QChar(0x94), QChar(0x201D));
        ASSERT_EQ(frame.editor->text(), read);
        frame.editor->insertAt(c.typed, 2, 0);
        // text(0) includes the line's own CRLF; taking off 2 puts the cursor after the last
        // visible character.
        frame.editor->setCursorPosition(0, frame.editor->text(0).size() - 2);
        // Scintilla inserts the line end of the editor's current mode, so the CRLF in the expected
        // bytes also proves that the mode was taken from the file.
        frame.editor->SendScintilla(QsciScintilla::SCI_NEWLINE);
        QTest::mouseClick(frame.modifiedLabel, Qt::LeftButton);
        if (c.saved.isEmpty()) {
            // The refusal covers the whole save: the new line, which the code page could hold, is
            // not written either.
            EXPECT_EQ(testsupport::readAll(site + SiteFile::frameTemplate), original);
            EXPECT_TRUE(frame.editor->isModified());
            ASSERT_FALSE(DialogService::messages().isEmpty());
            EXPECT_TRUE(DialogService::messages().last().contains("Windows-1252"))
                << DialogService::messages().last().toStdString();
        } else {
            EXPECT_EQ(testsupport::readAll(site + SiteFile::frameTemplate), c.saved);
            EXPECT_FALSE(frame.editor->isModified());
        }
        d->reject();
    }
}

TEST_F(WebSiteToolDialogTest, GoListsBrokenLinksAndOpensThemInTheirPage)
{
    auto d = open();
    d->show();
    d->scopeButtons[2]->setChecked(true);
    d->reportBrokenLocal->setChecked(true);
    d->pathsCombo->setEditText(site);
    d->goButton->click();
    const QStringList report = d->reportMemo->toPlainText().split('\n');
    EXPECT_EQ(report.first(), "=== starting verify ===");
    // The last two lines of the report are an empty one and the closing mark.
    EXPECT_EQ(report.mid(report.size() - 2), QStringList({"", "=== Ready ==="}));
    const QStringList broken = d->brokenMemo->toPlainText().split('\n');
    EXPECT_TRUE(broken.contains("== " + site + "home.html"));
    EXPECT_TRUE(broken.contains("NOT: gone.html"));
    EXPECT_TRUE(broken.contains("== " + site + "docs/one.html"));
    EXPECT_TRUE(broken.contains("NOT: none.gif"));
    EXPECT_EQ(d->pages->currentWidget(), d->reportPage);
    EXPECT_TRUE(d->goButton->isEnabled());

    // The index in the split list is also the line number in the memo. Only that number is passed
    // on, so the dialog itself must work out which page the link belongs to.
    const int line = int(broken.indexOf("NOT: gone.html"));
    d->openBrokenLink(line);
    EXPECT_EQ(d->pages->currentWidget(), d->sourcePage);
    EXPECT_EQ(d->sourceFileLabel->text(), site + "home.html");
    EXPECT_EQ(d->sourceEditor->selectedText(), "gone.html");
    int lineFrom, indexFrom, lineTo, indexTo;
    d->sourceEditor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    EXPECT_EQ(lineFrom, 2);

    // Print: the report, two empty lines, "Broken links" and the list.
    const QString pdf = dir.path() + "/report.pdf";
    // Sends the printout to a PDF file instead of a printer; returning true lets the printing go
    // ahead.
    d->setUpPrinter = [pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    d->printReportButton->click();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // waitForFinished() also returns false when the program could not be started. The skip leaves
    // the test here, after the checks on links and source have run.
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        GTEST_SKIP() << "pdftotext is missing (poppler-utils)";
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("=== starting verify ===")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Broken links"));
    EXPECT_TRUE(printed.contains("NOT: gone.html"));
    EXPECT_LT(printed.indexOf("=== Ready ==="), printed.indexOf("Broken links"));
    d->reject();
}

TEST_F(WebSiteToolDialogTest, SettingsAreWrittenOnCloseAndReadBack)
{
    {
        // The enclosing block destroys the first dialog before the file is read, so the second one
        // can get its values only from what was stored.
        auto d = open();
        d->show();
        // "All" with no folder in the script verifies nothing.
        EXPECT_EQ(d->pathsCombo->currentText(), "All");
        d->goButton->click();
        EXPECT_EQ(d->reportMemo->toPlainText(), "=== starting verify ===\n\n=== Ready ===");
        EXPECT_TRUE(d->reportOnly->isChecked());
        EXPECT_TRUE(d->unusedFiles->isChecked());
        d->scopeButtons[1]->setChecked(true);
        d->lowercaseLinks->setChecked(true);
        // This box was checked on opening, so finding it unchecked later cannot come from the
        // default.
        d->reportOnly->setChecked(false);
        d->parametersEdit->setText("-d -f %s");
        d->exitButton->click();
    }
    const IniFile ini(settingsPath);
    // Each fallback differs from the expected value (-1 against 1, false against true), so a
    // missing key fails the check instead of passing by chance.
    EXPECT_EQ(ini.readInteger("Verify HTML form", "rg_subdirs", -1), 1);
    EXPECT_TRUE(ini.readBool("Verify HTML form", "cb_lowercase_links", false));
    EXPECT_FALSE(ini.readBool("Verify HTML form", "cb_report_only", true));
    EXPECT_TRUE(ini.valueExists("Verify HTML form", "cb_report_broken_extern"));
    EXPECT_EQ(ini.readString("WebSite Generation", "edit_ftp_pars", ""), "-d -f %s");
    EXPECT_EQ(ini.readString("WebSite Generation", "edit_ftp_program", ""), "lftp");
    EXPECT_TRUE(ini.valueExists("WebSite Generation", "edwidth"));

    auto d = open();
    d->show();
    // The stored number is the index of the chosen scope button: 1 brings back scopeButtons[1].
    EXPECT_TRUE(d->scopeButtons[1]->isChecked());
    EXPECT_TRUE(d->lowercaseLinks->isChecked());
    EXPECT_FALSE(d->reportOnly->isChecked());
    EXPECT_EQ(d->parametersEdit->text(), "-d -f %s");
    d->reject();
}

TEST_F(WebSiteToolDialogTest, MissingLogoIsReportedAndNoTemplateLoaded)
{
    // Must be set before open(), which looks for the shipped files while it loads and generates.
    exeDir = dir.path() + "/empty/";
    QDir().mkpath(exeDir);
    auto d = open();
    const QStringList messages = DialogService::messages();
    // contains() on a list compares whole entries, so the longer message below does not satisfy
    // this check: both must have been shown.
    EXPECT_TRUE(messages.contains("Cann't find file: brasswick.gif"));
    EXPECT_TRUE(messages.contains("Cann't find file: brasswick.gif\nAction will be aborted"));
    // The missing logo ends the loading before the frame template reaches its editor.
    EXPECT_TRUE(d->templates[0].editor->text().isEmpty());
    // The index page is still written; no frame page is made without a template.
    EXPECT_TRUE(QFileInfo::exists(site + "home_index.html"));
    EXPECT_FALSE(QFileInfo::exists(site + "home_frame.html"));
}

} // namespace
