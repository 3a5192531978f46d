/*
 * Gives every document window its shared behaviour: it reports creation, activation and closing to
 * the main window, and carries out the commands that come back through childCommand. The
 * document's path lives in m_fileName, which the public fileName merely refers to. Geometry is
 * tracked in two steps: m_normalBounds follows each move or resize in the normal state, and
 * restoreBounds takes it over when the window is minimised or maximised. ChildWindowEntry carries
 * these bounds and the window state to and from the settings file.
 */
#include "shell/child/child_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>

#include "platform/atomic_file.h"
#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

namespace {
// A QPointer turns null when the main window is destroyed, so children that outlive it do not hold
// a dangling pointer.
QPointer<QObject> g_mainForm;

// The key "edfn" with index 3 becomes "edfn3".
QString childIniKey(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
}
} // namespace

// ---------------------------------------------------------------------------

void ChildWindowEntry::write(IniFile &ini, const QString &section, int index) const
{
    ini.writeString(section, childIniKey("edfn", index), fileName);
    ini.writeInteger(section, childIniKey("ak", index), int(kind));
    ini.writeInteger(section, childIniKey("edws", index), windowState);
    ini.writeInteger(section, childIniKey("edleft", index), bounds.x());
    ini.writeInteger(section, childIniKey("edtop", index), bounds.y());
    ini.writeInteger(section, childIniKey("edwidth", index), bounds.width());
    ini.writeInteger(section, childIniKey("edheight", index), bounds.height());
}

void ChildWindowEntry::read(const IniFile &ini, const QString &section, int index)
{
    fileName = ini.readString(section, childIniKey("edfn", index), fileName);
    kind = ItemKind(ini.readInteger(section, childIniKey("ak", index), int(kind)));
    windowState = ini.readInteger(section, childIniKey("edws", index), windowState);
    const int x = ini.readInteger(section, childIniKey("edleft", index), bounds.x());
    const int y = ini.readInteger(section, childIniKey("edtop", index), bounds.y());
    const int w = ini.readInteger(section, childIniKey("edwidth", index), bounds.width());
    const int h = ini.readInteger(section, childIniKey("edheight", index), bounds.height());
    bounds = QRect(x, y, w, h);
}

QString unknownMessageText(const ChildMessage &message)
{
    return QStringLiteral("Unknown Message from parent = ") + QString::number(message.packed());
}

// ---------------------------------------------------------------------------

ChildWindow::ChildWindow(QWidget *parent)
    : QMdiSubWindow(parent)
{
    // An accepted close deletes the object, so code that keeps a pointer to a child must expect it
    // to vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(376, 497);
    panelColors.fill(clBtnFace);
    m_normalBounds = geometry();
    connect(this, &QMdiSubWindow::windowStateChanged, this, &ChildWindow::onWindowStateChanged);
    // The derived part does not exist yet at this point: a virtual call on the window during its
    // construction reaches the versions of this class, not the overrides.
    sendToMain(ccChildCreated);
}

ChildWindow::~ChildWindow()
{
    // The MDI window's own destructor reports the loss of activation; by
    // then nothing of this class or a derived one may be called any more.
    disconnect(this, &QMdiSubWindow::windowStateChanged, nullptr, nullptr);
}

void ChildWindow::setMainWindow(QObject *mainForm)
{
    g_mainForm = mainForm;
}

QObject *ChildWindow::mainForm()
{
    return g_mainForm.data();
}

bool ChildWindow::sendToMain(int code, int arg)
{
    return sendChildCommand(g_mainForm.data(), code, arg, this);
}

bool ChildWindow::postToMain(int code, int arg)
{
    return postChildCommand(g_mainForm.data(), code, arg, this);
}

void ChildWindow::getCommands(CommandSet &commands)
{
    // The set is kept in the Commands field as well as handed out, so both agree after the call.
    Commands = baseCommandSet();
    commands = Commands;
}

void ChildWindow::saveFile(const QString &)
{
    // The main window ignores it; it only marks that a save was asked for.
    postToMain(ccSave);
}

void ChildWindow::saveOnTimer()
{
    saveFile(fileName);
}

void ChildWindow::documentPathChanged(const QString &path, bool moved)
{
    // Without a move only the path is taken over; the extension and caption stay as they were.
    if (moved)
        showFile(path);
    else
        m_fileName = path;
}

void ChildWindow::setFileName(const QString &path)
{
    // Only the path changes here, while fileExt and the caption still describe the file last given
    // to showFile. The assertion, active in debug builds, keeps windows with a file owner out.
    Q_ASSERT(!documentFile());
    m_fileName = path;
}

void ChildWindow::openFile(const QString &fileName)
{
    showFile(fileName);
}

void ChildWindow::showFile(const QString &path)
{
    // Linux names are case-sensitive: the path is kept exactly as given, only
    // the extension (which selects behaviour) is compared in lower case.
    m_fileName = path;
    // For "/home/u/Main.C" the extension becomes "c" and the caption "Main.C  (/home/u/Main.C)".
    // Only the part after the last dot counts, so "a.tar.gz" gives "gz".
    fileExt = QFileInfo(path).suffix().toLower();
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("  (") + path + QStringLiteral(")"));
}

