/*
 * Runs the vector diagram editor window: it builds the tree, canvas, code pane and palettes and
 * turns menu entries, keys and main window commands into edits of the page container. activePage
 * and activeLayer choose the layer that is edited, with layer -1 standing for the overlay of all
 * pages. Object edits such as grouping change the layer and then call objectsChanged, which
 * records the undo step and asks for a repaint. Tree nodes hold bare object pointers, so the tree
 * has to be rebuilt when objects are added or freed. Saving goes through m_file, and modifiedCount
 * decides whether there is anything to write.
 */
#include "diagram/editor/diagram_editor_window.h"

#include "platform/small_helpers.h"
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/save_with_backup.h"
#include "diagram/editor/page_dialogs.h"
#include "diagram/editor/property_editor.h"
#include "expression/value_edits.h"
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/image_plugin_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "diagram/model/composite_objects.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/state_machine_objects.h"
#include "diagram/statemachine/state_machine_codegen.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/widgets/expression_window.h"
#include "diagram/widgets/message_form.h"
#include "editor/highlight/lexers.h"
#include "editor/highlight/word_list_highlighter.h"
#include "platform/round_int.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "platform/write_failure_log.h"
#include "shell/child/child_factory.h"
#include "shell/child/template_child_window.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPageLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// Put into activePage before setActivePage when the pages themselves were replaced: with the old
// index still there, setActivePage would take the call for no change and return.
constexpr int NoIndex = -1;
const QColor EditorSkyBlue(0xA6, 0xCA, 0xF0);

// The tree node's data roles: the object a node stands for.
constexpr int ObjectRole = Qt::UserRole + 1;

// Page and layer nodes carry no object. Their role is unset, and an empty variant reads as a null
// pointer, so they give null just as a null item does.
DiagramObject *nodeObject(const QTreeWidgetItem *item)
{
    return item ? static_cast<DiagramObject *>(item->data(0, ObjectRole).value<void *>()) : nullptr;
}

// Counts the parents: 0 is a page, 1 a layer, 2 an object of a layer, and 3 or more a member of a
// group. A null item also gives 0, so a caller that must tell it from a page tests the item
// itself.
int nodeLevel(const QTreeWidgetItem *item)
{
    int level = 0;
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// The tree's pages and layers with the number the side file keeps their
// expansion under ("treenode<n>"): a page's number, then each of its layers',
// the numbers of the objects below a layer skipped.
template <typename Visit>
void forEachStoredNode(const QTreeWidget *tree, Visit visit)
{
    // A first page with two layers of 3 and 1 objects gets 0, its layers get 1 and 5, and the next
    // page gets 7. Members inside a group are not counted. The numbers depend on the object
    // counts, so reading and writing have to walk the same tree to agree.
    int index = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *page = tree->topLevelItem(i);
        visit(page, index);
        ++index;
        for (int j = 0; j < page->childCount(); ++j) {
            QTreeWidgetItem *layer = page->child(j);
            visit(layer, index);
            index += 1 + layer->childCount();
        }
    }
}

QString treeNodeKey(int index)
{
    return QStringLiteral("treenode%1").arg(index);
}

// The number of a key as treeNodeKey spells it (in any case), or -1 for any
// other key.
int treeNodeIndex(const QString &key)
{
    const QLatin1String prefix("treenode");
    if (!key.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    // Comparing with the number's own spelling turns away keys that toInt would accept but
    // treeNodeKey does not write: "treenode7" gives 7, while "treenode007" and "treenode+7" give
    // -1. Keys of that kind are then left alone when old keys are deleted.
    const QStringView digits = QStringView(key).mid(prefix.size());
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && n >= 0 && digits == QString::number(n) ? n : -1;
}

QString languageName(int language)
{
    switch (language) {
    case 0: return QStringLiteral("none");
    case 1: return QStringLiteral("JAL");
    case 2: return QStringLiteral("Delphi");
    default: return QString();
    }
}

QColor fromBgrColor(uint32_t c) { return colorFromValue(c); }

// The shipped personal palette copied beside the settings file. A copy that
// cannot be written is told with the other files at the program's end.
void copyShippedPalette(const QString &shipped, const QString &personal)
{
    // The file is read into memory as a whole, so a size limit of 64 MiB (67108864 bytes) bounds
    // that. A larger or unreadable file is passed over without a message, and the personal copy is
    // simply not made.
    constexpr qint64 largestPalette = 64 * 1024 * 1024;
    QFile in(shipped);
    if (!in.open(QIODevice::ReadOnly) || in.size() > largestPalette)
        return;
    const QByteArray bytes = in.readAll();
    QString error;
    if (!writeFileAtomically(personal, bytes, &error))
        WriteFailureLog::note(personal, error);
}

} // namespace

// One set of hooks for all diagram windows, created at the first call. A hook that is set takes
// the place of a dialog, as the file name question in saveAs and the resolution question in
// exportPage show; an empty one leaves the dialog in use.
DiagramEditorWindow::Hooks &DiagramEditorWindow::hooks()
{
    static Hooks h;
    return h;
}

DiagramEditorWindow::DiagramEditorWindow(QWidget *parent) : ChildWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    languageCaption = QStringLiteral("Vector Editor");
    settingsCaption = QStringLiteral("Vector Editor Settings");
    helpFile = QStringLiteral("zorvo_frame.html");
    childType = ctVectorEditor;
    kind = ItemKind::VectorEditor;
    // Holds closeQuery back until the first formActivate clears it, except after a failed open.
    awaitingFirstActivation = true;
    // Pixels per design unit, with 64008 units to the inch. At 96 dpi this is about 0.0015, so a
    // page 480060 units wide (7.5 inches) takes 720 pixels at a zoom of 1.
    screenScale = logicalDpiX() / 64008.0;
    buildLayout();
    buildMenus();

    // The shipped libraries and the user's own (saved in the data folder), by name.
    diagramLibraryDir = userDataDir() + QStringLiteral("Diagram_Libs/");
    QStringList palettes = QDir(exeDir + QStringLiteral("Diagram_Libs/")).entryList({QStringLiteral("*.qzt")}, QDir::Files);
    palettes += QDir(diagramLibraryDir).entryList({QStringLiteral("*.qzt")}, QDir::Files);
    palettes.sort(Qt::CaseInsensitive);
    // A library found in both folders gets one entry. The list keeps names without a folder;
    // selectLibraryPalette finds the file again from the name.
    palettes.removeDuplicates();
    for (const QString &name : palettes)
        templatesCombo->addItem(removeExtension(name));
    // The spin box counts the same positions as the combo box. Without a library the range is 0 to
    // 0 rather than ending at -1.
    templatesUpDown->setRange(0, std::max(0, int(palettes.size()) - 1));
    readSettings();
    // Palettes show their objects at 35 % of the size on the page: at 96 dpi an inch takes about
    // 34 pixels. The scale must be set before a palette is selected, because PaletteFrame::refresh
    // sizes the frame from it.
    paletteContext.scaleX = paletteContext.scaleY = screenScale * 0.35;
    paletteContext.printing = true;
    paletteContext.font = QFont(QStringLiteral("Arial"), 8);
    canvasContext.font = paletteContext.font;
    selectLibraryPalette(0);

    // A changed document is saved whenever the window loses activation.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // Reacts to the change from active to inactive alone, so other state changes such as
        // maximizing an inactive window save nothing. The inner function can run after this
        // signal, which is why it looks at m_closed a second time.
        if ((before & Qt::WindowActive) && !(now & Qt::WindowActive) && !m_closed) {
            // A question about the file comes once the other window is shown.
            m_file.saveWhenLeft(modifiedCount != 0, [this] {
                if (m_closed)
                    return;
                saveDocumentFile(fileName, DocumentFile::Occasion::Leave);
            });
        }
    });

    // What FormShow does: an empty one-page document at 100 %.
    container.reset();
    diagramFileName.clear();
    resetView();
}

DiagramEditorWindow::~DiagramEditorWindow()
{
    // The tree's nodes point at objects; take them away first.
    if (treeView)
        treeView->clear();
}

// --- layout -------------------------------------------------------------------

