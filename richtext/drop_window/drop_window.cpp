/*
 * Shows a small frameless window while the main window is minimised and passes on what is dropped
 * there. DropArea turns drag and mouse events into signals; DropWindow answers them by picking a
 * zone from the pointer's x, filling its buffer and sending ccDropsArrived. The handler set by
 * installDropWindow then lets DropHandOver file the buffer's document. The zone a drop goes to and
 * the zone on show are kept apart, so returning to the resting look does not lose the target. The
 * window and its hand-over object share one static state, filled at the first minimise.
 */
#include "richtext/drop_window/drop_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <memory>

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "richtext/drop_window/drop_hand_over.h"
#include "shell/child/child_command.h"
#include "shell/drag_and_drop/drop_tool_rules.h"
#include "shell/drag_and_drop/transparency_dialog.h"
#include "shell/main_window/main_window.h"

// Q_INIT_RESOURCE must stand outside any namespace.
static void initDropPictures()
{
    // When the pictures sit in a static library, the linker may leave them out without this call,
    // and the ":/drop/" paths would load as null pixmaps.
    Q_INIT_RESOURCE(drop_pictures);
}

namespace zorvo {

// ---------------------------------------------------------------------------
// DropArea

DropArea::DropArea(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setMouseTracking(true);
}

void DropArea::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void DropArea::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends move and drop events only after an accepted enter, so this one check also covers
    // dragMoveEvent and dropEvent.
    if (DropBuffer::accepts(event->mimeData())) {
        emit hovered(event->position().toPoint().x());
        event->acceptProposedAction();
    }
}

void DropArea::dragMoveEvent(QDragMoveEvent *event)
{
    emit hovered(event->position().toPoint().x());
    event->acceptProposedAction();
}

void DropArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    emit left();
    event->accept();
}

void DropArea::dropEvent(QDropEvent *event)
{
    // The order matters: hovered sets the zone from the release point, and takeDrop, run by the
    // next signal, reads that zone.
    emit hovered(event->position().toPoint().x());
    emit dropped(event->mimeData());
    event->acceptProposedAction();
}

void DropArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(event->globalPosition().toPoint());
    else
        QWidget::mousePressEvent(event);
}

void DropArea::mouseMoveEvent(QMouseEvent *event)
{
    emit hovered(event->position().toPoint().x());
}

void DropArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(rect(), m_picture);
}

// ---------------------------------------------------------------------------
// DropWindow

const QString DropWindow::SettingsSection = QStringLiteral("Drop_Icon");

DropWindow::TransparencyDialog &DropWindow::transparencyDialog()
{
    // One static function object, returned by reference, so assigning to the result replaces the
    // dialog for later calls from the menu.
    static TransparencyDialog dialog = [](DropWindow *window, int opacity, const QPoint &at) {
        showTransparencySetting(window, opacity, at, window);
    };
    return dialog;
}

DropWindow::DropWindow(const QString &settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_settingsFile(settingsFile)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] { writeSettings(); });
    ::initDropPictures();
    setObjectName(QStringLiteral("dropWindow"));
    setWindowTitle(DialogService::applicationTitle());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase)); // the hint background
    setPalette(pal);
    setAutoFillBackground(true);

    for (int z = 0; z < 4; ++z)
        m_pictures[size_t(z)] = QPixmap(QStringLiteral(":/drop/zone%1.png").arg(z));

    // The buffer's look: the viewer's style sheet when the settings file has one.
    StyleSet styles;
    if (!settingsFile.isEmpty()) {
        IniFile ini(settingsFile);
        if (ini.sectionExists(QStringLiteral("RVStyle1")))
            styles.read(ini, QStringLiteral("RVStyle1"));
    }
    if (!styles.listStyles.empty() && !styles.listStyles.front().levels.empty())
        styles.listStyles.front().levels.front().markerFont.charset = SymbolCharset;
    m_buffer.setStyleSet(styles);
    // m_main turns null when the main window is destroyed; nobody is left to take the document
    // then, so it is emptied here.
    m_buffer.handOver = [this](int zone) {
        if (m_main)
            sendChildCommand(m_main, ccDropsArrived, zone, this);
        else
            m_buffer.document().clear();
    };

    captionLabel = new QLabel(QStringLiteral("Drop Target"), this);
    captionLabel->setAlignment(Qt::AlignCenter);
    captionLabel->setMouseTracking(true);
    captionLabel->installEventFilter(this);
    const int labelHeight = captionLabel->sizeHint().height();
    const int pictureWidth = m_pictures[0].isNull() ? 64 : m_pictures[0].width();
    const int areaWidth = m_pictures[1].isNull() ? pictureWidth : m_pictures[1].width();
    // Leaves a border one label high around the picture; the caption fills the bottom one. With a
    // 64-pixel picture and a 16-pixel label the side is 96, the area covers 16 to 80 and the
    // caption starts at y = 80.
    const int side = pictureWidth + 2 * labelHeight;
    setFixedSize(side, side);

    dropArea = new DropArea(this);
    dropArea->setGeometry(labelHeight, labelHeight, areaWidth, areaWidth);
    dropArea->setPicture(m_pictures[0]);
    captionLabel->setGeometry(0, side - labelHeight, side, labelHeight);
    connect(dropArea, &DropArea::hovered, this, &DropWindow::hoverAt);
    connect(dropArea, &DropArea::left, this, &DropWindow::restore);
    connect(dropArea, &DropArea::dropped, this, &DropWindow::takeDrop);
    connect(dropArea, &DropArea::pressed, this, &DropWindow::startMove);

    popupMenu = new QMenu(this);
    transparencyAction = popupMenu->addAction(QStringLiteral("Transparency"));
    closeAction = popupMenu->addAction(QStringLiteral("Zorvo"));
    connect(popupMenu, &QMenu::aboutToShow, this, &DropWindow::applyOpacity);
    connect(transparencyAction, &QAction::triggered, this,
            [this] { transparencyDialog()(this, m_opacity, m_lastPress); });
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    // Read before the window is first placed, so that a stored place that
    // lies off the screen is brought back like any other.
    readSettings();
}

