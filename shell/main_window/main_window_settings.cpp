#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/menu_names.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QMap>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/tree/document_tree_window.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/main_window_timers.h"
#include "shell/main_window/document_opener.h"

namespace zorvo {

bool firstInstallation = false;
QString installSourcePath, installDestPath;

const QString MainWindowSession::OpenedFilesSection = QStringLiteral("Opened Files");

void SessionHooks::reset()
{
    restoreAudio = nullptr;
    audioState = nullptr;
    readShortcutButtons = nullptr;
    writeShortcutButtons = nullptr;
}

namespace {
const QString General = QStringLiteral("general");
const QString Viewer = QStringLiteral("General Viewer");
const QString Alarm = QStringLiteral("alarm clock");
const QString Audio = QStringLiteral("Audio Settings");
const QString Updates = QStringLiteral("updates");
const QString Shortcuts = QStringLiteral("shortcut buttons");
const QString Installation = QStringLiteral("Installation");

QString settingsIniKey(const char *name, int i)
{
    return QString::fromLatin1(name) + QString::number(i);
}

void checkButton(QButtonGroup *group, int id)
{
    if (!group)
        return;
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// "last update check" as the program or its predecessor wrote it.
QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QLocale().toDateTime(t, QLocale::ShortFormat);
    if (!d.isValid()) {
        // A date-time stored as a number of days since 30 December 1899.
        double days = 0;
        if (IniFile::parseFloat(t, days))
            d = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(days * 86400000.0));
    }
    return d;
}
} // namespace

bool updateCheckIsDue(int item, const QDateTime &lastCheck, const QDateTime &now)
{
    const double days = lastCheck.isValid() ? double(lastCheck.msecsTo(now)) / 86400000.0 : 1e9;
    return (item == 1 && days > 7) || (item == 2 && days > 31);
}

MainWindowSession::MainWindowSession(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("MainWindowSession"));
}

MainWindowSession *MainWindowSession::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new MainWindowSession(mainWindow); };
    return mainWindowPart<MainWindowSession>(mainWindow, QStringLiteral("MainWindowSession"), make);
}

QString MainWindowSession::iniFileName() const
{
    return m_main->iniFileName().isEmpty() ? settingsPath : m_main->iniFileName();
}

void MainWindowSession::loadWindowGeometry()
{
    if (iniFileName().isEmpty())
        return;
    IniFile ini(iniFileName());
    const QRect current = m_main->normalGeometry().isValid() ? m_main->normalGeometry() : m_main->geometry();
    const int left = ini.readInteger(General, QStringLiteral("left"), current.x());
    const int top = ini.readInteger(General, QStringLiteral("top"), current.y());
    const int width = ini.readInteger(General, QStringLiteral("width"), current.width());
    const int height = ini.readInteger(General, QStringLiteral("height"), current.height());
    m_main->setGeometry(left, top, qMax(width, 100), qMax(height, 100));
    // Bounds stored on a larger screen (or by a window that grew past this
    // one) are brought back onto the screen.
    m_main->fitOntoScreen();
    const int panelWidth = qMax(100, ini.readInteger(General, QStringLiteral("panel_width"), 100));
    if (ini.readBool(General, QStringLiteral("WSmaximized"), false))
        m_main->setWindowState(m_main->windowState() | Qt::WindowMaximized);
    if (QSplitter *s = m_main->dockSplitter) {
        QList<int> sizes = s->sizes();
        if (sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            s->setSizes({panelWidth, qMax(total - panelWidth, 100)});
        }
    }

    firstInstallation = ini.readBool(Installation, QStringLiteral("first_installation"), false);
    if (firstInstallation) {
        installSourcePath = ini.readString(Installation, QStringLiteral("first_installation_sourcepath"), QString());
        installDestPath = ini.readString(Installation, QStringLiteral("first_installation_destpath"), QString());
        ini.eraseSection(Installation);
        ini.updateFile();
    }
}