void DiagramEditorWindow::buildLayout()
{
    // The order in which the panes are created gives their places in the splitter: tree 0, drawing
    // with code pane 1, palettes 2. The stretch factors below and the three sizes in setTreeWidth
    // count on it.
    auto *root = new QWidget;
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    mainSplitter = new QSplitter(Qt::Horizontal, root);
    rootLayout->addWidget(mainSplitter, 1);

    treeView = new QTreeWidget(mainSplitter);
    treeView->setObjectName(QStringLiteral("TreeView"));
    treeView->setHeaderHidden(true);
    treeView->setFrameShape(QFrame::NoFrame);
    treeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // From here on eventFilter can be called while later widgets do not exist yet. It passes
    // events straight to the base class until the library scroll box and the status bar are there.
    treeView->installEventFilter(this);
    connect(treeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { treeItemClicked(item); });
    connect(treeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { treeItemRenamed(item); });
    connect(treeView, &QTreeWidget::customContextMenuRequested, this, [this](QPoint p) {
        QTreeWidgetItem *item = treeView->itemAt(p);
        QMenu *menu = item && nodeLevel(item) >= 2 ? objectMenu : pageMenu;
        menu->popup(treeView->viewport()->mapToGlobal(p));
    });

    codeSplitter = new QSplitter(Qt::Vertical, mainSplitter);
    drawPanel = new QWidget(codeSplitter);
    drawPanel->setObjectName(QStringLiteral("drawpanel"));
    drawPanel->installEventFilter(this);
    canvasFrame = new DiagramCanvas(this);
    // The canvas constructor takes no parent, so the panel becomes its owner here. layoutCanvas
    // then places it by hand together with the scroll bars, as the panel has no layout.
    canvasFrame->setParent(drawPanel);
    canvasFrame->installEventFilter(this);
    scrollBarX = new QScrollBar(Qt::Horizontal, drawPanel);
    scrollBarY = new QScrollBar(Qt::Vertical, drawPanel);
    for (QScrollBar *bar : {scrollBarX, scrollBarY}) {
        bar->setSingleStep(16);
        bar->setPageStep(128);
        connect(bar, &QScrollBar::valueChanged, this, [this] { redraw(); });
    }
    // Created after the canvas, so it lies above it in the stacking order of the panel and covers
    // the drawing when shown.
    inPlaceEditor = new QPlainTextEdit(drawPanel);
    inPlaceEditor->setObjectName(QStringLiteral("inPlaceEditor"));
    inPlaceEditor->setStyleSheet(QStringLiteral("background: #FFFFE1;"));
    inPlaceEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inPlaceEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inPlaceEditor->hide();
    inPlaceEditor->installEventFilter(this);

    codePane = new QsciScintilla(codeSplitter);
    codePane->setObjectName(QStringLiteral("codePane"));
    codePane->setFont(QFont(QStringLiteral("Courier New"), 10));
    codePane->hide();
    jalHighlighter = new JalHighlighter(this);
    jalLexer = new TokenLexer(jalHighlighter, this);
    pascalLexer = new QsciLexerPascal(this);
    codePane->setLexer(jalLexer);

    paletteColumn = new QWidget(mainSplitter);
    paletteColumn->setObjectName(QStringLiteral("paletteColumn"));
    paletteColumn->setMinimumWidth(132);
    auto *column = new QVBoxLayout(paletteColumn);
    column->setContentsMargins(2, 2, 2, 2);
    auto *buttons = new QHBoxLayout;
    auto button = [&](const QString &text, const QString &tip) {
        auto *b = new QToolButton(paletteColumn);
        b->setText(text);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    zoomOutButton = button(QStringLiteral("-"), QStringLiteral("Zoom OUT"));
    zoomInButton = button(QStringLiteral("+"), QStringLiteral("Zoom IN"));
    fullPageButton = button(QStringLiteral("[]"), QStringLiteral("Full Page"));
    gridButton = button(QStringLiteral("#"), QStringLiteral("toggle Grid"));
    previewButton = button(QStringLiteral("P"), QStringLiteral("Toggle Preview"));
    gridButton->setCheckable(true);
    previewButton->setCheckable(true);
    column->addLayout(buttons);
    connect(zoomOutButton, &QToolButton::clicked, this, [this] { zoomOut(); });
    connect(zoomInButton, &QToolButton::clicked, this, [this] { zoomIn(); });
    connect(fullPageButton, &QToolButton::clicked, this, [this] { zoomFullPage(); });
    // The button and the menu entry both show settings.showGrid, and each handler sets the other.
    // That does not loop: setChecked emits neither clicked nor triggered, the signals these
    // handlers are connected to.
    connect(gridButton, &QToolButton::clicked, this, [this] {
        settings.showGrid = gridButton->isChecked();
        gridVisibleAction->setChecked(settings.showGrid);
        redraw();
    });
    connect(previewButton, &QToolButton::clicked, this, [this] { redraw(); });
    // A right click on the grid button opens the page and grid settings.
    gridButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridButton, &QToolButton::customContextMenuRequested, this, [this] { editPageProperties(); });

    auto *paletteSplitter = new QSplitter(Qt::Vertical, paletteColumn);
    const QString hint = QStringLiteral("Template palette - drag objects from here to diagram");
    personalScrollBox = new QScrollArea(paletteSplitter);
    personalScrollBox->setObjectName(QStringLiteral("TemplateScrollBox"));
    personalScrollBox->setToolTip(hint);
    personalScrollBox->setBackgroundRole(QPalette::Base);
    personalScrollBox->setStyleSheet(QStringLiteral("QScrollArea { background: #A6CAF0; }"));
    // The frame is given a pointer to a sheet that is a member of the window. The null parent is
    // temporary, since setWidget makes the scroll area the owner.
    personalFrame = new PaletteFrame(this, &personalSheet, nullptr);
    personalFrame->setObjectName(QStringLiteral("MyTemplateFrame"));
    personalScrollBox->setWidget(personalFrame);
    personalScrollBox->viewport()->installEventFilter(this);

    auto *libraryBox = new QWidget(paletteSplitter);
    auto *libraryLayout = new QVBoxLayout(libraryBox);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    auto *comboRow = new QHBoxLayout;
    templatesCombo = new QComboBox(libraryBox);
    templatesCombo->setObjectName(QStringLiteral("Combo_templates"));
    templatesUpDown = new QSpinBox(libraryBox);
    templatesUpDown->setObjectName(QStringLiteral("UpDown_templates"));
    templatesUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    templatesUpDown->setMaximumWidth(40);
    comboRow->addWidget(templatesCombo, 1);
    comboRow->addWidget(templatesUpDown);
    libraryLayout->addLayout(comboRow);
    // The activated signal comes from the user's choice alone. The setCurrentIndex call inside
    // selectLibraryPalette therefore does not call this again.
    connect(templatesCombo, &QComboBox::activated, this, [this](int i) { selectLibraryPalette(i); });
    connect(templatesUpDown, &QSpinBox::valueChanged, this, [this](int i) {
        // selectLibraryPalette moves the combo box to the chosen index before it touches the spin
        // box, so an equal index means that the palette is in use already.
        if (i >= 0 && i != templatesCombo->currentIndex())
            selectLibraryPalette(i);
    });
    libraryScrollBox = new QScrollArea(libraryBox);
    libraryScrollBox->setObjectName(QStringLiteral("libraryScrollBox"));
    libraryScrollBox->setToolTip(hint);
    libraryScrollBox->setStyleSheet(QStringLiteral("QScrollArea { background: #A6CAF0; }"));
    libraryFrame = new PaletteFrame(this, &librarySheet, nullptr);
    libraryFrame->setObjectName(QStringLiteral("TemplateFrame"));
    libraryScrollBox->setWidget(libraryFrame);
    libraryScrollBox->viewport()->installEventFilter(this);
    libraryLayout->addWidget(libraryScrollBox, 1);
    column->addWidget(paletteSplitter, 1);

    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 1);
    mainSplitter->setStretchFactor(2, 0);
    mainSplitter->setSizes({160, 600, 160});
    mainSplitter->installEventFilter(this);

    statusBar = new StatusPanelBar(root);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->installEventFilter(this);
    // In order: object name, pointer position, target language and the code command.
    // layoutStatusPanels, statusPanelPressed and the colour function below address the panels by
    // these positions, so a panel put in between would shift all of them.
    statusBar->panels = {{200, QString(), true}, {130, QString(), false}, {50, QStringLiteral("none"), true},
                         {120, QString(), true}};
    // The preferences are read from the settings file on each call, so a changed colour shows at
    // the next paint without a message to this window. With no settings file the defaults of
    // GlobalPrefsValues apply.
    statusBar->panelColor = [this](int n) -> BgrColor {
        GlobalPrefsValues prefs;
        if (!settingsPath.isEmpty())
            prefs.read(IniFile(settingsPath));
        if (n == 0 && fileExt == QLatin1String("qzt"))
            return prefs.statusbarPassive;
        if (n == 2 || (n == 3 && targetLanguage != 0))
            return prefs.statusbarActive;
        return BgrColor(0xF0F0F0);
    };
    connect(statusBar, &StatusPanelBar::panelPressed, this, [this](int panel) { statusPanelPressed(panel); });
    rootLayout->addWidget(statusBar);
    setWidget(root);
}

void DiagramEditorWindow::buildMenus()
{
    // The shortcuts given in this menu are also the key table of eventFilter, which compares a
    // pressed key with the actions standing directly in it. Actions of the submenus are not
    // searched, so a shortcut placed there would not work by that way.
    objectMenu = new QMenu(this);
    objectMenu->setObjectName(QStringLiteral("PopupMenu_Object"));
    objectMenu->addAction(QStringLiteral("Properties..."), QKeySequence(Qt::ALT | Qt::Key_Return), this,
                          [this] { editProperties(); });
    objectMenu->addAction(QStringLiteral("Add Current LINK"), this, [this] { addCurrentLink(); });
    objectMenu->addSeparator();
    objectMenu->addAction(QStringLiteral("Bring to front"), this, [this] {
        // The order of drawing is the order of the layer's list, which the tree shows as well;
        // hence the request to rebuild the tree.
        currentLayer().bringSelectedToFront();
        objectsChanged(QStringLiteral("Bring to front"), true);
    });
    objectMenu->addAction(QStringLiteral("Send to back"), this, [this] {
        currentLayer().sendSelectedToBack();
        objectsChanged(QStringLiteral("Send to back"), true);
    });
    objectMenu->addAction(QStringLiteral("Group"), QKeySequence(Qt::CTRL | Qt::Key_G), this, [this] { groupSelection(); });
    objectMenu->addAction(QStringLiteral("Ungroup"), QKeySequence(Qt::CTRL | Qt::Key_U), this,
                          [this] { ungroupSelection(); });
    QMenu *rotateMenu = objectMenu->addMenu(QStringLiteral("Rotate"));
    const char *rotations[] = {"Mirror", "Flip", "Rotate 90\u00b0", "Rotate 180\u00b0", "Rotate 270\u00b0"};
    // The position in the list is the operation code: Mirror is passed as 1 and Rotate 270 as 5.
    // Code 6 with an angle belongs to the entry below, so a new name may not be inserted without
    // changing rotateSelection.
    for (int i = 0; i < 5; ++i)
        rotateMenu->addAction(QString::fromUtf8(rotations[i]), this, [this, i] { rotateSelection(i + 1); });
    rotateMenu->addAction(QStringLiteral("Any angle..."), this, [this] {
        long double value = 45;
        if (inputFloatDialog(QStringLiteral("Rotate"), QStringLiteral("Rotation angle:"), value, -1000, 1000, 120, this))
            rotateSelection(6, double(value));
    });
    QMenu *alignMenu = objectMenu->addMenu(QStringLiteral("Align"));
    const char *aligns[] = {"Left", "Center", "Right", "Top", "Center", "Bottom", "Fill"};
    // Again the position plus one is the code. The two entries named Center differ by it alone: 2
    // is the one between Left and Right, 5 the one between Top and Bottom.
    for (int i = 0; i < 7; ++i)
        alignMenu->addAction(QString::fromLatin1(aligns[i]), this, [this, i] { alignSelection(i + 1); });
    QMenu *convertMenu = objectMenu->addMenu(QStringLiteral("Convert"));
    convertMenu->addAction(QStringLiteral("Convert to polygon"), this, [this] { convertToPolygon(); });
    convertMenu->addAction(QStringLiteral("Convert to metafile"), this, [this] {
        // An exception must not leave a slot, because Qt's event dispatch is not made to carry it.
        // The handler turns it into a message here; the same commands sent by the main window are
        // caught in childCommand.
        try {
            convertToMetafile();
        } catch (const Exception &e) {
            DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
        }
    });
    objectMenu->addSeparator();
    objectMenu->addAction(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), this, [this] { cutSelection(); });
    objectMenu->addAction(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), this, [this] { copySelection(); });
    objectMenu->addAction(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), this, [this] {
        try {
            paste();
        } catch (const Exception &e) {
            DialogService::showMessage(e.message(), this);
        }
    });
    objectMenu->addAction(QStringLiteral("Paste As ..."), this, [this] {
        try {
            paste(1);
        } catch (const Exception &e) {
            DialogService::showMessage(e.message(), this);
        }
    });
    objectMenu->addAction(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete), this, [this] { deleteSelection(); });
    objectMenu->addAction(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), this, [this] {
        currentLayer().selectAll();
        selectObject(currentLayer().lastSelected());
        redraw();
    });

    pageMenu = new QMenu(this);
    pageMenu->setObjectName(QStringLiteral("PopupMenu_page"));
    pageMenu->addAction(QStringLiteral("Page / Editor Settings"), this, [this] { editPageProperties(); });
    QAction *newPageAction = pageMenu->addAction(QStringLiteral("New page"), this, [this] { newPage(); });
    QAction *rearrangeAction =
        pageMenu->addAction(QStringLiteral("Rearrange pages ..."), this, [this] { rearrangePages(); });
    QAction *newLayerAction = pageMenu->addAction(QStringLiteral("New Layer"), this, [this] { newLayer(); });
    pageMenu->addAction(QStringLiteral("Save Layer as Library"), this, [this] {
        if (currentLayer().Count == 0) {
            DialogService::showMessage(QStringLiteral("This layer contains no information."), this);
            return;
        }
        Hooks &h = hooks();
        const QString filter = QStringLiteral("Diagram Libraries (*.qzt)");
        QDir().mkpath(diagramLibraryDir);
        const QString name = h.saveFileName ? h.saveFileName(this, filter, diagramLibraryDir, QStringLiteral("qzt"))
                                            : QFileDialog::getSaveFileName(this, QString(), diagramLibraryDir, filter);
        if (name.isEmpty())
            return;
        // Written as the document is: refused, failed and told by its owner.
        const QString library = extractExtension(name).isEmpty() ? name + QStringLiteral(".qzt") : name;
        // modifiedCount is left as it is: a library holds a copy of one layer, so the document
        // itself still has its changes to save.
        m_file.save(library, DocumentFile::Occasion::SaveAs,
                    contentWrittenBy([this](const QString &file, const QString &backup) {
                        saveLayerAsLibrary(file, backup);
                    }));
    });
    gridVisibleAction = pageMenu->addAction(QStringLiteral("Grid Visible"), this, [this] {
        settings.showGrid = gridVisibleAction->isChecked();
        gridButton->setChecked(settings.showGrid);
        redraw();
    });
    gridVisibleAction->setCheckable(true);
    pageMenu->addAction(QStringLiteral("Paste"), this, [this] {
        try {
            paste();
        } catch (const Exception &e) {
            DialogService::showMessage(e.message(), this);
        }
    });
    pageMenu->addAction(QStringLiteral("Paste As ..."), this, [this] {
        try {
            paste(1);
        } catch (const Exception &e) {
            DialogService::showMessage(e.message(), this);
        }
    });
    // The evaluator works on the global symbol table; what it returns does
    // not change the diagram.
    pageMenu->addAction(QStringLiteral("Insert Math Plot ..."), this,
                        [this] { executeExpressionEvaluator(nullptr, {}, this); });
    // Pages and layers are offered for .qzd documents, since a palette file holds a single list of
    // objects. A page takes at most three layers and the overlay none, which newLayer checks again
    // for itself.
    connect(pageMenu, &QMenu::aboutToShow, this, [this, newPageAction, newLayerAction, rearrangeAction] {
        const bool document = fileExt == QLatin1String("qzd");
        newPageAction->setEnabled(document);
        rearrangeAction->setEnabled(document);
        newLayerAction->setEnabled(document && activeLayer >= 0 && currentPage().Count < 3);
    });
    connect(objectMenu, &QMenu::aboutToShow, this, [this] {
        // The entries are recognized by their visible text, so renaming one in the menu means
        // changing it here too.
        for (QAction *a : objectMenu->actions())
            if (a->text() == QLatin1String("Delete") || a->text() == QLatin1String("Cut")
                || a->text() == QLatin1String("Copy"))
                a->setEnabled(activeObject != nullptr);
    });

    languageMenu = new QMenu(this);
    languageMenu->setObjectName(QStringLiteral("Popup_language"));
    const char *names[] = {"none", "JAL", "Delphi", "PICbsc"};
    // The position is the number kept in targetLanguage and written to the side file, so the order
    // of the names cannot be changed without reading old files differently.
    for (int i = 0; i < 4; ++i)
        languageMenu->addAction(QString::fromLatin1(names[i]), this, [this, i] { chooseTargetLanguage(i); });
    m_canvasMenu = pageMenu;
}

