#include "tools/xml/xml_editor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/apply_highlighter.h"
#include "editor/scintilla/text_change_notices.h"
#include "editor/scintilla/text_edit_commands.h"
#include "editor/scintilla/text_format_view.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_factory.h"
#include "shell/child/template_child_window.h"
#include "shell/data/shared_services.h"
#include "shell/data/tree_image_list.h"
#include "shell/settings/global_settings_dialog.h"
#include "tools/xml/xml_document.h"
#include "tools/xml/xml_element_model.h"
#include "tools/xml/xml_element_view.h"

namespace zorvo {

namespace {

QString key(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
}

} // namespace

XmlEditorWindow::XmlEditorWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("XmlEditorWindow"));
    childType = ctXmlEditor;
    kind = ItemKind::XmlEditor;
    // The window has no help page, language or settings of its own.
    helpFile.clear();
    languageCaption.clear();
    settingsCaption.clear();

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    treeSplitter = new QSplitter(Qt::Horizontal, body);
    treeSplitter->setObjectName(QStringLiteral("treeSplitter"));
    treeSplitter->setChildrenCollapsible(false);

    treePanel = new QWidget;
    treePanel->setObjectName(QStringLiteral("treePanel"));
    treePanel->setMinimumWidth(MinimumTreePanelWidth);
    auto *panelLayout = new QVBoxLayout(treePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelSplitter = new QSplitter(Qt::Vertical, treePanel);
    panelSplitter->setObjectName(QStringLiteral("panelSplitter"));
    panelLayout->addWidget(panelSplitter);

    auto *namePanel = new QWidget;
    namePanel->setObjectName(QStringLiteral("namePanel"));
    auto *nameLayout = new QVBoxLayout(namePanel);
    nameLayout->setContentsMargins(2, 2, 2, 2);
    auto *checks = new QHBoxLayout;
    attributesCheck = new QCheckBox(QStringLiteral("Attributes"), namePanel);
    attributesCheck->setObjectName(QStringLiteral("attributesCheck"));
    unescapedCheck = new QCheckBox(QStringLiteral("Unescaped"), namePanel);
    unescapedCheck->setObjectName(QStringLiteral("unescapedCheck"));
    checks->addWidget(attributesCheck);
    checks->addWidget(unescapedCheck);
    checks->addStretch(1);
    nameLayout->addLayout(checks);
    auto *lists = new QHBoxLayout;
    nameList = new QListWidget(namePanel);
    nameList->setObjectName(QStringLiteral("nameList"));
    nameTree = new QTreeWidget(namePanel);
    nameTree->setObjectName(QStringLiteral("nameTree"));
    nameTree->setHeaderHidden(true);
    nameTree->setRootIsDecorated(false);
    lists->addWidget(nameList);
    lists->addWidget(nameTree);
    nameLayout->addLayout(lists, 1);
    panelSplitter->addWidget(namePanel);

    elementModel = new XmlElementModel(this);
    elementTree = new XmlElementView;
    elementTree->setObjectName(QStringLiteral("elementTree"));
    elementTree->setHeaderHidden(true);
    elementTree->setModel(elementModel);
    elementTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    elementTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    elementTree->setIndentation(19);
    // One line per node keeps the layout of a fully expanded big tree cheap.
    elementTree->setUniformRowHeights(true);
    elementTree->setContextMenuPolicy(Qt::NoContextMenu);
    // Captions are shown whole (up to the model's bound): a long one scrolls
    // instead of being cut (the view makes the column as wide as the widest
    // caption of the tree).
    elementTree->header()->setStretchLastSection(false);
    elementTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    panelSplitter->addWidget(elementTree);
    panelSplitter->setStretchFactor(1, 1);
    treeSplitter->addWidget(treePanel);

    textEdit = new QsciScintilla;
    textEdit->setObjectName(QStringLiteral("textEdit"));
    // Typing costs the same at the end of a long file as at its start.
    new TextChangeNotices(textEdit);
    textEdit->setUtf8(true);
    textEdit->setEolMode(QsciScintilla::EolUnix);
    // The lines on screen keep their layout between paints: a resize of the
    // pane (the element panel widening, the splitter dragged) measures no
    // line again, not even one of megabytes.
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE,
                            static_cast<unsigned long>(QsciScintillaBase::SC_CACHE_PAGE));
    treeSplitter->addWidget(textEdit);
    treeSplitter->setStretchFactor(0, 0);
    treeSplitter->setStretchFactor(1, 1);

    editorStatusBar = new StatusPanelBar(body);
    editorStatusBar->setObjectName(QStringLiteral("editorStatusBar"));
    const int widths[] = {100, 70, 50, 60, 50, 60, 50};
    for (int i = 0; i < 7; ++i)
        editorStatusBar->panels.push_back({widths[i], QString(), i == 0 || i >= 4});
    editorStatusBar->panelColor = [this](int n) -> BgrColor {
        if (n == 6 && isMainFile)
            return globalStatusbarActiveColor();
        return clBtnFace;
    };
    layout->addWidget(treeSplitter, 1);
    layout->addWidget(editorStatusBar);
    setWidget(body);

    connect(attributesCheck, &QCheckBox::clicked, this, [this] { buildXmlTrees(); });
    connect(unescapedCheck, &QCheckBox::clicked, this, [this] { buildXmlTrees(); });
    connect(nameTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            selectNodesOfNumber(item->data(0, Qt::UserRole).toInt());
    });
    connect(treeSplitter, &QSplitter::splitterMoved, this, [this] {
        if (treePanelVisible() && treeSplitter->sizes().value(0) > 0) {
            m_treeWidth = treeSplitter->sizes().value(0);
            m_treeWidthChosen = true;
        }
    });

    watchKeys(body);
}

