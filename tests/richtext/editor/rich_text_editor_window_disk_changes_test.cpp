// The rich-text editor window and a file another program changes or deletes
// while the window shows it: a save never writes over the other program's
// change without the user's word, a save that is only a step of another
// command reads a newer file again, activation offers to read it again, and
// a deleted file is reported once and written again by the next save.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "tests/richtext/rich_test_documents.h"
#include "richtext/editor/rich_editor_status_bar.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/jaldoc/jal_doc_tools.h"
#include "shell/child/disk_file_guard.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "platform/atomic_file.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

using namespace richtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The same text in each format the window writes.
struct OnDiskFormat {
    const char *file;
    QByteArray first;  // what the window reads
    QByteArray other;  // what another program writes meanwhile
    const char *otherText;
};

const OnDiskFormat kOnDiskFormats[] = {
    {"doc.rtf", "{\\rtf1\\ansi first version\\par}", "{\\rtf1\\ansi changed elsewhere, and longer\\par}",
     "changed elsewhere"},
    {"page.htm", "<html><body><p>first version</p></body></html>",
     "<html><body><p>changed elsewhere, and longer</p></body></html>", "changed elsewhere"},
    {"notes.txt", "first version\n", "changed elsewhere, and longer\n", "changed elsewhere"},
};

struct RichDiskChanges : RichToolWindow
{
    static void typeInto(RichTextEditorWindow *w, const QString &text)
    {
        QTextCursor c(w->document().textDocument());
        c.insertText(text);
    }
    // The disk check comes once the activation is over: let it run.
    static void activate(RichTextEditorWindow *w)
    {
        emit w->windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
        QCoreApplication::processEvents();
    }
    static void deactivate(RichTextEditorWindow *w)
    {
        emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    }
    static QString shownText()
    {
        QStringList texts;
        for (const ShownDialog &d : DialogService::shown())
            texts << d.text;
        return texts.join('\n');
    }
    // A window over a file of the format that another program then changes.
    RichTextEditorWindow *openAndChangeElsewhere(const OnDiskFormat &f, bool edit)
    {
        const QString file = path(f.file);
        EXPECT_TRUE(writeAll(file, f.first));
        RichTextEditorWindow *w = open(file);
        EXPECT_TRUE(w->document().toPlainText().contains("first version"));
        if (edit)
            typeInto(w, QStringLiteral("typed "));
        EXPECT_TRUE(writeAll(file, f.other));
        DialogService::clearMessages();
        return w;
    }
};

} // namespace

