#include "shell/main_window/shortcut_button_bar.h"
#include "shell/main_window/shortcut_strip.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>

#include "platform/ini_file.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/drag_and_drop/shell_link.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/data/item_kinds.h"
#include "shell/tree/document_tree_window.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/shortcuts/program_shortcuts_window.h"
#include "shell/shortcuts/shortcut_launch.h"

namespace zorvo {

namespace {

const char *const IndexProperty = "shortcutIndex";

QIcon iconNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    // Without a desktop theme (a bare X session) the icon is looked up in
    // Debian's default theme and the common one.
    for (const QString &base : QIcon::themeSearchPaths()) {
        for (const char *theme : {"Adwaita", "hicolor"}) {
            QDirIterator it(base + u'/' + QLatin1String(theme), {name + QStringLiteral(".png"), name + QStringLiteral(".svg")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                icon.addFile(it.next());
            if (!icon.isNull())
                return icon;
        }
    }
    return icon;
}

// True when the icon gives a picture at that size: a file that is no image
// (a program named as its own icon) makes an icon that is not null but
// draws nothing, which would leave an empty button in the bar.
bool shortcutIconDraws(const QIcon &icon, const QSize &size)
{
    return !icon.isNull() && !icon.pixmap(size).isNull();
}

// A program's window, drawn: the picture of a program that has none of its
// own when the desktop has no icon theme to give one.
QIcon drawnProgramPicture()
{
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal unit = side / 16.0;
        const QRectF frame(0.5 * unit, 1.5 * unit, 15 * unit, 13 * unit);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), qMax(1.0, unit)));
        p.setBrush(QColor(0xf4, 0xf4, 0xf4));
        p.drawRoundedRect(frame, 1.5 * unit, 1.5 * unit);
        // The title bar, and two lines of the window's content.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3c, 0x78, 0xc8));
        p.drawRect(QRectF(frame.left() + 0.5 * unit, frame.top() + 0.5 * unit, frame.width() - unit, 3.5 * unit));
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawRect(QRectF(3 * unit, 8 * unit, 10 * unit, 1.5 * unit));
        p.drawRect(QRectF(3 * unit, 11 * unit, 7 * unit, 1.5 * unit));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The picture of a program without one of its own: the desktop theme's
// generic program, else the drawn one.
QIcon genericProgramPicture(const QSize &size)
{
    const QIcon themed = iconNamed(QStringLiteral("application-x-executable"));
    return shortcutIconDraws(themed, size) ? themed : drawnProgramPicture();
}

// The icon of the shortcut file a record came from, by its place in the
// Program Shortcuts folder (sorted as the list shows it).
QString iconOfItem(int index)
{
    if (index < 0 || settingsPath.isEmpty())
        return {};
    const QDir folder(ProgramShortcutsWindow::folderFor(settingsPath));
    const QFileInfoList items = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    if (index >= items.size())
        return {};
    LinkInfo link;
    return readLinkInfo(items.at(index).absoluteFilePath(), link) ? link.iconFile : QString();
}

} // namespace

ShortcutButtonBar::ShortcutButtonBar(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("ShortcutButtonBar"));
    m_popup = new QMenu(mainWindow);
    m_popup->setObjectName(QStringLiteral("shortcutButtonPopup"));
    m_fixed = m_popup->addAction(QStringLiteral("Fixed"));
    m_fixed->setObjectName(QStringLiteral("fixedItem"));
    m_fixed->setCheckable(true);
    connect(m_fixed, &QAction::triggered, this, [this](bool checked) {
        if (m_popupButton >= 0 && m_popupButton < m_set.count())
            m_set.record(m_popupButton).onlyRead = checked;
    });
    m_buttons.push_back(mainWindow->firstShortcutButton);
    build(m_set.count());
}

ShortcutButtonBar *ShortcutButtonBar::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new ShortcutButtonBar(mainWindow); };
    return mainWindowPart<ShortcutButtonBar>(mainWindow, QStringLiteral("ShortcutButtonBar"), make);
}

void ShortcutButtonBar::install(MainWindow *mainWindow)
{
    QPointer<MainWindow> main(mainWindow);
    of(mainWindow);
    SessionHooks::readShortcutButtons = [main](const IniFile &ini) {
        if (!main)
            return;
        ShortcutButtonBar *bar = of(main);
        bar->m_set.read(ini);
        bar->buildShortcutButtons();
    };
    SessionHooks::writeShortcutButtons = [main](IniFile &ini) {
        if (main)
            of(main)->m_set.write(ini);
    };
    QObject::connect(mainWindow, &MainWindow::globalSettingsAccepted, mainWindow, [main] {
        if (main)
            of(main)->buildShortcutButtons();
    });
    mainWindow->addCommandHandler(ccAssignShortcut, [main](const ChildMessage &m, ChildWindow *sender) {
        if (main && sender)
            of(main)->assignShortcutButton(m.arg, qobject_cast<ProgramShortcutsWindow *>(sender));
    });
}

