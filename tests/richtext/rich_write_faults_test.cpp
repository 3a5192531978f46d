// Every file the rich-text side writes, on a full disk, a read-only file
// system, a refused permission, a write cut short and a failed sync: the old
// file and its backup keep their bytes, no temporary file is left, and the
// user (or the caller) is told the file and the system's reason. The editor
// window keeps a document whose save failed modified, and closing it asks.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QBuffer>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/write_failure_log.h"
#include "tests/richtext/rich_test_documents.h"
#include "richtext/drop_window/drop_hand_over.h"
#include "richtext/editor/rich_editor_logic.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "richtext/jaldoc/jal_doc_tools.h"
#include "richtext/model/rich_document.h"
#include "richtext/picture/image_file_naming.h"
#include "richtext/picture/picture_file.h"
#include "richtext/picture/rich_pictures.h"
#include "richtext/spelling/word_list_file.h"
#include "richtext/website/site_generator.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "platform/atomic_file.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

using namespace richtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// ZORVO_FIXTURES has to be a string literal, because it is joined to "/jaldoc" at compile time.
const QString JalDocFixtures = QStringLiteral(ZORVO_FIXTURES "/jaldoc");

// The fixture both tests share. The loops give caseFolder a new value for each try, and the
// lambdas in the case table get the fixture by reference, so at() resolves a name against the
// folder in use when they run, not when the table was built.
struct RichWriteFaults : RichToolWindow
{
    // The global settingsDir as it was when the test began; one case points the global at its own
    // folder.
    QString oldSettingsDir;
    QString caseFolder; // the folder of the case being tried

    // Plain joining: a name may hold a subfolder ("drops/drops.html"), and a closing slash, as in
    // "settings/", is kept.
    QString at(const char *name) const { return caseFolder + QLatin1Char('/') + QLatin1String(name); }

    void SetUp() override
    {
        RichToolWindow::SetUp();
        RichPictures::install();
        JalDocTools::install();
        // Read after the base class has set up, so the value put back in TearDown is the one in
        // force when the test body starts.
        oldSettingsDir = settingsDir;
    }
    void TearDown() override
    {
        // Restored here and not in the case that changes it, so it also happens when an assertion
        // leaves the test early.
        settingsDir = oldSettingsDir;
        // Faults are dropped before the base class tears down, so its own work does not run into
        // one.
        WriteFaults::clear();
        WriteFailureLog::take(); // failures of this test are not for the next one
        RichToolWindow::TearDown();
    }

    // What the user was shown since the last clear, in one text.
    static QString shownText() { return DialogService::messages().join(QLatin1Char('\n')); }

    // A small picture file's bytes.
    static QByteArray pngBytes(QColor color)
    {
        // QImage leaves the pixels of a new image uninitialised; without the fill below the bytes
        // would differ from run to run.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        // The PNG is encoded into memory, so making these bytes creates no file; only writeAll
        // puts them on disk.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static void typeInto(RichTextEditorWindow *w, const QString &text)
    {
        // A new cursor stands at the start of the document, so the text goes before what is there:
        // "typed " and "first version" give "typed first version". The edit goes straight into the
        // document, without key events.
        QTextCursor c(w->document().textDocument());
        c.insertText(text);
    }
};

// One writer: the files it writes in a folder of its own, how to make the
// folder ready, and the write itself, which gives back what the caller or the
// user was told ("" when it went well).
struct WriterCase {
    // Names the case in the trace of a failed check; nothing else depends on it.
    const char *what;
    // The file is made empty: with no data to write, a full disk does not
    // stop it (only a refused or failed creation does).
    bool empty;
    const char *faultyFile;           // the write of this file fails
    // Names relative to caseFolder, like faultyFile. A file that does not exist yet may be listed,
    // which checks that the failed write does not create it.
    std::vector<const char *> kept;   // these keep their bytes (or stay missing)
    // May be nullptr when the case starts from an empty folder; the loops test it before calling.
    std::function<void(RichWriteFaults &)> prepare;
    // Called once for each fault tried and once more without a fault, each time in a fresh folder,
    // so it must not rely on anything an earlier call left behind.
    std::function<QString(RichWriteFaults &)> write;
};

} // namespace

