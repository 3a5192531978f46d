// Every editor that writes a user's file, over a file that may not be
// written: marked read-only before it is opened, or while an edit is held.
// The file and its backup keep every byte, the user is told why when the
// file opens and when a save is refused, and the edit stays in the window
// (it is written once the file may be written again). The files are marked
// read-only by their mode, which holds even for a user the system lets
// write anything (the tests run as root too).
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/shape_objects.h"
#include "diagram/model/template_sheet.h"
#include "editor/window/code_editor_window.h"
#include "measurement/acquisition/acquisition_document.h"
#include "measurement/acquisition/acquisition_settings.h"
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/nodes/node_tree_model.h"
#include "measurement/workbench/workbench_window.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"
#include "shell/data/shared_services.h"
#include "shell/child/child_command.h"
#include "shell/child/disk_file_guard.h"
#include "tests/common/test_support.h"
#include "tests/diagram/diagram_test_support.h"
#include "tests/common/write_fault.h"
#include "tools/hex/hex_editor_window.h"
#include "tools/hex/hex_find_dialogs.h"
#include "tools/hex/hex_view.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

namespace {

const QFile::Permissions kWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

// One editor: how its document is made and opened, how the user edits it,
// and whether the edit is still in the window.
struct WritingEditor {
    const char *name;
    const char *document;
    QByteArray content;
    // The file the edit is written to: the document, or one beside it.
    std::function<QString(const QString &document)> writtenFile;
    std::function<ChildWindow *(const QString &document)> open;
    std::function<void(ChildWindow *)> edit;
    std::function<bool(ChildWindow *)> editKept;
};

QString theDocument(const QString &document)
{
    return document;
}

QByteArray emptyDiagram()
{
    diagram::DiagramDocument doc;
    doc.reset();
    return diagramtest::saveToBytes(doc);
}

// Takes what the windows tell the main window.
class MainStandIn : public QObject, public ChildCommandReceiver
{
public:
    void childCommand(const ChildMessage &) override {}
};

class ReadOnlyFileSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedSettings = settingsPath;
        savedExe = exeDir;
        savedSettingsDir = settingsDir;
        settingsPath = dir.filePath(QStringLiteral("zorvo.ini"));
        settingsDir = dir.path() + QLatin1Char('/');
        exeDir = dir.path() + QLatin1Char('/');
        QDir(dir.path()).mkpath(QStringLiteral("Diagram_Libs"));
        diagram::TemplateSheet sheet;
        sheet.buildDefaultPalette();
        sheet.saveToFile(dir.filePath(QStringLiteral("Diagram_Libs/basic.qzt")));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        diagram::DiagramEditorWindow::hooks() = {};
        RichTextEditorWindow::hooks() = {};
        hexDialogHooks() = HexDialogHooks();
        installHtmlPageFiles();
        // The workbench's templates file lives beside the program.
        initSharedServices(dir.path() + QStringLiteral("/zorvo"));
        services = std::make_unique<SharedServices>();
    }
    void TearDown() override
    {
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        services.reset();
        diagram::DiagramEditorWindow::hooks() = {};
        RichTextEditorWindow::hooks() = {};
        RichFileIo::setHtmlHandlers(nullptr, nullptr);
        hexDialogHooks() = HexDialogHooks();
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
        settingsPath = savedSettings;
        settingsDir = savedSettingsDir;
        exeDir = savedExe;
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // The window as the program shows it; what it tells as it opens comes
    // once it stands in front.
    template <typename Window>
    Window *shown(Window *w, const QString &document)
    {
        window = w;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->openFile(document);
        w->show();
        QApplication::processEvents();
        QApplication::processEvents();
        return w;
    }

    // The user goes to another window: the window is left as its area
    // leaves it, and what waited for the switch runs.
    static void leave(ChildWindow *w)
    {
        emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
        QApplication::processEvents();
    }

    int messagesWith(const QString &a, const QString &b) const
    {
        int n = 0;
        for (const QString &m : DialogService::messages())
            n += m.contains(a) && m.contains(b);
        return n;
    }

    QList<WritingEditor> editors()
    {
        const auto typeInto = [](QsciScintilla *edit) {
            edit->setCursorPosition(0, 0);
            QTest::keyClicks(edit, QStringLiteral("typed"));
        };
        return {
            {"code editor", "notes.txt", "first line\nsecond line\n", theDocument,
             [this](const QString &d) { return shown(new CodeEditorWindow, d); },
             [typeInto](ChildWindow *w) { typeInto(static_cast<CodeEditorWindow *>(w)->textEdit); },
             [](ChildWindow *w) { return static_cast<CodeEditorWindow *>(w)->textEdit->text().startsWith("typed"); }},
            {"XML editor", "doc.xml", "<r>old</r>\n", theDocument,
             [this](const QString &d) { return shown(new XmlEditorWindow, d); },
             [typeInto](ChildWindow *w) { typeInto(static_cast<XmlEditorWindow *>(w)->textEdit); },
             [](ChildWindow *w) { return static_cast<XmlEditorWindow *>(w)->textEdit->text().startsWith("typed"); }},
            {"hex editor", "data.dat", "0123456789", theDocument,
             [this](const QString &d) { return shown(new HexEditorWindow, d); },
             [](ChildWindow *w) {
                 auto *hex = static_cast<HexEditorWindow *>(w);
                 hex->statusPanelClicked(0); // the "ReadOnly" panel: editable, where the file allows
                 if (hex->hexEdit->readOnlyView())
                     return;
                 hex->hexEdit->setCursorPosition(0);
                 hex->hexEdit->replaceSelection("X");
             },
             [](ChildWindow *w) { return static_cast<HexEditorWindow *>(w)->hexEdit->document().readAll().startsWith("X"); }},
            {"diagram editor", "drawing.qzd", emptyDiagram(), theDocument,
             [this](const QString &d) { return shown(new diagram::DiagramEditorWindow, d); },
             [](ChildWindow *w) {
                 auto *d = static_cast<diagram::DiagramEditorWindow *>(w);
                 auto *box = diagram::createObject<diagram::RectangleObject>();
                 box->bounds = {20160, 80640, 40320, 100800};
                 box->name = QStringLiteral("Added");
                 d->currentLayer().add(box);
                 d->objectsChanged(QStringLiteral("add"), true);
             },
             [](ChildWindow *w) {
                 auto *d = static_cast<diagram::DiagramEditorWindow *>(w);
                 return d->modifiedCount != 0 && d->currentLayer().Count == 1;
             }},
            {"rich-text editor", "notes.rtf", "{\\rtf1\\ansi first version\\par}", theDocument,
             [this](const QString &d) {
                 auto *w = new RichTextEditorWindow(path("settings.ini"));
                 w->wordListFile = path("zorvo_WordList.cfg");
                 w->codeListFile = path("zorvo_CodeList.cfg");
                 return shown(w, d);
             },
             [](ChildWindow *w) {
                 // Typed as the user types: a view shown read-only takes none.
                 auto *rich = static_cast<RichTextEditorWindow *>(w);
                 QTest::keyClicks(rich->documentView, QStringLiteral("typed"));
             },
             [](ChildWindow *w) {
                 return static_cast<RichTextEditorWindow *>(w)->document().toPlainText().contains("typed");
             }},
            {"acquisition window", "run.adc", "[Kept]\nkey=value\n", theDocument,
             [this](const QString &d) {
                 AcquisitionSettings settings;
                 settings.dataFolder = dir.path() + QLatin1Char('/');
                 return shown(new AcquisitionWindow(settings), d);
             },
             [](ChildWindow *w) { static_cast<AcquisitionWindow *>(w)->document().display.yDivisions = 7; },
             [](ChildWindow *w) { return static_cast<AcquisitionWindow *>(w)->document().display.yDivisions == 7; }},
            {"workbench document", "signals.swb", "[Settings]\nDebug=0\n", theDocument,
             [this](const QString &d) { return shown(new WorkbenchWindow, d); },
             [](ChildWindow *w) { static_cast<WorkbenchWindow *>(w)->statusPanelClicked(5); },
             [](ChildWindow *w) { return static_cast<WorkbenchWindow *>(w)->statusPanel(5)->text() == "Debug Mode"; }},
            {"workbench node tree", "tree.swb", "[Settings]\nDebug=0\n", nodeTreeFileName,
             [this](const QString &d) { return shown(new WorkbenchWindow, d); },
             [](ChildWindow *w) {
                 auto *wb = static_cast<WorkbenchWindow *>(w);
                 wb->selectNode(wb->model()->tree().root()->child(3));
                 wb->editor()->setText("typed = 3\n");
             },
             [](ChildWindow *w) { return static_cast<WorkbenchWindow *>(w)->editor()->text() == "typed = 3\n"; }},
        };
    }

    // The document as a user left it: written, and for a diagram or a node
    // tree saved once by its own window.
    void makeDocument(const WritingEditor &editor, const QString &document)
    {
        QFile::remove(document);
        QFile::remove(editor.writtenFile(document));
        if (!editor.content.isEmpty())
            ASSERT_TRUE(testsupport::writeAll(document, editor.content));
        if (!QFile::exists(editor.writtenFile(document))) {
            ChildWindow *w = editor.open(document);
            w->saveFile(w->fileName);
            delete w;
        }
        ASSERT_TRUE(QFile::exists(editor.writtenFile(document)));
        QFile::remove(backupPathFor(editor.writtenFile(document)));
    }

    QTemporaryDir dir;
    MainStandIn main;
    QString savedSettings, savedSettingsDir, savedExe;
    std::unique_ptr<SharedServices> services;
    QPointer<ChildWindow> window;
};

} // namespace

