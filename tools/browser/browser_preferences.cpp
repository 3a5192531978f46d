/*
 * Keeps the browser's tab colours as a list of named panels and lets the user edit them in a
 * dialog, with a second small dialog for a title and a URL. The preferences dialog loads the
 * stored colours when constructed, changes them in memory on each choice, and writes them back in
 * its destructor. Listeners learn of changes through colorsChanged and read the colours from
 * preferences(). Both dialogs are created on demand from file-level pointers, so the settings file
 * and the owners have to be set before the first instance() call.
 */
#include "tools/browser/browser_preferences.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ini_file.h"
#include "shell/color/color_dialog.h"

// ---------------------------------------------------------------------------

namespace zorvo {

// The order here is the order of the buttons in the dialog. The numbering skips Panel_color10, so
// from there on caption and name differ: "color10" belongs to Panel_color11. The names are also
// the INI keys, so renaming one loses the colour stored under it.
BrowserPreferences::BrowserPreferences()
{
    for (int n = 1; n <= 9; ++n)
        m_panels.push_back({QStringLiteral("Panel_color%1").arg(n), QStringLiteral("color%1").arg(n), true, clBtnFace});
    m_panels.push_back({QStringLiteral("Panel_color11"), QStringLiteral("color10"), true, clBtnFace});
    // Shown and editable, never stored.
    m_panels.push_back({QStringLiteral("Panel_color12"), QStringLiteral("color11"), false, clBtnFace});
    m_panels.push_back({QStringLiteral("Panel_color_file"), QStringLiteral("file://"), true, clBtnFace});
    m_panels.push_back({QStringLiteral("panel_color_https"), QStringLiteral("https://"), true, clBtnFace});
    m_panels.push_back({QStringLiteral("Panel_color_open_all_links"), QStringLiteral("open all links"), true, clBtnFace});
    m_panels.push_back({QStringLiteral("panel_color_parent_tab"), QStringLiteral("Parent Tab"), true, clBtnFace});
}

// The pointer refers into m_panels, which does not change size after the constructor. Ignoring
// case matters because the names mix "Panel_" and "panel_", and TabColorCycle asks for
// "panel_color1" where the list has "Panel_color1".
BrowserPreferences::Panel *BrowserPreferences::find(const QString &name)
{
    for (Panel &p : m_panels)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const BrowserPreferences::Panel *BrowserPreferences::find(const QString &name) const
{
    return const_cast<BrowserPreferences *>(this)->find(name);
}

void BrowserPreferences::load(const IniFile &ini)
{
    for (Panel &p : m_panels)
        if (p.stored)
            p.color = BgrColor(ini.readInteger(section(), p.name, int(p.color)));
}

void BrowserPreferences::save(IniFile &ini) const
{
    for (const Panel &p : m_panels)
        if (p.stored)
            ini.writeInteger(section(), p.name, int(p.color));
}

// Leaves color untouched and returns false for an unknown name, so a caller can choose its own
// fallback; color() hides that case behind clBtnFace. The signature fits
// TabColorCycle::PanelLookup.
bool BrowserPreferences::lookup(const QString &name, BgrColor &color) const
{
    const Panel *p = find(name);
    if (!p)
        return false;
    color = p->color;
    return true;
}

BgrColor BrowserPreferences::color(const QString &name) const
{
    const Panel *p = find(name);
    return p ? p->color : clBtnFace;
}

bool BrowserPreferences::setColor(const QString &name, BgrColor color)
{
    Panel *p = find(name);
    if (!p)
        return false;
    p->color = color;
    return true;
}

// ---------------------------------------------------------------------------

namespace {
// QPointers go null when the object they watch is destroyed, for example a dialog deleted along
// with its owner. The next instance() call then builds a new dialog instead of returning a
// dangling pointer.
QPointer<BrowserPreferencesDialog> g_preferences;
QString g_settingsFile;
QPointer<QWidget> g_owner;
QPointer<BrowserTitleDialog> g_titleDialog;
QPointer<QWidget> g_titleOwner;
} // namespace

// Affects only an instance made later; an existing dialog keeps the file and parent it was
// constructed with.
void BrowserPreferencesDialog::setup(const QString &settingsFile, QWidget *owner)
{
    g_settingsFile = settingsFile;
    g_owner = owner;
}

bool BrowserPreferencesDialog::instanceExists()
{
    return !g_preferences.isNull();
}

BrowserPreferencesDialog *BrowserPreferencesDialog::instance()
{
    if (!g_preferences)
        g_preferences = new BrowserPreferencesDialog(g_settingsFile, g_owner);
    return g_preferences;
}

void BrowserPreferencesDialog::destroyInstance()
{
    // Deleting null does nothing, so this may be called without an instance. The destructor saves
    // the colours, and the QPointer clears itself.
    delete g_preferences.data();
}

BrowserPreferencesDialog::BrowserPreferencesDialog(const QString &settingsFile, QWidget *parent)
    : QDialog(parent), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("form_webbrowser_preferences"));
    setWindowTitle(QStringLiteral("form_webbrowser_preferences"));
    // With an empty path the panels keep their built-in colours, and writeSettings() stores
    // nothing either.
    if (!m_settingsFile.isEmpty()) {
        IniFile ini(m_settingsFile);
        m_prefs.load(ini);
    }

