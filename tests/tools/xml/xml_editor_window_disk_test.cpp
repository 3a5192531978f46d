// The XML editor and its file on disk: a save that cannot be written keeps
// the file, its ".bak" and the edit; a file another program changed, replaced
// or deleted is never written over without the user's word.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QPointer>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <functional>

#include <sys/stat.h>
#include <utime.h>

#include "tests/common/write_fault.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Another program's save: new bytes and a later time.
void xmlChangedElsewhere(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(testsupport::writeAll(path, bytes));
    struct utimbuf times {};
    times.actime = times.modtime = ::time(nullptr) + 5;
    ::utime(QFile::encodeName(path).constData(), &times);
}

class XmlEditorDiskTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        installXmlEditor();
        file = makeFile("doc.xml", "<r>old</r>\n");
        backup = makeFile("doc.xml.bak", "<r>older</r>\n");
    }
    void TearDown() override
    {
        WriteFaults::clear();
        WorkbenchTest::TearDown();
    }
    XmlEditorWindow *open(Workbench &wb, const QString &name)
    {
        auto *w = qobject_cast<XmlEditorWindow *>(wb.opener()->openDocument(name, ItemKind::XmlEditor, 0, false));
        QCoreApplication::processEvents();
        return w;
    }
    static void send(Workbench &wb, ChildWindow *w, int code)
    {
        sendChildCommand(w, code, 0, wb.w.get());
        QCoreApplication::processEvents();
    }
    static void activate(Workbench &wb, ChildWindow *w)
    {
        wb.w->mdiArea()->setActiveSubWindow(w);
        QCoreApplication::processEvents();
    }

    QString file;
    QString backup;
};

} // namespace

TEST_F(XmlEditorDiskTest, AFailedSaveKeepsFileAndBackupSaysWhyAndClosingAsks)
{
    struct Case {
        const char *name;
        bool onBackup; // the fault hits the ".bak" instead of the file
    };
    for (const NamedWriteFault &fault : kWriteFaults) {
        for (const Case &c : {Case{"file", false}, Case{"backup", true}}) {
            SCOPED_TRACE(std::string(fault.name) + " on the " + c.name);
            ASSERT_TRUE(testsupport::writeAll(file, "<r>old</r>\n"));
            ASSERT_TRUE(testsupport::writeAll(backup, "<r>older</r>\n"));
            Workbench wb(iniPath());
            XmlEditorWindow *w = open(wb, file);
            ASSERT_NE(w, nullptr);
            w->textEdit->append("<!-- edit -->");
            DialogService::clearMessages();
            {
                ScopedWriteFault injected(c.onBackup ? backup : file, fault.fault);
                send(wb, w, ccSave);
                EXPECT_EQ(testsupport::readAll(file), "<r>old</r>\n");
                EXPECT_EQ(testsupport::readAll(backup), "<r>older</r>\n");
                EXPECT_TRUE(w->textEdit->isModified());
                EXPECT_FALSE(w->lastSaveOk());
                ASSERT_EQ(DialogService::messages().size(), 1);
                const QString message = DialogService::messages().constFirst();
                EXPECT_TRUE(message.contains(file)) << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromLatin1(fault.reason))) << message.toStdString();
                EXPECT_FALSE(message.contains("Unknown error"));
                EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty()) << leftoverTemporaries(dir.path()).join(' ').toStdString();

                // Closing asks; Yes tries again, fails again, and the window
                // stays. Over a file the system refuses, only whether to close
                // anyway is asked (No: the window stays).
                const bool refused = !c.onBackup && refusesWrites(fault.fault);
                QPointer<XmlEditorWindow> alive(w);
                DialogService::queueAnswer(refused ? mrNo : mrYes);
                send(wb, w, ccClose);
                ASSERT_TRUE(alive);
                if (refused) {
                    ASSERT_EQ(DialogService::shown().size(), 2u);
                    EXPECT_TRUE(isCloseAnywayAbout(DialogService::shown().at(1).text, file));
                } else {
                    EXPECT_EQ(DialogService::shown().at(1).text, "Save the changes to " + file + "?");
                }
                EXPECT_TRUE(w->textEdit->isModified());
            }
            // With the disk back, the same save goes through.
            send(wb, w, ccSave);
            EXPECT_FALSE(w->textEdit->isModified());
            EXPECT_EQ(testsupport::readAll(file), "<r>old</r>\n<!-- edit -->\n");
            EXPECT_EQ(testsupport::readAll(backup), "<r>old</r>\n");
        }
    }
}