// Each case runs against each fault: prepare, remember the bytes, write under the fault, compare.
// A last run without a fault then shows that the case does write faultyFile; otherwise a mistyped
// name would let the byte comparison pass without testing anything.
TEST_F(RichWriteFaults, EveryWriterKeepsTheOldFilesAndTellsTheReason)
{
    const auto oldFile = [](const char *name, const QByteArray &bytes) {
        // The name is captured as a pointer, which is fine for the string literals used here, and
        // the bytes as a copy. ASSERT_TRUE inside a lambda leaves only the lambda: the test is
        // marked failed, but the loop goes on with the case.
        return [name, bytes](RichWriteFaults &t) { ASSERT_TRUE(writeAll(t.at(name), bytes)); };
    };
    const auto pageDocument = [] {
        auto doc = std::make_shared<RichDocument>();
        doc->setItems({para(QStringLiteral("new page text"))});
        return doc;
    };
    // A page saved with its ".bak", the fault on one or the other.
    const auto oldPageAndBackup = [](RichWriteFaults &t) {
        ASSERT_TRUE(writeAll(t.at("page.htm"), "<html><body>old page</body></html>"));
        ASSERT_TRUE(writeAll(t.at("page.htm.bak"), "older page"));
    };
    // Shared by the "page" and "page's backup" cases, which differ only in faultyFile. Whichever
    // of the two writes fails, both the page and its ".bak" must keep their bytes.
    const auto savePageWithBackup = [pageDocument](RichWriteFaults &t) {
        QString error;
        auto doc = pageDocument();
        HtmlPageFile::save(*doc, t.at("page.htm"), 1, &error, t.at("page.htm.bak"));
        return error;
    };
    const std::vector<WriterCase> cases = {
        {"word list", false, "words.dic", {"words.dic"}, oldFile("words.dic", "old\n"),
         [](RichWriteFaults &t) {
             QString error;
             writeWordListFile(t.at("words.dic"), {"alpha", "beta"}, &error);
             return error;
         }},
        {"word added at the caret", false, "zorvo_WordList.cfg", {"zorvo_WordList.cfg"},
         oldFile("zorvo_WordList.cfg", "alpha\nbeta"),
         [](RichWriteFaults &t) {
             QString error;
             appendWordToList("gamma", 0, t.at("zorvo_WordList.cfg"), t.at("zorvo_CodeList.cfg"), &error);
             return error;
         }},
        {"edited picture", false, "pic.png", {"pic.png"}, oldFile("pic.png", pngBytes(Qt::red)),
         [](RichWriteFaults &t) {
             QString error;
             // Size and colour differ from the old 3 by 2 red picture, so the run without a fault
             // finds changed bytes.
             QImage image(5, 5, QImage::Format_RGB32);
             image.fill(Qt::green);
             PictureFile::write(image, t.at("pic.png"), &error);
             return error;
         }},
        {"edited GIF picture", false, "pic.gif", {"pic.gif"}, oldFile("pic.gif", "GIF89a old"),
         [](RichWriteFaults &t) {
             QString error;
             QImage image(5, 5, QImage::Format_RGB32);
             image.fill(Qt::green);
             PictureFile::write(image, t.at("pic.gif"), &error);
             return error;
         }},
        {"original picture kept beside it", false, "pic_org.png", {"pic.png", "pic_org.png"},
         oldFile("pic.png", pngBytes(Qt::red)),
         [](RichWriteFaults &t) {
             QString error;
             // pic_org.png does not exist beforehand: under a fault it must stay missing while
             // pic.png keeps its bytes, and without one it must appear.
             PictureFile::makeBackupOnce(t.at("pic.png"), &error);
             return error;
         }},
        {"page", false, "page.htm", {"page.htm", "page.htm.bak"}, oldPageAndBackup, savePageWithBackup},
        {"page's backup", false, "page.htm.bak", {"page.htm", "page.htm.bak"}, oldPageAndBackup, savePageWithBackup},
        {"style sheet beside the page", false, "rvf.css", {"page.htm", "rvf.css"},
         [](RichWriteFaults &t) {
             ASSERT_TRUE(writeAll(t.at("page.htm"), "<html><body>old page</body></html>"));
             ASSERT_TRUE(writeAll(t.at("rvf.css"), "STYLESET{set: 2;}\n"));
         },
         [pageDocument](RichWriteFaults &t) {
             QString error;
             auto doc = pageDocument();
             // No backup path is passed here, unlike in savePageWithBackup. The page is listed in
             // kept as well, so a style sheet that cannot be written must leave the old page alone
             // too.
             HtmlPageFile::save(*doc, t.at("page.htm"), 1, &error);
             return error;
         }},
        {"page created when opened", true, "new.htm", {"new.htm"}, nullptr,
         [](RichWriteFaults &t) {
             RichTextEditorWindow *w = t.open(t.at("new.htm"));
             // A page that could not be created opens read-only, told once
             // the window stands in front.
             QCoreApplication::sendPostedEvents();
             // Holds in both kinds of run: under a fault the file is missing and a reason is set,
             // without one the file exists and the reason is empty.
             EXPECT_EQ(w->readOnlyReason().isEmpty(), QFileInfo::exists(t.at("new.htm")));
             // One message under a fault, none without, so the check allows both.
             EXPECT_LE(DialogService::messages().size(), 1) << shownText().toStdString();
             return shownText();
         }},
        {"drop added to a page", false, "drops/drops.html", {"drops/drops.html"},
         [](RichWriteFaults &t) {
             ASSERT_TRUE(QDir(t.caseFolder).mkpath("drops"));
             ASSERT_TRUE(writeAll(t.at("drops/drops.html"), "<html><body><p>earlier drop</p></body></html>"));
         },
         [](RichWriteFaults &t) {
             DropHandOver handOver(t.at("zorvo.ini"));
             RichDocument items;
             items.setItems({para(QStringLiteral("dropped text"))});
             QString writtenTo, error;
             // The page path comes from the hand-over itself; the run without a fault confirms
             // that it is the drops/drops.html named in the case.
             handOver.appendToPageFile(handOver.generalPage(), items, &writtenTo, &error);
             return error;
         }},
        {"drop page made for a drop", true, "drops/drops.html", {"drops/drops.html"},
         [](RichWriteFaults &t) { ASSERT_TRUE(QDir(t.caseFolder).mkpath("drops")); },
         [](RichWriteFaults &t) {
             // The same steps as in the case before, but prepare made only the folder, so the page
             // has to be created first.
             DropHandOver handOver(t.at("zorvo.ini"));
             RichDocument items;
             items.setItems({para(QStringLiteral("dropped text"))});
             QString writtenTo, error;
             handOver.appendToPageFile(handOver.generalPage(), items, &writtenTo, &error);
             return error;
         }},
        {"dropped picture", false, "drops/drops_img1.png", {"drops/drops_img1.png"},
         [](RichWriteFaults &t) {
             ASSERT_TRUE(QDir(t.caseFolder).mkpath("drops"));
             ASSERT_TRUE(writeAll(t.at("drops/drops.html"), "<html><body></body></html>"));
         },
         [](RichWriteFaults &t) {
             DropHandOver handOver(t.at("zorvo.ini"));
             RichDocument buffer;
             RichItem item;
             item.style = RichItemStyle::Picture;
             item.newParagraph = true;
             item.picture = picture(QStringLiteral("dropped.png"));
             buffer.setItems({item});
             handOver.takeOver(2, buffer, nullptr, nullptr);
             // takeOver is given no error string here, so what the user was shown is checked
             // instead.
             return shownText();
         }},
        {"pasted picture", false, "page_img1.png", {"page_img1.png"}, nullptr,
         [](RichWriteFaults &t) {
             // Opened while the fault is already set, but the fault is on page_img1.png and not on
             // the page, so it is the picture's write that fails.
             RichTextEditorWindow *w = t.open(t.at("page.htm"));
             QImage bitmap(4, 4, QImage::Format_RGB32);
             bitmap.fill(Qt::yellow);
             RichPictures::of(w)->pasteBitmap(bitmap);
             return shownText();
         }},
        {"inserted picture", false, "page_img1.png", {"page_img1.png"},
         [](RichWriteFaults &t) { ASSERT_TRUE(writeAll(t.at("source.png"), pngBytes(Qt::blue))); },
         [](RichWriteFaults &t) {
             RichTextEditorWindow *w = t.open(t.at("page.htm"));
             RichPictures::of(w)->insertImage(t.at("source.png"));
             return shownText();
         }},
        {"documentation page of a JAL source", false, "lcd_driver.html", {"lcd_driver.html"},
         [](RichWriteFaults &t) {
             // QFile::copy refuses to overwrite an existing file, so this relies on each try
             // having a new folder.
             ASSERT_TRUE(QFile::copy(JalDocFixtures + "/lcd_driver.jal", t.at("lcd_driver.jal")));
             ASSERT_TRUE(writeAll(t.at("lcd_driver.html"), "<html><body>old documentation</body></html>"));
         },
         [](RichWriteFaults &t) {
             RichTextEditorWindow *w = t.open(t.at("lcd_driver.html"));
             sendChildCommand(w, ccGenerateJalDoc, 0, &t.main);
             return shownText();
         }},
        {"style sheet of a JAL documentation page", false, "rvf.css", {"lcd_driver.html", "rvf.css"},
         [](RichWriteFaults &t) {
             ASSERT_TRUE(QFile::copy(JalDocFixtures + "/lcd_driver.jal", t.at("lcd_driver.jal")));
             ASSERT_TRUE(writeAll(t.at("lcd_driver.html"), "<html><body>old documentation</body></html>"));
         },
         [](RichWriteFaults &t) {
             // The same command as in the case before, with the fault on rvf.css, which does not
             // exist yet. The old documentation page must survive that as well.
             RichTextEditorWindow *w = t.open(t.at("lcd_driver.html"));
             sendChildCommand(w, ccGenerateJalDoc, 0, &t.main);
             return shownText();
         }},
        {"style sets in the settings file", false, "settings.ini", {"settings.ini"},
         oldFile("settings.ini", "[General]\nkept=1\n"),
         [](RichWriteFaults &t) {
             auto *w = new RichTextEditorWindow(t.at("settings.ini"));
             t.windows << w;
             // Changes one font size, so that the style sets differ from the defaults when they
             // are saved.
             w->styleSets().set(1).textStyles[0].font.size = 23;
             w->saveStyleSets();
             return shownText();
         }},
        {"file a web site needs", false, "site/site.css", {"site/site.css"},
         [](RichWriteFaults &t) {
             ASSERT_TRUE(QDir(t.caseFolder).mkpath("site"));
             ASSERT_TRUE(QDir(t.caseFolder).mkpath("settings"));
             ASSERT_TRUE(writeAll(t.at("settings/site.css"), "body { color: black; }\n"));
             // This changes a global that is put back only in TearDown, so the cases that follow
             // in the table would see it too. This case is the last one; a case added after it
             // would start with this folder as settingsDir.
             settingsDir = t.at("settings/");
         },
         [](RichWriteFaults &t) {
             ensureSiteFile(t.at("site/"), "site.css", false, nullptr);
             return shownText();
         }},
    };

    // Counts on over faults and cases alike and never starts again, so no try finds files of an
    // earlier one.
    int folderNumber = 0;
    for (const WriterCase &c : cases) {
        for (const NamedWriteFault &f : kWriteFaults) {
            if (c.empty && (f.fault == WriteFault::NoSpace || f.fault == WriteFault::ShortWrite))
                continue;
            SCOPED_TRACE(std::string(c.what) + " / " + f.name);
            // Each try works in a folder of its own.
            caseFolder = path(QString::number(++folderNumber));
            ASSERT_TRUE(QDir().mkpath(caseFolder));
            if (c.prepare)
                c.prepare(*this);
            // Taken after prepare and before the fault is set, so it holds exactly the old state
            // that the write must leave.
            std::map<QString, QByteArray> before;
            for (const char *name : c.kept)
                before[at(name)] = bytesOrMissing(at(name));
            // Cleared after prepare, so that shownText() returns only what the write itself
            // caused.
            DialogService::clearMessages();
            QString told;
            {
                // The fault lasts only for this block; the files are compared once it is lifted.
                ScopedWriteFault fault(at(c.faultyFile), f.fault);
                told = c.write(*this);
            }
            for (const auto &[file, bytes] : before)
                EXPECT_EQ(bytesOrMissing(file), bytes) << file.toStdString();
            EXPECT_TRUE(told.contains(QLatin1String(f.reason))) << told.toStdString();
            // Only the bare name is asked for, "drops.html" and not "drops/drops.html", since the
            // writers may word the path differently.
            EXPECT_TRUE(told.contains(QFileInfo(at(c.faultyFile)).fileName())) << told.toStdString();
            // For drops/drops.html these are the case folder and its "drops" subfolder; for a file
            // directly in the case folder both are the same.
            for (const QString &folder : {caseFolder, QFileInfo(at(c.faultyFile)).absolutePath()})
                EXPECT_EQ(leftoverTemporaries(folder), QStringList());
        }
        // Without a fault the same write goes through: the case really
        // writes the file it names.
        SCOPED_TRACE(c.what);
        caseFolder = path(QString::number(++folderNumber));
        ASSERT_TRUE(QDir().mkpath(caseFolder));
        if (c.prepare)
            c.prepare(*this);
        // The file may be missing here, and its creation then counts as the change. For the page
        // created empty, this needs bytesOrMissing to tell a missing file from an empty one.
        const QByteArray before = bytesOrMissing(at(c.faultyFile));
        DialogService::clearMessages();
        const QString told = c.write(*this);
        EXPECT_NE(bytesOrMissing(at(c.faultyFile)), before);
        // Other messages are allowed, because a command may also report its success; only the
        // wording of a failure is refused.
        EXPECT_FALSE(told.contains(QLatin1String("Cannot write"), Qt::CaseInsensitive)) << told.toStdString();
        EXPECT_FALSE(told.contains(QLatin1String("could not"), Qt::CaseInsensitive)) << told.toStdString();
    }
}

