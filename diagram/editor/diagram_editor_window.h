#pragma once
// The diagram editor's document window (item kind 45): the document tree
// of pages, layers and objects, the drawing canvas with its scroll bars and
// in-place text editor, the code pane of generated state-machine code, the
// two template palettes, and the status bar.
#include "diagram/editor/editor_settings.h"
#include "diagram/editor/undo_history.h"
#include "diagram/model/object_list.h"
#include "diagram/model/template_sheet.h"
#include "shell/child/child_window.h"
#include "shell/child/document_file.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciLexer;
class QsciScintilla;

namespace zorvo {

class JalHighlighter;
class StatusPanelBar;

namespace diagram {

class DiagramCanvas;
class PaletteFrame;
class PasteSpecialDialog;

// What a paste takes from the clipboard.
enum class PasteFormat : uint8_t { None, Diagram, Metafile, Bitmap, Text };
// The usable formats of data, each once, in the order the clipboard offers them.
QList<PasteFormat> pasteFormatsInClipboardOrder(const QMimeData &data);

class DiagramEditorWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit DiagramEditorWindow(QWidget *parent = nullptr);
    ~DiagramEditorWindow() override;

    // ---- the child contract ----
    void getCommands(CommandSet &commands) override;
    void openFile(const QString &fileName) override;
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;
    DocumentFile *documentFile() override { return &m_file; }

    // ---- dialogs, replaceable by tests ----
    struct Hooks
    {
        // A file name to save to (empty = cancelled).
        std::function<QString(QWidget *parent, const QString &filter, const QString &folder,
                              const QString &defaultExtension)>
            saveFileName;
        // The export resolution; false = cancelled.
        std::function<bool(QWidget *parent, double &dpi)> exportDpi;
        // Runs the filled paste special dialog; true = OK.
        std::function<bool(PasteSpecialDialog &dialog)> pasteSpecial;
    };
    static Hooks &hooks();

    // ---- document state ----
    DiagramDocument container;
    int activePage = -1;
    int activeLayer = 0; // -1: the document's inherited layer ("OverLay")
    DiagramObject *activeObject = nullptr;
    int modifiedCount = 0;
    LayerUndoHistory undo;
    DiagramEditorSettings settings;
    int targetLanguage = 0;
    QString diagramLibraryDir;
    TemplateSheet librarySheet;
    TemplateSheet personalSheet;
    QString diagramFileName;
    QString pictureFileName; // the picture last inserted
    double screenScale = 96.0 / 64008;
    double zoom = 1.0;
    DrawContext canvasContext;
    DrawContext paletteContext;
    QImage hitBitmap;
    bool awaitingFirstActivation = true;
    bool printerOrientationFailed = false;

    // ---- interaction state ----
    enum Tool : uint8_t { SelectTool = 0, PanTool = 1 };
    uint8_t tool = SelectTool;
    uint8_t toolBeforeSpace = SelectTool;
    QPoint mousePos;
    std::optional<QPoint> dragOrigin;
    int dragHandle = 0;
    std::optional<QPoint> rubberBandStart;
    QPoint rubberBandEnd;
    std::optional<QPoint> panPoint;
    bool movedSinceDown = false;
    QElapsedTimer lastAddPointTime;
    DiagramObject *templateObject = nullptr;
    bool placingTemplate = false; // the next left click on the canvas places templateObject
    bool needsRepaint = true;
    bool menusStale = true;
    DiagramObject *editedObject = nullptr;
    bool editingStateCode = false;
    bool suppressLinkNotify = false;
    bool treeClickBusy = false;
    std::array<bool, 101 + 303> treeExpanded{};

    // ---- operations ----
    DiagramPage &currentPage() const;
    DiagramLayer &currentLayer() const;
    void setActivePage(int index);
    void setActiveLayer(int index);
    void selectObject(DiagramObject *obj);
    void redraw();
    void setTool(uint8_t t);
    void setZoomPercent(double percent);
    void zoomIn();
    void zoomOut();
    void zoomFullPage();
    void updateScrollRanges();
    void rebuildTree();
    void resetView();
    // Records an undo step after a change and marks the document changed.
    void objectsChanged(const QString &description, bool rebuildTreeToo);
    void undoRedo(bool undoStep);
    // The document tree's width: the splitter's, or the one waiting for the
    // splitter's first layout.
    int treeWidth() const;
    void setTreeWidth(int width);
    int defaultTreeWidth() const;
    // Status panels 1 to 3 as wide as their texts need, panel 0 the rest.
    void layoutStatusPanels();
    // The context menu of the canvas or the tree, opened from the keyboard.
    void openContextMenuFromKeyboard(QWidget *control);
    void updateMenus();
    // Renders the canvas and the picking image when a repaint is pending.
    void renderCanvas();

    // The four commands of the main window's menus.
    void saveAs();
    void print();
    void exportPage();
    // Writes the current layer as a template palette.
    void saveLayerAsLibrary(const QString &fileName, const QString &backupPath);
    void loadLibraryPalette(const QString &fileName);
    void selectLibraryPalette(int index);
    void chooseTargetLanguage(int language);
    // Generates the state-machine code of the current layer for the target
    // language into the code pane and the diagram's folder.
    void generateCode();
    void addCurrentLink();
    // Clipboard and object commands.
    void copySelection();
    void cutSelection();
    // Tag 0 takes the first usable format the clipboard offers, tag 1 the
    // one the user picks in the paste special dialog. Raises "Unsupported
    // clipboard format" when nothing usable is there.
    void paste(int tag = 0);
    // A picture file (pictureFileName, or one chosen in the open-picture
    // dialog) placed at the pointer.
    void insertPicture(bool withDialog);
    // The selection replaced by one metafile picture of it.
    void convertToMetafile();
    // 1 left, 2 centre, 3 right, 4 top, 5 middle, 6 bottom, 7 fill.
    void alignSelection(int tag);
    // 1 mirror, 2 flip, 3..5 a quarter, half and three quarters turn, 6 any
    // angle (degrees, counter-clockwise).
    void rotateSelection(int tag, double anyAngleDegrees = 0);
    // The property editor on the selection, or on the object of the tree's
    // selected node; true when something was edited.
    bool editProperties();
    // The rearrange dialog; shows the page selected in it.
    void rearrangePages();
    // The page size, grid and tab colour dialog.
    void editPageProperties();
    // What a dropped file does.
    void fileDropped(const QString &fileName);

