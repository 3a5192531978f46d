// Zorvo start-up: settles the settings file and its lock, creates the main
// window and the shared services, and wires the window factories of every
// folder into the shell's registries.
//
// Test hooks (read only from the environment, never from the command line):
//   ZORVO_TEST_ANSWERS=yes|no|enter
//                               answers every question without a box (enter:
//                               the answer Enter gives where a dialog sets
//                               one, else no); every message text is also
//                               written to stderr.
//   ZORVO_TEST_QUIT_AFTER_MS=n  closes the main window n milliseconds after it
//                               was shown, through the normal close path.
// With either set, the program also writes "zorvo: main window shown" to
// stderr when its main window appears, followed by "zorvo: application
// display name "<name>"" (the program's own name unless a display name was
// set, which Qt then appends to every window title), and "zorvo: session
// kept" after each write of the session's trees and settings while it runs.
//   ZORVO_TEST_TIMINGS=1        also writes "zorvo: main window painted" once
//                               its first paint is done and "zorvo: session
//                               restored" after the one-time set-up of the
//                               first activation (the benchmarks time these).
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QtPlugin>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "editor/export/source_export.h"
#include "editor/keys/editor_keys.h"
#include "editor/keys/editor_menu.h"
#include "editor/marks/bookmarks_window.h"
#include "editor/marks/special_marks_window.h"
#include "editor/prefs/document_printing.h"
#include "editor/run/compile_run.h"
#include "editor/search/editor_search.h"
#include "editor/templates/template_insertion.h"
#include "editor/window/code_editor_window.h"
#include "diagram/model/metafile_engine.h"
#include "diagram/widgets/expression_window.h"
#include "diagram/widgets/icon_selection_form.h"
#include "jal/bzc_editor_services.h"
#include "jal/code_pages/page_border_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/inc_translation_dialog.h"
#include "jal/listing/listing_print_hook.h"
#include "jal/macros/macro_expander.h"
#include "jal/stack/stack_analyser_window.h"
#include "jal/ti/ti_editor_services.h"
#include "richtext/drop_window/drop_window.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "measurement/acquisition/acquisition_window.h"
#include "measurement/timeseries/sms_import_errors_dialog.h"
#include "measurement/timeseries/time_series_window.h"
#include "measurement/workbench/workbench_window.h"
#include "richtext/html/html_page_file.h"
#include "richtext/picture/rich_pictures.h"
#include "richtext/jaldoc/jal_doc_tools.h"
#include "richtext/print/rich_printing.h"
#include "richtext/report/report_tools.h"
#include "richtext/spelling/rich_spelling.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/links/link_tools.h"
#include "richtext/tables/table_cell_tools.h"
#include "richtext/tables/table_tools.h"
#include "richtext/website/website_tool_dialog.h"
#include "diagram/editor/diagram_editor_window.h"
#include "shell/child/child_factory.h"
#include "platform/dialog_service.h"
#include "platform/gl_sharing.h"
#include "shell/data/library_overview.h"
#include "shell/data/shared_services.h"
#include "shell/encryption/password_dialog.h"
#include "shell/tree/document_tree_window.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/tree/history_tree_window.h"
#include "shell/tree/tree_preloads.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/music_player_controls.h"
#include "shell/opening/open_document.h"
#include "shell/main_window/session_keeper.h"
#include "shell/main_window/session_wiring.h"
#include "shell/main_window/shortcut_button_bar.h"
#include "shell/shortcuts/program_shortcuts_window.h"
#include "shell/startup/startup.h"
#include "shell/startup/startup_application.h"
#include "tools/browser/browser_window.h"
#include "tools/calculator/calculator_window.h"
#include "tools/hex/hex_editor_window.h"
#include "shell/updater/update_tool.h"
#include "tools/icons/icon_browser_window.h"
#include "tools/viewer/general_viewer_window.h"
#include "tools/images/folder_browser_window.h"
#include "tools/viewer/graphic_viewer_window.h"
#include "tools/xml/xml_editor_window.h"

// QImage opens the formats of the diagram code's own bitmap loaders (PCX, MNG).
using namespace zorvo;

Q_IMPORT_PLUGIN(LinearImagePlugin)

