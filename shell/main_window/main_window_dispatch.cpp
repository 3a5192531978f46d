/*
 * Routes the requests that document windows and the two trees send over the command bus to
 * whatever carries them out: the document opener, another open window, a tool, or a function
 * plugged into ShellRelays. The constructor registers one handler with the main window, and
 * handle() sorts the messages into tree commands, the Main Node request and requests from a
 * document window. A message carries just a code and a number, so file names and search texts
 * travel in the sender's requestFile and requestText, which must be set before sending. Relays may
 * be null, so they are tested before use.
 */
#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/menu_names.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTabBar>

#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/child/child_factory.h"
#include "shell/child/child_window.h"
#include "shell/data/mail_sender.h"
#include "shell/data/shared_services.h"
#include "shell/data/app_paths.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"
#include "shell/data/item_kinds.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/document_opener.h"
#include "shell/opening/open_document.h"
#include "shell/opening/tool_registry.h"

namespace zorvo {

// With the relays null, the dispatcher skips the relay steps. Mail links then go to sendMailTo,
// setting a bookmark finds no earlier file to clear, and going to a bookmark ends at once.
void ShellRelays::reset()
{
    bookmarkFile = nullptr;
    clearBookmark = nullptr;
    recordBookmark = nullptr;
    gotoBookmark = nullptr;
    hasMarkList = nullptr;
    addMark = nullptr;
    selectMark = nullptr;
    removeMark = nullptr;
    activateMark = nullptr;
    gotoMark = nullptr;
    viewerShowLink = nullptr;
    viewerShowText = nullptr;
    fileBrowserFolder = nullptr;
    mailTo = nullptr;
}

namespace {

// Kinds that have a bookmark list (JAL, Python, MatLab sources).
bool hasBookmarkList(ItemKind kind)
{
    return projectLanguageOf(kind) != ProjectLanguage::None;
}

// The constructor registers the handler for these codes. A new case in handle() also needs its
// code here, or the main window will not pass such messages on; the bookmark codes are registered
// separately as a range.
const int kCodes[] = {ccSelectWordAtLine, ccFindText, ccFindTextMatchCase, ccOpenWithOwnKind, ccOpenAndReload,
                      ccOpenByExtension, ccTreeShowTab, ccTreeOpen, ccTreeOpenAlternative, ccTreeView,
                      ccTreeHexEdit, ccTreeExplore, ccTreeGenerateDoc, ccGenerateJalDoc, ccTreeExternalOpened,
                      ccTreeShellOpen, ccShowMainNode, ccOpenHtmlDoc, ccOpenLink, ccOpenScript,
                      ccAcquisitionLink, ccOpenRichTextAtLine, ccSetSpecialMark, ccGotoSpecialMark, ccSelectLink,
                      ccLinkSelected, ccRemoveLink, ccAddToTree, ccChildClosing};

} // namespace

// The main window is the QObject parent and so deletes the dispatcher.
MainWindowDispatch::MainWindowDispatch(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    // of() passes the same name to mainWindowPart; change both together.
    setObjectName(QStringLiteral("MainWindowDispatch"));
    // The main window keeps copies of the handler that are not taken back here. The QPointer turns
    // a message arriving after the dispatcher is gone into a no-op instead of a call on a deleted
    // object.
    QPointer<MainWindowDispatch> self(this);
    auto handler = [self](const ChildMessage &m, ChildWindow *sender) {
        if (self)
            self->handle(m, sender);
    };
    for (int code : kCodes)
        m_main->addCommandHandler(code, handler);
    // One loop covers the set and the goto codes, so it relies on both groups lying between
    // ccSetBookmark0 and ccGotoBookmark9. A code between the groups would also arrive, and the
    // default branch of handle() would ignore it.
    for (int code = ccSetBookmark0; code <= ccGotoBookmark9; ++code)
        m_main->addCommandHandler(code, handler);
}

MainWindowDispatch *MainWindowDispatch::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new MainWindowDispatch(mainWindow); };
    return mainWindowPart<MainWindowDispatch>(mainWindow, QStringLiteral("MainWindowDispatch"), make);
}