XmlEditorWindow::~XmlEditorWindow() = default;

void XmlEditorWindow::watchKeys(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *w : widget->findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool XmlEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // F5 belongs to this window wherever its focus is.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_F5) {
            treeKey();
            return true;
        }
        // Enter on the element tree opens nothing: its nodes lead nowhere.
        if (watched == elementTree && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
            return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

void XmlEditorWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    applyTreePanelWidth();
}

// ---------------------------------------------------------------------------
// The document

void XmlEditorWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    kind = ItemKind::XmlEditor;
    // The XML colouring whatever the file's extension.
    applyHighlighter(textEdit, QStringLiteral("xml"), ItemKind::None);

    // The encoding the file's declaration names is the one it is read in.
    QByteArray text;
    const bool ok = m_file.openText(this->fileName, text, [](QByteArrayView bytes) {
        return XmlDocument::declaredEncodingOf(bytes.first(qMin(bytes.size(), DeclarationBytes)));
    });
    m_declaredEncoding = XmlDocument::declaredEncodingOf(QByteArrayView(text).first(qMin(text.size(), DeclarationBytes)));
    textEdit->setReadOnly(false);
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    textEdit->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    textEdit->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(text.size()) + 1);
    textEdit->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()),
                            text.constData());
    textEdit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
    textEdit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    textEdit->setModified(false);
    if (!ok) {
        // Shown empty and never written over (the owner said why).
        textEdit->setReadOnly(true);
        return;
    }
    showTextFileFormat(textEdit, m_file.format());
    // Typing that could never be saved (bytes the editor cannot give back,
    // a file the system refuses) is refused, and the user is told why, once
    // the window stands in front, rather than finding his keys and Ctrl+S
    // silently ignored.
    if (!m_file.readOnlyReason().isEmpty()) {
        textEdit->setReadOnly(true);
        m_file.tellReadOnly();
    }
}

void XmlEditorWindow::saveFile(const QString &fileName)
{
    saveText(fileName.isEmpty() ? this->fileName : fileName, DocumentFile::Occasion::Save);
}