namespace {

bool testMode()
{
    return qEnvironmentVariableIsSet("ZORVO_TEST_ANSWERS") || qEnvironmentVariableIsSet("ZORVO_TEST_QUIT_AFTER_MS");
}

void installTestHooks()
{
    if (!testMode())
        return;
    const QString answer = qEnvironmentVariable("ZORVO_TEST_ANSWERS").trimmed().toLower();
    DialogService::setTestMode(true);
    DialogService::setHandler([answer](ShownDialog &d) {
        std::fprintf(stderr, "%s\n", d.text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (d.kind != ShownDialog::Question)
            return int(mrOk);
        if (answer == QLatin1String("enter") && d.defaultResult != mrNone)
            return d.defaultResult;
        if (answer == QLatin1String("yes"))
            return (d.buttons & mbYes) ? int(mrYes) : int(mrOk);
        return (d.buttons & mbNo) ? int(mrNo) : int(mrCancel);
    });
}

void report(const char *what, bool timing = false)
{
    if (timing ? qEnvironmentVariableIsSet("ZORVO_TEST_TIMINGS") : testMode()) {
        std::fprintf(stderr, "zorvo: %s\n", what);
        std::fflush(stderr);
    }
}

void report(const QString &what)
{
    report(what.toLocal8Bit().constData());
}

// Watches for the first paint of a window (the first paint event of the
// window or of any widget in it). Work queued with whenPainted runs once that
// paint pass is done, so that the user sees the window before it runs; when
// no paint comes (a window the window manager keeps unmapped), it runs after
// a short wait anyway.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(QWidget *window) : QObject(window), m_window(window)
    {
        qApp->installEventFilter(this);
    }
    void whenPainted(std::function<void()> work)
    {
        m_queued.push_back(std::move(work));
        if (m_painted) {
            QTimer::singleShot(0, this, [this] { runQueued(); });
        } else if (!m_fallback) {
            m_fallback = true;
            QTimer::singleShot(1000, this, [this] { runQueued(); });
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            qApp->removeEventFilter(this);
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                report("main window painted", true);
                runQueued();
            });
        }
        return false;
    }

private:
    void runQueued()
    {
        std::vector<std::function<void()>> work;
        work.swap(m_queued);
        for (auto &w : work)
            w();
    }

    QWidget *m_window;
    bool m_painted = false;
    bool m_fallback = false;
    std::vector<std::function<void()>> m_queued;
};