TEST_F(XmlEditorDiskTest, AFileChangedElsewhereIsWrittenOnlyAsTheUserAnswers)
{
    struct Case {
        const char *name;
        int answer;
        QByteArray fileAfter;
        QString textAfter;
        bool modifiedAfter; // a cancelled save is asked about again
    };
    const Case cases[] = {
        {"cancel", DiskFileGuard::CancelAnswer, "<r>theirs</r>\n", "<r>old</r>\n<!-- mine -->", true},
        {"overwrite", DiskFileGuard::OverwriteAnswer, "<r>old</r>\n<!-- mine -->\n", "<r>old</r>\n<!-- mine -->", false},
        {"reload", DiskFileGuard::ReloadAnswer, "<r>theirs</r>\n", "<r>theirs</r>\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(file, "<r>old</r>\n"));
        Workbench wb(iniPath());
        XmlEditorWindow *w = open(wb, file);
        ASSERT_NE(w, nullptr);
        w->textEdit->append("<!-- mine -->");
        xmlChangedElsewhere(file, "<r>theirs</r>\n");
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        send(wb, w, ccSave);
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedQuestion(file));
        EXPECT_EQ(testsupport::readAll(file), c.fileAfter);
        EXPECT_EQ(w->textEdit->text(), c.textAfter);
        EXPECT_EQ(w->textEdit->isModified(), c.modifiedAfter);
        // Once written or read again, the next save has nothing to ask; after
        // a cancel the question comes again (escape cancels once more).
        DialogService::clearMessages();
        send(wb, w, ccSave);
        EXPECT_EQ(DialogService::messages().size(), c.modifiedAfter ? 1 : 0);
        EXPECT_EQ(testsupport::readAll(file), c.fileAfter);
    }
}

TEST_F(XmlEditorDiskTest, TheTreeRefreshReadsANewerFileInsteadOfWritingAnUnchangedText)
{
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    w->showTreePanel();
    xmlChangedElsewhere(file, "<r>theirs</r>\n");
    DialogService::clearMessages();
    w->treeKey(); // F5
    EXPECT_EQ(testsupport::readAll(file), "<r>theirs</r>\n");
    EXPECT_EQ(w->textEdit->text(), "<r>theirs</r>\n");
    EXPECT_FALSE(w->textEdit->isModified());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages()[0], DiskFileGuard::reloadedNotice(file));

    // With an edit in the window the refresh asks first; Cancel writes nothing.
    w->textEdit->append("<!-- mine -->");
    xmlChangedElsewhere(file, "<r>newer</r>\n");
    DialogService::clearMessages();
    DialogService::queueAnswer(DiskFileGuard::CancelAnswer);
    w->treeKey();
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedQuestion(file));
    EXPECT_EQ(testsupport::readAll(file), "<r>newer</r>\n");
    EXPECT_TRUE(w->textEdit->isModified());
}

TEST_F(XmlEditorDiskTest, ActivationOffersToReloadAndReportsADeletedFileOnce)
{
    const QString other = makeFile("other.xml", "<o/>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    XmlEditorWindow *second = open(wb, other);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(second, nullptr);
    activate(wb, w);
    activate(wb, second);

    // Changed while another window was active: asked once, Yes reads it.
    xmlChangedElsewhere(file, "<r>theirs</r>\n");
    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    activate(wb, w);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, DiskFileGuard::changedOnActivationQuestion(file));
    EXPECT_EQ(w->textEdit->text(), "<r>theirs</r>\n");
    EXPECT_FALSE(w->textEdit->isModified());

    // Deleted: said once, the text stays, and the next save writes it again.
    activate(wb, second);
    ASSERT_TRUE(QFile::remove(file));
    DialogService::clearMessages();
    activate(wb, w);
    activate(wb, second);
    activate(wb, w);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages()[0], DiskFileGuard::deletedNotice(file));
    EXPECT_EQ(w->textEdit->text(), "<r>theirs</r>\n");
    w->textEdit->append("<!-- kept -->");
    send(wb, w, ccSave);
    EXPECT_EQ(testsupport::readAll(file), "<r>theirs</r>\n<!-- kept -->\n");
    EXPECT_FALSE(w->textEdit->isModified());
}

