#pragma once
// The XML editor's document window (item kind 29): the file as highlighted,
// editable text, and beside it, on demand, the tree of its elements with
// their texts and attributes and the list of the element names; picking a
// name selects every element of that name. The trees are built from the file
// on disk whenever "Attributes" or "Unescaped" is clicked.
#include <memory>

#include "platform/text_document.h"
#include "shell/child/child_window.h"
#include "shell/child/document_file.h"
#include "tools/xml/xml_element_view.h"

class QCheckBox;
class QListWidget;
class QSplitter;
class QTreeWidget;
class QsciScintilla;
namespace zorvo {

class StatusPanelBar;
class XmlDocument;
class XmlElementModel;

class XmlEditorWindow : public ChildWindow
{
    Q_OBJECT
public:
    static constexpr int DefaultTreePanelWidth = 200;
    static constexpr int MinimumTreePanelWidth = 100;

    explicit XmlEditorWindow(QWidget *parent = nullptr);
    ~XmlEditorWindow() override;

    void getCommands(CommandSet &commands) override;
    // Writes the text pane when it was changed (".bak", encoding and line
    // ends kept) and tells the main window. A file changed on disk since it
    // was read or written here is not written over without the user's word;
    // a failed write says why and leaves the text modified.
    void saveFile(const QString &fileName) override;
    // Loads the file's text; the trees are not built here.
    void openFile(const QString &fileName) override;
    // The file is written only when the user asks: the save timer leaves it.
    bool savesOnTimer() const override { return false; }
    // Adds "edtw" (tree panel width) and "edtv" (tree panel shown).
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void readWindowState(IniFile &ini, const QString &section, int index, bool &maximized) override;
    void childCommand(const ChildMessage &message) override;
    // A changed text: asks whether to save it.
    bool closeQuery() override;
    DocumentFile *documentFile() override { return &m_file; }

    // Reads the file on disk and rebuilds the element tree and the name
    // lists. A file that is no well-formed XML leaves them as they were and
    // says where it failed. False then.
    bool buildXmlTrees();
    void showTreePanel();
    // While the panel is shown: saves the text and marks the tree ready
    // (it does not rebuild the tree).
    void refreshTreePanel();
    // What F5 does anywhere in the window.
    void treeKey();
    // A click on a name of the name tree: selects every element node of that
    // name's number (and, for number 0, the top and attribute nodes).
    void selectNodesOfNumber(int number);

    // Whether the last save left nothing unwritten (false after a failed
    // write, a cancelled one or a reload the user chose instead).
    bool lastSaveOk() const { return m_lastSaveOk; }

    bool treePanelVisible() const;
    int treePanelWidth() const;
    void setTreePanelWidth(int width);

    QsciScintilla *textEdit = nullptr;
    QSplitter *treeSplitter = nullptr;  // tree panel | text
    QWidget *treePanel = nullptr;
    QSplitter *panelSplitter = nullptr; // name panel | element tree
    QCheckBox *attributesCheck = nullptr;
    QCheckBox *unescapedCheck = nullptr;
    QListWidget *nameList = nullptr;
    QTreeWidget *nameTree = nullptr;
    XmlElementView *elementTree = nullptr;
    XmlElementModel *elementModel = nullptr;
    StatusPanelBar *editorStatusBar = nullptr;

    TextFileFormat fileFormat() const { return m_file.format(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Offers to read the file again when another program changed it.
    void formActivate() override;

private:
    // A save for the reason its caller gives; a step of another command
    // (the tree refresh) never writes an unchanged text over a newer file
    // but reads the file again instead.
    DocumentFile::Outcome saveText(const QString &name, DocumentFile::Occasion occasion);
    // After a conversion to UTF-8: the declaration in the text says UTF-8.
    void showUtf8Declaration();
    void reloadFromDisk();
    void applyTreePanelWidth();
    void fitTreePanelToCaptions();
    void watchKeys(QWidget *widget);

    // Where an XML declaration stands: within the file's first bytes.
    static constexpr qsizetype DeclarationBytes = 1024;

    std::shared_ptr<XmlDocument> m_document; // the last tree build's
    // The encoding the text's declaration named when it was read or last
    // written ("" without one).
    QByteArray m_declaredEncoding;
    int m_treeWidth = DefaultTreePanelWidth;
    bool m_treeWidthChosen = false; // stored, set by command or dragged
    bool m_lastSaveOk = true;
    bool m_closeDone = false;
    bool m_checkingDisk = false;
    DocumentFile m_file{this};
};

// Registers the window for item kind 29.
void installXmlEditor();

} // namespace zorvo
