#pragma once
// The General Viewer: a single window that previews, read-only, the item
// selected in the document tree or the history tree, in the pane its
// extension calls for (rich text, code, web page, picture, or the start page
// of a program), and steps through the tree's items.
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "shell/child/child_window.h"
#include "shell/tree/tree_node.h"
#include "tools/viewer/viewer_extension_lists.h"

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QsciScintilla;

namespace zorvo {

class PictureView;
class RichDocument;
class RichTextView;
class TreeFileRoot;
class ProgramWaitDialog;

// The small stay-on-top window that lists the viewer's mouse and keys.
class PresentationHelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PresentationHelpWindow(QWidget *parent = nullptr);
    QPlainTextEdit *helpText = nullptr;

    // Where the window's frame goes: at the top-right corner of `viewer`
    // (both in screen coordinates), moved as little as needed to lie whole
    // inside `available`, the screen's free area.
    static QPoint placeFor(const QRect &viewer, const QSize &frameSize, const QRect &available);
    // Shows the window at its place beside `viewer`.
    void showBeside(const QWidget *viewer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class GeneralViewerWindow : public ChildWindow
{
    Q_OBJECT
public:
    // The tree the viewer follows: the document tree, or with `history` set
    // the history tree. Wired at start-up.
    using TreeProvider = std::function<TreeFileRoot *(bool history)>;
    static void setTreeProvider(TreeProvider provider);

    enum class Pane { None, RichText, Code, Browser, Picture };

    explicit GeneralViewerWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~GeneralViewerWindow() override;

    // "hist" follows the history tree, anything else the document tree; the
    // tree's selected node is shown.
    void openFile(const QString &argument) override;
    void childCommand(const ChildMessage &message) override;

    // Shows the item at the current index; false when nothing was shown (the
    // same item as before, a missing file, an extension in no list).
    bool showCurrentItem();
    void nextItem();
    void previousItem();
    // A message page on green: the text line by line. The same item can be
    // shown again afterwards.
    void showMessagePage(const QString &text);
    // The browser pane with an address (a link, or an address from outside).
    void showAddress(const QString &address);
    // A link of the rich-text pane: "#name" scrolls to that checkpoint, other
    // links are shown in the browser (relative ones from the item's folder).
    void followLink(const QString &link);
    // "ENTER": starts the shown item and waits for it, then shows the next.
    void enterItem();
    // "Normal": back from a followed link to the tree's item.
    void returnToItem();
    // "Edit": the item in its own editor.
    void editItem();
    void toggleHelp();

    Pane visiblePane() const;
    int currentIndex() const { return m_index; }
    const TreeItemRecord &currentItem() const { return m_current; }
    const ViewerExtensionLists &extensionLists() const { return m_lists; }
    // The address the browser pane was last given ("" when none).
    QString browserAddress() const { return m_browserAddress; }
    // What the browser pane loads for an address: a web address as it is, a
    // file (optionally followed by "#" and a place in it) as a file URL.
    static QUrl browserUrl(const QString &address);
    // The text the rich-text pane holds now.
    QString richText() const;
    // The last outside program run by "ENTER" could not be started, or ended badly.
    QString lastRunError() const { return m_runError; }

    // Printing of the web page; tests replace it.
    using PrintHandler = std::function<void(QWidget *browser)>;
    static void setPrintHandler(PrintHandler handler);

    QWidget *leftPanel = nullptr;
    QToolButton *previousButton = nullptr;
    QToolButton *nextButton = nullptr;
    QToolButton *helpButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *enterButton = nullptr;
    QPushButton *normalButton = nullptr;
    QStackedWidget *panes = nullptr;
    RichTextView *richView = nullptr;
    QsciScintilla *codeView = nullptr;
    QWidget *browserView = nullptr; // the web view, or a notice without web engine; made on first use
    PictureView *pictureView = nullptr;
    PresentationHelpWindow *helpWindow() const { return m_help; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TreeFileRoot *followedTree() const;
    void showPane(Pane pane);
    QWidget *ensureBrowserView();
    void showRichFile(const QString &path, const QString &ext);
    void showCode(const QString &path, const QString &ext);
    void showPicture(const QString &path);
    void showInBrowser(const QString &address);
    void showProgramPage();
    void setRichLook(bool messagePage);
    void printPage();
    bool startsProgram() const;

    QString m_settingsFile;
    ViewerExtensionLists m_lists;
    std::unique_ptr<RichDocument> m_richDoc;
    bool m_history = false;
    int m_index = 0;
    TreeItemRecord m_current;
    // The record last shown, to leave the same node alone; compared only,
    // with the tree's removal count telling when it may be stale.
    const TreeItemRecord *m_lastShown = nullptr;
    quint64 m_lastShownGeneration = 0;
    bool m_codePaneShowing = false;
    QString m_browserAddress;
    QString m_runError;
    QPointer<PresentationHelpWindow> m_help;
    ProgramWaitDialog *m_wait = nullptr;
    std::unique_ptr<QPrinter> m_printer;
};

// Registers the viewer as the window of item kind 46 and wires the main
// window's requests to it (links from outside, items opened elsewhere).
void installGeneralViewer(GeneralViewerWindow::TreeProvider trees);

} // namespace zorvo
