/*
 * Builds the global settings window and answers, through the free functions at the end, the
 * questions other code asks about those settings. Data moves in a loop: readSettings() fills
 * m_values and m_rows from the ini file and shows them in the controls and the grid, accept()
 * collects the controls back into those members, writes them and reads them again, and reject()
 * refills the controls from the members. Choosers for icons, applications and colours, as well as
 * the update check and the tree import, are replaceable functions shared by all instances. The
 * controls have to exist before the first read, which is why the constructor builds the window
 * first.
 */
#include "shell/settings/global_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/bgr_color.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/color/color_dialog.h"
#include "shell/data/shared_services.h"
#include "shell/data/shipped_files.h"
#include "shell/data/tree_image_list.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

// Set by the first dialog constructed, and a later one does not replace it while that one lives.
// As a QPointer it turns null by itself when the dialog is destroyed, so readers after that get
// the defaults instead of a dangling pointer.
QPointer<GlobalSettingsDialog> theGlobalSettings;

const QString GlobalSettingsDialog::Section = QStringLiteral("global_prefs");

namespace {
// These hooks belong to the program, not to a dialog, so they can be registered before any window
// exists and outlive it. An empty hook is tested before use and has a fallback: an input dialog,
// the built-in colour dialog, or doing nothing.
std::function<bool(const QString &, int &)> g_iconChooser;
std::function<bool(const QString &, ItemKind &, ItemKind &, bool)> g_appChooser;
std::function<bool(BgrColor &, const QPoint &)> g_colorChooser;
std::function<bool(GlobalSettingsDialog &)> g_updateCheck;
std::function<void()> g_importOldTree;
// The grid and the program icon show the shared tree images.
std::function<QIcon(int)> g_iconProvider = treeIcon;

// Built on the first call, so it does not depend on the order in which global objects are
// initialised.
const GlobalPrefsValues &defaults()
{
    static const GlobalPrefsValues d;
    return d;
}

QString programFolder()
{
    return shippedFolderOf(QCoreApplication::applicationFilePath());
}

// Makes a stored path usable whatever the current directory is. Empty and absolute paths come back
// unchanged, so an empty setting does not turn into the program folder itself.
QString absoluteFromProgramFolder(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    if (!exeDir.isEmpty())
        return expandExeRelativePath(path);
    // The two parts are joined without a separator, so programFolder() has to end in one. With a
    // folder of "/opt/app/", the path "help/../x.html" becomes "/opt/app/x.html" after cleaning.
    return QDir::cleanPath(programFolder() + path);
}

// Columns of the association grid.
enum { ColIcon = 0, ColExt = 1, ColKind = 2, ColKind2 = 3 };
// The grid has at least 49 rows and keeps 10 rows below the last used one. Up to 39 stored rows
// fit into the minimum; 40 stored rows give a grid of 50.
constexpr int MinimumGridRows = 49;
constexpr int SpareGridRows = 10;
} // namespace

// ---------------------------------------------------------------------------

void GlobalPrefsValues::read(const IniFile &ini)
{
    const QString &s = GlobalSettingsDialog::Section;
    // Missing keys fall back to a fresh default object and not to the current members, so reading
    // again gives the same result as reading for the first time.
    const GlobalPrefsValues d;
    mainIcon = ini.readInteger(s, QStringLiteral("main_icon"), d.mainIcon);
    progDoc = ini.readString(s, QStringLiteral("Edit_prog_doc"), d.progDoc);
    sevenZip = ini.readString(s, QStringLiteral("Edit_7zip"), d.sevenZip);
    // The stored default of 1 is below the spin's minimum, which raises it.
    encryptedTimeout = readIntegerInRange(ini, s, QStringLiteral("Spin_encrypted_timeout"), 1, 10, 60000);
    statusbarActive = ini.readInteger(s, QStringLiteral("Panel_statusbar_active"), d.statusbarActive);
    statusbarPassive = ini.readInteger(s, QStringLiteral("Panel_statusbar_passive"), d.statusbarPassive);
}

