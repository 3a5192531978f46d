#include "shell/main_window/document_opener.h"
#include "shell/main_window/menu_names.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QMdiArea>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_factory.h"
#include "shell/child/child_window.h"
#include "shell/data/app_paths.h"
#include "shell/data/item_kinds.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/opening/open_document.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"

namespace zorvo {

namespace {

// Kinds whose opening does something with a web address: the browsers, the
// desktop, mail, programs, the music player, and windows that take no file.
// Every other kind reads a file into a window of its own.
bool kindTakesWebAddress(ItemKind kind)
{
    switch (windowOfKind(kind)) {
    case KindWindow::WebBrowser: case KindWindow::OutsideProgram: case KindWindow::MailProgram:
    case KindWindow::MusicPlayer: case KindWindow::StackAnalyser: case KindWindow::PageBorderViewer:
    case KindWindow::GeneralViewer: case KindWindow::ProgramShortcuts: case KindWindow::Acquisition:
    case KindWindow::SignalWorkbench:
        return true;
    default:
        return false;
    }
}

// The slot of a window that serves every document of its kinds (the tab it
// gets the first time is the table's).
int singleInstanceType(KindWindow window)
{
    switch (window) {
    case KindWindow::WebBrowser: return ctWebBrowser;
    case KindWindow::StackAnalyser: return ctStackAnalyzer;
    case KindWindow::PageBorderViewer: return ct2kViewer;
    case KindWindow::GeneralViewer: return ctGeneralViewer;
    case KindWindow::ProgramShortcuts: return ctMainNode;
    default: return 0;
    }
}

} // namespace

DocumentOpener::DocumentOpener(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("DocumentOpener"));
}

DocumentOpener *DocumentOpener::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new DocumentOpener(mainWindow); };
    return mainWindowPart<DocumentOpener>(mainWindow, QStringLiteral("DocumentOpener"), make);
}

void DocumentOpener::setHistory(HistoryTreeWindow *history)
{
    m_history = history;
}

HistoryTreeWindow *DocumentOpener::history() const
{
    return m_history ? m_history.data() : theHistoryTree.data();
}

void DocumentOpener::showUnavailable(ItemKind kind, const QString &fileName)
{
    DialogService::showMessage(windowNotAvailableMessage(kind, fileName), m_main);
}

ChildWindow *DocumentOpener::openDocument(const QString &fileName, ItemKind kind, int line, bool reload)
{
    return openDocument(fileName, kind, line, reload, false);
}

ChildWindow *DocumentOpener::openDocument(const QString &fileName, ItemKind kind, int line, bool reload,
                                          bool readOnly)
{
    // A web address is no file: whatever editor its item named (a file's
    // location changed into an address keeps the file's kinds), it opens in
    // the browser instead of as an empty document.
    if (isInternetUrl(fileName) && !kindTakesWebAddress(kind))
        kind = ItemKind::Url;
    ChildWindow *w = kind == ItemKind::ProgramShortcuts ? m_main->singleInstance(ctMainNode)
                                                         : findChildByFileName(fileName);
    bool created = false;
    if (w) {
        if (reload) {
            sendChildCommand(w, ccReloadKeepLine, line, m_main);
            return w;
        }
        m_main->bringChildToFront(w);
    } else {
        if (!isUrl(fileName) && !looksLikeMailAddress(fileName) && kind != ItemKind::ProgramShortcuts
            && kind != ItemKind::GeneralViewer) {
            const QString folder = folderPart(fileName);
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
                DialogService::showMessage(filepathMissingMessage(fileName), m_main);
                return nullptr;
            }
        }
        const QScopedValueRollback<bool> mode(m_openReadOnly, readOnly);
        w = createChildForKind(fileName, kind, false, true);
        created = w != nullptr;
        // A save of this file that was killed last time left its temporaries;
        // they go as the file opens again, under the backup name the
        // document gives (its own file owner removes them as it opens).
        if (w && !w->documentFile() && !w->fileName.isEmpty() && !isUrl(w->fileName)
            && !looksLikeMailAddress(w->fileName) && QFileInfo(w->fileName).isFile())
            removeAbandonedTemporaries(w->fileName, w->backupFileName());
    }
    if (w && line > 0) {
        if (w->childType == ctRichText)
            sendChildCommand(w, ccGotoLine, line, m_main);
        else if (w->childType == ctCodeEditor)
            sendChildCommand(w, ccGotoLineSearch, line, m_main);
    }
    if (created) {
        // The new window ends in front, with the first tab's window behind
        // it. Passing the first tab on the way is no leaving of the new
        // window: an encrypted document just opened stays open.
        const int tabs = m_main->tabStrip() ? m_main->tabStrip()->count() : 0;
        QList<ChildWindow *> order;
        if (tabs > 0)
            order << m_main->childAtTab(0) << m_main->childAtTab(tabs - 1);
        if (order.isEmpty() || order.last() != w)
            order << w;
        m_main->bringChildrenToFront(order);
        if (HistoryTreeWindow *h = history())
            h->addOpenedItem(fileName, kind);
        if (IniFile::holdsLineBreak(fileName))
            MainWindowSession::noteLeftOutOfSession(m_main, {fileName});
    }
    return w;
}