// --- settings and view state ------------------------------------------------

void DiagramEditorWindow::readSettings()
{
    if (settingsPath.isEmpty())
        return;
    const IniFile ini(settingsPath);
    // The undo limit, the grid button, the menu entry and the tab colour are copies of values in
    // settings and are brought in line here. The same path serves the constructor and
    // ccReloadSettings on a window in use. Without a settings path the values stay as they are.
    settings.read(ini, defaultTreeWidth());
    undo.limit = settings.undoHistory;
    gridButton->setChecked(settings.showGrid);
    gridVisibleAction->setChecked(settings.showGrid);
    tabColor = settings.tabColor;
    setTreeWidth(settings.treeWidth);
    layoutStatusPanels();
    redraw();
}

int DiagramEditorWindow::defaultTreeWidth() const
{
    // Room for a page's objects two levels in: "All Pages", "OverLay" and
    // object names such as "Rectangle 12" stay whole.
    const QFontMetrics metrics(treeView->font());
    return std::max(160, treeView->indentation() * 3 + metrics.horizontalAdvance(QStringLiteral("Rounded rectangle 00")));
}

int DiagramEditorWindow::treeWidth() const
{
    // While a requested width waits for the splitter's layout, that request is the answer.
    // Otherwise a save made before the window is shown would store the splitter's provisional
    // size.
    return m_treeWidthPending ? m_treeWidth : std::max(1, mainSplitter->sizes().value(0, 1));
}

void DiagramEditorWindow::setTreeWidth(int width)
{
    m_treeWidth = std::max(1, width);
    // A splitter not laid out yet shares its later room by the sizes' weights,
    // so the width is applied once it has its own.
    const int total = mainSplitter->width() - 2 * mainSplitter->handleWidth();
    const int palette = std::max(paletteColumn->minimumWidth(), paletteColumn->sizeHint().width());
    // A request made too early, or one that does not fit beside the palette column, is kept in
    // m_treeWidth. eventFilter tries it again at each show or resize of the splitter until it can
    // be applied.
    m_treeWidthPending = !mainSplitter->isVisible() || total < m_treeWidth + palette;
    if (m_treeWidthPending)
        return;
    // The drawing gets what is left. With a splitter of 1000 pixels, two handles of 4, a tree of
    // 200 and a palette column of 132, the total is 992 and the drawing takes 660.
    mainSplitter->setSizes({m_treeWidth, total - m_treeWidth - palette, palette});
}

void DiagramEditorWindow::layoutStatusPanels()
{
    // Each panel is at least as wide as its longest text, so that nothing is
    // cut or runs into the next one; the object name takes the rest.
    const QFontMetrics metrics(statusBar->font());
    const int pad = 8;
    // A point far outside an A0 page, every digit drawn as a wide one.
    QString widestPosition = formatPointerPosition(QPoint(-4000000, -4000000), settings.displayUnits);
    for (QChar &c : widestPosition)
        if (c.isDigit())
            c = QLatin1Char('8');
    int languageWidth = 0;
    for (const char *name : {"none", "JAL", "Delphi", "PICbsc"})
        languageWidth = std::max(languageWidth, metrics.horizontalAdvance(QString::fromLatin1(name)));
    statusBar->panels[1].width = std::max(130, metrics.horizontalAdvance(widestPosition) + pad);
    statusBar->panels[2].width = std::max(50, languageWidth + pad);
    statusBar->panels[3].width = std::max(120, metrics.horizontalAdvance(QStringLiteral("Generate Code (F9)")) + pad);
    const int fixed = statusBar->panels[1].width + statusBar->panels[2].width + statusBar->panels[3].width;
    // In a window narrower than the fixed panels the name panel shrinks to 0 instead of getting a
    // negative width.
    statusBar->panels[0].width = std::max(0, statusBar->width() - fixed);
    statusBar->update();
}

void DiagramEditorWindow::writeSettings()
{
    if (settingsPath.isEmpty())
        return;
    IniFile ini(settingsPath);
    // The tree width and the tab colour live outside settings while the window runs and are
    // fetched just before writing.
    settings.treeWidth = treeWidth();
    settings.tabColor = tabColor;
    settings.write(ini);
    if (!ini.updateFile()) {
        DialogService::messageDlg(QStringLiteral("Cannot write %1: %2").arg(settingsPath, ini.errorString()),
                                  DlgType::Error, mbOK, this);
        WriteFailureLog::forget(settingsPath); // told now, not again at close
    }
    sendToMain(ccSettingsChanged);
}

QString DiagramEditorWindow::projectFileName() const
{
    return fileName.isEmpty() ? QString() : projectFileOf(fileName);
}

void DiagramEditorWindow::readViewState()
{
    const QString name = projectFileName();
    if (name.isEmpty())
        return;
    const IniFile ini(name);
    const QString &s = DiagramEditorSettings::Section;
    setTreeWidth(readIntegerInRange(ini, s, QStringLiteral("TreeView_width"), treeWidth(), 1));
    QList<int> codeSizes = codeSplitter->sizes();
    // The splitter reports one size for each pane, so two entries are the drawing and the code
    // pane.
    if (codeSizes.size() == 2) {
        codeSizes[1] = ini.readInteger(s, QStringLiteral("Panel_code_height"), std::max(codeSizes[1], 120));
        codeSplitter->setSizes(codeSizes);
    }
    chooseTargetLanguage(readIntegerInRange(ini, s, QStringLiteral("target language"), 0, 0, 3));
    const int palette = ini.readInteger(s, QStringLiteral("Combo_templates"), 0);
    // Index 0 was loaded by the constructor and need not be loaded twice. An index beyond the
    // list, as left by a library since removed, is passed over.
    if (palette > 0 && palette < templatesCombo->count())
        selectLibraryPalette(palette);
    // Expansion can be set on existing nodes alone, and their numbers come from the object counts.
    // The tree must therefore show the loaded document before the keys are looked up.
    rebuildTree();
    // A node without a key is folded (writeViewState leaves folded nodes out).
    forEachStoredNode(treeView, [&](QTreeWidgetItem *node, int index) {
        node->setExpanded(ini.readBool(s, treeNodeKey(index), false));
    });
}