TEST_F(RichDiskChanges, CtrlSAfterAnEditAsksAndDoesWhatTheUserAnswers)
{
    struct Answer {
        const char *what;
        int answer;
        bool written;  // the window's text replaced the other program's
        bool reloaded; // the window shows the other program's text
    };
    const Answer answers[] = {
        {"cancel", DiskFileGuard::CancelAnswer, false, false},
        {"overwrite", DiskFileGuard::OverwriteAnswer, true, false},
        {"reload", DiskFileGuard::ReloadAnswer, false, true},
    };
    for (const OnDiskFormat &f : kOnDiskFormats) {
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::string(f.file) + " / " + a.what);
            const QString file = path(f.file);
            QFile::remove(backupPathFor(file));
            RichTextEditorWindow *w = openAndChangeElsewhere(f, true);
            DialogService::queueAnswer(a.answer);
            sendChildCommand(w, ccSave, 0, &main);
            ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
            EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(file));
            if (a.written) {
                EXPECT_TRUE(readAll(file).contains("typed")) << readAll(file).toStdString();
                // The other program's version is the one kept as the backup.
                EXPECT_EQ(readAll(backupPathFor(file)), f.other);
                EXPECT_FALSE(w->isModified());
            } else {
                EXPECT_EQ(readAll(file), f.other);
                EXPECT_FALSE(QFileInfo::exists(backupPathFor(file)));
            }
            if (a.reloaded) {
                EXPECT_TRUE(w->document().toPlainText().contains(f.otherText)) << w->document().toPlainText().toStdString();
                EXPECT_FALSE(w->isModified());
            }
            if (!a.written && !a.reloaded) {
                EXPECT_TRUE(w->isModified());
                EXPECT_TRUE(w->document().toPlainText().contains("typed first version"));
                // Closing asks about the file again, then about losing the edit.
                DialogService::clearMessages();
                DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
                DialogService::queueAnswer(mrNo);
                EXPECT_FALSE(w->closeQuery());
                ASSERT_EQ(DialogService::shown().size(), 2u) << shownText().toStdString();
                EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedQuestion(file));
                EXPECT_TRUE(DialogService::shown()[1].text.endsWith("Close it anyway and lose the changes ?"));
                EXPECT_EQ(readAll(file), f.other);
            }
            // Whatever was answered, the next save asks only about a new change.
            DialogService::clearMessages();
            typeInto(w, QStringLiteral("more "));
            sendChildCommand(w, ccSave, 0, &main);
            if (a.answer == DiskFileGuard::CancelAnswer) {
                EXPECT_EQ(DialogService::shown().size(), 1u) << "the change is still there";
            } else {
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
                EXPECT_TRUE(readAll(file).contains("more ")) << readAll(file).toStdString();
            }
            delete w;
        }
    }
}

TEST_F(RichDiskChanges, LeavingTheWindowWithAnEditAsksBeforeWritingOverANewerFile)
{
    for (const OnDiskFormat &f : kOnDiskFormats) {
        SCOPED_TRACE(f.file);
        RichTextEditorWindow *w = openAndChangeElsewhere(f, true);
        DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
        deactivate(w);
        // Asked once the switch to the other window is over.
        EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
        EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(path(f.file)));
        EXPECT_EQ(readAll(path(f.file)), f.other);
        EXPECT_TRUE(w->isModified());
        delete w;
    }
}

TEST_F(RichDiskChanges, AStepOfAnotherCommandReadsANewerFileAgainInsteadOfWritingIt)
{
    struct Step {
        const char *what;
        std::function<bool(RichTextEditorWindow *)> run; // false: the step may not go on
        bool tells;                                      // the user is told the file was read again
    };
    const Step steps[] = {
        {"save before a report", [](RichTextEditorWindow *w) { return w->saveBeforeStep(); }, true},
        {"before a drop is added",
         [](RichTextEditorWindow *w) {
             w->reloadIfChangedOnDisk();
             return true;
         },
         true},
        {"leaving the window",
         [](RichTextEditorWindow *w) {
             deactivate(w);
             return true;
         },
         false},
        {"Ctrl+S", [](RichTextEditorWindow *w) {
             sendChildCommand(w, ccSave, 0, nullptr);
             return true;
         },
         false},
    };
    for (const OnDiskFormat &f : kOnDiskFormats) {
        for (const Step &s : steps) {
            SCOPED_TRACE(std::string(f.file) + " / " + s.what);
            RichTextEditorWindow *w = openAndChangeElsewhere(f, false);
            EXPECT_TRUE(s.run(w));
            // The other program's change is still in the file.
            EXPECT_EQ(readAll(path(f.file)), f.other);
            EXPECT_FALSE(w->isModified());
            if (s.tells) {
                EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::reloadedNotice(path(f.file))});
                EXPECT_TRUE(w->document().toPlainText().contains(f.otherText));
                // Read again: the next step has nothing to say.
                DialogService::clearMessages();
                EXPECT_TRUE(s.run(w));
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            } else {
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            }
            delete w;
        }
    }
}