DropWindow::~DropWindow()
{
    // The writer reads the position and m_opacity, so it has to run here, before the members and
    // the widget base are destroyed.
    CloseWriters::writeNow(this);
}

void DropWindow::readSettings()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    if (!ini.sectionExists(SettingsSection))
        return; // the opacity stays 0 and shows at the lowest value
    move(ini.readInteger(SettingsSection, QStringLiteral("left"), x()),
         ini.readInteger(SettingsSection, QStringLiteral("top"), y()));
    // DefaultOpacity counts only when the section exists without a "transp" key.
    m_opacity = ini.readInteger(SettingsSection, QStringLiteral("transp"), DefaultOpacity);
}

void DropWindow::writeSettings()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    // Erasing first drops whatever else the section held, so a new setting kept there must be
    // written in this method too.
    ini.eraseSection(SettingsSection);
    ini.writeInteger(SettingsSection, QStringLiteral("left"), x());
    ini.writeInteger(SettingsSection, QStringLiteral("top"), y());
    ini.writeInteger(SettingsSection, QStringLiteral("transp"), m_opacity);
    ini.updateFile();
}

int DropWindow::shownOpacity() const
{
    return DropTool::shownOpacity(m_opacity);
}

void DropWindow::setOpacity(int opacity)
{
    m_opacity = std::clamp(opacity, 50, 255);
    applyOpacity();
}

void DropWindow::applyOpacity()
{
    // Qt expects 0.0 to 1.0; a shown value of 205 becomes about 0.80.
    setWindowOpacity(shownOpacity() / 255.0);
}

void DropWindow::showZone(int zone)
{
    // Mouse moves arrive in quick succession, so an unchanged zone costs nothing. Callers that
    // need a full refresh set m_shownZone to -1 first, which matches no zone.
    if (zone == m_shownZone)
        return;
    QToolTip::hideText();
    // The clamp guards the array index only: zone 7 would use picture 3, while the caption and
    // m_shownZone get the 7.
    dropArea->setPicture(m_pictures[size_t(std::clamp(zone, 0, 3))]);
    captionLabel->setText(DropTool::zoneCaption(zone));
    m_shownZone = zone;
}

void DropWindow::hoverAt(int x)
{
    setWindowOpacity(DropTool::HoverOpacity / 255.0);
    const int pictureWidth = m_pictures[1].isNull() ? dropArea->width() : m_pictures[1].width();
    // restore() resets only the zone on show; m_dropZone keeps this value until the next hover.
    m_dropZone = DropTool::zoneAt(x, pictureWidth);
    showZone(m_dropZone);
}

void DropWindow::restore()
{
    applyOpacity();
    showZone(0);
}

// Uses the last hovered zone; if nothing was hovered yet, that is zone 1, the initial value.
bool DropWindow::takeDrop(const QMimeData *data)
{
    return m_buffer.drop(data, m_dropZone);
}

void DropWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_SETALPHA)
        return;
    // The new opacity arrives in message.code and is limited as in setOpacity: 300 is stored as
    // 255, 20 as 50.
    m_opacity = std::clamp(message.code, 50, 255);
    applyOpacity();
    m_shownZone = -1;
    showZone(0);
}