QToolButton *ShortcutButtonBar::button(int i) const
{
    return i >= 0 && i < int(m_buttons.size()) ? m_buttons[size_t(i)].data() : nullptr;
}

void ShortcutButtonBar::buildShortcutButtons()
{
    build(m_main->globalPreferences()->shortcutButtonCountSpin->value());
}

void ShortcutButtonBar::build(int count)
{
    m_set.build(count);
    const int n = m_set.count();
    QToolButton *first = m_main->firstShortcutButton;
    auto *strip = qobject_cast<ShortcutStrip *>(m_main->shortcutButtonStrip);
    auto wire = [this](QToolButton *b, int i) {
        b->setProperty(IndexProperty, i);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QToolButton::clicked, this, [this, b] { clickButton(b->property(IndexProperty).toInt()); });
        connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint &pos) {
            preparePopup(b->property(IndexProperty).toInt());
            m_popup->popup(b->mapToGlobal(pos));
        });
    };
    if (first && !first->property(IndexProperty).isValid())
        wire(first, 0);
    // Buttons 1 .. n-1 are made when missing, each beside the one before.
    for (int i = 1; i < n; ++i) {
        if (i < int(m_buttons.size()) && m_buttons[size_t(i)])
            continue;
        auto *b = new QToolButton(strip);
        b->setObjectName(QStringLiteral("shortcutButton") + QString::number(i));
        if (first) {
            b->setFixedSize(first->size());
            b->setIconSize(first->iconSize());
            b->setAutoRaise(first->autoRaise());
            b->setIcon(first->icon());
        }
        wire(b, i);
        if (i < int(m_buttons.size()))
            m_buttons[size_t(i)] = b;
        else
            m_buttons.push_back(b);
    }
    // Buttons past the number are freed with their records.
    while (int(m_buttons.size()) > n) {
        if (QToolButton *b = m_buttons.back())
            delete b;
        m_buttons.pop_back();
    }
    if (strip) {
        QList<QWidget *> shown;
        for (const QPointer<QToolButton> &b : m_buttons)
            shown.append(b.data());
        strip->setButtons(shown);
    }
    for (int i = 0; i < n; ++i) {
        if (QToolButton *b = button(i)) {
            b->setToolTip(m_set.record(i).hint);
            if (!m_set.record(i).target.isEmpty())
                renewGlyph(i);
        }
    }
}

void ShortcutButtonBar::renewGlyph(int i)
{
    QToolButton *b = button(i);
    if (!b || i >= m_set.count())
        return;
    ShortcutRecord &r = m_set.record(i);
    if (r.iconName.isEmpty())
        r.iconName = iconOfItem(r.fileKind);
    const QSize size = b->iconSize();
    QIcon icon = iconNamed(r.iconName);
    if (!shortcutIconDraws(icon, size) && !r.target.isEmpty() && !isInternetUrl(r.target)) {
        icon = QIcon::fromTheme(QFileInfo(r.target).baseName());
        // A document or a folder shows the picture of its type; a program
        // (also one that is not installed) a program's picture.
        const QFileInfo target(r.target);
        if (!shortcutIconDraws(icon, size) && target.exists() && !(target.isFile() && target.isExecutable()))
            icon = QFileIconProvider().icon(target);
        if (!shortcutIconDraws(icon, size))
            icon = genericProgramPicture(size);
    }
    // The icon is scaled into the button; without one (an address without a
    // picture of its own) the button keeps its glyph.
    if (shortcutIconDraws(icon, size))
        b->setIcon(icon);
}

void ShortcutButtonBar::assignShortcutButton(int itemIndex, ProgramShortcutsWindow *from)
{
    const QString path = from ? from->itemPath(itemIndex) : QString();
    const int taken = m_set.assign(itemIndex, [&path](LinkInfo &link) {
        return !path.isEmpty() && readLinkInfo(path, link);
    });
    if (taken < 0)
        return;
    if (QToolButton *b = button(taken))
        b->setToolTip(m_set.record(taken).hint);
    renewGlyph(taken);
}

void ShortcutButtonBar::clickButton(int i)
{
    if (i < 0 || i >= m_set.count())
        return;
    const ShortcutRecord &r = m_set.record(i);
    // Failures are not reported: the button simply starts nothing.
    if (!r.target.isEmpty())
        startShortcutTarget(r.target, r.exePars, r.defDir);
}

void ShortcutButtonBar::preparePopup(int i)
{
    if (i < 0 || i >= m_set.count())
        return;
    m_popupButton = i;
    const ShortcutRecord &r = m_set.record(i);
    m_fixed->setEnabled(!r.target.isEmpty());
    m_fixed->setChecked(m_fixed->isEnabled() && r.onlyRead);
}

} // namespace zorvo