namespace {

// Waits until the main window is active again (a file dialog that was just
// closed still has the keyboard) and then hands the keyboard over: on its
// activation the window would give it back to the widget it had before.
class KeyboardHandOver : public QObject
{
public:
    KeyboardHandOver(QWidget *top, ChildWindow *window) : QObject(top), m_window(window)
    {
        top->installEventFilter(this);
        // An activation that never comes (the user went to another program)
        // leaves nothing waiting.
        QTimer::singleShot(10000, this, &QObject::deleteLater);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            QPointer<ChildWindow> window = m_window;
            // After the activation has given the keyboard back to the widget
            // it had, and to the document window's own first widget.
            QTimer::singleShot(0, watched, [window] {
                if (QWidget *text = documentWidgetOf(window))
                    text->setFocus(Qt::OtherFocusReason);
            });
            deleteLater();
        }
        return false;
    }

    // The widget that shows the document: the largest one in the window
    // that takes the keyboard (an editor's text rather than its side panes).
    static QWidget *documentWidgetOf(ChildWindow *window)
    {
        if (!window || !window->isVisible())
            return nullptr;
        QWidget *best = nullptr;
        qint64 bestArea = -1;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus))
                continue;
            const qint64 area = qint64(w->width()) * w->height();
            if (area > bestArea) {
                best = w;
                bestArea = area;
            }
        }
        return best;
    }

private:
    QPointer<ChildWindow> m_window;
};

} // namespace

void DocumentOpener::giveKeyboardTo(ChildWindow *w)
{
    if (!w || !w->isVisible())
        return;
    if (QWidget *top = w->window(); top && !top->isActiveWindow())
        new KeyboardHandOver(top, w);
    QWidget *target = w->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled() || target->focusPolicy() == Qt::NoFocus) {
        target = nullptr;
        for (QWidget *n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain()) {
            if (w->isAncestorOf(n) && n->isVisible() && n->isEnabled() && n->focusPolicy() != Qt::NoFocus) {
                target = n;
                break;
            }
        }
    }
    (target ? target : static_cast<QWidget *>(w))->setFocus(Qt::OtherFocusReason);
}

ChildWindow *DocumentOpener::createSingle(ItemKind kind, bool *created)
{
    const int childType = singleInstanceType(windowOfKind(kind));
    ChildWindow *w = m_main->singleInstance(childType);
    if (w)
        return w;
    w = ChildFactoryRegistry::createExact(kind, m_main->mdiArea());
    // Internet addresses open in the browser of kind 14 when no window
    // registered for them alone.
    if (!w && kind == ItemKind::Url)
        w = ChildFactoryRegistry::createExact(ItemKind::WebBrowser, m_main->mdiArea());
    if (!w)
        return nullptr;
    m_main->setSingleInstance(childType, w);
    m_main->addChild(w, kindTabCaption(kind));
    *created = true;
    return w;
}