// The keys here must stay the same as those in read(); a key renamed on one side only would make
// that setting return to its default at the next read.
void GlobalPrefsValues::write(IniFile &ini) const
{
    const QString &s = GlobalSettingsDialog::Section;
    ini.writeInteger(s, QStringLiteral("main_icon"), mainIcon);
    ini.writeString(s, QStringLiteral("Edit_prog_doc"), progDoc);
    ini.writeString(s, QStringLiteral("Edit_7zip"), sevenZip);
    ini.writeInteger(s, QStringLiteral("Spin_encrypted_timeout"), encryptedTimeout);
    ini.writeInteger(s, QStringLiteral("Panel_statusbar_active"), statusbarActive);
    ini.writeInteger(s, QStringLiteral("Panel_statusbar_passive"), statusbarPassive);
}

// ---------------------------------------------------------------------------

ColorPanel::ColorPanel(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    // A child widget normally lets its parent show through. Without this flag the Window colour
    // that setColor() puts into the palette would not be painted.
    setAutoFillBackground(true);
    setMinimumSize(60, 22);
    setCursor(Qt::PointingHandCursor);
    // Brings the palette in line with the initial m_color, so that the panel shows the value
    // color() returns from the start.
    setColor(0);
}

// Stores the value and recolours the panel together, so the two cannot drift apart. The caption
// gets a contrasting colour to stay readable on any background. No signal is emitted, so code can
// set colours without looking like a user's click.
void ColorPanel::setColor(BgrColor color)
{
    m_color = color;
    QPalette p = palette();
    const QColor c = bgrToQColor(color);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, bgrToQColor(contrastTextColor(color)));
    setPalette(p);
}

// Reports the press itself, not the release, and only for the left button.
void ColorPanel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

// ---------------------------------------------------------------------------

void GlobalSettingsDialog::setIconChooser(std::function<bool(const QString &, int &)> chooser)
{
    g_iconChooser = std::move(chooser);
}

void GlobalSettingsDialog::setApplicationChooser(
    std::function<bool(const QString &, ItemKind &, ItemKind &, bool)> chooser)
{
    g_appChooser = std::move(chooser);
}

void GlobalSettingsDialog::setColorChooser(std::function<bool(BgrColor &, const QPoint &)> chooser)
{
    g_colorChooser = std::move(chooser);
}

void GlobalSettingsDialog::setUpdateCheck(std::function<bool(GlobalSettingsDialog &)> check)
{
    g_updateCheck = std::move(check);
}

void GlobalSettingsDialog::setImportOldTree(std::function<void()> importer)
{
    g_importOldTree = std::move(importer);
}

// Icons already drawn are not refreshed. The constructor fills the grid, so a provider meant for
// the first display has to be registered before the dialog is created. Passing an empty function
// switches the grid to showing icon numbers as text.
void GlobalSettingsDialog::setIconProvider(std::function<QIcon(int)> provider)
{
    g_iconProvider = std::move(provider);
}

GlobalSettingsDialog::GlobalSettingsDialog(const QString &iniFileName, QWidget *parent)
    : QDialog(parent)
    , m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("globalSettings"));
    setWindowTitle(QStringLiteral("Global Settings"));
    // buildUi() must come before readSettings(), which writes straight into the controls without
    // checking for null. The global pointer is set last, when the values other windows ask for
    // have been read.
    buildUi();
    readSettings();
    if (!theGlobalSettings)
        theGlobalSettings = this;
}

GlobalSettingsDialog::~GlobalSettingsDialog()
{
    // The table, built-in rows included, always reaches the settings file at
    // the end of the run; what is written is what was last accepted.
    if (!m_writtenAtClose)
        writeSettings();
}

// Writes m_values and m_rows, not the current state of the controls, so an edit that is still open
// is not included. The flag holds back only the write in the destructor; a later accept() still
// writes.
void GlobalSettingsDialog::writeSettingsAtClose()
{
    writeSettings();
    m_writtenAtClose = true;
}