void DropWindow::startMove(const QPoint &globalPos)
{
    // Kept for the transparency dialog, which opens at this point. The native window handle is
    // null until the window has been created, hence the check below.
    m_lastPress = globalPos;
    if (QWindow *w = windowHandle())
        w->startSystemMove();
}

void DropWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyOpacity();
    m_shownZone = -1;
    showZone(0);
}

void DropWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Kept at once: a program that ends abnormally keeps the place too.
    writeSettings();
}

void DropWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; the main window comes back.
    QWidget::closeEvent(event);
    // Qt hides the window after this handler returns, so hideEvent stores the place and opacity
    // once the main window is already back.
    if (m_main) {
        m_main->show();
        m_main->raise();
        m_main->activateWindow();
    }
}

void DropWindow::changeEvent(QEvent *event)
{
    // Qt sends this event when activation is gained and when it is lost; only the gain resets the
    // look.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        applyOpacity();
        m_shownZone = -1;
        showZone(0);
    }
    QWidget::changeEvent(event);
}

void DropWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        startMove(event->globalPosition().toPoint());
    else
        QWidget::mousePressEvent(event);
}

void DropWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Reached when the pointer is on the border around the area. DropArea accepts its own mouse
    // moves, so they do not come through here and undo the hover.
    restore();
    QWidget::mouseMoveEvent(event);
}

void DropWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // Without an earlier left press the dialog would have no place to open at, so the menu's
    // position is used. isNull() is true for the point (0, 0).
    if (m_lastPress.isNull())
        m_lastPress = event->globalPos();
    popupMenu->popup(event->globalPos());
}

bool DropWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The label gets the border's behaviour: a move restores the look, a left press drags the
    // window. The event is not consumed and still reaches the label.
    if (watched == captionLabel) {
        if (event->type() == QEvent::MouseMove)
            restore();
        else if (event->type() == QEvent::MouseButtonPress
                 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            startMove(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Wiring

namespace {

struct DropWindowState {
    QPointer<DropWindow> window;
    std::unique_ptr<DropHandOver> handOver;
};

DropWindowState &state()
{
    static DropWindowState s;
    return s;
}

} // namespace

DropWindow *theDropWindow()
{
    return state().window;
}

void installDropWindow(MainWindow *main, std::function<DocumentTreeWindow *()> tree)
{
    const QString settingsFile = main->iniFileName();
    main->setMinimizeHandler([main, tree, settingsFile] {
        DropWindowState &s = state();
        // Only the first minimise builds the window, or one after it was deleted; otherwise the
        // existing one is placed and shown again.
        if (!s.window) {
            // prepare() has to come before dropsFolder() and weeklyPage() are read below, since it
            // sets up the folder and names the page. A failure is reported, and the window is
            // still made.
            s.handOver = std::make_unique<DropHandOver>(settingsFile);
            QString error;
            if (!s.handOver->prepare(tree ? tree() : nullptr, QDate::currentDate(), &error))
                DialogService::showMessage(error);
            // It has no parent to delete it, so the connection to the main window's destroyed
            // signal does that.
            auto *window = new DropWindow(settingsFile);
            window->setMainWindow(main);
            window->setDropsFolder(s.handOver->dropsFolder());
            window->setWeeklyPage(s.handOver->weeklyPage());
            // Lives as long as the main window and writes its settings then.
            QObject::connect(main, &QObject::destroyed, window, [window] { delete window; });
            s.window = window;
        }
        DropWindow *window = s.window;
        const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            // The rule works with coordinates relative to the screen's corner, which is added back
            // afterwards. On a screen starting at x = 1920, a window at 3800 is passed as 1880
            // and, if left unchanged, returns to 3800.
            const QRect bounds(window->pos() - area.topLeft(), window->frameGeometry().size());
            window->move(DropTool::keptHalfOnScreen(bounds, area.size()) + area.topLeft());
        }
        window->show();
        window->raise();
    });
    main->addCommandHandler(ccDropsArrived, [main, tree](const ChildMessage &message, ChildWindow *) {
        // The cast gives null when the sender is gone or is no DropWindow. The document is passed
        // by reference, so emptying it in takeOver empties the window's own buffer.
        auto *window = qobject_cast<DropWindow *>(message.sender.data());
        DropWindowState &s = state();
        if (!window || !s.handOver)
            return;
        s.handOver->takeOver(message.arg, window->buffer().document(), tree ? tree() : nullptr, main);
    });
}

} // namespace zorvo