// Switching to the tab of a file another program changed: the question
// comes once the switch is over, in front of the window it is about (the
// current one, its tab selected), whether the tab is clicked or Ctrl+Tab
// goes to the next window.
TEST_F(XmlEditorDiskTest, TheChangedFileQuestionComesOnceTheSwitchIsOver)
{
    struct Case {
        const char *name;
        std::function<void(Workbench &wb, ChildWindow *to)> switchTo;
    };
    const Case cases[] = {
        {"tab clicked",
         [](Workbench &wb, ChildWindow *to) {
             QTabBar *bar = wb.w->tabStrip();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(wb.w->tabIndexOf(to)).center());
         }},
        {"next window", [](Workbench &wb, ChildWindow *) { wb.w->mdiArea()->activateNextSubWindow(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString other = makeFile("other.xml", "<o/>\n");
        ASSERT_TRUE(testsupport::writeAll(file, "<r>old</r>\n"));
        Workbench wb(iniPath());
        XmlEditorWindow *w = open(wb, file);
        XmlEditorWindow *second = open(wb, other);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(second, nullptr);
        wb.w->show();
        activate(wb, w);
        activate(wb, second);
        ASSERT_EQ(wb.w->tabStrip()->count(), 2);

        xmlChangedElsewhere(file, "<r>theirs</r>\n");
        DialogService::clearMessages();
        QMdiSubWindow *activeDuringQuestion = nullptr;
        QMdiSubWindow *currentDuringQuestion = nullptr;
        int tabDuringQuestion = -1;
        int tabsDuringQuestion = -1;
        DialogService::setHandler([&](ShownDialog &) {
            activeDuringQuestion = wb.w->mdiArea()->activeSubWindow();
            currentDuringQuestion = wb.w->mdiArea()->currentSubWindow();
            tabDuringQuestion = wb.w->tabStrip()->currentIndex();
            tabsDuringQuestion = wb.w->tabStrip()->count();
            return int(mrYes);
        });
        c.switchTo(wb, w);
        QCoreApplication::processEvents();
        DialogService::setHandler(nullptr);

        ASSERT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedOnActivationQuestion(file)});
        EXPECT_EQ(activeDuringQuestion, w);
        EXPECT_EQ(currentDuringQuestion, w);
        EXPECT_EQ(tabDuringQuestion, wb.w->tabIndexOf(w));
        EXPECT_EQ(tabsDuringQuestion, 2);
        EXPECT_EQ(w->textEdit->text(), "<r>theirs</r>\n");
        EXPECT_EQ(wb.w->mdiArea()->activeSubWindow(), w);
    }
}

// A window left again before its activation is over asks nothing then; the
// change is asked about once, when it is next activated and stays so.
TEST_F(XmlEditorDiskTest, AWindowLeftAgainAtOnceAsksWhenItIsNextActivated)
{
    const QString other = makeFile("other.xml", "<o/>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    XmlEditorWindow *second = open(wb, other);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(second, nullptr);
    activate(wb, w);
    activate(wb, second);

    xmlChangedElsewhere(file, "<r>theirs</r>\n");
    DialogService::clearMessages();
    DialogService::setAutoAnswer(mrNo);
    wb.w->mdiArea()->setActiveSubWindow(w);
    wb.w->mdiArea()->setActiveSubWindow(second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(DialogService::shown().empty());

    activate(wb, w);
    activate(wb, second);
    activate(wb, w);
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::changedOnActivationQuestion(file)});
    EXPECT_EQ(w->textEdit->text(), "<r>old</r>\n");
}