TEST_F(ReadOnlyFileSave, AFileThatMayNotBeWrittenIsNeverWrittenTheUserIsToldWhyAndTheEditStays)
{
    const QString denied = systemErrorText(EACCES);
    for (const WritingEditor &editor : editors()) {
        for (const bool beforeOpening : {true, false}) {
            SCOPED_TRACE(std::string(editor.name) + (beforeOpening ? ", read-only when opened" : ", made read-only"));
            const QString document = path(editor.document);
            makeDocument(editor, document);
            const QString file = editor.writtenFile(document);
            const QString backup = backupPathFor(file);
            const QByteArray before = testsupport::readAll(file);
            if (beforeOpening)
                ASSERT_TRUE(QFile::setPermissions(file, kReadOnly));
            DialogService::clearMessages();

            ChildWindow *w = editor.open(document);
            const QString toldAtOpening = file + " is opened read-only: " + denied;
            EXPECT_EQ(DialogService::messages().count(toldAtOpening), beforeOpening ? 1 : 0)
                << DialogService::messages().join(" | ").toStdString();

            editor.edit(w);
            const bool edited = editor.editKept(w);
            EXPECT_TRUE(edited || beforeOpening) << "an editable file takes the edit";
            if (!beforeOpening)
                ASSERT_TRUE(QFile::setPermissions(file, kReadOnly));
            DialogService::clearMessages();
            // The saves the program makes by itself (the save timer's, one
            // that comes while the refusal's box is up, and leaving the
            // window, again and again): one box in all, told by the first.
            // The XML editor makes none.
            int boxesUp = 0;
            DialogService::setHandler([&](ShownDialog &) {
                if (boxesUp++ == 0) {
                    sendChildCommand(w, ccSave, SaveByTimer, &main);
                    leave(w);
                }
                return int(mrOk);
            });
            sendChildCommand(w, ccSave, SaveByTimer, &main);
            sendChildCommand(w, ccSave, SaveByTimer, &main);
            leave(w);
            leave(w);
            DialogService::setHandler({});
            const int toldByTimer = edited && w->savesOnTimer() ? 1 : 0;
            EXPECT_EQ(int(DialogService::shown().size()), toldByTimer)
                << DialogService::messages().join(" | ").toStdString();
            EXPECT_EQ(messagesWith(file, denied), toldByTimer) << DialogService::messages().join(" | ").toStdString();
            w->saveFile(w->fileName);
            EXPECT_EQ(testsupport::readAll(file), before);
            EXPECT_EQ(bytesOrMissing(backup), "<missing>");
            EXPECT_EQ(QFileInfo(file).permissions() & kWritable, kReadOnly);
            if (edited) {
                // The user's Save says it again, with the file and the
                // reason; the next timer save and leave do not. The edit
                // stays.
                sendChildCommand(w, ccSave, SaveByTimer, &main);
                leave(w);
                EXPECT_EQ(int(DialogService::shown().size()), toldByTimer + 1)
                    << DialogService::messages().join(" | ").toStdString();
                EXPECT_EQ(messagesWith(file, denied), toldByTimer + 1)
                    << DialogService::messages().join(" | ").toStdString();
                EXPECT_TRUE(editor.editKept(w));
            } else {
                EXPECT_TRUE(DialogService::messages().isEmpty())
                    << DialogService::messages().join(" | ").toStdString();
            }

            // Writable again: the edit kept is what the next save writes.
            ASSERT_TRUE(QFile::setPermissions(file, kWritable));
            DialogService::clearMessages();
            w->saveFile(w->fileName);
            if (edited)
                EXPECT_NE(testsupport::readAll(file), before);
            delete w;
        }
    }
}