void MainWindowSession::restoreSession()
{
    if (iniFileName().isEmpty())
        return;
    IniFile ini(iniFileName());
    DocumentOpener *opener = DocumentOpener::of(m_main);

    // 1. The documents that were open, in the order written (main sources first).
    const int number = ini.readInteger(OpenedFilesSection, QStringLiteral("number"), 0);
    // No entry lies beyond the highest "edfn" key present (a huge "number"
    // costs nothing).
    int highest = 0;
    for (const QString &k : ini.readSection(OpenedFilesSection))
        if (k.startsWith(QLatin1String("edfn"), Qt::CaseInsensitive))
            highest = qMax(highest, k.mid(4).toInt());
    const int last = qMin(number, highest);
    // Each window reads its entry once all are open, so that the activations
    // of the later openings do not move the earlier windows again.
    struct Reopened {
        QPointer<ChildWindow> window;
        int entry;
        int tab; // the tab's position when it was saved, -1 when not known
    };
    std::vector<Reopened> opened;
    // The entry being reopened is marked in the settings file until it is
    // open: a document that hung or crashed the program while it opened is
    // found marked at the next start and reopened only when the user says so.
    const QString openingKey = QStringLiteral("opening");
    const int unfinished = ini.readInteger(OpenedFilesSection, openingKey, 0);
    bool marked = unfinished > 0;
    auto markOpening = [&](int entry) {
        marked = true;
        IniFile marker(iniFileName());
        if (entry > 0)
            marker.writeInteger(OpenedFilesSection, openingKey, entry);
        else
            marker.deleteKey(OpenedFilesSection, openingKey);
        marker.updateFile();
    };
    // The General Viewer has an entry of its own (no file, its kind): it comes
    // back through its own section, but its entry tells whether it was the
    // maximised window or the active one.
    int viewerEntry = 0;
    for (int i = 1; i <= last; ++i) {
        if (!ini.valueExists(OpenedFilesSection, settingsIniKey("edfn", i)))
            continue;
        if (ItemKind(ini.readInteger(OpenedFilesSection, settingsIniKey("ak", i), 0)) == ItemKind::GeneralViewer)
            viewerEntry = i;
        const QString file = ini.readString(OpenedFilesSection, settingsIniKey("edfn", i), QString());
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        if (i == unfinished
            && DialogService::messageDlg(QStringLiteral("The last start stopped while it reopened\n") + file
                                             + QStringLiteral("\nOpen it again?"),
                                         DlgType::Confirmation, mbYesNo, m_main)
                   != mrYes)
            continue;
        const ItemKind kind = ItemKind(ini.readInteger(OpenedFilesSection, settingsIniKey("ak", i), 0));
        const int line = ini.readInteger(OpenedFilesSection, settingsIniKey("ln", i), 0);
        markOpening(i);
        if (ChildWindow *w = opener->openDocument(file, kind, line, false))
            opened.push_back({w, i, ini.readInteger(OpenedFilesSection, settingsIniKey("tab", i), -1)});
    }
    if (marked)
        markOpening(0);
    // The document area shows its windows maximised when the window that was
    // maximised at the close was one of them or the viewer: the area passes
    // the maximised state on to the window it activates.
    const bool viewerOpen = ini.readBool(Viewer, QStringLiteral("Visible"), false);
    bool maximized = viewerOpen && viewerEntry > 0
                     && ini.readInteger(OpenedFilesSection, settingsIniKey("edws", viewerEntry), 0) == 2;
    ChildWindow *lastOpened = nullptr;
    for (const Reopened &r : opened) {
        if (!r.window)
            continue;
        bool max = false;
        r.window->readWindowState(ini, OpenedFilesSection, r.entry, max);
        maximized = maximized || max;
        lastOpened = r.window;
    }
    // The tabs in the order they had (main sources were opened first): the
    // reopened windows take the places their tabs hold now, by stored position.
    std::vector<const Reopened *> byTab;
    std::vector<int> places;
    for (const Reopened &r : opened) {
        if (r.window) {
            byTab.push_back(&r);
            places.push_back(m_main->tabIndexOf(r.window));
        }
    }
    std::stable_sort(byTab.begin(), byTab.end(), [](const Reopened *a, const Reopened *b) {
        const auto rank = [](const Reopened *r) { return r->tab < 0 ? std::numeric_limits<int>::max() : r->tab; };
        return rank(a) < rank(b);
    });
    std::sort(places.begin(), places.end());
    for (size_t k = 0; k < byTab.size(); ++k)
        m_main->moveChildTab(byTab[k]->window, places[k]);
    // The window that was active is active again (without a record of it,
    // the last one opened).
    ChildWindow *front = lastOpened;
    const int activeEntry = ini.readInteger(OpenedFilesSection, QStringLiteral("active"), 0);
    for (const Reopened &r : opened)
        if (r.window && r.entry == activeEntry)
            front = r.window;
    if (front) {
        if (maximized)
            front->showMaximized();
        m_main->mdiArea()->setActiveSubWindow(front);
    }

    // 2. general
    if (m_docTree)
        m_docTree->selectByIndex(ini.readInteger(General, QStringLiteral("start_index"), 0), false);
    int interval = ini.readInteger(General, QStringLiteral("save_interval"), 100);
    if (interval < 1)
        interval = 100; // a zero interval would save without pause
    m_main->saveModificationsTimer->setInterval(interval * 1000);
    MainWindowTimers::of(m_main)->saveBeep = ini.readBool(General, QStringLiteral("save_beep"), false);

    // 3. General Viewer
    if (viewerOpen && !m_main->singleInstance(ctGeneralViewer)) {
        if (QAction *a = m_main->menuItem(QLatin1String(MenuNames::generalViewerAction)); a && a->isEnabled())
            a->trigger();
        if (ChildWindow *v = m_main->singleInstance(ctGeneralViewer)) {
            // Its bounds are those of its normal state, set while it is
            // normal; then the area's maximised state comes back (opening
            // the viewer after a maximised window has passed it on already).
            if (v->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                v->showNormal();
            const QRect g = v->geometry();
            v->setGeometry(ini.readInteger(Viewer, QStringLiteral("left"), g.x()),
                           ini.readInteger(Viewer, QStringLiteral("top"), g.y()),
                           ini.readInteger(Viewer, QStringLiteral("width"), g.width()),
                           ini.readInteger(Viewer, QStringLiteral("height"), g.height()));
            if (maximized)
                v->showMaximized();
            // A document that was active at the close is active again (and
            // takes the maximised state over from the viewer); without an
            // entry of the viewer it is not known, and the viewer stays in front.
            if (front && viewerEntry > 0 && viewerEntry != activeEntry)
                m_main->mdiArea()->setActiveSubWindow(front);
        }
    }

    GlobalSettingsDialog *gp = m_main->globalPreferences();
    // 4. alarm clock
    gp->alarmActiveColorPanel->setColor(ini.readInteger(Alarm, QStringLiteral("Panel_alarm_active"), 16777215));
    gp->preTimeColorPanel->setColor(ini.readInteger(Alarm, QStringLiteral("Panel_pretime"), 65280));
    gp->lateColorPanel->setColor(ini.readInteger(Alarm, QStringLiteral("Panel_late"), 255));
    gp->tooLateColorPanel->setColor(ini.readInteger(Alarm, QStringLiteral("Panel_toolate"), 16711935));
    gp->preTimeSpin->setValue(ini.readString(Alarm, QStringLiteral("Edit_pretime"), QStringLiteral("10")).toInt());
    gp->lateTimeSpin->setValue(ini.readString(Alarm, QStringLiteral("Edit_Latetime"), QStringLiteral("5")).toInt());
    gp->alarmClockCheck->setChecked(ini.readBool(Alarm, QStringLiteral("cb_alarmclock_on"), false));

    // 5. Audio Settings
    const int player = ini.readInteger(Audio, QStringLiteral("default audio player"), 0);
    checkButton(gp->audioPlayerGroup, player);
    musicIndex = ini.readInteger(Audio, QStringLiteral("music_index"), -1);
    musicPosition = ini.readInteger(Audio, QStringLiteral("music_position"), 0);
    musicWasPlaying = ini.readBool(Audio, QStringLiteral("music_was_playing"), false);
    if (SessionHooks::restoreAudio)
        SessionHooks::restoreAudio(player, musicIndex, musicPosition, musicWasPlaying);

    // 6. updates
    const int item = ini.readInteger(Updates, QStringLiteral("rg_new_version"), 0);
    checkButton(gp->newVersionGroup, item);
    lastUpdateCheck = parseDateTime(ini.readString(Updates, QStringLiteral("last update check"), QString()));
    gp->newVersionLabel->setText(lastUpdateCheck.isValid() ? QLocale().toString(lastUpdateCheck.date(), QLocale::ShortFormat)
                                                             : QString());
    gp->installedUpdate = ini.readInteger(Updates, QStringLiteral("update"), 0);
    gp->updateCheckDue = updateCheckIsDue(item, lastUpdateCheck, QDateTime::currentDateTime());

    // 7. shortcut buttons
    gp->shortcutButtonCountSpin->setValue(ini.readInteger(Shortcuts, QStringLiteral("Nbutton"), 4));
    if (SessionHooks::readShortcutButtons)
        SessionHooks::readShortcutButtons(ini);

    MainWindowTimers::of(m_main)->updateAlarmColor();

    // A window saved minimised is minimised again once every window is open
    // and the front one active: bringing another window to the front (the
    // start item's tab, the viewer) shows the windows of the area normal.
    for (const Reopened &r : opened)
        if (r.window && ini.readInteger(OpenedFilesSection, settingsIniKey("edws", r.entry), 0) == 1
            && !r.window->isMinimized())
            r.window->showMinimized();

    // The program is driven from the document tree: after the documents of
    // the last run are back, the tree has the keyboard (Home, arrows and
    // Enter work without a click).
    if (m_docTree)
        m_docTree->tree()->setFocus(Qt::OtherFocusReason);
}

QList<ChildWindow *> MainWindowSession::savingOrder(const QList<ChildWindow *> &children)
{
    QList<ChildWindow *> out;
    for (ChildWindow *c : children)
        if (c->isMainFile)
            out << c;
    for (ChildWindow *c : children)
        if (!c->isMainFile)
            out << c;
    return out;
}

void MainWindowSession::noteLeftOutOfSession(MainWindow *mainWindow, const QStringList &paths)
{
    if (!mainWindow || paths.isEmpty())
        return;
    // The main window has no status line of its own: one is made for the
    // note and shown only while a note is there.
    const bool made = mainWindow->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) == nullptr;
    QStatusBar *bar = mainWindow->statusBar();
    if (made) {
        bar->setObjectName(QStringLiteral("sessionNoteBar"));
        QObject::connect(bar, &QStatusBar::messageChanged, bar,
                         [bar](const QString &text) { bar->setVisible(!text.isEmpty()); });
    }
    QStringList shown;
    for (QString p : paths) {
        p.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
        p.replace(u'\r', QChar(0x21B5));
        p.replace(u'\n', QChar(0x21B5));
        shown << p;
    }
    bar->setVisible(true);
    bar->showMessage(QStringLiteral("Not reopened at the next start (a line break in its name): ")
                         + shown.join(QStringLiteral(", ")),
                     20000);
}