// Creates the widgets and connects them, but fills in no stored value. Widgets are created without
// a parent and get one when their layout or tab takes them in, which also settles who deletes
// them.
void GlobalSettingsDialog::buildUi()
{
    auto *tabs = new QTabWidget(this);

    // --- General ---
    auto *general = new QWidget;
    auto *form = new QFormLayout(general);

    applicationButton = new QToolButton;
    applicationButton->setObjectName(QStringLiteral("applicationButton"));
    applicationButton->setToolTip(QStringLiteral("Application Icon"));
    connect(applicationButton, &QToolButton::clicked, this, [this] {
        // The chooser works on a local copy, so cancelling it leaves the stored number as it was.
        // Without a registered chooser the icon is asked for as a number from 0 to 9999.
        int icon = m_values.mainIcon;
        bool chosen = false;
        if (g_iconChooser)
            chosen = g_iconChooser(QStringLiteral("Application Icon"), icon);
        else
            icon = QInputDialog::getInt(this, QStringLiteral("Application Icon"), QStringLiteral("Icon"), icon, 0,
                                        9999, 1, &chosen);
        if (chosen) {
            m_values.mainIcon = icon;
            valuesToControls();
        }
    });
    form->addRow(QStringLiteral("Application Icon"), applicationButton);

    // Adds a line edit with its Browse button and stores the edit in the member passed by
    // reference. The click handler runs long after this function has returned, so it captures the
    // pointer and the filter by value.
    auto fileRow = [&](QLineEdit *&edit, const char *name, const QString &caption, const QString &filter) {
        edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        auto *browseButton = new QPushButton(QStringLiteral("Browse"));
        QLineEdit *e = edit;
        connect(browseButton, &QPushButton::clicked, this, [this, e, filter] { browse(e, filter); });
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browseButton);
        form->addRow(caption, row);
    };
    fileRow(programDocEdit, "programDocEdit", QStringLiteral("Start of Program Documentation"),
            QStringLiteral("htm files (*.htm);;All Files (*)"));
    fileRow(sevenZipEdit, "sevenZipEdit", QStringLiteral("Location of 7-Zip program"), QStringLiteral("executables (*)"));

    encryptedTimeoutSpin = new QSpinBox;
    encryptedTimeoutSpin->setObjectName(QStringLiteral("encryptedTimeoutSpin"));
    // The same limits as in GlobalPrefsValues::read(). The two must be changed together, or the
    // spin box would silently move a stored value into its own range.
    encryptedTimeoutSpin->setRange(10, 60000);
    encryptedTimeoutSpin->setSingleStep(10);
    form->addRow(QStringLiteral("Close Encrypted File, when not used during [seconds] "), encryptedTimeoutSpin);

    // Builds a titled row of colour panels. It takes the addresses of the member pointers because
    // the panels do not exist yet. Captions are matched to panels by position and the iterator is
    // not checked against the end, so there must be at least as many captions as panels.
    auto panelRow = [&](const QString &title, std::initializer_list<std::pair<ColorPanel **, const char *>> panels,
                        std::initializer_list<QString> captions) {
        auto *box = new QGroupBox(title);
        auto *l = new QHBoxLayout(box);
        auto cap = captions.begin();
        for (const auto &p : panels) {
            *p.first = new ColorPanel(*cap++);
            (*p.first)->setObjectName(QString::fromLatin1(p.second));
            // Copies the pointer for the handler, since the loop variable and the initializer list
            // are gone by the time of a click.
            ColorPanel *panel = *p.first;
            connect(panel, &ColorPanel::clicked, this, [this, panel] { chooseColor(panel); });
            l->addWidget(panel);
        }
        return box;
    };
    form->addRow(panelRow(QStringLiteral("Statusbar"),
                          {{&activeStatusColorPanel, "activeStatusColorPanel"},
                           {&passiveStatusColorPanel, "passiveStatusColorPanel"}},
                          {QStringLiteral("Active"), QStringLiteral("Passive")}));

    auto *importButton = new QPushButton(QStringLiteral("Import Brasswick Tree"));
    importButton->setObjectName(QStringLiteral("importTreeButton"));
    connect(importButton, &QPushButton::clicked, this, [] {
        if (g_importOldTree)
            g_importOldTree();
    });
    form->addRow(QString(), importButton);
    tabs->addTab(general, QStringLiteral("General"));

    // --- File Associates ---
    fileAssociationGrid = new QTableWidget(0, 4);
    fileAssociationGrid->setObjectName(QStringLiteral("fileAssociationGrid"));
    fileAssociationGrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Fileextensions"), QStringLiteral("Default Application"),
         QStringLiteral("Alternative Application")});
    fileAssociationGrid->verticalHeader()->hide();
    fileAssociationGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fileAssociationGrid->horizontalHeader()->setSectionResizeMode(ColIcon, QHeaderView::ResizeToContents);
    fileAssociationGrid->horizontalHeader()->setSectionResizeMode(ColExt, QHeaderView::Stretch);
    fileAssociationGrid->horizontalHeader()->setSectionResizeMode(ColKind, QHeaderView::Stretch);
    fileAssociationGrid->horizontalHeader()->setSectionResizeMode(ColKind2, QHeaderView::Stretch);
    // Lets eventFilter() see the keys the grid receives, so that the choosers can be opened from
    // the keyboard as well.
    fileAssociationGrid->installEventFilter(this);
    // A click on the extension column is left to the table's own in-place editing; the other three
    // columns are not editable and open a chooser.
    connect(fileAssociationGrid, &QTableWidget::cellClicked, this, [this](int r, int c) {
        if (c != ColExt)
            chooseForCell(r, c);
    });
    // Filling the grid from code emits this signal too. The flag keeps those changes from starting
    // ensureSpareRows() on a half-filled grid or from within itself.
    connect(fileAssociationGrid, &QTableWidget::cellChanged, this, [this](int, int) {
        if (!m_fillingGrid)
            ensureSpareRows();
    });
    tabs->addTab(fileAssociationGrid, QStringLiteral("File Associates"));

    // --- Alarm clock, audio, updates, shortcut buttons (stored by the main window) ---
    auto *misc = new QWidget;
    auto *miscForm = new QFormLayout(misc);
    miscForm->addRow(panelRow(QStringLiteral("Alarm Clock"),
                              {{&preTimeColorPanel, "preTimeColorPanel"},
                               {&lateColorPanel, "lateColorPanel"},
                               {&tooLateColorPanel, "tooLateColorPanel"},
                               {&alarmActiveColorPanel, "alarmActiveColorPanel"}},
                              {QStringLiteral("Pre Time"), QStringLiteral("Late Time"), QStringLiteral("Too Late"),
                               QStringLiteral("Alarm On")}));
    // Starting values only. readSettings() does not touch the controls of this tab; they are
    // covered by captureShownState() and restoreShownState() instead.
    alarmActiveColorPanel->setColor(16777215);
    preTimeColorPanel->setColor(65280);
    lateColorPanel->setColor(255);
    tooLateColorPanel->setColor(16711935);
    alarmClockCheck = new QCheckBox(QStringLiteral("Alarm On"));
    alarmClockCheck->setObjectName(QStringLiteral("alarmClockCheck"));
    miscForm->addRow(QString(), alarmClockCheck);
    preTimeSpin = new QSpinBox;
    preTimeSpin->setObjectName(QStringLiteral("preTimeSpin"));
    preTimeSpin->setRange(0, 1440);
    preTimeSpin->setValue(10);
    miscForm->addRow(QStringLiteral("Pre Time [minutes]"), preTimeSpin);
    lateTimeSpin = new QSpinBox;
    lateTimeSpin->setObjectName(QStringLiteral("lateTimeSpin"));
    lateTimeSpin->setRange(0, 1440);
    lateTimeSpin->setValue(5);
    miscForm->addRow(QStringLiteral("Late Time [minutes]"), lateTimeSpin);

    // Builds a row of radio buttons whose group ids are their positions in the list. The order of
    // the texts is therefore part of the meaning of checkedId(): inserting an entry shifts the ids
    // after it. The list must not be empty, since button 0 is checked without a test.
    auto radioGroup = [&](QButtonGroup *&group, const char *name, const QString &title, const QStringList &items) {
        auto *box = new QGroupBox(title);
        box->setObjectName(QString::fromLatin1(name));
        auto *l = new QHBoxLayout(box);
        group = new QButtonGroup(box);
        group->setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < items.size(); ++i) {
            auto *b = new QRadioButton(items[i]);
            group->addButton(b, i);
            l->addWidget(b);
        }
        group->button(0)->setChecked(true);
        miscForm->addRow(box);
    };
    radioGroup(audioPlayerGroup, "audioPlayerGroup", QStringLiteral("Default Audio Player"),
               {QStringLiteral("MediaPlayer"), QStringLiteral("QuickTime")});
    radioGroup(newVersionGroup, "newVersionGroup", QStringLiteral("Check for new Version"),
               {QStringLiteral("never"), QStringLiteral("once a week"), QStringLiteral("once a month"),
                QStringLiteral("now")});
    // idClicked comes from a user's click and not from setChecked(), so restoring the selection in
    // code does not start an update check. Id 3 is "now", the fourth entry of the list above.
    connect(newVersionGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != 3)
            return;
        if (checkForNewVersion()) {
            // Set before the window closes, so that whoever opened it finds the flag when the
            // dialog returns. Closing by reject() also drops the open edits and puts the radio
            // button back to what it was when the window was shown.
            updateNow = true;
            reject();
        }
    });
    newVersionLabel = new QLabel;
    newVersionLabel->setObjectName(QStringLiteral("newVersionLabel"));
    miscForm->addRow(QStringLiteral("Last check"), newVersionLabel);
    shortcutButtonCountSpin = new QSpinBox;
    shortcutButtonCountSpin->setObjectName(QStringLiteral("shortcutButtonCountSpin"));
    // The spin box starts at 0, which this range raises to 2 until another value is set.
    shortcutButtonCountSpin->setRange(2, 20);
    miscForm->addRow(QStringLiteral("Number of shortcut buttons"), shortcutButtonCountSpin);
    tabs->addTab(misc, QStringLiteral("Misc"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &GlobalSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GlobalSettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(640, 520);
}

// Replaces the values and rows held in memory and everything shown for them, so open edits in
// those controls are lost. It also refills the table that fileAssocTable() returns, which keeps
// that table in step with the rows just read.
void GlobalSettingsDialog::readSettings()
{
    IniFile ini(m_iniFileName);
    m_values.read(ini);
    m_rows = FileAssociations::read(ini, &m_storedRowCount);
    FileAssociations::fillTable(m_rows, fileAssocTable());
    valuesToControls();
    rowsToGrid();
}

bool GlobalSettingsDialog::writeSettings(QString *error)
{
    // Having no settings file counts as success, so callers need no special case and show no
    // error.
    if (m_iniFileName.isEmpty())
        return true;
    IniFile ini(m_iniFileName);
    m_values.write(ini);
    FileAssociations::write(ini, m_rows);
    if (ini.updateFile())
        return true;
    // The text is set only on failure; after a success the caller's string is unchanged.
    if (error)
        *error = ini.errorString();
    return false;
}

// Without a registered check the answer is false, the same as when no update was accepted.
bool GlobalSettingsDialog::checkForNewVersion()
{
    return g_updateCheck ? g_updateCheck(*this) : false;
}

QString GlobalSettingsDialog::documentationPage() const
{
    return absoluteFromProgramFolder(m_values.progDoc);
}

// The direction from memory to window. Used after a read and to undo a cancelled edit; the grid is
// handled separately by rowsToGrid().
void GlobalSettingsDialog::valuesToControls()
{
    if (g_iconProvider)
        applicationButton->setIcon(g_iconProvider(m_values.mainIcon));
    applicationButton->setText(QString::number(m_values.mainIcon));
    programDocEdit->setText(m_values.progDoc);
    sevenZipEdit->setText(m_values.sevenZip);
    encryptedTimeoutSpin->setValue(m_values.encryptedTimeout);
    activeStatusColorPanel->setColor(m_values.statusbarActive);
    passiveStatusColorPanel->setColor(m_values.statusbarPassive);
}

// The direction from window to memory. Nothing is saved here; writeSettings() has to follow. The
// rows are collected from the grid as well, so m_rows loses its former content.
void GlobalSettingsDialog::controlsToValues()
{
    m_values.progDoc = programDocEdit->text();
    m_values.sevenZip = sevenZipEdit->text();
    m_values.encryptedTimeout = encryptedTimeoutSpin->value();
    m_values.statusbarActive = activeStatusColorPanel->color();
    m_values.statusbarPassive = passiveStatusColorPanel->color();
    m_rows = gridRows();
}

// Replaces all four cells of a row with new items. The table owns the items and deletes the former
// ones, so item pointers fetched before this call must not be used after it. Each setItem() can
// emit cellChanged, which is why bulk callers set m_fillingGrid first.
void GlobalSettingsDialog::setGridRow(int r, const AssocGridRow &row)
{
    auto *icon = new QTableWidgetItem;
    icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The number in UserRole is the real value, read back by gridRows() and chooseForCell(); icon,
    // text and tooltip are only its display.
    icon->setData(Qt::UserRole, row.icon);
    icon->setToolTip(QString::number(row.icon));
    if (g_iconProvider)
        icon->setIcon(g_iconProvider(row.icon));
    else if (r < int(m_rows.size()) || row.icon != 0)
        icon->setText(QString::number(row.icon)); // no icon images: the index itself
    fileAssociationGrid->setItem(r, ColIcon, icon);

    auto *ext = new QTableWidgetItem(row.extensions);
    ext->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    fileAssociationGrid->setItem(r, ColExt, ext);

    // An entry without a kind shows an empty cell, yet its number is still kept in UserRole, so
    // reading the grid back gives the same kind.
    auto kindItem = [](ItemKind kind) {
        auto *it = new QTableWidgetItem(kind > ItemKind::None ? itemKindName(kind) : QString());
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setData(Qt::UserRole, int(kind));
        return it;
    };
    fileAssociationGrid->setItem(r, ColKind, kindItem(row.kind));
    fileAssociationGrid->setItem(r, ColKind2, kindItem(row.kind2));

    // The first, third, fifth ... row and the icon column are drawn on the
    // hint colour; a selected cell still shows the selection.
    const QBrush infoBackground(bgrToQColor(clInfoBk));
    // Counting from 0, row 0 and row 2 are coloured across all four columns, while row 1 is
    // coloured in the icon column only. The loop relies on the column numbers being consecutive.
    for (int c = ColIcon; c <= ColKind2; ++c)
        if (r % 2 == 0 || c == ColIcon)
            fileAssociationGrid->item(r, c)->setBackground(infoBackground);
}

// Rebuilds the whole grid from m_rows, dropping whatever was typed into it. The flag is held
// throughout, so the many cell changes do not trigger ensureSpareRows().
void GlobalSettingsDialog::rowsToGrid()
{
    m_fillingGrid = true;
    // The grid grows with the table: every stored row stays visible and is
    // written back, with spare rows below for new associations.
    const int rows = std::max<int>(MinimumGridRows, int(m_rows.size()) + SpareGridRows);
    fileAssociationGrid->clearContents();
    fileAssociationGrid->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        setGridRow(r, r < int(m_rows.size()) ? m_rows[size_t(r)] : AssocGridRow{});
    m_fillingGrid = false;
}

// Keeps empty rows available while the user types. Only the extension text decides whether a row
// counts as used. Text in row 38 asks for 38 + 1 + 10 = 49 rows, which the minimum already
// provides; text in row 39 asks for 50 and adds one. The grid is not shrunk here when text is
// removed.
void GlobalSettingsDialog::ensureSpareRows()
{
    int lastUsed = -1;
    for (int r = 0; r < fileAssociationGrid->rowCount(); ++r) {
        auto *it = fileAssociationGrid->item(r, ColExt);
        if (it && !it->text().trimmed().isEmpty())
            lastUsed = r;
    }
    const int wanted = lastUsed + 1 + SpareGridRows;
    if (fileAssociationGrid->rowCount() < wanted) {
        // setGridRow() emits cellChanged for the new cells; without the flag this method would be
        // entered again for each of them.
        m_fillingGrid = true;
        const int from = fileAssociationGrid->rowCount();
        fileAssociationGrid->setRowCount(wanted);
        for (int r = from; r < wanted; ++r)
            setGridRow(r, AssocGridRow{});
        m_fillingGrid = false;
    }
}

// Reads the grid back into rows, in order. Empty rows in between are skipped, so entries after a
// gap move up when the grid is filled again from the result.
std::vector<AssocGridRow> GlobalSettingsDialog::gridRows() const
{
    std::vector<AssocGridRow> rows;
    for (int r = 0; r < fileAssociationGrid->rowCount(); ++r) {
        AssocGridRow row;
        if (auto *it = fileAssociationGrid->item(r, ColIcon))
            row.icon = it->data(Qt::UserRole).toInt();
        if (auto *it = fileAssociationGrid->item(r, ColExt))
            row.extensions = it->text();
        if (auto *it = fileAssociationGrid->item(r, ColKind))
            row.kind = ItemKind(it->data(Qt::UserRole).toInt());
        if (auto *it = fileAssociationGrid->item(r, ColKind2))
            row.kind2 = ItemKind(it->data(Qt::UserRole).toInt());
        // An icon alone does not keep a row. Blanks count as empty in this test, but the text of a
        // row that is kept is stored as typed, without trimming.
        if (row.extensions.trimmed().isEmpty() && row.kind == ItemKind::None && row.kind2 == ItemKind::None)
            continue;
        rows.push_back(row);
    }
    return rows;
}

// Opens the chooser for a cell, both for mouse clicks and for the Enter key. The current row is -1
// when no cell is selected, so the range check is needed before the cells are read.
void GlobalSettingsDialog::chooseForCell(int r, int c)
{
    if (r < 0 || r >= fileAssociationGrid->rowCount())
        return;
    // The extension text has two uses: it is the title of the chooser and, on success, goes back
    // into the rebuilt row.
    const QString caption = fileAssociationGrid->item(r, ColExt) ? fileAssociationGrid->item(r, ColExt)->text()
                                                                  : QString();
    if (c == ColIcon) {
        // The chooser changes local copies, and the row is rebuilt only if it reports a choice, so
        // cancelling leaves the cells untouched.
        int icon = fileAssociationGrid->item(r, ColIcon)->data(Qt::UserRole).toInt();
        bool chosen = false;
        if (g_iconChooser)
            chosen = g_iconChooser(caption, icon);
        else
            icon = QInputDialog::getInt(this, caption, QStringLiteral("Icon"), icon, 0, 9999, 1, &chosen);
        if (chosen) {
            // setGridRow() replaces the entire row, so the values that were not chosen are read
            // from their cells first and passed along.
            AssocGridRow row = {icon, caption,
                                ItemKind(fileAssociationGrid->item(r, ColKind)->data(Qt::UserRole).toInt()),
                                ItemKind(fileAssociationGrid->item(r, ColKind2)->data(Qt::UserRole).toInt())};
            setGridRow(r, row);
        }
    } else if (c == ColKind || c == ColKind2) {
        // Both kinds are handed over whichever column was clicked, so a registered chooser may
        // change either one; the last argument tells it which column was meant.
        ItemKind kind = ItemKind(fileAssociationGrid->item(r, ColKind)->data(Qt::UserRole).toInt());
        ItemKind kind2 = ItemKind(fileAssociationGrid->item(r, ColKind2)->data(Qt::UserRole).toInt());
        bool chosen = false;
        const bool alternative = (c == ColKind2);
        if (g_appChooser) {
            chosen = g_appChooser(caption, kind, kind2, alternative);
        } else {
            QStringList names;
            for (int k = 0; k < ItemKindNameCount; ++k)
                names << itemKindName(ItemKind(k));
            // The list holds kinds 0 to ItemKindNameCount - 1. A current value outside that range
            // is clamped to the nearest end, so the input dialog gets a valid index.
            const int current = int(alternative ? kind2 : kind);
            const QString picked = QInputDialog::getItem(this, caption, QStringLiteral("Application"), names,
                                                         std::clamp(current, 0, ItemKindNameCount - 1), false,
                                                         &chosen);
            if (chosen)
                (alternative ? kind2 : kind) = kindFromName(picked);
        }
        if (chosen) {
            AssocGridRow row = {fileAssociationGrid->item(r, ColIcon)->data(Qt::UserRole).toInt(), caption, kind,
                                kind2};
            setGridRow(r, row);
        }
    }
}

// The dialog opens at the panel's top left corner in screen coordinates. The panel is recoloured
// only when a colour was chosen; the member values follow later, in accept().
void GlobalSettingsDialog::chooseColor(ColorPanel *panel)
{
    BgrColor c = panel->color();
    const QPoint pos = panel->mapToGlobal(QPoint(0, 0));
    const bool chosen = g_colorChooser ? g_colorChooser(c, pos)
                                       : selectColor(pos.x(), pos.y(), c, clWhite, QStringLiteral("auto"));
    if (chosen)
        panel->setColor(c);
}

void GlobalSettingsDialog::browse(QLineEdit *edit, const QString &filter)
{
    // A relative entry is resolved first, so the file dialog starts from the program folder and
    // not from the current directory. Cancelling returns an empty string, which leaves the edit as
    // it was.
    const QString current = absoluteFromProgramFolder(edit->text());
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), current, filter);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