DocumentFile::Outcome XmlEditorWindow::saveText(const QString &name, DocumentFile::Occasion occasion)
{
    m_lastSaveOk = true;
    if (name.isEmpty() || textEdit->isReadOnly())
        return DocumentFile::Outcome::NothingToWrite;
    const bool modified = textEdit->isModified();
    if (!modified && occasion != DocumentFile::Occasion::Step)
        return DocumentFile::Outcome::NothingToWrite;
    if (!modified) {
        // A step of another command works on the file as it is on disk now:
        // nothing to write, but a newer file is read again.
        DocumentFile::Content unmodified;
        unmodified.modified = false;
        const DocumentFile::Outcome checked = m_file.save(name, occasion, unmodified);
        if (checked == DocumentFile::Outcome::Reloaded)
            reloadFromDisk();
        return checked;
    }
    const auto shownText = [this] {
        const auto size = qsizetype(textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        const auto *text = reinterpret_cast<const char *>(
            textEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        return QByteArrayView(text, size);
    };
    // The file is written in the encoding its declaration names: one the
    // user changed (or took back with Undo) changes the file's with it. A
    // declaration taken away changes nothing: the letters the file holds
    // stay as they are.
    const QByteArrayView text = shownText();
    const QByteArray declared = XmlDocument::declaredEncodingOf(text.first(qMin(text.size(), DeclarationBytes)));
    if (!declared.isEmpty() && declared.compare(m_declaredEncoding, Qt::CaseInsensitive) != 0
        && m_file.setEncoding(declared))
        m_declaredEncoding = declared;
    // The code editor's save: the encoding changes only with the user's
    // word, and a conversion to UTF-8 says UTF-8 in the declaration too; a
    // file that already holds these bytes is left alone with its ".bak";
    // otherwise the ".bak" changes only once the new text is safely on disk.
    DocumentFile::EncodingLabel label{[](QByteArray &utf8) { return XmlDocument::declareUtf8(utf8); }, {}};
    DocumentFile::Content content;
    content.text = shownText;
    content.label = &label;
    const DocumentFile::Outcome outcome = m_file.save(name, occasion, content);
    switch (outcome) {
    case DocumentFile::Outcome::Saved:
        break;
    case DocumentFile::Outcome::Reloaded:
        reloadFromDisk();
        // A save the user asked for did not happen (a Save As waits for
        // him); the file as it is on disk is what a step works on.
        m_lastSaveOk = occasion == DocumentFile::Occasion::Step;
        return outcome;
    default:
        m_lastSaveOk = false;
        return outcome;
    }
    if (label.renamed)
        showUtf8Declaration();
    textEdit->setModified(false);
    ChildWindow::saveFile(name);
    return outcome;
}

void XmlEditorWindow::showUtf8Declaration()
{
    // The declaration shown as the file now has it, as an edit of its own
    // (Undo takes it back, and the next save then writes the encoding it
    // names again).
    const auto size = qsizetype(textEdit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *text = reinterpret_cast<const char *>(
        textEdit->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    qsizetype at = 0;
    qsizetype length = 0;
    if (!XmlDocument::declaredEncodingSpan(QByteArrayView(text, qMin(size, DeclarationBytes)), at, length))
        return;
    textEdit->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(at),
                            static_cast<long>(at + length));
    textEdit->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, 5UL, "UTF-8");
    m_declaredEncoding = QByteArrayLiteral("UTF-8");
}

void XmlEditorWindow::reloadFromDisk()
{
    const QString name = fileName;
    openFile(name);
}

void XmlEditorWindow::formActivate()
{
    ChildWindow::formActivate();
    m_file.checkAfterActivation([this] {
        if (m_checkingDisk || m_closeDone)
            return;
        const QScopedValueRollback<bool> checking(m_checkingDisk, true);
        if (m_file.reloadOnActivation(textEdit->isModified()))
            reloadFromDisk();
    });
}

bool XmlEditorWindow::closeQuery()
{
    if (m_closeDone || !textEdit->isModified())
        return true;
    showInFront();
    const bool closes = m_file.mayClose(true, {QStringLiteral("Save the changes to ") + fileName + QStringLiteral("?")},
                                        [this](QString &) { return saveText(fileName, DocumentFile::Occasion::Close); });
    m_closeDone = closes;
    return closes;
}

void XmlEditorWindow::getCommands(CommandSet &commands)
{
    Commands = makeCommandSet({ccFileMenu, ccEditMenu, ccSettingsMenu, ccToolsMenu, ccWindowsMenu, ccHelp, ccSave,
                               ccUndo, ccRedo, ccCut, ccCopy, ccPaste, ccSelectAll, ccReserved91});
    leaveOutWhatTheTextCannotDo(textEdit, Commands);
    commands = Commands;
}

void XmlEditorWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND) {
        ChildWindow::childCommand(message);
        return;
    }
    switch (message.code) {
    case ccPrintPreview:
    case ccExport:
    case ccReloadSettings:
        break;
    case ccUndo:
        textEdit->undo();
        break;
    case ccRedo:
        textEdit->redo();
        break;
    case ccCut:
        textEdit->cut();
        break;
    case ccCopy:
        textEdit->copy();
        break;
    case ccPaste:
        textEdit->paste();
        break;
    case ccSelectAll:
        textEdit->selectAll();
        break;
    case ccTreePanelWidth:
        setTreePanelWidth(message.arg);
        m_treeWidthChosen = true;
        showTreePanel();
        break;
    default:
        ChildWindow::childCommand(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Window state

void XmlEditorWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::writeWindowState(ini, section, index);
    ini.writeInteger(section, key("edtw", index), treePanelWidth());
    ini.writeBool(section, key("edtv", index), treePanelVisible());
}

void XmlEditorWindow::readWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    ChildWindow::readWindowState(ini, section, index, maximized);
    setTreePanelWidth(ini.readInteger(section, key("edtw", index), DefaultTreePanelWidth));
    m_treeWidthChosen = ini.valueExists(section, key("edtw", index));
    if (ini.readBool(section, key("edtv", index), false))
        showTreePanel();
}

bool XmlEditorWindow::treePanelVisible() const
{
    return !treePanel->isHidden();
}

int XmlEditorWindow::treePanelWidth() const
{
    return m_treeWidth;
}

void XmlEditorWindow::setTreePanelWidth(int width)
{
    m_treeWidth = std::max(width, int(MinimumTreePanelWidth));
    applyTreePanelWidth();
}

void XmlEditorWindow::applyTreePanelWidth()
{
    const int total = treeSplitter->width();
    if (total <= 0 || !treePanelVisible())
        return;
    const int panel = std::min(m_treeWidth, std::max(int(MinimumTreePanelWidth), total - 20));
    treeSplitter->setSizes({panel, std::max(1, total - panel - treeSplitter->handleWidth())});
}

// ---------------------------------------------------------------------------
// The trees

bool XmlEditorWindow::buildXmlTrees()
{
    auto document = std::make_shared<XmlDocument>();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = document->load(fileName, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The trees keep what they showed.
        DialogService::showMessage(QStringLiteral("Cannot build the XML tree of ") + fileName + QStringLiteral(":\r")
                                       + error,
                                   this);
        return false;
    }
    m_document = document;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    elementTree->setUpdatesEnabled(false);
    nameList->clear();
    elementModel->build(m_document, attributesCheck->isChecked(), unescapedCheck->isChecked());
    elementTree->expandEveryParent();
    elementTree->setUpdatesEnabled(true);
    // A new tree starts at its first node and its left edge, wherever the
    // last one was scrolled to.
    elementTree->scrollToTop();
    elementTree->horizontalScrollBar()->setValue(elementTree->horizontalScrollBar()->minimum());

    const QStringList sorted = elementModel->sortedNames();
    nameTree->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(sorted.size());
    for (const QString &name : sorted) {
        const int number = elementModel->nameNumber(name);
        auto *listItem = new QListWidgetItem(name);
        listItem->setData(Qt::UserRole, number);
        nameList->addItem(listItem);
        auto *treeItem = new QTreeWidgetItem(QStringList{name});
        treeItem->setData(0, Qt::UserRole, number);
        treeItem->setIcon(0, treeIcon(number));
        items << treeItem;
    }
    nameTree->addTopLevelItems(items);
    QApplication::restoreOverrideCursor();
    fitTreePanelToCaptions();
    return true;
}

void XmlEditorWindow::fitTreePanelToCaptions()
{
    // Until the user chose a width, the panel opens as wide as the captions
    // need, up to half the window.
    if (m_treeWidthChosen || !treePanelVisible() || treeSplitter->width() <= 0)
        return;
    elementTree->resizeColumnToContents(0);
    const int needed = elementTree->header()->sectionSize(0) + 2 * elementTree->frameWidth()
                       + elementTree->verticalScrollBar()->sizeHint().width() + 4;
    const int width = std::min(needed, treeSplitter->width() / 2);
    if (width > m_treeWidth) {
        m_treeWidth = width;
        applyTreePanelWidth();
    }
}

void XmlEditorWindow::selectNodesOfNumber(int number)
{
    QItemSelectionModel *selection = elementTree->selectionModel();
    const QItemSelection nodes = elementModel->selectionOfImage(number);
    selection->select(nodes, QItemSelectionModel::ClearAndSelect);
    if (!nodes.isEmpty()) {
        selection->setCurrentIndex(nodes.first().topLeft(), QItemSelectionModel::NoUpdate);
        elementTree->scrollTo(nodes.first().topLeft());
    }
    elementTree->setFocus(Qt::OtherFocusReason);
}

void XmlEditorWindow::showTreePanel()
{
    treePanel->show();
    applyTreePanelWidth();
    if (elementModel->nodeCount() > 0) {
        if (theSharedServices)
            theSharedServices->codeTreeReady = true;
    } else {
        refreshTreePanel();
    }
    editorStatusBar->update();
}

void XmlEditorWindow::refreshTreePanel()
{
    if (!treePanelVisible())
        return;
    saveText(fileName, DocumentFile::Occasion::Step);
    editorStatusBar->panels[4].text = targetChip;
    editorStatusBar->update();
    if (theSharedServices)
        theSharedServices->codeTreeReady = true;
}

void XmlEditorWindow::treeKey()
{
    if (treePanelVisible())
        refreshTreePanel();
    else
        showTreePanel();
}

void installXmlEditor()
{
    ChildFactoryRegistry::registerFactory(ItemKind::XmlEditor, [](QWidget *parent) -> ChildWindow * {
        return new XmlEditorWindow(parent);
    });
}

} // namespace zorvo