TEST_F(RichDiskChanges, AStepWithAnEditAsksAndCancelStopsTheStep)
{
    RichTextEditorWindow *w = openAndChangeElsewhere(kOnDiskFormats[0], true);
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    EXPECT_FALSE(w->saveBeforeStep());
    EXPECT_EQ(readAll(path(kOnDiskFormats[0].file)), kOnDiskFormats[0].other);
    EXPECT_TRUE(w->isModified());
    DialogService::queueAnswer(DiskFileGuard::OverwriteAnswer);
    EXPECT_TRUE(w->saveBeforeStep());
    EXPECT_TRUE(readAll(path(kOnDiskFormats[0].file)).contains("typed"));
}

TEST_F(RichDiskChanges, ActivationOffersToReadAChangedFileAgainOncePerChange)
{
    struct Case {
        const char *what;
        bool edited;
        int answer;    // to the question, when one is asked
        bool asked;
        bool reloaded;
    };
    const Case cases[] = {
        {"unmodified, yes", false, mrYes, true, true},
        {"unmodified, no", false, mrNo, true, false},
        {"modified: the next save asks instead", true, mrNone, false, false},
    };
    for (const OnDiskFormat &f : kOnDiskFormats) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(f.file) + " / " + c.what);
            RichTextEditorWindow *w = openAndChangeElsewhere(f, c.edited);
            if (c.asked)
                DialogService::queueAnswer(c.answer);
            activate(w);
            if (c.asked) {
                ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
                EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedOnActivationQuestion(path(f.file)));
            } else {
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            }
            EXPECT_EQ(w->document().toPlainText().contains(f.otherText), c.reloaded);
            EXPECT_EQ(w->isModified(), c.edited);
            EXPECT_EQ(readAll(path(f.file)), f.other);
            // The same change is not asked about again.
            DialogService::clearMessages();
            deactivate(w);
            activate(w);
            if (!c.edited)
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            else // leaving the window saved the edit only after asking
                EXPECT_EQ(readAll(path(f.file)), f.other);
            delete w;
        }
    }
}

TEST_F(RichDiskChanges, ADeletedFileIsReportedOnceAndTheNextSaveWritesItAgain)
{
    for (const OnDiskFormat &f : kOnDiskFormats) {
        SCOPED_TRACE(f.file);
        const QString file = path(f.file);
        ASSERT_TRUE(writeAll(file, f.first));
        RichTextEditorWindow *w = open(file);
        ASSERT_TRUE(QFile::remove(file));
        DialogService::clearMessages();
        activate(w);
        ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
        EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::deletedNotice(file));
        EXPECT_TRUE(w->document().toPlainText().contains("first version"));
        deactivate(w);
        activate(w);
        EXPECT_EQ(DialogService::shown().size(), 1u) << "reported once";
        EXPECT_FALSE(QFileInfo::exists(file)) << "leaving the window writes nothing unasked";

        CommandSet commands;
        w->getCommands(commands);
        EXPECT_TRUE(commands.test(ccSave));
        sendChildCommand(w, ccSave, 0, &main);
        EXPECT_TRUE(readAll(file).contains("first version")) << readAll(file).toStdString();
        EXPECT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
        delete w;
    }
}

TEST_F(RichDiskChanges, SaveAsOverAChangedOwnFileAsksAndCancelWritesNeitherFile)
{
    const OnDiskFormat &f = kOnDiskFormats[1];
    RichTextEditorWindow *w = openAndChangeElsewhere(f, false);
    const QString copy = path("copy.rtf");
    RichTextEditorWindow::hooks().askSaveAsName = [&copy](RichTextEditorWindow *) { return copy; };
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    sendChildCommand(w, ccSaveAs, 0, &main);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(path(f.file)));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(readAll(path(f.file)), f.other);
    EXPECT_FALSE(w->isModified()) << "an unmodified page stays unmodified";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(main.count(ccAddToTree), 0);
}