namespace {

// What a settings file holds, section by section, whatever the order of its
// sections: rewriting a section moves it to the end without changing it.
QMap<QString, QStringList> valuesBySection(const IniFile &ini)
{
    QMap<QString, QStringList> values;
    for (const QString &section : ini.readSections())
        values.insert(section, ini.readSectionValues(section));
    return values;
}

} // namespace

bool MainWindowSession::saveSettings(QString *error, WriteMode mode)
{
    if (iniFileName().isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name");
        return false;
    }
    IniFile ini(iniFileName());
    const QMap<QString, QStringList> before = mode == SkipUnchanged ? valuesBySection(ini) : QMap<QString, QStringList>();

    ini.writeString(General, QStringLiteral("Windows Version"), windowsVersionName);
    ini.writeString(General, QStringLiteral("version"), QStringLiteral("V2.6"));
    const bool maximized = m_main->isMaximized();
    const QRect bounds = maximized || m_main->isMinimized() ? m_main->normalGeometry() : m_main->geometry();
    ini.writeInteger(General, QStringLiteral("left"), bounds.x());
    ini.writeInteger(General, QStringLiteral("top"), bounds.y());
    ini.writeInteger(General, QStringLiteral("width"), bounds.width());
    ini.writeInteger(General, QStringLiteral("height"), bounds.height());
    ini.writeBool(General, QStringLiteral("WSmaximized"), maximized);
    ini.writeInteger(General, QStringLiteral("panel_width"), m_main->dockPanel()->width());
    int start = 0;
    if (m_docTree)
        if (TreeNode *n = m_docTree->tree()->selectedNode())
            start = qMax(0, m_docTree->treeData().absoluteIndex(n));
    ini.writeInteger(General, QStringLiteral("start_index"), start);

    ChildWindow *viewer = m_main->singleInstance(ctGeneralViewer);
    ini.writeBool(Viewer, QStringLiteral("Visible"), viewer != nullptr);
    if (viewer) {
        const QRect g = viewer->normalBounds();
        ini.writeInteger(Viewer, QStringLiteral("left"), g.x());
        ini.writeInteger(Viewer, QStringLiteral("top"), g.y());
        ini.writeInteger(Viewer, QStringLiteral("width"), g.width());
        ini.writeInteger(Viewer, QStringLiteral("height"), g.height());
    }

    GlobalSettingsDialog *gp = m_main->globalPreferences();
    ini.writeInteger(Alarm, QStringLiteral("Panel_alarm_active"), gp->alarmActiveColorPanel->color());
    ini.writeInteger(Alarm, QStringLiteral("Panel_pretime"), gp->preTimeColorPanel->color());
    ini.writeInteger(Alarm, QStringLiteral("Panel_late"), gp->lateColorPanel->color());
    ini.writeInteger(Alarm, QStringLiteral("Panel_toolate"), gp->tooLateColorPanel->color());
    ini.writeString(Alarm, QStringLiteral("Edit_pretime"), QString::number(gp->preTimeSpin->value()));
    ini.writeString(Alarm, QStringLiteral("Edit_Latetime"), QString::number(gp->lateTimeSpin->value()));
    ini.writeBool(Alarm, QStringLiteral("cb_alarmclock_on"), gp->alarmClockCheck->isChecked());

    int index = musicIndex;
    bool playing = musicWasPlaying;
    if (SessionHooks::audioState)
        SessionHooks::audioState(index, playing);
    ini.writeInteger(Audio, QStringLiteral("default audio player"), qMax(0, gp->audioPlayerGroup->checkedId()));
    ini.writeInteger(Audio, QStringLiteral("music_index"), index);
    ini.writeInteger(Audio, QStringLiteral("music_position"), musicPosition);
    ini.writeBool(Audio, QStringLiteral("music_was_playing"), playing);

    QList<ChildWindow *> children;
    QStringList leftOut;
    for (ChildWindow *c : savingOrder(m_main->childrenInTabOrder())) {
        if (IniFile::holdsLineBreak(c->fileName))
            leftOut << c->fileName;
        else
            children << c;
    }
    if (!leftOut.isEmpty())
        noteLeftOutOfSession(m_main, leftOut);
    ini.eraseSection(OpenedFilesSection);
    ini.writeInteger(OpenedFilesSection, QStringLiteral("number"), int(children.size()));

    if (SessionHooks::writeShortcutButtons) {
        ini.eraseSection(Shortcuts);
        SessionHooks::writeShortcutButtons(ini);
    }
    const int item = gp->newVersionGroup->checkedId();
    if (item != 3)
        ini.writeInteger(Updates, QStringLiteral("rg_new_version"), qMax(0, item));

    // Main sources come first, whatever their place among the tabs: each
    // entry also holds its tab's position, and the entry of the window in
    // front is named, so that the tabs come back as the user had them. The
    // session is written while the user is in another program too (a
    // terminal, where a kill may follow): the window in front is then the
    // one last active.
    ChildWindow *active = m_main->frontChild();
    int n = 0;
    for (ChildWindow *c : children) {
        c->writeWindowState(ini, OpenedFilesSection, ++n);
        ini.writeInteger(OpenedFilesSection, settingsIniKey("tab", n), m_main->tabIndexOf(c));
        if (c == active)
            ini.writeInteger(OpenedFilesSection, QStringLiteral("active"), n);
    }
    if (mode == SkipUnchanged && valuesBySection(ini) == before && QFileInfo::exists(iniFileName()))
        return true;
    if (ini.updateFile())
        return true;
    if (error)
        *error = ini.errorString();
    return false;
}

} // namespace zorvo