// Returns an empty text when the side file was written or there was no place to write it, and the
// text of the failure otherwise. It shows no message itself, so that closeQuery can join the
// failure to its own question.
QString DiagramEditorWindow::writeViewState()
{
    const QString name = projectFileName();
    if (name.isEmpty())
        return QString();
    // A side file is written only where it can be: never beside a document
    // that may not be written, nor where the system refuses it (a refused
    // folder would otherwise be named once more at the program's close).
    if (!m_file.readOnlyReason().isEmpty()
        || !DocumentFile::writeRefusalOf(QFileInfo::exists(name) ? name : QFileInfo(name).absolutePath()).isEmpty())
        return QString();
    IniFile ini(name);
    const QString &s = DiagramEditorSettings::Section;
    ini.writeInteger(s, QStringLiteral("TreeView_width"), treeWidth());
    ini.writeInteger(s, QStringLiteral("Panel_code_height"), codeSplitter->sizes().value(1));
    ini.writeInteger(s, QStringLiteral("TemplateScrollBox_height"), personalScrollBox->height());
    ini.writeInteger(s, QStringLiteral("target language"), targetLanguage);
    ini.writeInteger(s, QStringLiteral("Combo_templates"), templatesCombo->currentIndex());
    // Only expanded nodes get a key, so that a diagram of many pages keeps a
    // side file of a few lines. The keys of nodes folded now or gone (all of
    // them in a file written before) go in one pass: the file reads back as
    // the tree is.
    std::vector<int> expanded;
    // The numbers arrive in ascending order, because forEachStoredNode counts upwards. The binary
    // search below needs that order.
    forEachStoredNode(treeView, [&](QTreeWidgetItem *node, int index) {
        if (node->isExpanded())
            expanded.push_back(index);
    });
    ini.deleteKeys(s, [&](const QString &key) {
        const int index = treeNodeIndex(key);
        // Keys that treeNodeIndex does not recognize give -1 and are kept, so other entries of the
        // section survive this pass.
        return index >= 0 && !std::binary_search(expanded.begin(), expanded.end(), index);
    });
    for (int index : expanded)
        ini.writeBool(s, treeNodeKey(index), true);
    if (ini.updateFile())
        return QString();
    // Told with the document's failure now, not once more with the files
    // written at the program's end.
    WriteFailureLog::forget(name);
    return DocumentFile::saveFailureText(name, ini.errorString());
}

// --- the child contract ---------------------------------------------------------

void DiagramEditorWindow::getCommands(CommandSet &commands)
{
    // Starts with all commands the editor can handle and removes those without something to work
    // on: undo and redo without a step, cut, copy and delete without an active object, and compile
    // while no language is chosen.
    commands = makeCommandSet({1, 2, 4, 5, 6, 7, 12, 13, 14, 15, 16, 18, 19, 31, 32, 33, 34, 35, 36, 37, 38, 39, 91,
                               92, 101});
    if (undo.undoCount < 1)
        commands.reset(ccUndo);
    if (undo.redoCount < 1)
        commands.reset(ccRedo);
    if (!activeObject) {
        commands.reset(ccCut);
        commands.reset(ccCopy);
        commands.reset(ccDelete);
    }
    if (targetLanguage == 0)
        commands.reset(ccCompile);
    Commands = commands;
}

void DiagramEditorWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    kind = ItemKind::VectorEditor;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    menusStale = true;
    diagramFileName.clear();
    // Loading replaces the objects, so the active one must be let go first or activeObject would
    // point at freed memory.
    selectObject(nullptr);
    redraw();
    const bool exists = QFileInfo::exists(fileName);
    try {
        // An existing file with any other extension is read as a palette and shown as the single
        // layer of a one-page document. A name without a file takes the other branch, which loads
        // nothing and sets up the view for the new name.
        if (fileExt != QLatin1String("qzd") && exists) {
            // Loaded into a local sheet first: if reading throws, the container has not been
            // touched yet.
            TemplateSheet sheet;
            sheet.loadFromFile(fileName);
            container.reset();
            activePage = NoIndex;
            setActivePage(0);
            currentPage().width = sheet.width;
            // The sheet's extent becomes the page size. saveLayerAsLibrary goes the opposite way,
            // taking the width from the page and working out nextY from the objects.
            currentPage().height = sheet.nextY;
            setActiveLayer(0);
            // setActiveLayer has already taken a snapshot, but of the empty layer. It is dropped,
            // and a new one is taken once the copies are in place and unselected, so that undo
            // cannot lead back to an empty palette.
            undo.clear();
            currentLayer().appendCopiesOf(sheet);
            currentLayer().clearSelection();
            undo.pushSnapshot(currentLayer());
            modifiedCount = 0;
            updateScrollRanges();
            rebuildTree();
        } else {
            if (exists)
                container.loadFromFile(fileName);
            if (!container.fontName.isEmpty())
                canvasContext.font = QFont(container.fontName, container.fontSize > 0 ? container.fontSize : 8);
            else
                canvasContext.font = QFont(QStringLiteral("Arial"), 8);
            diagramFileName = fileName;
            resetView();
        }
    } catch (const Exception &e) {
        // Nothing of the file was taken over, and nothing may be written back
        // over it: the window closes without saving.
        QApplication::restoreOverrideCursor();
        // From now on saveDocumentFile writes nothing and closeQuery asks nothing, so the unread
        // file stays as it is on disk.
        m_openFailed = true;
        modifiedCount = 0;
        DialogService::messageDlg(QStringLiteral("%1\n%2").arg(e.message(), fileName), DlgType::Error, mbOK, this);
        // Queued, because openFile and its callers are still running and a closed window deletes
        // itself.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    QApplication::restoreOverrideCursor();
    if (fileName.isEmpty()) {
        m_file.openNothing(fileName);
    } else {
        m_file.openedAsBytes(fileName);
        // Edits of a file that may not be written are never saved over it:
        // the user knows from the start.
        if (exists)
            m_file.tellReadOnly();
    }
    // Comes last, since the stored expansion is applied to the pages and layers of the document
    // just loaded. The language kept there can also start code generation.
    readViewState();
}

void DiagramEditorWindow::saveFile(const QString &fileName)
{
    saveDocumentFile(fileName, DocumentFile::Occasion::Save);
}

void DiagramEditorWindow::saveOnTimer()
{
    saveDocumentFile(fileName, DocumentFile::Occasion::Timer);
}

DocumentFile::Content DiagramEditorWindow::fileContent()
{
    return contentWrittenBy([this](const QString &name, const QString &backup) { saveDocument(name, backup); });
}

// Turns a writer that throws into the callback form that DocumentFile expects: true on success, or
// false with the reason in error. The guard restores the cursor on each way out. The writer is
// captured by value, as the content outlives this call.
DocumentFile::Content
DiagramEditorWindow::contentWrittenBy(const std::function<void(const QString &name, const QString &backup)> &write)
{
    DocumentFile::Content content;
    content.write = [write](const QString &name, const QString &backup, QString *error) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            write(name, backup);
        } catch (const DocumentWriteError &e) {
            *error = e.reason;
            return false;
        } catch (const Exception &e) {
            *error = e.message();
            return false;
        }
        return true;
    };
    return content;
}

// Returns true when nothing remains to be saved, which includes an unchanged document, a failed
// open and a document without a name. False means that the changes are still unsaved. With failure
// given, the text of a write error is also stored there for the caller.
bool DiagramEditorWindow::saveDocumentFile(const QString &fileName, DocumentFile::Occasion occasion,
                                           QString *failure)
{
    if (modifiedCount == 0 || m_openFailed || fileName.isEmpty())
        return true;
    // A message box runs its own event loop, in which the timer or a change of window can ask for
    // another save. The flag turns such a nested call away while the first one is undecided.
    if (m_saving)
        return false; // a message of this save is up
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    // Nothing written (refused, failed, or kept from a file changed on
    // disk): the document stays modified.
    DocumentFile::Content content = fileContent();
    if (failure)
        content.failureText = [failure](const QString &name, const QString &reason) {
            // The assignment both fills the caller's string and yields the text that DocumentFile
            // gets back.
            return *failure = DocumentFile::saveFailureText(name, reason);
        };
    switch (m_file.save(fileName, occasion, content)) {
    case DocumentFile::Outcome::Saved:
        break;
    case DocumentFile::Outcome::Reloaded:
        reloadFromDisk();
        // The version on disk has replaced the edits and openFile has set modifiedCount to 0, so
        // nothing is left to save.
        return modifiedCount == 0;
    default:
        return false;
    }
    // Writing to another path is a copy. The document's own file is still behind, so its changes
    // go on counting as unsaved.
    if (sameDocumentPath(fileName, this->fileName))
        modifiedCount = 0;
    menusStale = true;
    ChildWindow::saveFile(fileName);
    return true;
}

void DiagramEditorWindow::reloadFromDisk()
{
    if (!fileName.isEmpty())
        openFile(fileName);
}

void DiagramEditorWindow::saveDocument(const QString &fileName, const QString &backupPath)
{
    if (extractExtension(fileName).toLower() != QLatin1String("qzd")) {
        // A palette holds one list of objects: whatever lies elsewhere in
        // the document is not written, and the user is told so.
        if (fileExt == QLatin1String("qzd") || objectsBesideCurrentLayer())
            DialogService::showMessage(QStringLiteral("Only the active layer will be saved as library file !!"), this);
        saveLayerAsLibrary(fileName, backupPath);
        return;
    }
    saveWithBackup(container, fileName, backupPath);
}

// Compares layers by address, which works for the overlay as well: when that is the current layer,
// the pages' layers are the ones looked through. Layers without objects do not count, since
// leaving them out loses nothing.
bool DiagramEditorWindow::objectsBesideCurrentLayer()
{
    const DiagramLayer *current = &currentLayer();
    if (&container.inheritedLayer() != current && container.inheritedLayer().Count > 0)
        return true;
    for (int32_t p = 0; p < container.Count; ++p)
        for (int32_t l = 0; l < container[p]->Count; ++l)
            if ((*container[p])[l] != current && (*container[p])[l]->Count > 0)
                return true;
    return false;
}

void DiagramEditorWindow::saveLayerAsLibrary(const QString &fileName, const QString &backupPath)
{
    TemplateSheet sheet;
    sheet.width = currentPage().width;
    // The sheet gets copies, so it can be freed at the end of the function without touching the
    // layer's own objects.
    sheet.appendCopiesOf(currentLayer());
    sheet.updateNextY();
    saveWithBackup(sheet, fileName, backupPath);
}

