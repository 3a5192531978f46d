// Closing a window whose document the user changed, in every editor that
// writes a user's file: an unchanged document closes without a word; a
// window that asks before it saves asks once in its own words (Yes saves,
// No closes without a write, Cancel keeps the window and the edit); the
// others save without asking. A save that fails asks once whether to close
// anyway: No keeps the window and the edit, Yes closes, and the file keeps
// its bytes either way.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/shape_objects.h"
#include "editor/window/code_editor_window.h"
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/nodes/node_tree_model.h"
#include "measurement/workbench/workbench_window.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/files/rich_file_io.h"
#include "shell/child/child_command.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/diagram/diagram_test_support.h"
#include "tests/diagram/editor/diagram_window_fixture.h"
#include "tests/richtext/rich_test_documents.h"
#include "tools/hex/hex_editor_window.h"
#include "tools/hex/hex_view.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;
using diagram::DiagramEditorWindow;
using diagramtest::saveToBytes;

namespace {

// Every window in an MDI area as in the program, with the diagram editor's
// settings and palette, and the services the signal workbench needs.
class ClosingDocuments : public diagramtest::DiagramWindowFixture
{
protected:
    void SetUp() override
    {
        DiagramWindowFixture::SetUp();
        initSharedServices(dir.path() + QStringLiteral("/zorvo"));
        services = std::make_unique<SharedServices>();
        WorkbenchWindow::setPythonModuleFolder(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/python");
        area.resize(1100, 800);
        area.show();
    }
    void TearDown() override
    {
        WriteFaults::clear();
        delete current.data();
        services.reset();
        DiagramWindowFixture::TearDown();
    }

    // Shows `w` in the area, active as the user's window is, and opens `file`.
    ChildWindow *show(ChildWindow *w, const QString &file)
    {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        area.addSubWindow(w);
        w->resize(900, 600);
        w->show();
        area.setActiveSubWindow(w);
        w->openFile(file);
        QApplication::processEvents();
        current = w;
        return w;
    }
    // Asks the window to close; closes it when it agrees.
    bool close()
    {
        const bool closes = current->closeQuery();
        if (closes)
            delete current.data();
        QApplication::processEvents();
        return closes;
    }

    std::unique_ptr<SharedServices> services;
    QPointer<ChildWindow> current;
};

struct Editor {
    const char *name;
    const char *file;
    // The file before the window opens it; none: the window writes it at
    // its first close.
    std::function<QByteArray()> content;
    // The window's own question before the save, for the file's path;
    // empty for a window that saves without asking.
    std::function<QString(const QString &path)> question;
    bool withCancel;
    std::function<ChildWindow *()> make;
    std::function<void(ChildWindow *)> edit;
    std::function<bool(ChildWindow *)> editShown;
};

template <typename W>
W *as(ChildWindow *w)
{
    return static_cast<W *>(w);
}

const char *const kTyped = "typed ";

bool scintillaHasTyped(QsciScintilla *e)
{
    return e->isModified() && e->text().contains(QLatin1String(kTyped));
}

const Editor kEditors[] = {
    {"code editor", "notes.txt", [] { return QByteArray("one line\n"); }, nullptr, false, [] { return new CodeEditorWindow; },
     [](ChildWindow *w) { as<CodeEditorWindow>(w)->textEdit->insert(kTyped); },
     [](ChildWindow *w) { return scintillaHasTyped(as<CodeEditorWindow>(w)->textEdit); }},
    {"XML editor", "doc.xml", [] { return QByteArray("<a>\n</a>\n"); }, [](const QString &p) { return "Save the changes to " + p + "?"; }, true,
     [] { return new XmlEditorWindow; },
     [](ChildWindow *w) { as<XmlEditorWindow>(w)->textEdit->insert(kTyped); },
     [](ChildWindow *w) { return scintillaHasTyped(as<XmlEditorWindow>(w)->textEdit); }},
    {"hex editor", "data.dat", [] { return QByteArray("0123456789"); },
     [](const QString &p) { return "HEX Editor, save changes ?\n" + p; }, true, [] { return new HexEditorWindow; },
     [](ChildWindow *w) {
         auto *hex = as<HexEditorWindow>(w);
         hex->statusPanelClicked(0); // editable
         hex->hexEdit->setCursorPosition(0);
         hex->hexEdit->replaceSelection("X");
     },
     [](ChildWindow *w) {
         auto *hex = as<HexEditorWindow>(w);
         return hex->hexEdit->isModified() && hex->hexEdit->document().readAll().startsWith("X0123");
     }},
    {"diagram editor", "plan.qzd",
     [] {
         diagram::DiagramDocument doc;
         doc.reset();
         return saveToBytes(doc);
     }, nullptr, false, [] { return new DiagramEditorWindow; },
     [](ChildWindow *w) {
         auto *d = as<DiagramEditorWindow>(w);
         auto *box = diagram::createObject<diagram::RectangleObject>();
         box->bounds = {20160, 80640, 40320, 100800};
         box->name = QStringLiteral("Added");
         d->currentLayer().add(box);
         d->objectsChanged(QStringLiteral("add"), true);
     },
     [](ChildWindow *w) {
         auto *d = as<DiagramEditorWindow>(w);
         return d->modifiedCount != 0 && d->currentLayer().Count == 1;
     }},
    {"rich-text editor", "doc.rvf",
     [] {
         QTemporaryDir elsewhere;
         const QString written = elsewhere.filePath(QStringLiteral("doc.rvf"));
         RichDocument first;
         first.setItems({richtest::para(QStringLiteral("first version"))});
         RichFileIo::save(first, written, written, 1, richtest::backupOf);
         return readAll(written);
     }, nullptr, false,
     [] { return new RichTextEditorWindow(settingsPath); },
     [](ChildWindow *w) { QTextCursor(as<RichTextEditorWindow>(w)->document().textDocument()).insertText(kTyped); },
     [](ChildWindow *w) {
         auto *r = as<RichTextEditorWindow>(w);
         return r->isModified() && r->document().textDocument()->toPlainText().contains(QLatin1String(kTyped));
     }},
    {"acquisition window", "run.adc", {}, nullptr, false,
     [] {
         AcquisitionSettings s;
         s.dataFolder = QFileInfo(settingsPath).absolutePath() + QStringLiteral("/");
         return new AcquisitionWindow(s);
     },
     [](ChildWindow *w) { as<AcquisitionWindow>(w)->document().sampleFrequency = 250; },
     [](ChildWindow *w) { return as<AcquisitionWindow>(w)->document().sampleFrequency == 250; }},
    {"signal workbench", "sig.swb", {}, nullptr, false, [] { return new WorkbenchWindow; },
     [](ChildWindow *w) {
         auto *wb = as<WorkbenchWindow>(w);
         TreeNode *root = wb->model()->tree().root();
         for (int i = 0; i < root->childCount(); ++i)
             if (root->child(i)->caption == QLatin1String("System"))
                 wb->selectNode(root->child(i)->child(0));
         wb->editor()->setText(kTyped);
     },
     [](ChildWindow *w) { return as<WorkbenchWindow>(w)->editor()->text().contains(QLatin1String(kTyped)); }},
};

} // namespace

TEST_F(ClosingDocuments, OneQuestionInTheWindowsWordsAndTheFileWrittenOnlyAsAnswered)
{
    for (const Editor &e : kEditors) {
        SCOPED_TRACE(e.name);
        const QString file = dir.filePath(QString::fromLatin1(e.file));
        const QString question = e.question ? e.question(file) : QString();
        const auto open = [&] { return show(e.make(), file); };
        // Answers the questions in turn; gives what was asked.
        const auto closeAnswering = [&](const std::vector<int> &answers, bool closes) {
            DialogService::clearMessages();
            for (int a : answers)
                DialogService::queueAnswer(a);
            EXPECT_EQ(close(), closes);
            QStringList asked;
            for (const ShownDialog &d : DialogService::shown())
                asked << d.text;
            return asked;
        };
        if (e.content) {
            ASSERT_TRUE(writeAll(file, e.content()));
        } else {
            // The window's own first write of a new document.
            open();
            ASSERT_TRUE(close());
        }
        const QByteArray original = readAll(file);
        ASSERT_FALSE(original.isEmpty());

        // Unchanged: no question, nothing written.
        open();
        EXPECT_EQ(closeAnswering({}, true), QStringList());
        EXPECT_EQ(readAll(file), original);

        if (!question.isEmpty()) {
            // No: closed, the file as it was.
            e.edit(open());
            EXPECT_EQ(closeAnswering({mrNo}, true), QStringList{question});
            EXPECT_EQ(readAll(file), original);
            if (e.withCancel) {
                ChildWindow *w = open();
                e.edit(w);
                EXPECT_EQ(closeAnswering({mrCancel}, false), QStringList{question});
                EXPECT_TRUE(e.editShown(w));
                EXPECT_EQ(readAll(file), original);
                delete w;
            }
        }

        // A save that fails: one question, with the file and the reason.
        {
            ChildWindow *w = open();
            e.edit(w);
            const std::vector<int> yes = {mrYes}, yesNo = {mrYes, mrNo}, no = {mrNo}, yesYes = {mrYes, mrYes};
            const NamedWriteFault &fault = kWriteFaults[0];
            ScopedWriteFault injected(file, fault.fault);
            // The save timer met the failure first: its saves tell it once
            // (the XML editor makes none); the close still names it.
            DialogService::clearMessages();
            sendChildCommand(w, ccSave, SaveByTimer, nullptr);
            sendChildCommand(w, ccSave, SaveByTimer, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(int(DialogService::shown().size()), w->savesOnTimer() ? 1 : 0)
                << DialogService::messages().join(" | ").toStdString();
            const QStringList asked = closeAnswering(question.isEmpty() ? no : yesNo, false);
            ASSERT_EQ(asked.size(), question.isEmpty() ? 1 : 2) << asked.join(" | ").toStdString();
            if (!question.isEmpty())
                EXPECT_EQ(asked.first(), question);
            EXPECT_TRUE(asked.last().endsWith("Close it anyway and lose the changes ?")) << asked.last().toStdString();
            EXPECT_TRUE(asked.last().contains(file)) << asked.last().toStdString();
            EXPECT_TRUE(asked.last().contains(QLatin1String(fault.reason))) << asked.last().toStdString();
            EXPECT_TRUE(e.editShown(w));
            EXPECT_EQ(readAll(file), original);

            // Yes to the close anyway: closed, the file still as it was.
            const QStringList again = closeAnswering(question.isEmpty() ? yes : yesYes, true);
            EXPECT_EQ(again.size(), question.isEmpty() ? 1 : 2) << again.join(" | ").toStdString();
            EXPECT_EQ(readAll(file), original);
        }

        // Saved: Yes to the window's question, or without a question.
        e.edit(open());
        EXPECT_EQ(closeAnswering(question.isEmpty() ? std::vector<int>{} : std::vector<int>{mrYes}, true),
                  question.isEmpty() ? QStringList() : QStringList{question});
        EXPECT_NE(readAll(file), original);
    }
}

namespace {

// What keeps the save at close from writing.
enum class Refusal { UnknownCodePage, ReadOnlyFile, PermissionDenied, DiskFull, ChangedOnDisk };
struct NamedRefusal {
    Refusal refusal;
    const char *name;
};
const NamedRefusal kRefusals[] = {
    {Refusal::UnknownCodePage, "a code page not known, the UTF-8 question answered Cancel"},
    {Refusal::ReadOnlyFile, "a file marked read-only"},
    {Refusal::PermissionDenied, "permission denied"},
    {Refusal::DiskFull, "a full disk"},
    {Refusal::ChangedOnDisk, "changed on disk, the question answered Cancel"},
};

// A file whose code page is not known (0x81 is undefined in Windows-1252),
// for the windows that hold a text file, and how "Ω" is typed into it.
struct UnknownCodePageText {
    const char *editor;
    const char *file;
    QByteArray bytes;
    std::function<void(ChildWindow *)> typeOmega;
};
const UnknownCodePageText kUnknownCodePageTexts[] = {
    {"code editor", "unknown.txt", "abc \x81 def\n",
     [](ChildWindow *w) { as<CodeEditorWindow>(w)->textEdit->insert(QStringLiteral("\u03A9")); }},
    {"XML editor", "unknown.xml", "<a>abc \x81 def</a>\n",
     [](ChildWindow *w) { as<XmlEditorWindow>(w)->textEdit->insert(QStringLiteral("\u03A9")); }},
    {"rich-text editor", "unknown.txt", "abc \x81 def\n",
     [](ChildWindow *w) {
         QTextCursor(as<RichTextEditorWindow>(w)->document().textDocument()).insertText(QStringLiteral("\u03A9"));
     }},
};

const UnknownCodePageText *unknownCodePageTextOf(const Editor &e)
{
    for (const UnknownCodePageText &t : kUnknownCodePageTexts)
        if (QLatin1String(t.editor) == QLatin1String(e.name))
            return &t;
    return nullptr;
}

// Another program writes the file: other bytes, a later time.
void changeElsewhere(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(writeAll(path, bytes));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
}

bool isCloseQuestion(const QString &text)
{
    return text.endsWith(QLatin1String("Close it anyway and lose the changes ?"));
}

} // namespace

// Whatever keeps the save at close from writing (a code page not known and
// the UTF-8 question cancelled, a read-only file, a refused permission, a
// full disk, a file changed on disk and the question cancelled), closing
// the tab (right click) or the program asks once whether to close anyway:
// Yes closes the window (and the program), No keeps the window with its
// edit and the program running; the file keeps its bytes either way.
TEST_F(ClosingDocuments, EveryRefusalAtTheTabsCloseOrTheProgramsExitAsksOnceWhetherToCloseAnyway)
{
    enum class Way { Tab, Exit };
    for (const Editor &e : kEditors) {
        for (const NamedRefusal &r : kRefusals) {
            const UnknownCodePageText *text = unknownCodePageTextOf(e);
            if (r.refusal == Refusal::UnknownCodePage && !text)
                continue; // no text file, no code page
            const QString file = dir.filePath(QString::fromLatin1(
                r.refusal == Refusal::UnknownCodePage ? text->file : e.file));
            QByteArray original;
            if (r.refusal == Refusal::UnknownCodePage) {
                original = text->bytes;
            } else if (e.content) {
                original = e.content();
            } else {
                // The window's own first write of a new document.
                QFile::remove(file);
                show(e.make(), file);
                ASSERT_TRUE(close());
                original = readAll(file);
            }
            ASSERT_FALSE(original.isEmpty());
            for (const Way way : {Way::Tab, Way::Exit}) {
                for (const int answer : {mrNo, mrYes}) {
                    SCOPED_TRACE(std::string(e.name) + ", " + r.name + (way == Way::Tab ? ", the tab" : ", the program")
                                 + (answer == mrYes ? ", Yes" : ", No"));
                    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
                    ASSERT_TRUE(writeAll(file, original));
                    auto program = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("program.ini")));
                    program->resize(1100, 800);
                    program->show();
                    ChildWindow *made = e.make();
                    program->addChild(made, QStringLiteral("document"));
                    program->mdiArea()->setActiveSubWindow(made);
                    made->openFile(file);
                    QApplication::processEvents();
                    const QPointer<ChildWindow> w = made;
                    if (r.refusal == Refusal::UnknownCodePage)
                        text->typeOmega(w);
                    else
                        e.edit(w);

                    std::unique_ptr<ScopedWriteFault> fault;
                    QByteArray expected = original; // the file after the close
                    switch (r.refusal) {
                    case Refusal::UnknownCodePage:
                        break;
                    case Refusal::ReadOnlyFile:
                        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
                        break;
                    case Refusal::PermissionDenied:
                        fault = std::make_unique<ScopedWriteFault>(file, WriteFault::PermissionDenied);
                        break;
                    case Refusal::DiskFull:
                        fault = std::make_unique<ScopedWriteFault>(file, WriteFault::NoSpace);
                        break;
                    case Refusal::ChangedOnDisk:
                        expected = original + "\n";
                        changeElsewhere(file, expected);
                        break;
                    }
                    // The save timer met the refusal first: its saves tell
                    // it once (the XML editor makes none); the close still
                    // asks its one question, with the reason.
                    if (r.refusal == Refusal::ReadOnlyFile || r.refusal == Refusal::PermissionDenied
                        || r.refusal == Refusal::DiskFull) {
                        DialogService::clearMessages();
                        sendChildCommand(w, ccSave, SaveByTimer, program.get());
                        sendChildCommand(w, ccSave, SaveByTimer, program.get());
                        QApplication::processEvents();
                        EXPECT_EQ(int(DialogService::shown().size()), w->savesOnTimer() ? 1 : 0)
                            << DialogService::messages().join(" | ").toStdString();
                    }
                    const QString question = e.question ? e.question(file) : QString();
                    QStringList closeQuestions, others;
                    DialogService::clearMessages();
                    DialogService::setHandler([&](ShownDialog &d) {
                        if (isCloseQuestion(d.text)) {
                            closeQuestions << d.text;
                            return answer;
                        }
                        others << d.text;
                        if (d.text == question)
                            return int(mrYes);
                        return int(mrCancel); // the encoding or the changed-file question
                    });
                    bool programClosed = false;
                    if (way == Way::Tab) {
                        QTabBar *bar = program->tabStrip();
                        ASSERT_NE(bar, nullptr);
                        ASSERT_EQ(bar->count(), 1);
                        QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
                    } else {
                        programClosed = program->close();
                    }
                    QApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    DialogService::setHandler({});
                    fault.reset();

                    ASSERT_EQ(closeQuestions.size(), 1) << others.join(" | ").toStdString();
                    EXPECT_TRUE(closeQuestions.first().contains(file)) << closeQuestions.first().toStdString();
                    if (r.refusal == Refusal::PermissionDenied || r.refusal == Refusal::DiskFull
                        || r.refusal == Refusal::ReadOnlyFile)
                        EXPECT_TRUE(closeQuestions.first().contains(
                            r.refusal == Refusal::DiskFull ? QLatin1String("No space left on device")
                                                           : QLatin1String("Permission denied")))
                            << closeQuestions.first().toStdString();
                    // Over a file known to be read-only only the question
                    // that can have an effect is asked: whether to close
                    // anyway, not whether to save.
                    if (r.refusal == Refusal::ReadOnlyFile)
                        EXPECT_TRUE(others.isEmpty()) << others.join(" | ").toStdString();
                    // At most the window's own question and the one about
                    // the file or its encoding came before.
                    EXPECT_LE(others.size(), (question.isEmpty() ? 0 : 1)
                                                 + (r.refusal == Refusal::UnknownCodePage
                                                            || r.refusal == Refusal::ChangedOnDisk
                                                        ? 1
                                                        : 0))
                        << others.join(" | ").toStdString();
                    EXPECT_TRUE(readAll(file) == expected) << readAll(file).left(60).toHex().toStdString();
                    if (answer == mrYes) {
                        if (way == Way::Tab)
                            EXPECT_TRUE(w.isNull()) << "the window is closed";
                        else
                            EXPECT_TRUE(programClosed) << "the program is closed";
                    } else {
                        ASSERT_FALSE(w.isNull()) << "the window stays";
                        EXPECT_TRUE(program->isVisible()) << "the program keeps running";
                        EXPECT_FALSE(programClosed);
                        if (r.refusal != Refusal::UnknownCodePage)
                            EXPECT_TRUE(e.editShown(w)) << "with its edit";
                    }
                    // The program's end asks nothing more (for a window that
                    // stays, nothing is asked at the end of the test).
                    DialogService::setAutoAnswer(mrYes);
                    DialogService::clearMessages();
                    if (!w.isNull())
                        w->setAttribute(Qt::WA_DeleteOnClose, true);
                    program.reset();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    DialogService::setAutoAnswer(mrNone);
                }
            }
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
}

// At the program's exit a No keeps that window and the program running; a
// window whose close query agreed before it is closed, its document saved,
// rather than left open after its close with nothing to save what is typed
// into it next.
TEST_F(ClosingDocuments, AnExitStoppedByOneWindowClosesTheWindowsThatAgreedBeforeIt)
{
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    const QString full = dir.filePath(QStringLiteral("full.txt"));
    ASSERT_TRUE(writeAll(saved, "first\n"));
    ASSERT_TRUE(writeAll(full, "second\n"));
    ScopedWriteFault fault(full, WriteFault::NoSpace);
    auto program = std::make_unique<MainWindow>(dir.filePath(QStringLiteral("program.ini")));
    program->show();
    // The active window's close query runs first: the one that saves.
    QPointer<CodeEditorWindow> refusing = new CodeEditorWindow;
    QPointer<CodeEditorWindow> agreeing = new CodeEditorWindow;
    for (const auto &[w, file] : {std::pair{refusing, full}, std::pair{agreeing, saved}}) {
        program->addChild(w, QFileInfo(file).fileName());
        program->mdiArea()->setActiveSubWindow(w);
        w->openFile(file);
        QApplication::processEvents();
        w->textEdit->insert(QLatin1String(kTyped));
    }
    ASSERT_TRUE(refusing->isModified());
    DialogService::clearMessages();
    DialogService::queueAnswer(mrNo);
    EXPECT_FALSE(program->close());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(DialogService::shown().size(), 1u) << DialogService::messages().join(" | ").toStdString();
    EXPECT_TRUE(isCloseQuestion(DialogService::shown().front().text));
    EXPECT_TRUE(agreeing.isNull()) << "saved and closed";
    EXPECT_EQ(readAll(saved), QByteArray(kTyped) + "first\n");
    ASSERT_FALSE(refusing.isNull());
    EXPECT_TRUE(refusing->isModified());
    EXPECT_EQ(readAll(full), "second\n");
    EXPECT_TRUE(program->isVisible());
    DialogService::setAutoAnswer(mrYes);
    program.reset();
    DialogService::setAutoAnswer(mrNone);
}