TEST_F(XmlEditorDiskTest, AFileThatCannotBeWrittenOpensReadOnlyAndSaysWhy)
{
    for (const NamedWriteFault &fault : kWriteFaults) {
        if (fault.fault != WriteFault::ReadOnlyFileSystem && fault.fault != WriteFault::PermissionDenied)
            continue;
        SCOPED_TRACE(fault.name);
        Workbench wb(iniPath());
        DialogService::clearMessages();
        ScopedWriteFault injected(file, fault.fault);
        XmlEditorWindow *w = open(wb, file);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_EQ(DialogService::messages().constFirst(),
                  file + " is opened read-only: " + QString::fromLatin1(fault.reason));
        // Keys change nothing, and Ctrl+S writes nothing.
        EXPECT_TRUE(w->textEdit->isReadOnly());
        const QString shown = w->textEdit->text();
        QTest::keyClicks(w->textEdit, "x");
        QTest::keyClick(w->textEdit, Qt::Key_Return);
        EXPECT_FALSE(w->textEdit->isModified());
        EXPECT_EQ(w->textEdit->text(), shown);
        send(wb, w, ccSave);
        EXPECT_EQ(testsupport::readAll(file), "<r>old</r>\n");
        EXPECT_EQ(DialogService::messages().size(), 1);
    }

    // A file that can be written opens for editing without a word.
    Workbench wb(iniPath());
    DialogService::clearMessages();
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->textEdit->isReadOnly());
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(XmlEditorDiskTest, TheExitQuestionShowsItsWindowInItsTab)
{
    const QString other = makeFile("other.xml", "<o/>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *changed = open(wb, file);
    XmlEditorWindow *front = open(wb, other);
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(front, nullptr);
    changed->textEdit->append("<!-- edit -->");
    activate(wb, front);
    ASSERT_EQ(wb.w->mdiArea()->activeSubWindow(), front);

    // While the question is shown, the window it is about is the document in
    // front, shown in its tab like any other, not laid framed over another.
    QMdiSubWindow *activeDuringQuestion = nullptr;
    bool maximizedDuringQuestion = false;
    int tabDuringQuestion = -1;
    DialogService::setHandler([&](ShownDialog &) {
        activeDuringQuestion = wb.w->mdiArea()->activeSubWindow();
        maximizedDuringQuestion = changed->isMaximized();
        tabDuringQuestion = wb.w->tabStrip()->currentIndex();
        return int(mrCancel);
    });
    wb.w->close();
    DialogService::setHandler(nullptr);
    QCoreApplication::processEvents();

    EXPECT_EQ(activeDuringQuestion, changed);
    EXPECT_TRUE(maximizedDuringQuestion);
    EXPECT_EQ(tabDuringQuestion, wb.w->tabIndexOf(changed));
    // Cancelled: everything stays open, the tab view as it was.
    EXPECT_TRUE(wb.w->isVisible());
    EXPECT_EQ(wb.w->mdiArea()->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(wb.w->mdiArea()->activeSubWindow(), changed);
    EXPECT_TRUE(changed->isMaximized());
    EXPECT_TRUE(changed->textEdit->isModified());
}

// The window writes its file only when the user asks: the main window's save
// timer leaves an edited text unwritten, while Save still writes it.
TEST_F(XmlEditorDiskTest, TheSaveTimerWritesNothing)
{
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    w->textEdit->append("<!-- mine -->");
    DialogService::clearMessages();
    sendChildCommand(w, ccSave, SaveByTimer, wb.w.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::readAll(file), "<r>old</r>\n");
    EXPECT_EQ(testsupport::readAll(backup), "<r>older</r>\n");
    EXPECT_TRUE(w->textEdit->isModified());
    EXPECT_TRUE(DialogService::shown().empty());

    send(wb, w, ccSave);
    EXPECT_EQ(testsupport::readAll(file), "<r>old</r>\n<!-- mine -->\n");
    EXPECT_FALSE(w->textEdit->isModified());
}