// The arguments without the program and without the options Qt itself
// takes ("-platform offscreen", "-style fusion", "-reverse", ...), read
// before the application exists so that "--help" works without a display.
QStringList argumentsForUs(int argc, char **argv)
{
    static const char *const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                            "-qmljsdebugger", "-style", "-stylesheet", "-session", "-display",
                                            "-geometry", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
                                            "-name", "-title", "-visual"};
    static const char *const alone[] = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        const QByteArray bare = a.startsWith("--") ? a.mid(1) : a;
        bool qtOption = false;
        for (const char *o : withValue) {
            if (bare == o) {
                qtOption = true;
                ++i; // its value
            } else if (bare.startsWith(QByteArray(o) + '=')) {
                qtOption = true;
            }
        }
        for (const char *o : alone)
            qtOption = qtOption || bare == o;
        if (!qtOption)
            out << QString::fromLocal8Bit(a);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // An option is not a settings file name: say what the program takes and
    // end before anything is made.
    if (hasOptionArgument(argumentsForUs(argc, argv))) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Web views (Qt WebEngine) share one OpenGL context; it is made when the
    // first of them is, not while the application starts.
    deferSharedGlContext();
    ZorvoApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvo"));
    installTestHooks();
    // The icon loader asks which image of a file to take through its dialog.
    diagram::installIconSelectionDialog();
    // Diagram metafile pictures are drawn and recorded by the image code.
    diagram::installImageMetafileEngine();
    // plot(expression, x) of the expression evaluator opens its window.
    diagram::installExpressionPlot();

    // Process-wide state first, then the settings file and its lock.
    initSharedServices(QCoreApplication::applicationFilePath());
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    settleSettingsFile(args, QDir::currentPath());
    // The tree files are read on worker threads while the window is built
    // and painted; the trees take the result when they load. Not before:
    // the first thread that makes a Qt object becomes Qt's main thread, so
    // no worker may touch Qt before the application object exists; and a
    // start refused at the lock question must not read (or put aside) the
    // trees of the copy that holds the lock.
    if (!startupAborted) {
        TreePreloads::start(treeFileName(settingsPath, false));
        TreePreloads::start(treeFileName(settingsPath, true));
    }

    // The main window always exists; with the start refused it is never
    // shown and gets no settings file, so it creates nothing on disk.
    auto mainWindow = std::make_unique<MainWindow>(startupAborted ? QString() : settingsPath);
    if (startupAborted)
        return 0;

    auto dataModule = std::make_unique<SharedServices>();
    // The measurement part's list of SMS import errors, kept hidden.
    SmsImportErrorsDialog::instance()->hide();
    // The application title captions the program's messages. It is no
    // application display name: on a desktop Qt appends that to every window
    // title, and each title must read exactly as its caption.
    DialogService::setApplicationTitle(QFileInfo(settingsPath).completeBaseName().toLower());
    appFirstActivation = true;

    // Windows of the other folders that the shell reaches through its hooks.
    installEditorSearch();
    installHtmlPageFiles();
    FormatToolPanels::install();
    LinkTools::install();
    TableCellTools::install();
    RichPrinting::install();
    ReportTools::install();
    JalDocTools::install();
    TableTools::install();
    installProjectBookmarks();
    installSpecialMarks();
    DocumentOpenHooks::translateIncFile = [](const QString &incFile, QWidget *parent) {
        translateIncFile(incFile, parent);
    };
    // Encrypted items: the password dialog decrypts before the editor opens
    // the plain file, and the editor has it encrypted again when it closes.
    DocumentOpenHooks::decrypt = [](const QString &archive, QString &password, QWidget *) {
        PasswordDialog *dialog = PasswordDialog::instance();
        QString plain;
        if (!dialog->decryptFile(archive, plain))
            return QString();
        password = dialog->password();
        dialog->passwordEdit->clear();
        return plain;
    };
    CodeEditorWindow::hooks().reencrypt = [](CodeEditorWindow *editor) {
        const bool ok = !PasswordDialog::instance()->encryptFile(editor->fileName, editor->Password).isEmpty();
        editor->Password.clear();
        return ok;
    };

    // The rich-text editor (kind 1): HTML pages, RTF, ".rvf" and text files.
    ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [](QWidget *parent) -> ChildWindow * {
        return new RichTextEditorWindow(settingsPath, parent);
    });
    // Its spell checking: the language box, marks, suggestions and word lists.
    RichSpelling::install();
    // Its pictures: Insert Image, captures, freehand drawings, formulas, drops.
    RichPictures::install();

    // The Program Shortcuts window (kind 47) and the shortcut buttons it fills.
    ChildFactoryRegistry::registerFactory(ItemKind::ProgramShortcuts, [](QWidget *parent) -> ChildWindow * {
        return new ProgramShortcutsWindow(settingsPath, parent);
    });
    ShortcutButtonBar::install(mainWindow.get());

    // The calculator: made on first use, owned by the main window so that it
    // writes its memo file when the program ends.
    installCalculator(mainWindow.get(), settingsPath);
    // The icon browser ("Icon Manager"): one window at a time, freed when closed.
    installIconBrowser(mainWindow.get(), settingsPath);
    // "Picture Manager" and "File Manager", and the tree's explore action.
    installFolderBrowsers(mainWindow.get(), settingsPath);
    // The web browser (kinds 14 and 90): one window, its preferences and
    // title dialogs made on first use and kept for the run.
    installWebBrowser(mainWindow.get(), settingsPath);

    // The hex editor: the window of item kind 48 (the tree's "Open in HEX editor").
    installHexEditor();
    // The XML editor (kind 29), the picture viewer (21) and the OLE stand-in (49).
    installXmlEditor();
    // The diagram editor (kind 45).
    diagram::installDiagramEditor();
    installViewers();
    // Global Settings' update check fetches the version list.
    GlobalSettingsDialog::setUpdateCheck([](GlobalSettingsDialog &prefs) { return checkForNewVersion(prefs); });

    // The one-time set-up of the first activation: the windows that live for
    // the whole run, the window's geometry, the trees docked and loaded, the
    // documents of the last session reopened, then the timers.
    MainWindow *w = mainWindow.get();

    // The code editor opens every text kind (and any kind without a window of
    // its own); the JAL tools reach it through its converter and service
    // registries, and F9 from the main window runs its compile.
    const ChildFactory codeEditor = [](QWidget *parent) -> ChildWindow * { return new CodeEditorWindow(parent); };
    ChildFactoryRegistry::setDefaultFactory(codeEditor);
    for (ItemKind kind : {ItemKind::AsciiEditor, ItemKind::JalMain, ItemKind::JalSource, ItemKind::BatchFile,
                          ItemKind::PythonSource, ItemKind::TiBasic, ItemKind::MatLabSource, ItemKind::PicAssembler,
                          ItemKind::TiBzc, ItemKind::VbScript, ItemKind::JScript, ItemKind::XteqTweaking,
                          ItemKind::MatLabMain, ItemKind::PythonMain})
        ChildFactoryRegistry::registerFactory(kind, codeEditor);
    // Its own tools, in the editor's folders above the window.
    installCodeEditorKeys();
    installCodeEditorMarks();
    installCodeEditorSearch();
    installCodeEditorPrinting();
    installCodeEditorExport();
    installCodeEditorTemplates();
    installCodeEditorRun();
    installJalEditorServices();
    installTiEditorServices();
    installBzcEditorServices();
    installProjectListingPrinter();
    installStackAnalyser();
    installPageBorderViewer();
    installTimeSeriesViewer();
    installAcquisitionWindow();
    // The signal workbench (kind 63) and its display windows.
    installSignalWorkbench();
    editorMenuHooks().uploadLibraryOverview = [](CodeEditorWindow *editor) { uploadLibraryOverview(editor); };
    setMacroMainProgramProvider([] {
        ChildWindow *jalMain = findMainFileEditor(ItemKind::JalMain);
        return jalMain ? jalMain->fileName : QString();
    });
    DocumentOpenHooks::setExpandedView = [](ChildWindow *editor, bool expanded) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(editor))
            e->ExpandedView = expanded;
    };
    w->setCompileAndRun([](ChildWindow *editor, int command) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(editor))
            compileAndRun(e, command);
    });
    // The templates window follows the active code editor's language.
    // The signal workbench's code editor has the Python templates too.
    w->setTemplatesHooks(
        [](ChildWindow *child, QString &language) {
            if (auto *bench = qobject_cast<WorkbenchWindow *>(child))
                return bench->hasTemplates(language);
            return editorHasTemplates(child, language);
        },
        [w](bool visible) {
            auto *bench = qobject_cast<WorkbenchWindow *>(w->activeChild());
            if (bench && visible)
                bench->showTemplates();
            else
                showTemplatesFor(w->activeChild(), visible);
        });

    QPointer<DocumentTreeWindow> docTree;
    QPointer<HistoryTreeWindow> history;
    // The General Viewer (kind 46) follows one of the two trees.
    installGeneralViewer([&docTree, &history](bool fromHistory) -> TreeFileRoot * {
        if (fromHistory)
            return history ? static_cast<TreeFileRoot *>(history->tree()) : nullptr;
        return docTree ? docTree->tree() : nullptr;
    });
    // Minimising the main window shows the drop window in its place; drops
    // are filed into the document tree and the drop pages.
    installDropWindow(w, [&docTree]() -> DocumentTreeWindow * { return docTree.data(); });
    bool sessionRestored = false;
    FirstPaintWatch *paintWatch = new FirstPaintWatch(w);
    QObject::connect(w, &MainWindow::firstActivated, w, [w, paintWatch, &docTree, &history, &sessionRestored] {
        if (startupAborted || !appFirstActivation)
            return;
        if (!docTree) {
            docTree = new DocumentTreeWindow;
            docTree->setObjectName(QStringLiteral("documentTree"));
            docTree->setSettingsFileName(settingsPath);
            docTree->setProgramFilePath(programFileName());
            docTree->setPlainDrawing(true);
        }
        if (!history) {
            history = new HistoryTreeWindow;
            history->setSettingsFileName(settingsPath);
            theHistoryTree = history;
        }
        connectWorkbench(w, docTree, history);
        // The tool bar's music player; the player itself is made when the
        // session is restored, by the choice of Global Settings.
        MusicPlayerControls::of(w)->install(docTree);
        // "Fast WebSite" and "Generate WebSite" of the tree's node menu.
        QObject::connect(docTree, &DocumentTreeWindow::webSiteRequested, w, [w](TreeNode *node, bool fast) {
            if (node)
                showWebSiteTool(node, fast, w);
        });
        MainWindowSession::of(w)->loadWindowGeometry();
        if (firstInstallation)
            docTree->setInstallationMove(installSourcePath, installDestPath);
        w->setDockTabWidget(MainWindow::DockTab::DocList, docTree);
        w->setDockTabWidget(MainWindow::DockTab::History, history);
        w->treePages()->setCurrentWidget(w->documentTreeTab);

        // The window is painted with its final geometry and empty trees
        // first; a big tree does not keep it black while it loads. All that
        // needs the trees (the documents of the last session, the selected
        // node, the keyboard on the tree) comes after they are loaded.
        paintWatch->whenPainted([w, &docTree, &history, &sessionRestored] {
            if (appClosing || !docTree || !history)
                return;
            // The global settings (a whole dialog read from the settings
            // file) and the password dialog are not needed to paint the
            // window; the session below needs them.
            w->globalPreferences();
            if (!PasswordDialog::instanceExists())
                PasswordDialog::setInstance(new PasswordDialog(w));
            docTree->loadTree();
            w->treePages()->setCurrentWidget(w->documentTreeTab);
            history->loadTree();

            MainWindowSession::of(w)->restoreSession();
            sessionRestored = true;
            // From now on the trees, the open windows and the settings are
            // written soon after each change, so that a crash loses at most
            // the last seconds.
            SessionKeeper *keeper = SessionKeeper::of(w);
            if (testMode())
                QObject::connect(keeper, &SessionKeeper::written, w, [] { report("session kept"); });
            keeper->start(docTree, history);

            w->closeUnusedEncryptedTimer->start();
            appFirstActivation = false;
            docTree->setPlainDrawing(false);
            docTree->setVisible(true);
            history->setVisible(true);
            w->raise();
            w->activateWindow();
            // Documents reopened above may still take the focus through queued
            // events; the tree has the keyboard once they are done.
            QTimer::singleShot(0, docTree, [docTree] {
                if (docTree)
                    docTree->tree()->setFocus(Qt::OtherFocusReason);
            });
            w->saveModificationsTimer->start();
            w->centralTimer->start();
            report("session restored", true);
        });
    });

    // Shutdown: after every document window and every other close query
    // agreed, the settings and the open windows are written (only when they
    // were read in this run, so that an early close loses nothing), the trees
    // are saved, the lock file goes and the program may end.
    w->addCloseQuery([w, &docTree, &history, &sessionRestored] {
        SessionKeeper::of(w)->stop(); // the close writes everything itself
        if (sessionRestored) {
            saveWorkbench(w, docTree, history);
        } else {
            if (docTree)
                docTree->close(); // saves the tree file
            if (history)
                history->close();
            finishWorkbenchWrites(w);
        }
        appClosing = true;
        w->saveModificationsTimer->stop();
        return true;
    });
    // After an accepted update the update tool takes over as the program ends.
    w->addCloseQuery([w] {
        if (appClosing)
            startUpdateToolIfAccepted(w->globalPreferences(), w);
        return true;
    });

    w->show();
    report("main window shown");
    // Qt appends an application display name to every window title; the
    // program sets none, so titles stay exactly its captions.
    report(QStringLiteral("application display name \"%1\"").arg(QGuiApplication::applicationDisplayName()));

    const int quitAfter = qEnvironmentVariableIntValue("ZORVO_TEST_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, w, &QWidget::close);

    const int rc = app.exec();
    TreePreloads::discardAll(); // a tree never loaded (an early close)
    mainWindow.reset();
    SmsImportErrorsDialog::destroyInstance();
    dataModule.reset(); // writes the page set-up
    return rc;
}
