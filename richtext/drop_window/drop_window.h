#pragma once
// The drop window: a small translucent window that stays on top in place of
// the minimised main window. Files, links, text and pictures dragged onto it
// are collected in its buffer and handed to the main window (ccDropsArrived)
// for the zone they were dropped on: the left part "Weekly List", an
// 8-pixel strip in the middle "General Doc", the right part "Weekly Doc".
//
// A press anywhere moves the window; its pop-up menu sets the transparency
// or closes it ("Zorvo"), which shows the main window again. Its place and
// opacity are kept in section "Drop_Icon" of the settings file.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/command_bus.h"
#include "richtext/drop_window/drop_buffer.h"

class QAction;
class QLabel;
class QMenu;
class QMimeData;
namespace zorvo {

class DocumentTreeWindow;
class MainWindow;

// The part of the drop window that takes drops: shows the zone picture,
// reports the pointer's x while a drag or the mouse moves over it.
class DropArea : public QWidget
{
    Q_OBJECT
public:
    explicit DropArea(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

signals:
    void hovered(int x);
    void left();
    void dropped(const QMimeData *data);
    void pressed(const QPoint &globalPos);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

class DropWindow : public QWidget, public ChildCommandReceiver
{
    Q_OBJECT
public:
    static const QString SettingsSection; // "Drop_Icon"
    static constexpr int DefaultOpacity = 205;

    explicit DropWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~DropWindow() override;

    DropBuffer &buffer() { return m_buffer; }
    void setDropsFolder(const QString &folder) { m_buffer.setDropsFolder(folder); }
    void setWeeklyPage(const QString &page) { m_buffer.setWeeklyPage(page); }

    // Receives ccDropsArrived and is shown again when the window closes.
    void setMainWindow(QWidget *main) { m_main = main; }

    // The user's opacity (50..255, 0 before it was ever set) and the one shown.
    int opacity() const { return m_opacity; }
    int shownOpacity() const;
    void setOpacity(int opacity); // stores and applies it
    void applyOpacity();

    int shownZone() const { return m_shownZone; }
    int dropZone() const { return m_dropZone; }
    // The pointer at x over the drop area: the zone under it shows at full
    // hover opacity.
    void hoverAt(int x);
    // The user's opacity and zone 0 again.
    void restore();
    void showZone(int zone);

    // A drop on the drop area in the zone last hovered.
    bool takeDrop(const QMimeData *data);

    void writeSettings();

    void childCommand(const ChildMessage &message) override;

    // The transparency slider; tests replace it.
    using TransparencyDialog = std::function<void(DropWindow *, int opacity, const QPoint &at)>;
    static TransparencyDialog &transparencyDialog();

    DropArea *dropArea = nullptr;
    QLabel *captionLabel = nullptr;
    QMenu *popupMenu = nullptr;
    QAction *transparencyAction = nullptr;
    QAction *closeAction = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSettings();
    void startMove(const QPoint &globalPos);

    QString m_settingsFile;
    DropBuffer m_buffer;
    std::array<QPixmap, 4> m_pictures;
    QPointer<QWidget> m_main;
    int m_opacity = 0;
    int m_shownZone = -1;
    int m_dropZone = 1;
    QPoint m_lastPress; // global position of the last press
};

// Minimising the main window hides it and shows the drop window (made and
// prepared on first use); drops it hands over are filed through DropHandOver
// into `tree()` and the pages.
void installDropWindow(MainWindow *main, std::function<DocumentTreeWindow *()> tree);
// The drop window of the running program (null before the first minimise).
DropWindow *theDropWindow();

} // namespace zorvo