// A write that fails (a full disk) is told by every editor in the words of
// a failed save, "ERROR: cannot save <file>" and the system's reason (the
// hex editor and the acquisition window in their own words),
// never as an error box of the writer's; once for the saves the program
// makes by itself (the save timer's, leaving the window) and again at the
// user's Save; file and backup keep their bytes.
TEST_F(ReadOnlyFileSave, AFailedWriteIsToldInTheWordsOfAFailedSaveOnceByTheTimer)
{
    const QString reason = systemErrorText(ENOSPC);
    for (const WritingEditor &editor : editors()) {
        SCOPED_TRACE(editor.name);
        const QString document = path(editor.document);
        makeDocument(editor, document);
        const QString file = editor.writtenFile(document);
        ASSERT_TRUE(testsupport::writeAll(backupPathFor(file), "earlier backup"));
        const QByteArray before = testsupport::readAll(file);
        ChildWindow *w = editor.open(document);
        editor.edit(w);
        ASSERT_TRUE(editor.editKept(w));
        // The windows that word a failure of their own way say so in their
        // documented words.
        const QString name = QLatin1String(editor.name);
        const QString start = name == "hex editor"           ? QStringLiteral("Could not save ")
                              : name == "acquisition window" ? QStringLiteral("The acquisition document ")
                                                              : QStringLiteral("ERROR: cannot save ");
        {
            ScopedWriteFault fault(file, WriteFault::NoSpace);
            DialogService::clearMessages();
            sendChildCommand(w, ccSave, SaveByTimer, &main);
            leave(w);
            sendChildCommand(w, ccSave, SaveByTimer, &main);
            leave(w);
            w->saveFile(w->fileName);
            const QStringList told = DialogService::messages();
            EXPECT_EQ(told.size(), w->savesOnTimer() ? 2 : 1) << told.join(" | ").toStdString();
            for (const QString &m : told)
                EXPECT_TRUE(m.startsWith(start) && m.contains(file) && m.contains(reason)) << m.toStdString();
            for (const ShownDialog &d : DialogService::shown())
                EXPECT_NE(d.type, DlgType::Error) << d.text.toStdString();
        }
        EXPECT_EQ(testsupport::readAll(file), before);
        EXPECT_EQ(testsupport::readAll(backupPathFor(file)), "earlier backup");
        EXPECT_TRUE(editor.editKept(w));
        delete w;
    }
}