// With a null document tree, tree messages are looked up in the history tree, and ccAddToTree
// inserts nothing. With both null, tree messages are dropped.
void MainWindowDispatch::setTrees(DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree)
{
    m_docTree = documentTree;
    m_history = historyTree;
}

int MainWindowDispatch::tabIndexByFileName(const QString &path) const
{
    // A document is its exact path: two files of one name in different
    // folders are two documents.
    ChildWindow *c = findChildByFileName(path);
    // -1 means that no window has this path open; callers test for >= 0.
    return c ? m_main->tabIndexOf(c) : -1;
}

// Finds the open main source of the child's language, which may be the child itself. Returns
// nullptr for a null child, for a kind without a project language, and when no main source of that
// language is open.
ChildWindow *MainWindowDispatch::mainFileEditorOf(ChildWindow *child) const
{
    if (!child)
        return nullptr;
    if (projectLanguageOf(child->kind) == ProjectLanguage::None)
        return nullptr;
    const ItemKind mainKind = mainKindOf(child->kind);
    // childForms() lists the active window first, then the most recently active, so if several
    // windows match, the one used last wins.
    for (ChildWindow *c : m_main->childForms())
        if (c->isMainFile && c->kind == mainKind)
            return c;
    return nullptr;
}

void MainWindowDispatch::selectTab(int index)
{
    ChildWindow *c = m_main->childAtTab(index);
    if (!c)
        return;
    // The tab is made current first; bringChildToFront then also restores the window if it is
    // minimised.
    if (QTabBar *bar = m_main->tabStrip())
        if (index < bar->count())
            bar->setCurrentIndex(index);
    m_main->bringChildToFront(c);
}

