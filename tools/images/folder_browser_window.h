#pragma once
// The image manager and the file browser: a folder tree, a list of
// favourite folders, a view of the chosen folder (thumbnails of the
// pictures, or every folder and file in detail) and a bottom bar that
// rotates or flips the selected pictures through an outside image program,
// deletes them, or empties a removable card. The two windows share this
// class and differ only in FolderBrowserKind.
#include <QHash>
#include <QIdentityProxyModel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/process_runner.h"
#include "tools/common/path_favourites.h"
#include "tools/images/image_commands.h"

class QAbstractItemView;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeView;

namespace zorvo {

class ImageCommandsDialog;
class PathFavouritesView;
class ThumbnailLoader;

struct FolderBrowserKind {
    QString section;       // INI section
    QString captionPrefix; // followed by the folder shown
    QString treeSuffix;    // favourite folders file beside the settings file
    bool thumbnails = true; // thumbnails of pictures; else a detail list
    bool separateCommands = true; // the once-per-file mode of the commands
    bool keys = true;       // F, L, R, "+", "-" in the view
    bool hints = true;      // tool tips on the buttons

    static FolderBrowserKind imageManager();
    static FolderBrowserKind fileBrowser();
};

// The thumbnails shown for the pictures of the list: made by a
// ThumbnailLoader, handed to the view as they arrive.
class ThumbnailProxyModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit ThumbnailProxyModel(QFileSystemModel *files, QObject *parent = nullptr);
    ~ThumbnailProxyModel() override;

    // Forgets the thumbnails and asks again for every picture of `folder`
    // (a changed file gets a new one).
    void loadFolder(const QString &folder, int box);
    int pendingCount() const { return m_pending; }
    bool hasThumbnail(const QString &file) const { return m_thumbs.contains(file); }
    QImage thumbnail(const QString &file) const { return m_thumbs.value(file).toImage(); }

    // The size the view shows thumbnails in (the view repaints itself
    // when its icon size changes).
    void setDisplaySize(const QSize &size) { m_displaySize = size; }

    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Every thumbnail asked for has arrived.
    void allArrived();

private:
    QFileSystemModel *m_files;
    ThumbnailLoader *m_loader;
    QHash<QString, QPixmap> m_thumbs;
    QSize m_displaySize;
    int m_pending = 0;
};

class FolderBrowserWindow : public QWidget
{
    Q_OBJECT
public:
    FolderBrowserWindow(const FolderBrowserKind &kind, const QString &settingsFile, QWidget *parent = nullptr);
    ~FolderBrowserWindow() override;

    const FolderBrowserKind &kind() const { return m_kind; }
    QString treeFileName() const { return m_treeFile; }

    // The folder shown (the one selected in the folder tree).
    QString folder() const { return m_folder; }
    void showFolder(const QString &folder);
    // Full paths of the selected items, in view order.
    QStringList selectedPaths() const;
    void selectPaths(const QStringList &paths);
    // Reads the shown folder again.
    void refresh();

    // Rotate left, rotate right, flip.
    void applyImageCommand(ImageCommand command);
    // Runs the image program in the shown folder and waits (with Cancel);
    // the visible form refreshes the view afterwards.
    bool runImageProgram(const QStringList &arguments);
    bool runImageProgramHidden(const QStringList &arguments);

    // Thumbnail width; the height is always width * 3 / 4.
    int thumbSize() const { return m_thumbSize; }
    void setThumbSize(int width);
    static int smallerThumbSize(int width);
    static int largerThumbSize(int width);

    // "Del Sel", "Del All + Close", "Settings".
    void deleteSelected();
    void deleteAllAndClose();
    void openSettings();
    // Saves the settings (normal window state only) and the favourites once.
    void finish();

    ImageCommandSettings commands;
    ThumbnailProxyModel *thumbnails() const { return m_proxy; }

    QTreeView *explorer = nullptr;
    QFileSystemModel *explorerModel = nullptr;
    PathFavouritesView *tree = nullptr;
    QAbstractItemView *thumbsView = nullptr;
    QFileSystemModel *listModel = nullptr;
    QSplitter *columnSplitter = nullptr;
    QSplitter *leftSplitter = nullptr;
    QLabel *waitText = nullptr;
    QPushButton *smallerButton = nullptr;
    QPushButton *largerButton = nullptr;
    QPushButton *rotateLeftButton = nullptr;
    QPushButton *rotateRightButton = nullptr;
    QPushButton *flipButton = nullptr;
    QPushButton *deleteSelectedButton = nullptr;
    QPushButton *deleteAllButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *settingsButton = nullptr;
    ImageCommandsDialog *commandsDialog = nullptr;

    // Tests answer the commands dialog here instead of showing it
    // (return false for a dialog closed without OK).
    static inline std::function<bool(ImageCommandsDialog *)> runCommandsDialog;
    // Tests ask whether the shown folder is removable here.
    static inline std::function<bool(const QString &)> removableTest;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void readSettings();
    void writeSettings();
    void renewCaption();
    void openItem(const QModelIndex &index);
    bool runProgram(const QStringList &arguments, bool refreshAfter);
    // Moves `files` to the trash, or deletes them for good after asking
    // where the trash cannot take them. False when the user said no.
    bool removeFiles(const QStringList &files, const QString &question);
    QModelIndex listIndexOf(const QString &path) const;

    FolderBrowserKind m_kind;
    QString m_settingsFile;
    QString m_treeFile;
    QString m_folder;
    PathFavouritesTree m_favourites;
    ThumbnailProxyModel *m_proxy = nullptr;
    int m_thumbSize = 100;
    bool m_finished = false;
};

class ImageManagerWindow : public FolderBrowserWindow
{
    Q_OBJECT
public:
    explicit ImageManagerWindow(const QString &settingsFile, QWidget *parent = nullptr)
        : FolderBrowserWindow(FolderBrowserKind::imageManager(), settingsFile, parent)
    {
    }
};

class FileBrowserWindow : public FolderBrowserWindow
{
    Q_OBJECT
public:
    explicit FileBrowserWindow(const QString &settingsFile, QWidget *parent = nullptr)
        : FolderBrowserWindow(FolderBrowserKind::fileBrowser(), settingsFile, parent)
    {
    }
};

// Registers "Picture Manager" and "File Manager" with the main window, and
// the document tree's explore action (it shows the item's folder).
void installFolderBrowsers(QWidget *owner, const QString &settingsFile);

} // namespace zorvo