// Collects the controls first, because writeSettings() knows only the members. Reading back after
// a successful write refreshes the grid, the row count and the association table from the file.
// The window closes in either case, after a message if the write failed.
void GlobalSettingsDialog::accept()
{
    controlsToValues();
    QString error;
    if (writeSettings(&error)) {
        readSettings();
    } else {
        // The choices stay in effect and are written again at the close;
        // reading the file back now would undo them.
        DialogService::showMessage(QStringLiteral("The settings could not be written:\n") + m_iniFileName
                                       + QStringLiteral("\n") + error,
                                   this);
    }
    QDialog::accept();
}

void GlobalSettingsDialog::reject()
{
    // Back to what was stored: a cancelled edit must not be written later,
    // neither here nor by the main window, which stores some of the controls.
    valuesToControls();
    rowsToGrid();
    // Must use the state taken at the last showing, as the members refilled above do not include
    // the controls of the Misc tab.
    restoreShownState(m_shownState);
    QDialog::reject();
}

GlobalSettingsDialog::ShownState GlobalSettingsDialog::captureShownState() const
{
    ShownState s;
    // The colours are stored without names, so this order has to match the list in
    // restoreShownState().
    for (ColorPanel *p : {alarmActiveColorPanel, preTimeColorPanel, lateColorPanel, tooLateColorPanel})
        s.colors.push_back(p->color());
    s.alarmOn = alarmClockCheck->isChecked();
    s.pretime = preTimeSpin->value();
    s.latetime = lateTimeSpin->value();
    s.audio = audioPlayerGroup->checkedId();
    s.newVersion = newVersionGroup->checkedId();
    s.shortcuts = shortcutButtonCountSpin->value();
    return s;
}