bool DiagramEditorWindow::closeQuery()
{
    if (m_closed)
        return true;
    // Until its first activation the window is still being set up; a window
    // whose file could not be read goes all the same.
    if (awaitingFirstActivation && !m_openFailed)
        return false;
    // Done before modifiedCount is looked at, so that text still open in the editor can count as a
    // change.
    endInPlaceEdit();
    if (!m_openFailed) {
        // The changes that could not be written: the question says why, or
        // only that they are not saved when no reason is known. The side
        // file goes with the document: a failure of it is named in that
        // question, or told on its own when the document needs none.
        bool sideFileWritten = false;
        QString sideFileFailure;
        if (!m_file.mayClose(modifiedCount != 0 && !fileName.isEmpty(), {}, [&](QString &failure) {
                QString documentFailure;
                // Reports success also when the save failed but no change is left. In that case
                // the side file has not been tried yet and is written after mayClose.
                if (saveDocumentFile(fileName, DocumentFile::Occasion::Close, &documentFailure) || modifiedCount == 0)
                    return DocumentFile::Outcome::Saved;
                // Means that the attempt was made, not that it worked. It stops the code below
                // from writing the side file a second time and from showing a failure that the
                // question has already named.
                sideFileWritten = true;
                sideFileFailure = writeViewState();
                if (!sideFileFailure.isEmpty())
                    failure = (documentFailure.isEmpty() ? DocumentFile::notSavedText(fileName) : documentFailure)
                              + QLatin1Char('\r') + sideFileFailure;
                return DocumentFile::Outcome::Failed;
            }))
            return false;
        if (!sideFileWritten)
            sideFileFailure = writeViewState();
        if (!sideFileWritten && !sideFileFailure.isEmpty())
            DialogService::showMessage(sideFileFailure, this);
    }
    // From here a repeated closeQuery answers at once, and the delayed save and reload functions
    // do nothing.
    m_closed = true;
    return true;
}

void DiagramEditorWindow::formActivate()
{
    if (awaitingFirstActivation) {
        awaitingFirstActivation = false;
        loadJalWordLists();
        if (!settingsPath.isEmpty()) {
            const QString personal = QFileInfo(settingsPath).absolutePath() + QStringLiteral("/Zorvo_default_diagram.qzt");
            const QString shipped = shippedFile(QStringLiteral("Zorvo_default_diagram.qzt"));
            // The shipped palette is copied when the user has none, so an existing personal file
            // is not overwritten.
            if (!QFileInfo::exists(personal) && QFileInfo::exists(shipped))
                copyShippedPalette(shipped, personal);
        }
        // showEvent may have filled this sheet already. Without clearing it, the default objects
        // would be added a second time.
        personalSheet.Clear();
        personalSheet.buildDefaultPalette();
        personalFrame->refresh();
    }
    ChildWindow::formActivate();
    // The file may have been changed or deleted by another program meanwhile.
    m_file.checkAfterActivation([this] {
        if (!m_closed && !m_openFailed && m_file.reloadOnActivation(modifiedCount != 0))
            reloadFromDisk();
    });
}

void DiagramEditorWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Picture formats from the plug-in folder of the settings, read once
        // per run however many diagram windows open.
        loadImagePluginsFromSettings(settingsPath);
        // A window can be shown before it is activated, and its palette should not be blank until
        // then. The count tells whether formActivate has been here first.
        if (personalSheet.Count == 0) {
            personalSheet.buildDefaultPalette();
            personalFrame->refresh();
        }
        layoutCanvas();
    }
}

void DiagramEditorWindow::childCommand(const ChildMessage &message)
{
    const int code = message.code;
    const int arg = message.arg;
    try {
        // Each command handled here returns by itself; a break goes on to the base class, which
        // takes the codes unknown to the editor. An exception from any command ends as a message
        // in the handler below.
        switch (code) {
        case ccSaveAs:
            saveAs();
            return;
        case ccPrint:
            print();
            return;
        case ccPrintPreview:
            previewButton->setChecked(true);
            redraw();
            return;
        case ccExport:
            exportPage();
            return;
        case ccUndo:
            undoRedo(true);
            return;
        case ccRedo:
            undoRedo(false);
            return;
        case ccDelete:
            deleteSelection();
            return;
        case ccCut:
            cutSelection();
            return;
        case ccCopy:
            copySelection();
            return;
        case ccPaste:
            paste();
            return;
        case ccPageSetup:
        case ccModuleSettings:
            editPageProperties();
            return;
        case ccPasteAs:
            paste(1);
            return;
        case ccInsertFile:
            insertPicture(true);
            return;
        case ccSelectAll:
            currentLayer().selectAll();
            selectObject(currentLayer().lastSelected());
            redraw();
            return;
        case ccClose:
            close();
            return;
        case ccCompile:
            generateCode();
            return;
        case ccSelectLink: {
            // The first object of a layer (in tree order) with that link,
            // chosen without telling the main window back.
            for (QTreeWidgetItemIterator it(treeView); *it; ++it) {
                // Depth 2 means the objects directly in a layer. Links of group members are not
                // looked at, in this search or in the one for removal.
                if (nodeLevel(*it) != 2)
                    continue;
                DiagramObject *obj = nodeObject(*it);
                if (obj && obj->link == arg) {
                    suppressLinkNotify = true;
                    treeView->setCurrentItem(*it);
                    treeItemClicked(*it);
                    // selectObject clears the flag by itself, but treeItemClicked can return
                    // before reaching it when the object is active already. Left set, the flag
                    // would silence the next link the user selects.
                    suppressLinkNotify = false;
                    return;
                }
            }
            return;
        }
        case ccRemoveLink:
            for (QTreeWidgetItemIterator it(treeView); *it; ++it) {
                DiagramObject *obj = nodeLevel(*it) == 2 ? nodeObject(*it) : nullptr;
                if (obj && obj->link == arg) {
                    // Zero stands for no link, as selectObject reports numbers above 0.
                    obj->link = 0;
                    redraw();
                    return;
                }
            }
            return;
        case ccReloadSettings:
            readSettings();
            return;
        default:
            break;
        }
    } catch (const Exception &e) {
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
        return;
    }
    ChildWindow::childCommand(message);
}

// --- pages, layers, selection ------------------------------------------------

DiagramPage &DiagramEditorWindow::currentPage() const
{
    DIAGRAM_ASSERT(activePage >= 0 && activePage < container.Count, "DiagramEditor");
    return *container[activePage];
}

// The reference follows activePage and activeLayer at the moment of the call. After either has
// changed it still names the old layer, so it should be fetched again. The overlay belongs to the
// container and needs no valid page.
DiagramLayer &DiagramEditorWindow::currentLayer() const
{
    if (activeLayer == -1)
        return container.inheritedLayer();
    DiagramPage &page = currentPage();
    DIAGRAM_ASSERT(activeLayer >= 0 && activeLayer < page.Count, "DiagramEditor");
    return *page[activeLayer];
}

void DiagramEditorWindow::setActivePage(int index)
{
    if (index == activePage)
        return;
    DIAGRAM_ASSERT(index >= 0 && index < container.Count, "DiagramEditor");
    activePage = index;
    canvasContext.pageIndex = index;
    canvasContext.container = &container;
    // The new page may have fewer layers than the old one. Index 0 is set first so that no code
    // called on the way uses an index that is out of range here.
    activeLayer = 0;
    setActiveLayer(0);
    updateScrollRanges();
}

void DiagramEditorWindow::setActiveLayer(int index)
{
    DIAGRAM_ASSERT(index >= -1 && index < currentPage().Count, "DiagramEditor");
    // Undo steps are taken from one layer and would be applied to whichever is current. Changing
    // the layer therefore ends the history, and a snapshot of the new layer becomes the state that
    // its first step can return to.
    undo.clear();
    selectObject(nullptr);
    activeLayer = index;
    undo.pushSnapshot(currentLayer());
    currentLayer().clearSelection();
    // During a tree click the clicked item is still in use by treeItemClicked, and a rebuild would
    // delete it.
    if (!treeClickBusy)
        rebuildTree();
    redraw();
    statusBar->update();
}

// Makes an object the active one, or none when given null. It sets the object's own selected flag
// but leaves the flags of others alone, so several objects can be selected while one is active.
// Callers that want a single selection clear the layer's selection first.
void DiagramEditorWindow::selectObject(DiagramObject *obj)
{
    if (obj)
        obj->selected = true;
    if (obj == activeObject)
        return;
    activeObject = obj;
    menusStale = true;
    redraw();
    if (!treeClickBusy && treeView) {
        const QSignalBlocker block(treeView);
        QTreeWidgetItem *node = obj ? nodeOf(obj) : nullptr;
        treeView->setCurrentItem(node);
        if (!node)
            treeView->clearSelection();
    }
    if (obj && obj->link > 0 && !suppressLinkNotify)
        postToMain(ccLinkSelected, obj->link);
    // The suppression is good for one change of selection.
    suppressLinkNotify = false;
}

void DiagramEditorWindow::redraw()
{
    // Tells the renderer that the picture is out of date, while update asks Qt for a paint event
    // later. Several calls within one event therefore cost a single paint, and edits may call this
    // freely.
    needsRepaint = true;
    if (canvasFrame)
        canvasFrame->update();
}