// Save As onto the document's own file (under another spelling of its path)
// is a Save: a file another program changed since it was read is not
// written over without the user's word (here Cancel: nothing is written).
TEST_F(ReadOnlyFileSave, SaveAsOntoItsOwnFileAsksAboutAChangeOnDiskAsSaveDoes)
{
    // The document's own path, spelt with a "./".
    const auto sameFile = [this](const char *name) { return dir.path() + "/./" + QLatin1String(name); };
    for (const WritingEditor &editor : editors()) {
        const QString name = QLatin1String(editor.name);
        std::function<void(ChildWindow *, const QString &)> saveAs;
        if (name == "code editor")
            saveAs = [](ChildWindow *w, const QString &n) { static_cast<CodeEditorWindow *>(w)->saveAs(n); };
        else if (name == "rich-text editor")
            saveAs = [](ChildWindow *w, const QString &n) { static_cast<RichTextEditorWindow *>(w)->saveAs(n); };
        else if (name == "hex editor")
            saveAs = [](ChildWindow *w, const QString &n) {
                hexDialogHooks().saveAs = [n](const QString &) { return n; };
                static_cast<HexEditorWindow *>(w)->saveAs();
            };
        else if (name == "diagram editor")
            saveAs = [](ChildWindow *w, const QString &n) {
                diagram::DiagramEditorWindow::hooks().saveFileName = [n](QWidget *, const QString &, const QString &,
                                                                         const QString &) { return n; };
                static_cast<diagram::DiagramEditorWindow *>(w)->saveAs();
            };
        else
            continue; // no Save As
        SCOPED_TRACE(editor.name);
        const QString document = path(editor.document);
        makeDocument(editor, document);
        ChildWindow *w = editor.open(document);
        editor.edit(w);
        ASSERT_TRUE(editor.editKept(w));
        const QByteArray elsewhere = testsupport::readAll(document) + "changed elsewhere";
        ASSERT_TRUE(testsupport::writeAll(document, elsewhere));
        QFile touched(document);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        DialogService::clearMessages();
        saveAs(w, sameFile(editor.document));
        QStringList asked;
        for (const ShownDialog &d : DialogService::shown())
            asked << d.text;
        EXPECT_TRUE(asked.contains(DiskFileGuard::changedQuestion(document))) << asked.join(" | ").toStdString();
        EXPECT_EQ(testsupport::readAll(document), elsewhere);
        EXPECT_TRUE(editor.editKept(w));
        delete w;
    }
}