ChildWindow *DocumentOpener::createChildForKind(const QString &fileName, ItemKind &kind, bool flag, bool bringToFront)
{
    ChildWindow *w = nullptr;
    bool tabAdded = false;
    QString shownFile = fileName;

    switch (windowOfKind(kind)) {
    case KindWindow::RichTextEditor: case KindWindow::GraphicViewer: case KindWindow::XmlEditor:
    case KindWindow::DiagramEditor: case KindWindow::HexEditor: case KindWindow::OleContainer:
    case KindWindow::TimeSeriesViewer: case KindWindow::TemplateChild:
        w = ChildFactoryRegistry::createExact(kind, m_main->mdiArea());
        if (!w) {
            showUnavailable(kind, fileName);
            return nullptr;
        }
        w->kind = kind;
        // The hex editor's flag locks it (the file is shown elsewhere); an
        // existing file opens in its read-only view anyway.
        w->ReadOnly = kind == ItemKind::HexEditor ? flag : m_openReadOnly;
        w->openFile(fileName);
        break;

    case KindWindow::OutsideProgram:
        // A program is started, never shown as text; "Windows Associate" and
        // the outside web browser open the file with the desktop's program.
        shellOpenTarget(fileName, QString(), QString(), m_main);
        return nullptr;
    case KindWindow::MailProgram:
        shellOpenTarget(mailUrl(fileName), QString(), QString(), m_main);
        return nullptr;

    case KindWindow::WebBrowser: {
        bool created = false;
        w = createSingle(kind, &created);
        if (!w) {
            // No browser window in this build: the desktop's browser shows it.
            shellOpenTarget(fileName, QString(), QString(), m_main);
            return nullptr;
        }
        tabAdded = created;
        w->openFile(fileName);
        w->kind = kind;
        break;
    }

    case KindWindow::StackAnalyser: case KindWindow::PageBorderViewer: {
        QString mainSource;
        for (ChildWindow *c : m_main->childForms())
            if (c->kind == ItemKind::JalMain) {
                mainSource = c->fileName;
                break;
            }
        if (mainSource.isEmpty())
            return nullptr;
        bool created = false;
        w = createSingle(kind, &created);
        if (!w) {
            showUnavailable(kind, mainSource);
            return nullptr;
        }
        tabAdded = created;
        w->kind = kind;
        const auto &analyse = windowOfKind(kind) == KindWindow::StackAnalyser ? DocumentOpenHooks::analyseStack
                                                                              : DocumentOpenHooks::show2kBorders;
        if (analyse)
            analyse(w, mainSource);
        break;
    }

    case KindWindow::GeneralViewer: {
        bool created = false;
        w = createSingle(kind, &created);
        if (!w) {
            showUnavailable(kind, QString());
            return nullptr;
        }
        tabAdded = created;
        for (const char *n : {MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction})
            if (QAction *a = m_main->menuItem(QString::fromLatin1(n))) {
                QSignalBlocker block(a);
                a->setChecked(true);
            }
        break;
    }

    case KindWindow::ProgramShortcuts: {
        bool created = false;
        w = createSingle(kind, &created);
        if (!w) {
            showUnavailable(kind, QString());
            return nullptr;
        }
        tabAdded = created;
        break;
    }

    case KindWindow::MusicPlayer:
        if (!DocumentOpenHooks::playAudio) {
            showUnavailable(kind, fileName);
            return nullptr;
        }
        if (QFileInfo::exists(fileName))
            DocumentOpenHooks::playAudio(fileName);
        else
            DialogService::showMessage(QStringLiteral("File not found:\r\n") + fileName, m_main);
        return nullptr;

    case KindWindow::Acquisition: case KindWindow::SignalWorkbench:
        if (!hasCommandLineSwitch(QStringLiteral("zarara"))) {
            DialogService::showMessage(kind == ItemKind::DataAcquisition
                                           ? QStringLiteral("Sorry the DataAcquisition module is not yet released.")
                                           : QStringLiteral("Sorry the Revara DodoVedez module is not yet released."),
                                       m_main);
            return nullptr;
        }
        w = ChildFactoryRegistry::createExact(kind, m_main->mdiArea());
        if (!w) {
            showUnavailable(kind, fileName);
            return nullptr;
        }
        w->kind = kind;
        w->openFile(fileName);
        if (kind == ItemKind::DataAcquisition)
            acquisitionForm = w;
        break;

    case KindWindow::CodeEditor: {
        bool created = false;
        w = createCodeEditor(fileName, kind, flag, &created);
        if (!w)
            return nullptr;
        shownFile = w->fileName.isEmpty() ? fileName : w->fileName;
        break;
    }
    }

    if (!w)
        return nullptr;
    // Listed by the MDI area is not enough: a window that asked a question
    // while loading is listed before it was taken in.
    if (!tabAdded && !m_main->isAdded(w)) {
        if (!opensSingleWindow(kind))
            m_main->addChild(w, fileNamePart(shownFile));
    }
    if (bringToFront)
        m_main->bringChildToFront(w);
    return w;
}