void DiagramEditorWindow::setTool(uint8_t t)
{
    if (t == tool)
        return;
    tool = t;
    canvasFrame->setCursor(t == PanTool ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void DiagramEditorWindow::setZoomPercent(double percent)
{
    const double z = percent / 100;
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // as well. The accepted range is 0.01 to 10000 percent.
    if (!(z >= 0.0001 && z <= 100))
        throw Exception(QStringLiteral("Invalid numeric value"));
    zoom = z;
    canvasContext.scaleX = canvasContext.scaleY = screenScale * zoom;
    updateScrollRanges();
}

void DiagramEditorWindow::zoomIn()
{
    // The limit is tested before the step, so the last step can pass it: 9.9 becomes 11.88 and
    // then stays. zoomOut works alike at 0.1. One step in and one out give 0.96 of the former
    // zoom, not exactly 1.
    if (zoom < 10)
        zoom *= 1.2;
    canvasContext.scaleX = canvasContext.scaleY = screenScale * zoom;
    updateScrollRanges();
}

void DiagramEditorWindow::zoomOut()
{
    if (zoom > 0.1)
        zoom *= 0.8;
    canvasContext.scaleX = canvasContext.scaleY = screenScale * zoom;
    updateScrollRanges();
}

void DiagramEditorWindow::zoomFullPage()
{
    const DiagramPage &page = currentPage();
    if (page.width <= 0 || page.height <= 0)
        return;
    // How much the page could grow from its present size, with 20 pixels left over. A page of 720
    // by 960 pixels in a panel of 620 by 500 gives 600 / 720 = 0.83 and 480 / 960 = 0.5; the
    // smaller one makes both directions fit, and the zoom is halved.
    const double fx = (drawPanel->width() - 20) / (page.width * canvasContext.scaleX);
    const double fy = (drawPanel->height() - 20) / (page.height * canvasContext.scaleY);
    const double f = std::min(fx, fy);
    // A panel smaller than the margin gives a factor of zero or less, which would ruin the zoom
    // for good.
    if (f > 0)
        zoom *= f;
    canvasContext.scaleX = canvasContext.scaleY = screenScale * zoom;
    updateScrollRanges();
    scrollBarX->setValue(0);
    scrollBarY->setValue(0);
}

void DiagramEditorWindow::updateScrollRanges()
{
    if (activePage < 0)
        return;
    DrawContext c = canvasContext;
    // The range must describe the page itself, so it is worked out as if nothing were scrolled.
    c.offsetX = c.offsetY = 0;
    // 128016 units are two inches, the border that can be scrolled to around the page. At 96 dpi
    // and 100 % that is 192 pixels: a page 720 pixels wide on a canvas of 600 gets the range -192
    // to 312, since 720 + 192 - 600 = 312.
    const QPoint p = designToScreen(c, QPoint(-128016, -128016));
    const QPoint q = designToScreen(c, QPoint(currentPage().width + 128016, currentPage().height + 128016));
    // When everything fits, the far end would fall below the near one. The bounds keep the range
    // in order and the position 0 inside it, which resetView and zoomFullPage set.
    scrollBarX->setRange(p.x(), std::max(p.x(), std::max(0, q.x() - canvasFrame->width())));
    scrollBarY->setRange(p.y(), std::max(p.y(), std::max(0, q.y() - canvasFrame->height())));
    redraw();
}

void DiagramEditorWindow::resetView()
{
    modifiedCount = 0;
    // Forces setActivePage to do its full work even if page 0 was active before, because the
    // container may hold other pages now.
    activePage = NoIndex;
    setActivePage(0);
    setZoomPercent(100);
    scrollBarX->setValue(0);
    scrollBarY->setValue(0);
}

void DiagramEditorWindow::layoutCanvas()
{
    const int w = std::max(1, drawPanel->width() - scrollBarY->sizeHint().width());
    const int h = std::max(1, drawPanel->height() - scrollBarX->sizeHint().height());
    canvasFrame->setGeometry(0, 0, w, h);
    scrollBarX->setGeometry(0, h, w, scrollBarX->sizeHint().height());
    scrollBarY->setGeometry(w, 0, scrollBarY->sizeHint().width(), h);
    // Both images have the size of the canvas and are made anew without their former content, so
    // the redraw at the end is needed to fill them. The lower bound of 1 above keeps them from
    // being null images in a collapsed panel.
    hitBitmap = QImage(w, h, QImage::Format_RGB32);
    m_canvasImage = QImage(w, h, QImage::Format_RGB32);
    if (container.Count > 0)
        updateScrollRanges();
    redraw();
}

bool DiagramEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!libraryScrollBox || !statusBar) // still being built
        return ChildWindow::eventFilter(watched, event);
    if (watched == drawPanel && event->type() == QEvent::Resize) {
        layoutCanvas();
        return false;
    }
    if (watched == mainSplitter && (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && m_treeWidthPending) {
        setTreeWidth(m_treeWidth);
        return false;
    }
    if (watched == statusBar && event->type() == QEvent::Resize) {
        layoutStatusPanels();
        return false;
    }
    if ((watched == personalScrollBox->viewport() || watched == libraryScrollBox->viewport())
        && event->type() == QEvent::MouseButtonPress) {
        // A press beside the palette's frame lets go of the picked object, so that a later drop
        // cannot use it.
        templateObject = nullptr;
        return false;
    }
    if (watched == inPlaceEditor) {
        // The editor still gets the focus event itself, as false is returned, while Escape is used
        // up here.
        if (event->type() == QEvent::FocusOut) {
            endInPlaceEdit();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endInPlaceEdit();
            return true;
        }
        return false;
    }
    if (watched == treeView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The Delete shortcut of the object menu would otherwise apply to the tree further down.
        // There it just beeps, so objects are deleted by key from the canvas alone.
        if (key->key() == Qt::Key_Delete) {
            QApplication::beep();
            return true;
        }
    }
    if ((watched == canvasFrame || watched == treeView) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is taken off so that it does not spoil the exact comparison of
        // modifiers.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Undo and redo of the main window's Edit menu, whose keys reach the
        // focused control only.
        if (key->key() == Qt::Key_Z && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
            undoRedo(mods == Qt::ControlModifier);
            return true;
        }
        // Shift+F10 opens the context menu, as the Menu key does.
        if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) {
            openContextMenuFromKeyboard(static_cast<QWidget *>(watched));
            return true;
        }
        // The canvas offers each key to keyDown. The tree does so while Ctrl is held, because it
        // needs plain keys for moving through its nodes and for typing ahead.
        if (watched == canvasFrame || key->modifiers() & Qt::ControlModifier)
            if (keyDown(key->key(), key->modifiers(), key->isAutoRepeat()))
                return true;
        // The object menu's shortcuts work while the canvas or the tree has
        // the focus.
        const QKeySequence pressed(key->keyCombination());
        // Comes after keyDown, which therefore takes precedence where both know a key.
        for (QAction *a : objectMenu->actions())
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                a->trigger();
                return true;
            }
    }
    if (watched == canvasFrame && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (keyUp(key->key(), key->isAutoRepeat()))
            return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

void DiagramEditorWindow::openContextMenuFromKeyboard(QWidget *control)
{
    if (control == treeView) {
        // At the current node, or at the top of the tree without one.
        QTreeWidgetItem *item = treeView->currentItem();
        const QPoint at = item ? treeView->visualItemRect(item).center() : QPoint(0, 0);
        emit treeView->customContextMenuRequested(at);
        return;
    }
    const QPoint at(control->width() / 2, control->height() / 2);
    // The canvas is sent a real context menu event marked as coming from the keyboard. It thus
    // goes through DiagramCanvas::contextMenuEvent, which renews the menu and places it in the
    // middle.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &menuEvent);
}

// --- tree ---------------------------------------------------------------------

void DiagramEditorWindow::addObjectNodes(QTreeWidgetItem *parent, DiagramObjectList &list)
{
    for (int32_t i = 0; i < list.Count; ++i) {
        DiagramObject *obj = list[i];
        auto *node = new QTreeWidgetItem(parent, {obj->name});
        node->setData(0, ObjectRole, QVariant::fromValue(static_cast<void *>(obj)));
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        if (auto *group = dynamic_cast<GroupObject *>(obj))
            addObjectNodes(node, group->objects);
    }
}

void DiagramEditorWindow::rebuildTree()
{
    if (treeClickBusy || !treeView)
        return;
    // Filling the tree changes items, and each change would reach treeItemRenamed as if the user
    // had typed a new name. The blocker prevents that.
    const QSignalBlocker block(treeView);
    for (int i = 0; i < treeView->topLevelItemCount() && i < 101; ++i) {
        QTreeWidgetItem *page = treeView->topLevelItem(i);
        // The first 101 entries belong to pages, followed by three for each page's layers: layer 1
        // of page 2, counted from 0, is entry 101 + 2 * 3 + 1 = 108. States are kept by position,
        // so after a reordering they stay with the place and not with the page. Later pages come
        // back folded.
        treeExpanded[size_t(i)] = page->isExpanded();
        for (int j = 0; j < page->childCount() && j < 3; ++j)
            treeExpanded[size_t(101 + i * 3 + j)] = page->child(j)->isExpanded();
    }
    treeView->clear();
    for (int32_t p = 0; p < container.Count; ++p) {
        DiagramPage *page = container[p];
        auto *pageNode = new QTreeWidgetItem(treeView, {pageTitle(page, p)});
        pageNode->setFlags(pageNode->flags() | Qt::ItemIsEditable);
        for (int32_t l = 0; l < page->Count; ++l) {
            auto *layerNode = new QTreeWidgetItem(pageNode, {QStringLiteral("Layer%1").arg(l + 1)});
            addObjectNodes(layerNode, *(*page)[l]);
            if (p < 101 && l < 3)
                layerNode->setExpanded(treeExpanded[size_t(101 + p * 3 + l)]);
        }
        if (p < 101)
            pageNode->setExpanded(treeExpanded[size_t(p)]);
    }
    if (fileExt == QLatin1String("qzd")) {
        // Stands after the last page, at top-level index container.Count. treeItemClicked
        // recognizes the overlay by exactly that index.
        auto *all = new QTreeWidgetItem(treeView, {QStringLiteral("All Pages")});
        auto *overlay = new QTreeWidgetItem(all, {QStringLiteral("OverLay")});
        addObjectNodes(overlay, container.inheritedLayer());
    }
    if (activeObject)
        treeView->setCurrentItem(nodeOf(activeObject));
}

// Looks through the whole tree, group members included. A null object would match the first page,
// whose node holds none, so callers test for null before asking.
QTreeWidgetItem *DiagramEditorWindow::nodeOf(const DiagramObject *obj) const
{
    for (QTreeWidgetItemIterator it(treeView); *it; ++it)
        if (nodeObject(*it) == obj)
            return *it;
    return nullptr;
}

void DiagramEditorWindow::treeItemClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    DiagramObject *obj = nullptr;
    int layer = 0;
    QTreeWidgetItem *root = item;
    QList<QTreeWidgetItem *> chain;
    // Builds the path from the page down to the clicked node. A click on a member of a group gives
    // page, layer, group, member, of which entry 1 names the layer and entry 2 the object to
    // select. A click on the page alone leaves the layer at 0.
    for (QTreeWidgetItem *n = item; n; n = n->parent())
        chain.prepend(n);
    root = chain.first();
    if (chain.size() > 1)
        layer = root->indexOfChild(chain[1]);
    if (chain.size() > 2)
        obj = nodeObject(chain[2]); // a member of a group selects the group
    if (obj && obj == activeObject)
        return;
    // While this is set, setActiveLayer and selectObject leave the tree alone. Without it they
    // would rebuild it and delete the very items this function still uses. The catch block resets
    // it, since a flag left set would freeze the tree for good.
    treeClickBusy = true;
    try {
        currentLayer().clearSelection();
        const int rootIndex = treeView->indexOfTopLevelItem(root);
        if (rootIndex < container.Count) {
            if (rootIndex != activePage)
                setActivePage(rootIndex);
        } else {
            layer = -1; // "All Pages": the overlay
        }
        // setActivePage has put the layer to 0, so this runs for another layer or for the overlay.
        if (layer != activeLayer)
            setActiveLayer(layer);
        if (obj != activeObject)
            selectObject(obj);
    } catch (...) {
        treeClickBusy = false;
        throw;
    }
    treeClickBusy = false;
    m_canvasMenu = chain.size() > 2 ? objectMenu : pageMenu;
    redraw();
}

void DiagramEditorWindow::treeItemRenamed(QTreeWidgetItem *item)
{
    menusStale = true;
    const int level = nodeLevel(item);
    if (level >= 2) {
        if (DiagramObject *obj = nodeObject(item))
            obj->name = item->text(0);
    } else if (level == 0) {
        const int index = treeView->indexOfTopLevelItem(item);
        if (index >= 0 && index < container.Count)
            container[index]->title = item->text(0);
    } else {
        return; // layers have no name
    }
    // The tree shows the new name already, and rebuilding it now would delete the item whose
    // change is being reported.
    objectsChanged(QStringLiteral("rename"), false);
}