void MainWindowDispatch::handle(const ChildMessage &m, ChildWindow *sender)
{
    // Tree commands and ccShowMainNode must be handled before the sender test below: the trees are
    // not document windows, so their messages come with a null sender.
    if (isTreeCommand(m.code)) {
        treeCommand(m);
        return;
    }
    DocumentOpener *opener = DocumentOpener::of(m_main);
    if (m.code == ccShowMainNode) {
        if (ChildWindow *node = m_main->singleInstance(ctMainNode)) {
            m_main->bringChildToFront(node);
        } else {
            // createChildForKind takes the kind by non-const reference, so it needs a variable.
            ItemKind kind = ItemKind::ProgramShortcuts;
            opener->createChildForKind(QString(), kind, false, true);
        }
        return;
    }
    if (!sender)
        return; // every other request comes from one of the document windows

    const int code = m.code;
    // The meaning depends on the code: a line number for the word, open and set-bookmark requests,
    // a mark or link number for the mark and diagram requests.
    const int hi = m.arg;
    switch (code) {
    case ccSelectWordAtLine:
        gotoWordInEditor(sender, hi);
        break;
    case ccFindText:
    case ccFindTextMatchCase:
        findInEditor(sender, code);
        break;
    case ccOpenWithOwnKind:
        opener->openDocument(sender->requestFile, sender->kind, hi, false);
        break;
    case ccOpenAndReload: {
        ChildWindow *w = opener->openDocument(sender->requestFile, sender->kind, 0, false);
        if (w && w->childType == ctCodeEditor) {
            setChildExpandedView(w, true);
            sendChildCommand(w, ccReloadGotoLine, hi, m_main);
        }
        break;
    }
    case ccOpenByExtension:
        // Unlike ccOpenWithOwnKind, the kind comes from the target itself, not from the sender,
        // and reload is requested.
        opener->openDocument(sender->requestFile, kindOfTarget(sender->requestFile), 0, true);
        break;
    case ccOpenHtmlDoc:
        if (ChildWindow *w = opener->openDocument(sender->requestFile, ItemKind::HtmlRtfEditor, 0, false))
            sendChildCommand(w, ccGenerateJalDoc, 0, m_main);
        break;
    case ccOpenLink:
        openLink(sender->requestFile);
        break;
    case ccOpenScript: {
        // The comparison ignores case, so ".M" counts as MatLab too; a script with another suffix
        // is opened as Python.
        const bool matlab = dottedSuffix(sender->requestFile).toLower() == QLatin1String(".m");
        opener->openDocument(sender->requestFile, matlab ? ItemKind::MatLabMain : ItemKind::PythonMain, 0, false);
        break;
    }
    case ccAcquisitionLink: {
        const QString script = sender->fileName;
        // With no acquisition window open, the script's companion is opened: blink.py leads to
        // blink.adc. An open one keeps its document and is just told the script.
        if (!opener->acquisitionForm)
            opener->openDocument(replaceSuffix(script, QStringLiteral(".adc")), ItemKind::DataAcquisition, 0, true);
        // Read again because openDocument may have set it; if it is still null, nothing is sent.
        // requestFile has to be filled before the command goes out.
        if (ChildWindow *acq = opener->acquisitionForm) {
            acq->requestFile = script;
            sendChildCommand(acq, ccAcquisitionLink, 0, m_main);
        }
        break;
    }
    case ccOpenRichTextAtLine:
        opener->openDocument(sender->requestFile, ItemKind::HtmlRtfEditor, hi, false);
        break;
    case ccSetSpecialMark: {
        // The mark goes into the list of the language's main source, not the sender's own; without
        // an open main source the request is dropped.
        ChildWindow *main = mainFileEditorOf(sender);
        if (main && ShellRelays::hasMarkList && ShellRelays::hasMarkList(main) && ShellRelays::addMark)
            ShellRelays::addMark(main, sender, hi);
        break;
    }
    case ccGotoSpecialMark:
        // The path comes from the main source window's requestFile, the kind from the sender.
        if (ChildWindow *main = mainFileEditorOf(sender))
            openFileAtMark(main->requestFile, sender->kind, hi);
        break;
    case ccSelectLink:
    case ccRemoveLink:
        diagramRelay(sender, code, hi);
        break;
    case ccLinkSelected: {
        // blink_jal.qzd belongs to blink.jal.
        QString source = replaceSuffix(sender->fileName, QString());
        // Just the last underscore becomes the dot, so my_led_jal.qzd gives my_led.jal.
        const int us = source.lastIndexOf(QLatin1Char('_'));
        if (us >= 0)
            source[us] = QLatin1Char('.');
        for (ChildWindow *c : m_main->childForms()) {
            if (c->fileName == source) {
                // Mark numbers are 49 above the diagram's link numbers: link 3 is mark 52.
                // diagramRelay subtracts the same 49 on the way back, so the two must stay equal.
                if (ShellRelays::hasMarkList && ShellRelays::hasMarkList(c) && ShellRelays::activateMark)
                    ShellRelays::activateMark(c, hi + 49);
                break;
            }
        }
        break;
    }
    case ccAddToTree:
        if (m_docTree) {
            // The new entry is placed relative to the selected node; with nothing selected, no
            // entry is made.
            if (TreeNode *selected = m_docTree->tree()->selectedNode())
                m_docTree->insertTarget(sender->requestFile, selected, false);
        }
        // A window that goes on with the file it was saved as (code editor,
        // hex editor): its tab follows.
        if (!sender->fileName.isEmpty()
            && (sender->childType == ctCodeEditor || sender->fileName == sender->requestFile))
            m_main->setTabCaption(sender, fileNamePart(sender->fileName));
        break;
    case ccChildClosing:
        // Forgetting the window here lets the next ccAcquisitionLink open a new one instead of
        // writing to a closing window.
        if (opener->acquisitionForm == sender)
            opener->acquisitionForm = nullptr;
        // A closing main source frees its language for the next main source
        // (also when its window does not do so itself).
        if (sender->isMainFile) {
            const QString folder = folderPart(sender->fileName);
            QString *mainPath = sender->kind == ItemKind::JalMain      ? &jalMainPath
                                : sender->kind == ItemKind::PythonMain ? &pythonMainPath
                                : sender->kind == ItemKind::MatLabMain ? &matLabMainPath
                                                                       : nullptr;
            // Cleared only if it still holds this file's folder, so closing one main source does
            // not release a path that meanwhile belongs to another folder.
            if (mainPath && *mainPath == folder)
                mainPath->clear();
        }
        break;
    // The bookmark number is the distance from the first code of its group: ccSetBookmark0 + 3
    // sets bookmark 3.
    default:
        if (code >= ccSetBookmark0 && code <= ccSetBookmark9)
            setBookmark(code - ccSetBookmark0, hi, sender);
        else if (code >= ccGotoBookmark0 && code <= ccGotoBookmark9)
            gotoBookmark(code - ccGotoBookmark0, sender->kind);
        break;
    }
}

