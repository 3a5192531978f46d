#pragma once
// The icon browser: three icon libraries side by side (a favourite file in
// pane 1, the user's own library in pane 2, the images of the icon selected
// last in pane 3), the folder tree and the favourite-files tree on the left,
// and icons dragged between the panes. A free-standing window, one at a
// time, freed when closed; the libraries and settings are saved then.
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "tools/common/path_favourites.h"
#include "tools/icons/icon_browser_logic.h"

class QAction;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTreeView;

namespace zorvo {

class PathFavouritesView;

// A pane's picture; drags leave it and drops arrive on it, carrying the
// tag (1, 2 or 3) of the pane the drag came from.
class IconPaneCanvas : public QWidget
{
    Q_OBJECT
public:
    IconPaneCanvas(int tag, QWidget *parent);
    int tag() const { return m_tag; }
    const QImage &picture() const { return m_picture; }
    QImage &picture() { return m_picture; }
    void setPicture(const QImage &picture);
    // As large as the picture and at least as large as the view it is shown
    // in, so that an empty pane still takes drops everywhere.
    void coverView();
    static QString mimeType();

signals:
    void pressed(const QPoint &pos, Qt::MouseButton button);
    void dropped(int sourceTag, const QPoint &pos);
    void menuRequested(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int m_tag;
    QImage m_picture;
    QPoint m_pressAt;
    bool m_dragReady = false;
};

class IconBrowserWindow : public QWidget
{
    Q_OBJECT
public:
    explicit IconBrowserWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~IconBrowserWindow() override;

    IconBrowserModel &model() { return m_model; }
    QString treeFileName() const { return m_treeFile; }

    // Asked for an ".ICL" name when a library has none it may be written to
    // (tests answer here instead of a file dialog).
    static inline std::function<QString(const QString &startFolder)> askSaveName;

    // A favourite entry: loads the file it names into pane 1.
    void openFavourite(TreeNode *node);
    void openLibraryFile(const QString &file);
    // Draws pane 1 or 2 (nothing for an empty library).
    void drawPane(int pane);
    // Selects icon `index` of pane 1 or 2: frame, pane 3, scrolling.
    void selectIcon(int pane, int index);
    // A press on pane 1 or 2, or on pane 3.
    void pressPane(int pane, const QPoint &pos, Qt::MouseButton button);
    void pressImages(const QPoint &pos, Qt::MouseButton button);
    // A key in pane 1's or 2's size edit.
    void keyOnPane(int pane, int key);
    // "- smaller" / "+ larger".
    void changeSize(bool larger);
    // A drag from `sourcePane` dropped at `pos` of pane 1 or 2.
    bool dropOnPane(int targetPane, int sourcePane, const QPoint &pos);
    // "BackGrond Color".
    void chooseBackground();
    // The pane the size buttons and the colour act on (1 or 2).
    int activePane() const { return m_activePane; }
    // Saves the libraries, the settings (normal window state only) and the
    // favourites; done once, at close or at destruction. Gives the libraries
    // that could not be written, each as "file: reason".
    QStringList finish();

    QTreeView *explorer = nullptr;
    QFileSystemModel *explorerModel = nullptr;
    PathFavouritesView *tree = nullptr;
    QScrollArea *scrollBox1 = nullptr;
    QScrollArea *scrollBox2 = nullptr;
    QScrollArea *scrollBox3 = nullptr;
    IconPaneCanvas *image1 = nullptr;
    IconPaneCanvas *image2 = nullptr;
    IconPaneCanvas *image3 = nullptr;
    QPlainTextEdit *memo1 = nullptr;
    QSplitter *columnSplitter = nullptr; // left column | panes
    QSplitter *leftSplitter = nullptr;   // explorer | tree | pane 3
    QSplitter *paneSplitter = nullptr;   // pane 1 | pane 2
    QPushButton *closeButton = nullptr;
    QPushButton *settingsButton = nullptr;
    QPushButton *smallerButton = nullptr;
    QPushButton *largerButton = nullptr;
    QPushButton *rotateLeftButton = nullptr;
    QPushButton *rotateRightButton = nullptr;
    QPushButton *flipButton = nullptr;
    QPushButton *deleteSelectedButton = nullptr;
    QPushButton *deleteAllButton = nullptr;
    QLabel *sizePanel = nullptr;
    QLineEdit *editDummy1 = nullptr;
    QLineEdit *editDummy2 = nullptr;
    QLineEdit *edit1 = nullptr;
    QAction *backgroundColorAction = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    IconPaneCanvas *canvas(int pane) const;
    QScrollArea *scrollBox(int pane) const;
    QLineEdit *sizeEdit(int pane) const { return pane == 1 ? editDummy1 : editDummy2; }
    void drawImagesPane(int fromPane);
    void activateEdit(int pane);
    void showSizes();
    void readSettings();
    void writeSettings();
    QString askName(const QString &startFolder);
    // The ".ICL" file a library without one is saved to: asked for, never
    // the own library that could not be read, and an existing file the
    // dialog did not name only with the user's word. Empty: not saved.
    QString askLibraryName(const QString &startFolder);
    QString selectedExplorerPath() const;

    QString m_settingsFile;
    QString m_treeFile;
    IconBrowserModel m_model;
    PathFavouritesTree m_favourites;
    bool m_firstActivation = true;
    bool m_finished = false;
    // The own library named by the settings when it could not be read: it
    // stays named there and is never written over.
    QString m_unreadableOwnLibrary;
    int m_activePane = 1;
    QPoint m_lastPress{-1, -1}; // last press in pane 1, in global coordinates
};

// Registers the icon browser as the main window's "Icon Manager" tool.
void installIconBrowser(QWidget *owner, const QString &settingsFile);

} // namespace zorvo