// --- undo and object commands ---------------------------------------------------

void DiagramEditorWindow::objectsChanged(const QString &description, bool rebuildTreeToo)
{
    // Taken from the settings each time, so a changed history length counts from the next step on.
    undo.limit = settings.undoHistory;
    undo.recordStep(currentLayer(), description, modifiedCount);
    movedSinceDown = false;
    menusStale = true;
    redraw();
    if (rebuildTreeToo)
        rebuildTree();
}

void DiagramEditorWindow::undoRedo(bool undoStep)
{
    // The selection is dropped before stepping, since restoring a state can replace the layer's
    // objects and activeObject would then point at a freed one. This happens even when there is no
    // step to take.
    selectObject(nullptr);
    treeView->clearSelection();
    if (!undo.step(undoStep, currentLayer(), modifiedCount))
        return;
    redraw();
    menusStale = true;
    rebuildTree();
}

// Chooses the menu that a right click on the canvas will open. It is called when menusStale is
// set, so edits just set the flag. An active object that has lost its mark is selected again,
// keeping what is drawn in step with the menu.
void DiagramEditorWindow::updateMenus()
{
    if (activeObject && !activeObject->selected) {
        activeObject->selected = true;
        redraw();
    }
    m_canvasMenu = activeObject && activeObject->selected ? objectMenu : pageMenu;
    menusStale = false;
}

void DiagramEditorWindow::deleteSelection()
{
    // While text is being edited in place, Delete belongs to that text.
    if (!activeObject || inPlaceEditor->isVisible())
        return;
    // Gives up the active object but not the selected flags, so deleteSelected still finds the
    // objects. In the other order activeObject would point at a freed object for a moment.
    selectObject(nullptr);
    currentLayer().deleteSelected();
    objectsChanged(QStringLiteral("delete"), true);
}

void DiagramEditorWindow::groupSelection()
{
    DiagramLayer &layer = currentLayer();
    if (layer.selectedCount() < 2)
        return;
    // The group is built while its members are still in the layer. They are removed next, and the
    // group is added last so that the removal cannot take it along.
    GroupObject *group = GroupObject::createFromSelection(layer);
    selectObject(nullptr);
    layer.deleteSelected();
    layer.add(group);
    selectObject(group);
    objectsChanged(QStringLiteral("group"), true);
}

void DiagramEditorWindow::ungroupSelection()
{
    auto *group = dynamic_cast<GroupObject *>(activeObject);
    if (!group)
        return;
    DiagramLayer &layer = currentLayer();
    selectObject(nullptr);
    // Cleared before the members come in, so that the old selection does not decide which object
    // becomes active below.
    layer.clearSelection();
    ungroupInto(*group, layer);
    // The position is looked up after ungroupInto, because adding the members to the layer can
    // move it. The group is deleted here and must not be used any more.
    const int32_t at = layer.indexOf(group);
    if (at >= 0)
        layer.Delete(at);
    layer.storeReferences();
    selectObject(layer.lastSelected());
    objectsChanged(QStringLiteral("ungroup"), true);
}

void DiagramEditorWindow::convertToPolygon()
{
    auto *group = dynamic_cast<GroupObject *>(activeObject);
    if (!group)
        return;
    PolygonObject *polygon = nullptr;
    try {
        // Made before anything is removed, so a group that cannot be converted stays in the layer
        // unharmed.
        polygon = createPolygonFromGroup(*group);
    } catch (const Exception &e) {
        DialogService::showMessage(e.message(), this);
        return;
    }
    DiagramLayer &layer = currentLayer();
    selectObject(nullptr);
    layer.deleteSelected();
    layer.add(polygon);
    selectObject(polygon);
    objectsChanged(QStringLiteral("convert to polygon"), true);
}

void DiagramEditorWindow::newPage()
{
    auto *page = new DiagramPage;
    // The page in use serves as the pattern for the new one, so it must still be the current page
    // here. The container takes over the page with Add.
    page->reset(&currentPage());
    container.Add(page);
    modifiedCount = 1;
    setActivePage(container.Count - 1);
}

void DiagramEditorWindow::newLayer()
{
    if (activeLayer < 0 || currentPage().Count >= 3)
        return;
    currentPage().Add(new DiagramLayer);
    modifiedCount = 1;
    setActiveLayer(currentPage().Count - 1);
}

void DiagramEditorWindow::addCurrentLink()
{
    if (DiagramObject *obj = currentLayer().lastSelected()) {
        obj->link = lastSpecialMarkNumber;
        redraw();
    }
}

bool DiagramEditorWindow::editProperties()
{
    DiagramLayer &layer = currentLayer();
    bool edited = false;
    // Three cases: several selected objects share one dialog, a single one gets the full property
    // editor, and with no selection the current tree node can name a group member.
    if (layer.selectedCount() >= 2) {
        edited = executeSelectionProperties(layer, settings, this);
    } else if (DiagramObject *obj = activeObject ? activeObject : layer.lastSelected()) {
        edited = executePropertyEditor(*obj, settings, this);
    } else {
        // A member of a group chosen in the tree: after the edit, every group
        // above it takes in its new extent.
        QTreeWidgetItem *node = treeView->currentItem();
        DiagramObject *member = node && nodeLevel(node) >= 2 ? nodeObject(node) : nullptr;
        if (!member)
            return false;
        edited = executePropertyEditor(*member, settings, this);
        if (edited)
            for (QTreeWidgetItem *n = node->parent(); n && nodeLevel(n) >= 2; n = n->parent())
                if (auto *group = dynamic_cast<GroupObject *>(nodeObject(n)))
                    group->updateBounds();
    }
    if (edited)
        objectsChanged(QStringLiteral("edit properties"), true);
    return edited;
}

void DiagramEditorWindow::rearrangePages()
{
    endInPlaceEdit();
    // The dialog may free the page that holds the focused object.
    selectObject(nullptr);
    bool changed = false;
    const int index = executeRearrangePages(container, activePage, changed, this);
    // The returned index can equal the old one and still mean another page after reordering, so
    // setActivePage must not skip its work.
    activePage = -1;
    setActivePage(index);
    rebuildTree();
    if (changed)
        modifiedCount = 1;
    menusStale = true;
}

void DiagramEditorWindow::editPageProperties()
{
    // The dialog writes straight into settings, so a copy is needed to see afterwards what was
    // changed.
    const DiagramEditorSettings before = settings;
    uint32_t tabColor = uint32_t(this->tabColor);
    const bool sized = executePageProperties(currentPage(), container, tabColor, settings, this);
    const bool settingsChanged = settings.gridX != before.gridX || settings.gridY != before.gridY
                                 || settings.showGrid != before.showGrid || settings.tabColor != before.tabColor;
    if (sized) {
        // Page changes are not steps of a layer's history. It starts again from the present state,
        // so undo does not reach back across the change.
        undo.clear();
        undo.pushSnapshot(currentLayer());
        modifiedCount = 1;
        updateScrollRanges();
    }
    if (!sized && !settingsChanged)
        return;
    this->tabColor = BgrColor(tabColor);
    gridButton->setChecked(settings.showGrid);
    gridVisibleAction->setChecked(settings.showGrid);
    redraw();
    writeSettings();
    sendToMain(ccRefreshMenus);
    QCoreApplication::processEvents();
}

// --- palettes, language, status bar --------------------------------------------

void DiagramEditorWindow::loadLibraryPalette(const QString &fileName)
{
    // The picked object may belong to the sheet that is about to be replaced, so the pointer is
    // cleared before loading.
    templateObject = nullptr;
    try {
        librarySheet.loadFromFile(fileName);
    } catch (const Exception &e) {
        // A failed read may have left part of the objects behind; an empty palette is shown
        // instead.
        librarySheet.Clear();
        libraryFrame->refresh();
        DialogService::messageDlg(QStringLiteral("%1\n%2").arg(e.message(), fileName), DlgType::Error, mbOK, this);
        return;
    }
    libraryFrame->refresh();
}

void DiagramEditorWindow::selectLibraryPalette(int index)
{
    if (index < 0 || index >= templatesCombo->count()) {
        if (templatesCombo->count() == 0)
            loadLibraryPalette(shippedFile(QStringLiteral("Diagram_Libs/.qzt")));
        return;
    }
    templatesCombo->setCurrentIndex(index);
    {
        // The spin box just follows here. Blocking its signal keeps the choice from coming back in
        // through valueChanged.
        const QSignalBlocker block(templatesUpDown);
        templatesUpDown->setValue(index);
    }
    loadLibraryPalette(shippedFile(QStringLiteral("Diagram_Libs/") + templatesCombo->itemText(index) + QStringLiteral(".qzt")));
}

void DiagramEditorWindow::chooseTargetLanguage(int language)
{
    targetLanguage = language;
    const QString name = languageName(language);
    if (!name.isEmpty())
        statusBar->panels[2].text = name;
    if (language != 0 && !codePane->isVisible()) {
        // The code pane takes a strip below the drawing, not the drawing's place.
        codePane->setVisible(true);
        // The code pane gets a quarter: of 800 pixels, 600 stay with the drawing and 200 go to the
        // code. Before the first layout the height can be very small, so at least 200 is assumed,
        // giving 150 and 50 as weights.
        const int total = std::max(200, codeSplitter->height());
        codeSplitter->setSizes({total - total / 4, total / 4});
    } else if (language == 0) {
        codePane->setVisible(false);
    }
    statusBar->panels[3].text = language != 0 ? QStringLiteral("Generate Code (F9)") : QString();
    statusBar->update();
    // Compile (F9) is offered exactly while a language is chosen: the main
    // window's menu items take the new command set now, not only when a
    // menu is next opened.
    sendToMain(ccRefreshMenus);
    if (language != 0)
        generateCode();
}

void DiagramEditorWindow::loadJalWordLists()
{
    // The program's own JAL word lists (the user's copies when edited).
    bool found = false;
    // A list whose file is not found leaves the highlighter with the words it has.
    QStringList words = readWordListFile(shippedFile(QStringLiteral("JAL_commands.txt")), &found);
    if (found)
        jalHighlighter->setCommands(words);
    words = readWordListFile(shippedFile(QStringLiteral("JAL_keywords.txt")), &found);
    if (found)
        jalHighlighter->setKeyWords(words);
    words = readWordListFile(shippedFile(QStringLiteral("JAL_constants.txt")), &found);
    if (found)
        jalHighlighter->setConstants(words);
}