ChildWindow *DocumentOpener::createCodeEditor(QString fileName, ItemKind &kind, bool flag, bool *created)
{
    QString password;
    bool encrypted = false;
    if (dottedSuffix(fileName) == QLatin1String(".7z")) {
        if (!DocumentOpenHooks::decrypt) {
            DialogService::showMessage(QStringLiteral("Encrypted items can't be opened yet:\n") + fileName, m_main);
            return nullptr;
        }
        const QString extracted = DocumentOpenHooks::decrypt(fileName, password, m_main);
        if (extracted.isEmpty())
            return nullptr;
        fileName = extracted;
        encrypted = true;
    }

    // Only one main source per language is open at a time.
    if (kind == ItemKind::JalMain && !jalMainPath.isEmpty())
        kind = ItemKind::JalSource;
    else if (kind == ItemKind::PythonMain && !pythonMainPath.isEmpty())
        kind = ItemKind::PythonSource;
    else if (kind == ItemKind::MatLabMain && !matLabMainPath.isEmpty())
        kind = ItemKind::MatLabSource;

    // Until the code editor is built in, text kinds open in the template child.
    ChildWindow *w = ChildFactoryRegistry::create(kind, m_main->mdiArea());
    if (!w)
        w = ChildFactoryRegistry::createExact(ItemKind::TestModule, m_main->mdiArea());
    if (!w) {
        showUnavailable(kind, fileName);
        return nullptr;
    }
    *created = true;
    if (encrypted) {
        w->encrypted = true;
        w->Password = password;
    }
    const bool isMain = isMainProgramKind(kind);
    w->isMainFile = isMain;
    w->kind = kind;
    if (isMain)
        readProjectFile(fileName, kind);
    setChildExpandedView(w, flag);
    w->openFile(fileName);
    if (isMain && showTreePanel)
        sendChildCommand(w, ccTreePanelWidth, treePanelWidth, m_main);
    return w;
}

void DocumentOpener::readProjectFile(const QString &fileName, ItemKind kind)
{
    const IniFile project(projectFileOf(fileName));
    showTreePanel = project.readBool(QStringLiteral("General"), QStringLiteral("Panel_treeview"), false);
    treePanelWidth = project.readInteger(QStringLiteral("General"), QStringLiteral("Panel_treeviewwidth"), 100);
    const QString folder = folderPart(fileName);
    switch (kind) {
    case ItemKind::JalMain:
        jalMainPath = folder;
        jalLibPath = project.readString(QStringLiteral("JAL"), QStringLiteral("libpath"), jalDefaultLibPath);
        // An empty value (older versions wrote one) names no folder.
        if (jalLibPath.trimmed().isEmpty())
            jalLibPath = jalDefaultLibPath;
        if (DocumentOpenHooks::jalLibPathChanged)
            DocumentOpenHooks::jalLibPathChanged();
        break;
    case ItemKind::MatLabMain:
        matLabMainPath = folder;
        matLabLibPath = project.readString(QStringLiteral("MatLab"), QStringLiteral("libpath"), QString());
        break;
    case ItemKind::PythonMain:
        pythonMainPath = folder;
        pythonLibPath = project.readString(QStringLiteral("Python"), QStringLiteral("libpath"), QString());
        break;
    default:
        break;
    }
}

void DocumentOpener::open1Click()
{
    QString start;
    if (m_treeTarget)
        start = m_treeTarget();
    if (start.isEmpty())
        if (ChildWindow *c = m_main->activeChild())
            start = c->fileName;

    QString ext = dottedSuffix(start);
    if (ext == QLatin1String("."))
        ext = QStringLiteral(".*");
    const QString filter = ext.isEmpty() ? QStringLiteral("All Files (*)")
                                         : QStringLiteral("(*%1) (*%1);;All Files (*)").arg(ext);
    const QString folder = folderPart(start);
    QString chosen;
    if (DocumentOpenHooks::chooseOpenFile) {
        chosen = DocumentOpenHooks::chooseOpenFile(m_main, folder, filter);
    } else {
        QFileDialog dialog(m_main, QString(), folder, filter);
        dialog.setObjectName(QStringLiteral("openDialog"));
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    if (dottedSuffix(chosen).toLower() == QLatin1String(".inc")) {
        if (DocumentOpenHooks::translateIncFile)
            DocumentOpenHooks::translateIncFile(chosen, m_main);
        else
            DialogService::showMessage(QStringLiteral("The include-file translator is not available:\n") + chosen, m_main);
        return;
    }
    // A file that exists opens under its own name ("Makefile", "README");
    // only a new name typed without an extension gets the one offered.
    if (dottedSuffix(chosen).isEmpty() && ext != QLatin1String(".*") && !QFileInfo::exists(chosen))
        chosen += ext;
    ItemKind alternative = ItemKind::None;
    kindOfTarget(chosen, &alternative);
    // What is typed next goes into the document, not to the tree.
    giveKeyboardTo(openDocument(chosen, alternative, 0, false));
}

} // namespace zorvo