void MainWindowDispatch::treeCommand(const ChildMessage &m)
{
    // The message carries just a node index, which means something only in the tree that sent it.
    // A sender other than the document tree is taken to be the history tree.
    const bool fromDocumentTree = m_docTree && m.sender == static_cast<QObject *>(m_docTree.data());
    TreeNode *node = nullptr;
    if (fromDocumentTree)
        node = m_docTree->treeData().nodeAt(m.arg);
    else if (m_history)
        node = m_history->treeData().nodeAt(m.arg);
    if (!node)
        return;
    doTreeAction(m.code, m.arg, node, fromDocumentTree);
}

void MainWindowDispatch::doTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree)
{
    if (!node)
        return;
    // A node without a record has nothing to open, so its caption is shown instead.
    if (!node->hasData()) {
        DialogService::showMessage(QStringLiteral("*** ") + node->caption, m_main);
        return;
    }
    // A copy, so that target and the later reads stay valid even if the node changes or goes away
    // while a window is being opened.
    const TreeItemRecord record = *node->data();
    const QString &target = record.TG;
    DocumentOpener *opener = DocumentOpener::of(m_main);
    // Text that is not a number gives 0. The same field goes unconverted to shellOpenTarget for
    // ccTreeShellOpen.
    const int startLine = record.EP.trimmed().toInt();

    switch (code) {
    case ccTreeShowTab: {
        const int i = tabIndexByFileName(target);
        if (i >= 0)
            selectTab(i);
        break;
    }
    case ccTreeOpen:
    case ccTreeOpenAlternative:
    case ccTreeGenerateDoc:
    case ccGenerateJalDoc: {
        // A document that is already open is just selected: the record's kind, start line and
        // read-only box are not applied, and no documentation command is sent.
        const int i = tabIndexByFileName(target);
        if (i >= 0) {
            selectTab(i);
            DocumentOpener::giveKeyboardTo(m_main->childAtTab(i));
            break;
        }
        // The two documentation codes use the default kind and ignore the read-only boxes, so they
        // open the document writable.
        const ItemKind kind = code == ccTreeOpenAlternative ? record.alternativeKind() : record.defaultKind();
        // The item's "ReadOnly" box of the application it opens with.
        const bool readOnly = code == ccTreeOpenAlternative ? record.RO2 : code == ccTreeOpen && record.RO1;
        // The QPointer becomes null if the window is deleted while it handles the command, so
        // giveKeyboardTo never gets a dangling pointer.
        QPointer<ChildWindow> w = opener->openDocument(target, kind, startLine, false, readOnly);
        if (w && (code == ccTreeGenerateDoc || code == ccGenerateJalDoc))
            sendChildCommand(w, code, nodeIndex, m_main);
        DocumentOpener::giveKeyboardTo(w);
        break;
    }
    case ccTreeView: {
        ChildWindow *viewer = ensureViewer();
        if (!viewer)
            break;
        // An empty name stands for the document tree, "hist" for the history tree.
        viewer->openFile(fromDocumentTree ? QString() : QStringLiteral("hist"));
        m_main->bringChildToFront(viewer);
        // Pending events from bringing the viewer to the front run first, so that they do not take
        // the focus away from the tree afterwards.
        QApplication::processEvents();
        if (m_docTree)
            m_docTree->tree()->setFocus();
        break;
    }
    case ccTreeHexEdit: {
        // tabIndexByFileName is not enough here, because it may find the same file in another type
        // of editor. Only a hex editor on this path is reused.
        for (ChildWindow *c : m_main->childForms())
            if (c->childType == ctHexEditor && c->fileName == target) {
                selectTab(m_main->tabIndexOf(c));
                return;
            }
        ItemKind kind = ItemKind::HexEditor;
        // A file that is already open in another window gets a read-only hex editor, so the two
        // cannot both edit it.
        const bool readOnly = tabIndexByFileName(target) >= 0;
        opener->createChildForKind(target, kind, readOnly, true);
        break;
    }
    case ccTreeExplore: {
        if (!ToolRegistry::isRegistered(ToolId::FileBrowser)) {
            DialogService::showMessage(windowNotAvailableMessage(ItemKind::None, target), m_main);
            break;
        }
        QWidget *browser = ToolRegistry::show(ToolId::FileBrowser);
        if (browser && ShellRelays::fileBrowserFolder)
            ShellRelays::fileBrowserFolder(browser, folderPart(target));
        break;
    }
    case ccTreeExternalOpened:
        // The note appears only if the viewer is already open; none is created for it.
        if (ChildWindow *viewer = m_main->singleInstance(ctGeneralViewer))
            if (ShellRelays::viewerShowText)
                ShellRelays::viewerShowText(viewer, QStringLiteral("Opened in external application"));
        break;
    case ccTreeShellOpen:
        shellOpenTarget(target, record.EP, record.DD, m_main);
        break;
    default:
        break;
    }
}