TEST_F(RichDiskChanges, APageTheJalDocToolWroteIsTheWindowsOwnVersion)
{
    JalDocTools::install();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVO_FIXTURES "/jaldoc/lcd_driver.jal"), path("lcd_driver.jal")));
    RichTextEditorWindow *w = open(path("lcd_driver.html"));
    sendChildCommand(w, ccGenerateJalDoc, 0, &main);
    ASSERT_TRUE(DialogService::messages().isEmpty()) << shownText().toStdString();
    typeInto(w, QStringLiteral("typed "));
    sendChildCommand(w, ccSave, 0, &main);
    EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
    EXPECT_TRUE(readAll(path("lcd_driver.html")).contains("typed"));
}

// The JAL doc tool writes the window's own page as a save does: over
// another program's version only at the user's word.
TEST_F(RichDiskChanges, TheJalDocToolWritesOverAChangedPageOnlyAtTheUsersWord)
{
    JalDocTools::install();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVO_FIXTURES "/jaldoc/lcd_driver.jal"), path("lcd_driver.jal")));
    const QString page = path("lcd_driver.html");
    RichTextEditorWindow *w = open(page);
    const QByteArray other = "<html><body><p>another program's page</p></body></html>";
    ASSERT_TRUE(writeAll(page, other));
    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    sendChildCommand(w, ccGenerateJalDoc, 0, &main);
    ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
    EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(page));
    EXPECT_EQ(readAll(page), other);

    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::OverwriteAnswer);
    sendChildCommand(w, ccGenerateJalDoc, 0, &main);
    ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
    EXPECT_NE(readAll(page), other);
    EXPECT_TRUE(readAll(page).contains("lcd_driver")) << readAll(page).toStdString();
}

namespace {

// Marks a file read-only, or writable again.
void setWritable(const QString &file, bool writable)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (writable)
        p |= QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(file, p));
}

} // namespace

// A file that may not be written: opened so, it shows read-only and says
// why; marked so while the window holds an edit, a save keeps the edit and
// tells why nothing was written. Either way the file and its backup keep
// every byte they had.
TEST_F(RichDiskChanges, AFileMarkedReadOnlyIsNeverWrittenAndTheUserIsToldWhy)
{
    struct Case {
        const char *what;
        bool markedBeforeOpening; // else after an edit
    };
    const Case cases[] = {{"marked before opening", true}, {"marked after an edit", false}};
    for (const OnDiskFormat &f : kOnDiskFormats) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(f.file) + " / " + c.what);
            const QString file = path(f.file);
            QFile::remove(file);
            QFile::remove(backupPathFor(file));
            ASSERT_TRUE(writeAll(file, f.first));
            if (c.markedBeforeOpening)
                setWritable(file, false);
            DialogService::clearMessages();
            RichTextEditorWindow *w = open(file);
            EXPECT_TRUE(w->document().toPlainText().contains("first version"));
            // Said once the window stands in front.
            QCoreApplication::processEvents();
            if (c.markedBeforeOpening) {
                EXPECT_TRUE(w->documentView->isReadOnly());
                EXPECT_FALSE(w->readOnlyReason().isEmpty());
                EXPECT_EQ(w->statusBar->modeText(), "ReadOnly");
                ASSERT_EQ(DialogService::messages().size(), 1) << shownText().toStdString();
                EXPECT_TRUE(DialogService::messages().front().startsWith(file + " is opened read-only: "))
                    << shownText().toStdString();
                DialogService::clearMessages();
                sendChildCommand(w, ccSave, 0, &main);
                deactivate(w);
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            } else {
                typeInto(w, QStringLiteral("typed "));
                setWritable(file, false);
                DialogService::clearMessages();
                sendChildCommand(w, ccSave, 0, &main);
                ASSERT_EQ(DialogService::messages().size(), 1) << shownText().toStdString();
                EXPECT_TRUE(DialogService::messages().front().startsWith("ERROR: cannot save " + file))
                    << shownText().toStdString();
                EXPECT_TRUE(w->isModified());
                // Leaving the window does not tell it again; closing asks
                // before the edit is lost.
                DialogService::clearMessages();
                deactivate(w);
                EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
                DialogService::queueAnswer(mrNo);
                EXPECT_FALSE(w->closeQuery());
                ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
                EXPECT_TRUE(DialogService::shown().front().text.endsWith("Close it anyway and lose the changes ?"));
                EXPECT_TRUE(w->document().toPlainText().contains("typed first version"));
            }
            EXPECT_EQ(readAll(file), f.first);
            EXPECT_FALSE(QFileInfo::exists(backupPathFor(file)));
            setWritable(file, true);
            delete w;
        }
    }
}