void DiagramEditorWindow::generateCode()
{
    if (activePage < 0)
        return;
    const QString folder = fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
    bool found = false;
    // Read from the file at each run and then joined with the generator's own constants. The names
    // of an earlier run therefore do not pile up in the highlighter while the file is there.
    QStringList constants = readWordListFile(shippedFile(QStringLiteral("JAL_constants.txt")), &found);
    if (!found)
        constants = jalHighlighter->Constants();
    StateMachineCodeGenerator generator(currentLayer(), targetLanguage, folder);
    generator.run();
    if (targetLanguage == smlJal) {
        constants += generator.constants();
        jalHighlighter->setConstants(constants);
    }
    codePane->setLexer(targetLanguage == smlDelphi ? pascalLexer : jalLexer);
    // The text is shown even if files could not be written, so the result can still be seen before
    // the message about the failed ones.
    codePane->setText(generator.lines().join(QLatin1Char('\n')));
    if (!generator.failedFiles().isEmpty())
        DialogService::messageDlg(QStringLiteral("The generated code could not be written:\n")
                                      + generator.failedFiles().join(QLatin1Char('\n')),
                                  DlgType::Error, mbOK, this);
}

void DiagramEditorWindow::statusPanelPressed(int panel)
{
    if (panel < 2)
        return;
    if (panel == 2) {
        const QRect r = statusBar->panelRect(2);
        languageMenu->popup(statusBar->mapToGlobal(QPoint(r.left(), 0)));
        return;
    }
    generateCode();
}

void DiagramEditorWindow::showStatusName(const QString &name)
{
    if (statusBar->panels[0].text != name) {
        statusBar->panels[0].text = name;
        statusBar->update();
    }
}

void DiagramEditorWindow::paletteObjectPicked(DiagramObject *obj, bool clicked)
{
    if (obj)
        showStatusName(obj->name);
    if (!clicked)
        return;
    // A press just shows the object's name. A click also puts the canvas into placing mode, and a
    // click that hit no object ends that mode and restores the cursor.
    placingTemplate = obj != nullptr;
    canvasFrame->setCursor(placingTemplate ? Qt::DragCopyCursor : Qt::ArrowCursor);
}

// --- dropped files ---------------------------------------------------------------

void DiagramEditorWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DiagramEditorWindow::dropEvent(QDropEvent *event)
{
    const QString name = droppedFileName(event->mimeData(), 0);
    if (name.isEmpty())
        return;
    event->acceptProposedAction();
    fileDropped(name);
}

void DiagramEditorWindow::fileDropped(const QString &fileName)
{
    const QString ext = extractExtension(fileName).toUpper();
    if (ext == QLatin1String("QZT")) {
        loadLibraryPalette(fileName);
        return;
    }
    if (ext == QLatin1String("QZD")) {
        // A diagram opens in a window of its own.
        requestFile = fileName;
        postToMain(ccOpenByExtension);
        return;
    }
    // Any other file: a picture inserted where the pointer is.
    pictureFileName = fileName;
    try {
        insertPicture(false);
    } catch (const Exception &e) {
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
    }
}

// --- save as, print, export -----------------------------------------------------

void DiagramEditorWindow::saveAs()
{
    const QString filter = QStringLiteral("Diagram Documents (*.qzd);;Diagram Libraries (*.qzt);;Alle Files (*)");
    const QString folder = QFileInfo(fileName).absolutePath();
    Hooks &h = hooks();
    QString name = h.saveFileName ? h.saveFileName(this, filter, folder, fileExt)
                                  : QFileDialog::getSaveFileName(this, QString(), folder, filter);
    if (name.isEmpty())
        return;
    if (extractExtension(name).isEmpty() && !fileExt.isEmpty())
        name += QLatin1Char('.') + fileExt;
    const bool becomesDocument = extractExtension(name).toLower() == QLatin1String("qzd");
    const int modifiedBefore = modifiedCount;
    // The save functions return at once while the count is 0. An unchanged document is therefore
    // marked as changed, so that it is written under the new name as well.
    modifiedCount = 1;
    if (becomesDocument) {
        // The window goes on with the new file: its name, caption and project
        // file follow. Onto its own file it is asked about as a Save is.
        switch (m_file.save(name, DocumentFile::Occasion::SaveAs, fileContent())) {
        case DocumentFile::Outcome::Saved:
            break;
        case DocumentFile::Outcome::Reloaded:
            reloadFromDisk();
            return;
        default:
            // Nothing was written: the document is as modified as before,
            // and counts as not saved.
            modifiedCount = std::max(modifiedBefore, 1);
            return;
        }
        m_file.moveTo(name);
        kind = ItemKind::VectorEditor;
        diagramFileName = name;
        modifiedCount = 0;
        if (const QString failure = writeViewState(); !failure.isEmpty())
            DialogService::showMessage(failure, this);
        ChildWindow::saveFile(name);
    } else {
        // Any other extension writes a library of the active layer. The window stays with its
        // present file, so its name and project file are not moved.
        saveFile(name);
    }
    requestFile = name;
    postToMain(ccAddToTree);
}

void DiagramEditorWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    const DiagramPage &page = currentPage();
    if (!printerOrientationFailed) {
        if (page.width < page.height)
            printer.setPageOrientation(QPageLayout::Portrait);
        else if (page.width > page.height)
            printer.setPageOrientation(QPageLayout::Landscape);
    }
    // Read back after setting, as the printer may not have taken the request. The comparison at
    // the end notices a different orientation after printing, and later print jobs then leave the
    // setting alone.
    const QPageLayout::Orientation chosen = printer.pageLayout().orientation();
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, container.Count);
    dialog.setFromTo(1, container.Count);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printer.setDocName(QFileInfo(diagramFileName).completeBaseName());
    QPainter painter;
    if (!painter.begin(&printer)) {
        QApplication::restoreOverrideCursor();
        DialogService::messageDlg(QStringLiteral("Printing failed"), DlgType::Error, mbOK, this);
        return;
    }
    DrawContext c;
    c.scaleX = printer.logicalDpiX() / 64008.0;
    c.scaleY = printer.logicalDpiY() / 64008.0;
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect printable = printer.pageRect(QPrinter::DevicePixel).toRect();
    // The painter starts at the corner of the printable area, while the page is laid out from the
    // corner of the paper. The offset makes up for the margin in between: a left margin of 50 dots
    // gives -50.
    c.offsetX = -(printable.left() - paper.left());
    c.offsetY = -(printable.top() - paper.top());
    c.printing = true;
    c.font = canvasContext.font;
    c.container = &container;
    const bool all = printer.printRange() == QPrinter::AllPages;
    const int from = printer.fromPage(), to = printer.toPage();
    bool first = true;
    for (int i = 0; i < container.Count; ++i) {
        const int p = settings.reversePrint ? container.Count - 1 - i : i;
        // The dialog counts pages from 1 and the container from 0. Printing pages 2 to 3 of five
        // in reverse visits 4, 3, 2, 1, 0 and draws 2 and then 1.
        if (!all && (p + 1 < from || p + 1 > to))
            continue;
        // A sheet is ended before each page but the first one drawn, so skipped pages and the end
        // of the job leave no blank sheets.
        if (!first)
            printer.newPage();
        first = false;
        c.pageIndex = p;
        drawPage(*container[p], painter, c);
    }
    painter.end();
    QApplication::restoreOverrideCursor();
    if (!printerOrientationFailed && printer.pageLayout().orientation() != chosen)
        printerOrientationFailed = true;
}

void DiagramEditorWindow::exportPage()
{
    // The dialog opens in the document's folder with no name proposed, and
    // the image savers' entry for enhanced metafiles chosen: a name typed
    // without extension becomes a metafile unless another entry is picked.
    const QString filter = BitmapLoaders::instance().saveFilter();
    const QString folder = QFileInfo(fileName).absolutePath();
    Hooks &h = hooks();
    QString name;
    if (h.saveFileName) {
        name = h.saveFileName(this, qtNameFilters(filter).join(QStringLiteral(";;")), folder, QStringLiteral("emf"));
        if (name.isEmpty())
            return;
    } else {
        name = addTrailingSeparator(folder) + QStringLiteral(".emf");
        if (!executeSaveDialog(name, filter,
                               ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn
                                   | ofEnableSizing,
                               this))
            return;
    }
    double dpi = logicalDpiX();
    if (h.exportDpi) {
        if (!h.exportDpi(this, dpi))
            return;
    } else {
        long double value = dpi;
        if (!inputFloatDialog(QStringLiteral("aAp"), QStringLiteral("Export file DPI:"), value, 64, 2400, 120, this))
            return;
        dpi = double(value);
    }
    // The dialog keeps to this range, but a value from the hook has not been tested yet. NaN is
    // refused too, as in setZoomPercent.
    if (!(dpi >= 64 && dpi <= 2400))
        throw Exception(QStringLiteral("Invalid numeric value"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        DrawContext c;
        c.scaleX = c.scaleY = dpi / 64008;
        c.printing = true;
        c.font = canvasContext.font;
        c.pageIndex = activePage;
        c.container = &container;
        const DiagramPage &page = currentPage();
        // At 300 dpi a page 480060 units wide becomes 480060 * 300 / 64008 = 2250 pixels. A page
        // of size zero still gives one pixel, so the image can be created.
        const int w = std::max(1, roundInt(page.width * c.scaleX));
        const int hgt = std::max(1, roundInt(page.height * c.scaleY));
        const QString ext = extractExtension(name).toUpper();
        if (ext == QLatin1String("EMF") || ext == QLatin1String("WMF")) {
            // The second size is the physical one in hundredths of a millimetre: 64008 / 25.2 =
            // 2540 to the inch, so 480060 units become 19050. It does not depend on the chosen
            // resolution.
            const MetafilePicture picture = MetafilePicture::record(
                QSize(w, hgt), QSize(roundInt(page.width / 25.2), roundInt(page.height / 25.2)),
                [&](QPainter &p) { drawPage(page, p, c); });
            QString error;
            if (!writeFileAtomically(name, picture.bytes(), &error))
                throw EInOutError(QStringLiteral("Error writing \"%1\" - %2").arg(name, error));
        } else {
            QImage image(w, hgt, QImage::Format_RGB888);
            // A new image has undefined content and this format has no transparency, so the paper
            // colour is laid down first.
            image.fill(Qt::white);
            {
                // The inner block ends the painter before the image is read.
                QPainter p(&image);
                drawPage(page, p, c);
            }
            LinearBitmap bitmap;
            bitmap.fromImage(image);
            bitmap.saveToFile(name);
        }
    } catch (...) {
        // The cursor is restored before the exception goes on, so the message shown by
        // childCommand does not appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// --- registration ------------------------------------------------------------------

void installDiagramEditor()
{
    // Has to run before a vector editor is asked for through the registry. The new window gets the
    // parent it is given, and deletes itself when closed.
    ChildFactoryRegistry::registerFactory(ItemKind::VectorEditor, [](QWidget *parent) -> ChildWindow * {
        return new DiagramEditorWindow(parent);
    });
}

} // namespace diagram

} // namespace zorvo