// Returns the open viewer or creates one without bringing it to the front, so callers can fill it
// first. The result may be null.
ChildWindow *MainWindowDispatch::ensureViewer()
{
    if (ChildWindow *v = m_main->singleInstance(ctGeneralViewer))
        return v;
    ItemKind kind = ItemKind::GeneralViewer;
    return DocumentOpener::of(m_main)->createChildForKind(QString(), kind, false, false);
}

void MainWindowDispatch::gotoWordInEditor(ChildWindow *sender, int line)
{
    // Acts only on a JAL source that is already open; it does not open the file.
    if (kindOfTarget(sender->requestFile) != ItemKind::JalSource)
        return;
    ChildWindow *w = findChildByFileName(sender->requestFile);
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    sendChildCommand(w, ccSelectWordAtLine, line, m_main);
    QApplication::processEvents();
    m_main->bringChildToFront(w);
}

void MainWindowDispatch::findInEditor(ChildWindow *sender, int code)
{
    ChildWindow *w = findChildByFileName(sender->requestFile);
    if (!w)
        return;
    // The command has no room for the search text, so it is copied to the target window before
    // sending. The code itself tells whether case matters.
    w->requestText = sender->requestText;
    if (w->isMinimized())
        w->showNormal();
    sendChildCommand(w, code, 0, m_main);
    QApplication::processEvents();
    m_main->bringChildToFront(w);
}