// Does nothing when no state was captured yet, as for a dialog rejected before it was ever shown:
// its colour list is empty, not four long.
void GlobalSettingsDialog::restoreShownState(const ShownState &s)
{
    if (s.colors.size() != 4)
        return;
    int i = 0;
    for (ColorPanel *p : {alarmActiveColorPanel, preTimeColorPanel, lateColorPanel, tooLateColorPanel})
        p->setColor(s.colors[size_t(i++)]);
    alarmClockCheck->setChecked(s.alarmOn);
    preTimeSpin->setValue(s.pretime);
    lateTimeSpin->setValue(s.latetime);
    // checkedId() gives -1 when no button is checked. No button has that id, so the selection is
    // left alone in that case.
    if (auto *b = audioPlayerGroup->button(s.audio))
        b->setChecked(true);
    if (auto *b = newVersionGroup->button(s.newVersion))
        b->setChecked(true);
    shortcutButtonCountSpin->setValue(s.shortcuts);
}

void GlobalSettingsDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Capturing then would take half-made edits as the state that Cancel returns to.
    if (!event->spontaneous())
        m_shownState = captureShownState();
    QDialog::showEvent(event);
}

// Enter or Return opens the chooser for the current cell, except in the extension column, where
// the key keeps its usual handling.
bool GlobalSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fileAssociationGrid && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        const int c = fileAssociationGrid->currentColumn();
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && c != ColExt) {
            chooseForCell(fileAssociationGrid->currentRow(), c);
            // Stops the key here; otherwise it could travel on to the dialog and press its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

QString globalDocumentationPage()
{
    if (theGlobalSettings)
        return theGlobalSettings->documentationPage();
    return absoluteFromProgramFolder(defaults().progDoc);
}

// This and the following functions return the values held in memory, so a colour or timeout being
// edited in the open window is not seen before it is accepted.
BgrColor globalStatusbarActiveColor()
{
    return theGlobalSettings ? theGlobalSettings->values().statusbarActive : defaults().statusbarActive;
}

BgrColor globalStatusbarPassiveColor()
{
    return theGlobalSettings ? theGlobalSettings->values().statusbarPassive : defaults().statusbarPassive;
}

int globalEncryptedTimeout()
{
    return theGlobalSettings ? theGlobalSettings->values().encryptedTimeout : defaults().encryptedTimeout;
}

// Returned as stored, without resolving it against the program folder, because a bare name such as
// "7zz" is meant to be looked up on PATH.
QString globalSevenZipProgram()
{
    return theGlobalSettings ? theGlobalSettings->values().sevenZip : defaults().sevenZip;
}

} // namespace zorvo