    auto *grid = new QGridLayout;
    // Each column counts its own rows. The column follows from the text after the 11 characters of
    // "Panel_color": "Panel_color12" leaves "12" and goes left, "Panel_color_file" leaves "_file",
    // which converts to 0, and goes right.
    int cycleRow = 0, specialRow = 0;
    for (const BrowserPreferences::Panel &p : m_prefs.panels()) {
        auto *b = new QPushButton(p.caption, this);
        // panelButton() finds the button by this name, so it must be set before paintPanel() is
        // called at the end of the loop.
        b->setObjectName(p.name);
        b->setFlat(true);
        b->setAutoFillBackground(true);
        b->setMinimumSize(110, 26);
        b->setCursor(Qt::PointingHandCursor);
        // The click handler outlives the loop, so it captures its own copy of the name.
        const QString name = p.name;
        connect(b, &QPushButton::clicked, this, [this, name] { choosePanelColor(name); });
        // The cycle colours in one column, the special ones in a second.
        if (p.name.mid(11).toInt() > 0)
            grid->addWidget(b, cycleRow++, 0);
        else
            grid->addWidget(b, specialRow++, 1);
        paintPanel(p.name);
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Saves however the dialog was last closed, Cancel included. The members still exist while the
// destructor body runs, so m_prefs can be written here.
BrowserPreferencesDialog::~BrowserPreferencesDialog()
{
    writeSettings();
}

void BrowserPreferencesDialog::writeSettings()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    m_prefs.save(ini);
    ini.updateFile();
}

QPushButton *BrowserPreferencesDialog::panelButton(const QString &name) const
{
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void BrowserPreferencesDialog::paintPanel(const QString &name)
{
    QPushButton *b = panelButton(name);
    if (!b)
        return;
    QPalette pal = b->palette();
    const QColor fill = bgrToQColor(m_prefs.color(name), &pal);
    pal.setColor(QPalette::Button, fill);
    pal.setColor(QPalette::Window, fill);
    b->setPalette(pal);
    // The same formula as BrowserRules::tabTextIsBlack, so a panel previews the text colour a tab
    // with this fill gets. Change both together.
    const bool black = 2 * fill.red() + 5 * fill.green() + fill.blue() >= 1024;
    // Some native styles ignore a button's palette colour; the style sheet makes the fill show
    // there too.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid gray; }")
                         .arg(fill.name(), black ? QStringLiteral("black") : QStringLiteral("white")));
}

void BrowserPreferencesDialog::choosePanelColor(const QString &name)
{
    // c goes in as the current colour and comes back as the chosen one. When the chooser returns
    // false, nothing is stored, repainted or signalled.
    BgrColor c = m_prefs.color(name);
    bool chosen = false;
    if (chooseColor) {
        chosen = chooseColor(this, c);
    } else {
        const QPoint at = QCursor::pos();
        chosen = selectColor(at.x(), at.y(), c, clBtnFace, QStringLiteral("default"));
    }
    if (!chosen)
        return;
    // Store first, because paintPanel() reads the colour from m_prefs, and signal last, so that
    // listeners find the new value.
    m_prefs.setColor(name, c);
    paintPanel(name);
    emit colorsChanged();
}

int BrowserPreferencesDialog::showModal()
{
    const int result = run ? run(this) : exec();
    // Emitted for every result, since a colour chosen before Cancel stays in force.
    emit colorsChanged();
    return result;
}

// ActivationChange arrives both on gaining and on losing activation; the isActiveWindow() test
// picks out the loss.
void BrowserPreferencesDialog::changeEvent(QEvent *event)
{
    // Losing the focus hands the colours to the browser again.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        emit colorsChanged();
    QDialog::changeEvent(event);
}

// ---------------------------------------------------------------------------

void BrowserTitleDialog::setOwner(QWidget *owner)
{
    g_titleOwner = owner;
}

BrowserTitleDialog *BrowserTitleDialog::instance()
{
    if (!g_titleDialog)
        g_titleDialog = new BrowserTitleDialog(g_titleOwner);
    return g_titleDialog;
}

// CustomizeWindowHint turns off the default title bar buttons and WindowTitleHint brings back just
// the title, so the dialog is left through OK, Cancel or the keyboard.
BrowserTitleDialog::BrowserTitleDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("browserPreferencesDialog"));
    setWindowTitle(QStringLiteral("Browser, edit title"));
    titleEdit = new QLineEdit(this);
    titleEdit->setObjectName(QStringLiteral("edit_title"));
    urlEdit = new QLineEdit(this);
    urlEdit->setObjectName(QStringLiteral("edit_URL"));
    titleEdit->setMinimumWidth(360);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Title"), this), 0, 0);
    grid->addWidget(titleEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("URL"), this), 1, 0);
    grid->addWidget(urlEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The layout holds the dialog at its size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    okButton->setFocus(Qt::OtherFocusReason);
    setFocusProxy(nullptr);
}

// The edits keep their texts after closing, and the caller reads the result from them. Without
// focusTitle the focus is not touched, so a reused dialog may open with it where it was last.
bool BrowserTitleDialog::ask(const QString &title, const QString &url, bool focusTitle)
{
    titleEdit->setText(title);
    urlEdit->setText(url);
    if (focusTitle)
        titleEdit->setFocus(Qt::OtherFocusReason);
    if (parentWidget()) {
        // The size must be settled before centring, because rect() is used on the next lines and
        // the dialog may not have been shown yet.
        adjustSize();
        const QRect owner = parentWidget()->window()->frameGeometry();
        // With the owner's centre at (500, 400) and a dialog of 400 by 120, rect().center() is
        // (199, 59) and the dialog moves to (301, 341).
        move(owner.center() - rect().center());
    }
    return (run ? run(this) : exec()) == QDialog::Accepted;
}

} // namespace zorvo