    // Pointer and key input on the canvas (canvas pixel coordinates).
    void canvasMouseDown(QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers);
    void canvasMouseMove(QPoint screen, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void canvasMouseUp(QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers);
    void canvasDoubleClick();
    // Ends a rubber band whose button release the canvas will not see.
    void cancelRubberBand();
    void canvasWheel(int delta, bool overPalette);
    // True when the key was used.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    bool keyUp(int key, bool autoRepeat);
    // A palette object dropped at a canvas point.
    void dropTemplate(DiagramObject *templ, QPoint screen);
    void paletteObjectPicked(DiagramObject *obj, bool clicked);

    void beginTextEdit(DiagramObject *obj);
    void beginStateCodeEdit(DiagramObject *obj);
    void endInPlaceEdit();

    // Widgets.
    QSplitter *mainSplitter = nullptr;
    int m_treeWidth = 160;
    bool m_treeWidthPending = true;
    QTreeWidget *treeView = nullptr;
    QWidget *drawPanel = nullptr;
    DiagramCanvas *canvasFrame = nullptr;
    QScrollBar *scrollBarX = nullptr;
    QScrollBar *scrollBarY = nullptr;
    QPlainTextEdit *inPlaceEditor = nullptr;
    QSplitter *codeSplitter = nullptr;
    QsciScintilla *codePane = nullptr;
    QWidget *paletteColumn = nullptr;
    QToolButton *zoomOutButton = nullptr;
    QToolButton *zoomInButton = nullptr;
    QToolButton *fullPageButton = nullptr;
    QToolButton *gridButton = nullptr;
    QToolButton *previewButton = nullptr;
    QScrollArea *personalScrollBox = nullptr;
    PaletteFrame *personalFrame = nullptr;
    QComboBox *templatesCombo = nullptr;
    QSpinBox *templatesUpDown = nullptr;
    QScrollArea *libraryScrollBox = nullptr;
    PaletteFrame *libraryFrame = nullptr;
    StatusPanelBar *statusBar = nullptr;
    QMenu *objectMenu = nullptr;
    QMenu *pageMenu = nullptr;
    QMenu *languageMenu = nullptr;
    QAction *gridVisibleAction = nullptr;
    JalHighlighter *jalHighlighter = nullptr;
    QsciLexer *jalLexer = nullptr;
    QsciLexer *pascalLexer = nullptr;

    // The canvas's right-click menu as the last update chose it.
    QMenu *canvasMenu() const { return m_canvasMenu; }

protected:
    void formActivate() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildLayout();
    void buildMenus();
    void readSettings();
    void writeSettings();
    void readViewState();
    // Writes the side file "<name>_qzd.jpr" where it can be written (not
    // beside a document that may not be written, nor where the system
    // refuses it). Gives its failure in the words of a failed save, for the
    // caller to tell with the document's; empty when written or left out.
    QString writeViewState();
    void layoutCanvas();
    void snapConnector(QPoint screen, QPoint &movement, bool &snapped);
    void showStatusName(const QString &name);
    void statusPanelPressed(int panel);
    void treeItemClicked(QTreeWidgetItem *item);
    void treeItemRenamed(QTreeWidgetItem *item);
    void addObjectNodes(QTreeWidgetItem *parent, DiagramObjectList &list);
    QTreeWidgetItem *nodeOf(const DiagramObject *obj) const;
    void paintCanvas(QPainter &painter);
    void drawGrid(QPainter &painter);
    void deleteSelection();
    void groupSelection();
    void ungroupSelection();
    void convertToPolygon();
    void newPage();
    void newLayer();
    void saveDocument(const QString &fileName, const QString &backupPath);
    // Whether a layer other than the current one (of any page, or the
    // document's inherited layer) holds objects.
    bool objectsBesideCurrentLayer();
    // saveFile's work, for the reason its caller gives, run by the file's
    // owner. True when nothing is left unsaved. A failure or refusal told
    // is also given in `failure`.
    bool saveDocumentFile(const QString &fileName, DocumentFile::Occasion occasion, QString *failure = nullptr);
    // The diagram (or, for a palette's name, its active layer) as the owner
    // writes it.
    DocumentFile::Content fileContent();
    // What `write` writes (raising the stream's errors), as the owner writes it.
    DocumentFile::Content contentWrittenBy(const std::function<void(const QString &name, const QString &backup)> &write);
    // The window's file read again through the open path.
    void reloadFromDisk();
    QString projectFileName() const;
    void loadJalWordLists();

    friend class DiagramCanvas;

    QImage m_canvasImage;
    QMenu *m_canvasMenu = nullptr;
    bool m_closed = false;
    bool m_openFailed = false;
    bool m_shownOnce = false;
    bool m_saving = false;
    // What the window last read or wrote of its file.
    DocumentFile m_file{this}; // the diagram's file: its backup and its state on disk
};

// Registers the window for item kind 45.
void installDiagramEditor();

} // namespace diagram

} // namespace zorvo
