// Closing a window whose document the user changed, in every editor that
// writes a user's file: an unchanged document closes without a word; a
// window that asks before it saves asks once in its own words (Yes saves,
// No closes without a write, Cancel keeps the window and the edit); the
// others save without asking. A save that fails asks once whether to close
// anyway: No keeps the window and the edit, Yes closes, and the file keeps
// its bytes either way.
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPointer>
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
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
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
     [](const QString &p) { return "HEX Editor, save changes ?\n" + p; }, false, [] { return new HexEditorWindow; },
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