// The save timer saves by itself: a change on disk the user already
// answered about is not asked about again (the edit stays unwritten), a
// newer change is.
TEST_F(RichDiskChanges, TheSaveTimerDoesNotAskAgainAboutAChangeTheUserAnswered)
{
    for (const OnDiskFormat &f : kOnDiskFormats) {
        SCOPED_TRACE(f.file);
        const QString file = path(f.file);
        RichTextEditorWindow *w = openAndChangeElsewhere(f, true);
        DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
        sendChildCommand(w, ccSave, 0, &main);
        ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
        DialogService::clearMessages();
        sendChildCommand(w, ccSave, SaveByTimer, &main);
        EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
        EXPECT_EQ(readAll(file), f.other);
        EXPECT_TRUE(w->isModified());
        // Another change on disk is a new question.
        ASSERT_TRUE(writeAll(file, f.first + f.other));
        DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
        sendChildCommand(w, ccSave, SaveByTimer, &main);
        ASSERT_EQ(DialogService::shown().size(), 1u) << shownText().toStdString();
        EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(file));
        EXPECT_EQ(readAll(file), f.first + f.other);
        delete w;
    }
}

// Every file a save writes keeps its previous version under the name the
// document's file gives (the one the program removes and offers), in every
// format, by Save and by Save As (which writes the window's own file too).
TEST_F(RichDiskChanges, ASaveKeepsThePreviousVersionUnderTheDocumentsBackupName)
{
    for (const OnDiskFormat &f : kOnDiskFormats) {
        for (const bool saveAs : {false, true}) {
            SCOPED_TRACE(std::string(f.file) + (saveAs ? " / save as" : " / save"));
            const QString file = path(f.file);
            const QString copy = path(QStringLiteral("copy.") + QFileInfo(file).suffix());
            QStringList written = {file};
            if (saveAs)
                written << copy;
            for (const QString &name : written) {
                QFile::remove(backupPathFor(name));
                QFile::remove(name + QStringLiteral(".old"));
                ASSERT_TRUE(writeAll(name, f.first));
            }
            RichTextEditorWindow *w = open(file);
            w->documentFile()->setBackupExtension(QStringLiteral(".old"));
            EXPECT_EQ(w->documentFile()->backupPath(), file + QStringLiteral(".old"));
            typeInto(w, QStringLiteral("typed "));
            DialogService::clearMessages();
            if (saveAs) {
                RichTextEditorWindow::hooks().askSaveAsName = [&copy](RichTextEditorWindow *) { return copy; };
                sendChildCommand(w, ccSaveAs, 0, &main);
            } else {
                sendChildCommand(w, ccSave, 0, &main);
            }
            EXPECT_TRUE(DialogService::shown().empty()) << shownText().toStdString();
            EXPECT_FALSE(w->isModified());
            for (const QString &name : written) {
                SCOPED_TRACE(name.toStdString());
                EXPECT_TRUE(readAll(name).contains("typed")) << readAll(name).toStdString();
                EXPECT_EQ(readAll(name + QStringLiteral(".old")), f.first);
                EXPECT_FALSE(QFileInfo::exists(backupPathFor(name)));
            }
            RichTextEditorWindow::hooks().askSaveAsName = {};
            delete w;
        }
    }
}