// For each document and each file its save writes: save a first version, open it, type, let the
// save fail, try to close, then save again without the fault. The window, its edit and the files
// are carried through all these steps, so their order matters.
TEST_F(RichWriteFaults, AFailedSaveKeepsTheFileItsBackupAndTheEditAndClosingAsks)
{
    struct Target {
        const char *document;
        const char *failing; // the file whose write fails
    };
    // A page has a third target, its style sheet, besides itself and its backup.
    const Target targets[] = {
        {"doc.rtf", "doc.rtf"},   {"doc.rtf", "doc.rtf.bak"},   {"doc.rvf", "doc.rvf"},
        {"doc.rvf", "doc.rvf.bak"},   {"page.htm", "page.htm"}, {"page.htm", "page.htm.bak"},
        {"page.htm", "rvf.css"},
    };
    int folderNumber = 0;
    for (const Target &target : targets) {
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(target.document) + " failing at " + target.failing + " / " + f.name);
            caseFolder = path(QString::number(++folderNumber));
            ASSERT_TRUE(QDir().mkpath(caseFolder));
            const QString file = at(target.document);
            const QString backup = backupPathFor(file);
            RichDocument first;
            first.setItems({para(QStringLiteral("first version"))});
            ASSERT_TRUE(RichFileIo::save(first, file, file, 1, richtest::backupOf).ok);
            // Written after the first save so that save cannot replace it. Its text differs from
            // the document, which makes a backup overwritten too early show up.
            ASSERT_TRUE(writeAll(backup, "older backup"));
            // All three are compared for each target; a file that is not there, such as a style
            // sheet a document does not use, must stay missing.
            const QStringList watched = {file, backup, at("rvf.css")};
            std::map<QString, QByteArray> before;
            for (const QString &w : watched)
                before[w] = bytesOrMissing(w);

            RichTextEditorWindow *w = open(file);
            typeInto(w, QStringLiteral("typed "));
            DialogService::clearMessages();
            {
                // Stays in force while closing is tried too, so the question is asked with the
                // file still unwritable.
                ScopedWriteFault fault(at(target.failing), f.fault);
                sendChildCommand(w, ccSave, 0, &main);
                for (const auto &[path, bytes] : before)
                    EXPECT_EQ(bytesOrMissing(path), bytes) << path.toStdString();
                // An assertion and not an expectation, because first() below must not be called on
                // an empty list.
                ASSERT_EQ(DialogService::messages().size(), 1);
                const QString message = DialogService::messages().first();
                // The message opens with the document and also names the file that failed: saving
                // page.htm when rvf.css cannot be written mentions both paths.
                EXPECT_TRUE(message.startsWith("ERROR: cannot save " + file)) << message.toStdString();
                EXPECT_TRUE(message.contains(at(target.failing))) << message.toStdString();
                EXPECT_TRUE(message.contains(QLatin1String(f.reason))) << message.toStdString();
                EXPECT_TRUE(w->isModified());
                EXPECT_FALSE(w->lastSaveOk());

                // Closing would lose the edit: the user is asked, and No keeps the window.
                DialogService::clearMessages();
                // Queued before closeQuery, which asks during the call and needs the answer ready.
                DialogService::queueAnswer(mrNo);
                EXPECT_FALSE(w->closeQuery());
                // front() below needs an entry. Exactly one also shows that the user is not asked
                // twice.
                ASSERT_EQ(DialogService::shown().size(), 1u);
                const QString question = DialogService::shown().front().text;
                EXPECT_TRUE(question.endsWith("Close it anyway and lose the changes ?")) << question.toStdString();
                // The reason of the failed save is repeated in the question, so the user knows why
                // the changes are still unsaved.
                EXPECT_TRUE(question.contains(QLatin1String(f.reason))) << question.toStdString();
                // Asking and being told No must not touch the files either. Inside this loop
                // "path" is the map's key and hides the fixture's path().
                for (const auto &[path, bytes] : before)
                    EXPECT_EQ(bytesOrMissing(path), bytes) << path.toStdString();
            }
            EXPECT_EQ(leftoverTemporaries(caseFolder), QStringList());

            // With room again the next save writes the edit, and the backup
            // holds the version the window had read.
            DialogService::clearMessages();
            // The same command in the same window, now without the fault: the failed attempt must
            // not have left the window unable to save.
            sendChildCommand(w, ccSave, 0, &main);
            EXPECT_TRUE(DialogService::messages().isEmpty()) << shownText().toStdString();
            EXPECT_FALSE(w->isModified());
            EXPECT_TRUE(readAll(file).contains("typed")) << readAll(file).toStdString();
            // The backup goes from "older backup" straight to the first version, not to anything
            // from the failed attempt.
            EXPECT_EQ(readAll(backup), before[file]);
            // Ends the round's window before the next round opens its own. A failed assertion
            // above leaves the test without reaching this line.
            delete w;
        }
    }
}