QString ChildWindow::helpPagePath(const QString &documentationPage, const QString &helpFile)
{
    const QFileInfo docPage(documentationPage);
    const QString folder = docPage.absolutePath();
    // With the page "/opt/app/help/index.html" and the file "help\Unknown.html", the slash is
    // turned round, the leading "help/" is cut off because the folder is already called "help",
    // and the result is "/opt/app/help/Unknown.html".
    QString relative = QString(helpFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString folderName = QFileInfo(folder).fileName();
    if (!folderName.isEmpty() && relative.startsWith(folderName + QLatin1Char('/')))
        relative = relative.mid(folderName.size() + 1);
    return folder + QLatin1Char('/') + relative;
}

void ChildWindow::showHelp()
{
    const QString page = helpPagePath(globalDocumentationPage(), helpFile);
    if (QFileInfo::exists(page))
        ProcessRunner::openWithAssociatedProgram(page);
    else
        DialogService::showMessage(QStringLiteral("Helpfile not found:\r") + page, this);
}

void ChildWindow::showInFront()
{
    if (QMdiArea *area = mdiArea()) {
        if (area->activeSubWindow() != this)
            area->setActiveSubWindow(this);
        return;
    }
    // A window outside an MDI area has no tab to select, so raising it is all that can be done.
    raise();
}

QRect ChildWindow::normalBounds() const
{
    // The current geometry of a minimised or maximised window is not where it will return to, so
    // the saved bounds are given instead.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        return restoreBounds;
    return geometry();
}

void ChildWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindowEntry e;
    e.fileName = fileName;
    e.kind = kind;
    // Minimised is tested first, so a window carrying both flags is stored as 1.
    if (windowState() & Qt::WindowMinimized)
        e.windowState = 1;
    else if (windowState() & Qt::WindowMaximized)
        e.windowState = 2;
    else
        e.windowState = 0;
    e.bounds = normalBounds();
    e.write(ini, section, index);
}

void ChildWindow::readWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    ChildWindowEntry e;
    // The window's present values serve as defaults for keys the section lacks.
    e.fileName = fileName;
    e.kind = kind;
    e.bounds = geometry();
    e.read(ini, section, index);
    restoreBounds = e.bounds;
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        setGeometry(e.bounds);
    // This must precede showMinimized: changeEvent copies m_normalBounds into restoreBounds when
    // the window leaves the normal state, and would otherwise overwrite the bounds just read with
    // older ones.
    m_normalBounds = e.bounds;
    if (e.windowState == 1)
        showMinimized();
    else if (e.windowState != 0)
        maximized = true;
}

QString ChildWindow::backupFileName() const
{
    return fileName.isEmpty() ? QString() : backupPathFor(fileName);
}

void ChildWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND)
        return;
    switch (message.code) {
    case ccHelp:
        showHelp();
        break;
    case ccSave: {
        // A timer save that the window declines ends silently, without falling back to an ordinary
        // save.
        if (message.arg == SaveByTimer && !savesOnTimer())
            break;
        if (message.arg == SaveByTimer)
            saveOnTimer();
        else
            saveFile(fileName);
        break;
    }
    case ccClose:
        close();
        break;
    case ccEncryptedTimeout:
        // An encrypted document closes on the second tick without activity.
        if (encrypted && closeArmed)
            close();
        closeArmed = true;
        break;
    default:
        DialogService::showMessage(unknownMessageText(message), this);
        break;
    }
}

void ChildWindow::formActivate()
{
    // Cleared before the main window is told, so that whoever handles the message already sees the
    // first activation as finished. A derived handler must therefore do its one-time work before
    // calling this one.
    firstActivation = false;
    sendToMain(ccChildActivated);
}

void ChildWindow::onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    // Only the change from inactive to active counts; maximising a window that is already active
    // does not report it again.
    if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive))
        formActivate();
}

void ChildWindow::rememberNormalBounds()
{
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        m_normalBounds = geometry();
}

void ChildWindow::moveEvent(QMoveEvent *event)
{
    QMdiSubWindow::moveEvent(event);
    rememberNormalBounds();
}

void ChildWindow::resizeEvent(QResizeEvent *event)
{
    QMdiSubWindow::resizeEvent(event);
    rememberNormalBounds();
}

void ChildWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // Keep the bounds the window had in the normal state, so that a
        // minimised or maximised child writes where it will come back to.
        const auto *e = static_cast<QWindowStateChangeEvent *>(event);
        const bool wasNormal = !(e->oldState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        const bool isNormal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        // Only leaving the normal state copies the bounds. Going from minimised straight to
        // maximised keeps those saved at the first change.
        if (wasNormal && !isNormal && m_normalBounds.isValid())
            restoreBounds = m_normalBounds;
    }
    QMdiSubWindow::changeEvent(event);
}

void ChildWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closingSent) {
        if (!closeQuery()) {
            event->ignore();
            return;
        }
        // Set before sending, so that a further close event, even one raised while the message is
        // handled, neither repeats the query nor reports the closing twice.
        m_closingSent = true;
        sendToMain(ccChildClosing);
    }
    QMdiSubWindow::closeEvent(event);
    // Runs only after the base class has accepted the close; a refused query has returned long
    // before.
    if (event->isAccepted())
        CloseWriters::writeNow(this);
}

} // namespace zorvo