void MainWindowDispatch::openLink(const QString &link)
{
    if (isMailtoLink(link)) {
        // Drops the 7 characters of "mailto:" and keeps at most 200 of the rest.
        const QString address = link.mid(7).left(200);
        if (ShellRelays::mailTo)
            ShellRelays::mailTo(address);
        else
            sendMailTo(address, m_main);
        return;
    }
    if (!ChildFactoryRegistry::hasFactory(ItemKind::GeneralViewer) && !m_main->singleInstance(ctGeneralViewer)) {
        // No viewer in this build: the desktop shows the link.
        shellOpenTarget(link, QString(), QString(), m_main);
        return;
    }
    ChildWindow *viewer = ensureViewer();
    if (!viewer)
        return;
    if (ShellRelays::viewerShowLink)
        ShellRelays::viewerShowLink(viewer, link);
    m_main->bringChildToFront(viewer);
    for (const char *n : {MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction})
        if (QAction *a = m_main->menuItem(QString::fromLatin1(n))) {
            // Without the blocker, setChecked would emit toggled, and a connected slot could react
            // as if the user had switched the item.
            QSignalBlocker block(a);
            a->setChecked(true);
        }
}

// Works in two steps: the main source's mark list is updated through the relays, then the
// project's diagram window, if open, gets the same command.
void MainWindowDispatch::diagramRelay(ChildWindow *sender, int code, int mark)
{
    ChildWindow *main = mainFileEditorOf(sender);
    if (!main)
        return;
    if (ShellRelays::hasMarkList && ShellRelays::hasMarkList(main)) {
        if (code == ccSelectLink && ShellRelays::selectMark)
            ShellRelays::selectMark(main, mark);
        else if (code == ccRemoveLink && ShellRelays::removeMark)
            ShellRelays::removeMark(main, sender, mark);
    }
    const QString diagram = replaceSuffix(projectFileOf(main->fileName), QStringLiteral(".qzd"));
    for (ChildWindow *c : m_main->childForms())
        if (c->fileName == diagram) {
            // Back from mark to link number: mark 52 is link 3.
            sendChildCommand(c, code, mark - 49, m_main);
            break;
        }
}

void MainWindowDispatch::setBookmark(int n, int line, ChildWindow *sender)
{
    if (!sender || !hasBookmarkList(sender->kind))
        return;
    // A bookmark number belongs to one file per kind. If another file holds it, that file is
    // opened and its bookmark cleared before the number is recorded for the sender.
    const QString file = ShellRelays::bookmarkFile ? ShellRelays::bookmarkFile(sender->kind, n) : QString();
    if (!file.isEmpty() && file != sender->fileName) {
        ChildWindow *w = DocumentOpener::of(m_main)->openDocument(file, sender->kind, 0, false);
        if (w && ShellRelays::clearBookmark)
            ShellRelays::clearBookmark(w, n);
    }
    if (ShellRelays::recordBookmark)
        ShellRelays::recordBookmark(sender, n, line);
    // Opening the other file may have put it in front, so the sender is brought back.
    m_main->bringChildToFront(sender);
}

void MainWindowDispatch::gotoBookmark(int n, ItemKind kind)
{
    if (!hasBookmarkList(kind) || !ShellRelays::bookmarkFile)
        return;
    const QString file = ShellRelays::bookmarkFile(kind, n);
    if (file.isEmpty())
        return;
    ChildWindow *w = DocumentOpener::of(m_main)->openDocument(file, kind, 0, false);
    if (!w)
        return;
    // Without this relay the file is still opened and focused, but the position is not changed.
    if (ShellRelays::gotoBookmark)
        ShellRelays::gotoBookmark(w, n);
    w->setFocus();
}

// Returns the window even when no gotoMark relay is set, and nullptr when the document could not
// be opened.
ChildWindow *MainWindowDispatch::openFileAtMark(const QString &file, ItemKind kind, int mark)
{
    ChildWindow *w = DocumentOpener::of(m_main)->openDocument(file, kind, 0, false);
    if (w) {
        if (ShellRelays::gotoMark)
            ShellRelays::gotoMark(w, mark);
        w->setFocus();
    }
    return w;
}

} // namespace zorvo
