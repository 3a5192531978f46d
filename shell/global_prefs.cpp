/*
 * Builds the dialog for program-wide settings, holds the values in force and serves them to the
 * rest of the program. Settings go from the ini file into m_values and m_rows and from there into
 * the controls; OK copies the controls back, saves and reloads, while Cancel refills the controls.
 * The association grid works on its own cells until OK collects them as rows. Choosers, the update
 * check and the import are hooks shared by all forms. The functions at the end read the registered
 * form, or the defaults when there is none.
 */
#include "shell/global_prefs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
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

#include "platform/ini_file.h"
#include "shell/data_module.h"
#include "shell/item_kinds.h"

// Set by the constructor. A QPointer turns null by itself when the form is destroyed, so the
// Global functions below can test it at any time and fall back to the defaults.
QPointer<TForm_global_preferences> Form_global_preferences;

// Reading and writing share this section name. With another name the stored values would no longer
// be found and the defaults would be taken.
const QString TForm_global_preferences::Section = QStringLiteral("global_prefs");

namespace {
// Hooks for work done elsewhere, empty until set. A chooser gets the current value by reference,
// changes it and returns true if the user agreed; on false the callers ignore the value.
std::function<bool(const QString &, int &)> g_iconChooser;
std::function<bool(const QString &, int &, int &, bool)> g_appChooser;
std::function<bool(TColor &, const QPoint &)> g_colorChooser;
std::function<bool(TForm_global_preferences &)> g_updateCheck;
std::function<void()> g_importOldTree;
std::function<QIcon(int)> g_iconProvider;

// Built on first use and kept until the program ends, so the reference stays valid for callers.
const GlobalPrefsValues &defaults()
{
    static const GlobalPrefsValues d;
    return d;
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// An empty path stays empty, so "not set" doesn't turn into the program folder. Without ExeDir,
// "docs/../help/index.htm" and a program in "/opt/app" give "/opt/app/help/index.htm".
QString absoluteFromProgramFolder(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    if (!ExeDir.isEmpty())
        return ExpandExeRelativePath(path);
    return QDir::cleanPath(programFolder() + path);
}

// Columns of the association grid.
enum { ColIcon = 0, ColExt = 1, ColKind = 2, ColKind2 = 3 };
// rowsToGrid takes the larger of this minimum and the stored rows plus the spare ones: 5 stored
// rows give max(49, 15) = 49, and 45 give max(49, 55) = 55.
constexpr int MinimumGridRows = 49;
constexpr int SpareGridRows = 10;
} // namespace

// ---------------------------------------------------------------------------

void GlobalPrefsValues::read(const IniFile &ini)
{
    const QString &s = TForm_global_preferences::Section;
    // A fresh object supplies the default for a key that the file doesn't have.
    const GlobalPrefsValues d;
    mainIcon = ini.readInteger(s, QStringLiteral("main_icon"), d.mainIcon);
    progDoc = ini.readString(s, QStringLiteral("Edit_prog_doc"), d.progDoc);
    sevenZip = ini.readString(s, QStringLiteral("Edit_7zip"), d.sevenZip);
    // The stored default of 1 is below the spin's minimum, which raises it.
    encryptedTimeout = std::clamp(ini.readInteger(s, QStringLiteral("Spin_encrypted_timeout"), 1), 10, 60000);
    statusbarActive = ini.readInteger(s, QStringLiteral("Panel_statusbar_active"), d.statusbarActive);
    statusbarPassive = ini.readInteger(s, QStringLiteral("Panel_statusbar_passive"), d.statusbarPassive);
}

// The keys must match those in read one by one; a key changed in one place only would be saved but
// not found again.
void GlobalPrefsValues::write(IniFile &ini) const
{
    const QString &s = TForm_global_preferences::Section;
    ini.writeInteger(s, QStringLiteral("main_icon"), mainIcon);
    ini.writeString(s, QStringLiteral("Edit_prog_doc"), progDoc);
    ini.writeString(s, QStringLiteral("Edit_7zip"), sevenZip);
    ini.writeInteger(s, QStringLiteral("Spin_encrypted_timeout"), encryptedTimeout);
    ini.writeInteger(s, QStringLiteral("Panel_statusbar_active"), statusbarActive);
    ini.writeInteger(s, QStringLiteral("Panel_statusbar_passive"), statusbarPassive);
}

// ---------------------------------------------------------------------------

TColorPanel::TColorPanel(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    // A label doesn't paint the palette's Window colour by itself; without this the colour from
    // setColor wouldn't show.
    setAutoFillBackground(true);
    setMinimumSize(60, 22);
    setCursor(Qt::PointingHandCursor);
    // Gives m_color a value and the palette a matching colour before anyone asks for either.
    setColor(0);
}

// The stored value and the shown background change together. The caption takes a contrasting
// colour, so it stays readable on dark and light panels.
void TColorPanel::setColor(TColor color)
{
    m_color = color;
    QPalette p = palette();
    const QColor c = tcolorToQColor(color);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, tcolorToQColor(ContrastTextColor(color)));
    setPalette(p);
}

// Signals on the press, not the release, and for the left button only. The base class goes first,
// because a slot on clicked may open a modal dialog and return much later.
void TColorPanel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

// ---------------------------------------------------------------------------

void TForm_global_preferences::setIconChooser(std::function<bool(const QString &, int &)> chooser)
{
    // The hook is looked up at the moment of use, so it may be set before or after a form is
    // built. An empty function brings back the behaviour without a hook. The same holds for the
    // setters below.
    g_iconChooser = std::move(chooser);
}

void TForm_global_preferences::setApplicationChooser(std::function<bool(const QString &, int &, int &, bool)> chooser)
{
    g_appChooser = std::move(chooser);
}

void TForm_global_preferences::setColorChooser(std::function<bool(TColor &, const QPoint &)> chooser)
{
    g_colorChooser = std::move(chooser);
}

void TForm_global_preferences::setUpdateCheck(std::function<bool(TForm_global_preferences &)> check)
{
    g_updateCheck = std::move(check);
}

void TForm_global_preferences::setImportOldTree(std::function<void()> importer)
{
    g_importOldTree = std::move(importer);
}

void TForm_global_preferences::setIconProvider(std::function<QIcon(int)> provider)
{
    g_iconProvider = std::move(provider);
}

// buildUi must run before ReadSettings, which fills the controls it creates. The first form
// registers itself for the Global functions; a second one leaves that registration alone while the
// first lives.
TForm_global_preferences::TForm_global_preferences(const QString &iniFileName, QWidget *parent)
    : QDialog(parent)
    , m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("Form_global_preferences"));
    setWindowTitle(QStringLiteral("Global Settings"));
    buildUi();
    ReadSettings();
    if (!Form_global_preferences)
        Form_global_preferences = this;
}

TForm_global_preferences::~TForm_global_preferences()
{
    // The table, built-in rows included, always reaches the settings file at
    // the end of the run; what is written is what was last accepted.
    WriteSettings();
}

// Creates the controls and their connections; stored values come later, through valuesToControls
// and rowsToGrid. Widgets made without a parent get one when their layout or tab is put in place,
// and are then deleted with the dialog.
void TForm_global_preferences::buildUi()
{
    auto *tabs = new QTabWidget(this);

    // --- General ---
    auto *general = new QWidget;
    auto *form = new QFormLayout(general);

    sb_application = new QToolButton;
    sb_application->setObjectName(QStringLiteral("sb_application"));
    sb_application->setToolTip(QStringLiteral("Application Icon"));
    connect(sb_application, &QToolButton::clicked, this, [this] {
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
    form->addRow(QStringLiteral("Application Icon"), sb_application);

    // Takes the member pointer by reference because the line edit is created here. The lambda
    // holds its own copy of that pointer, as this helper's variables are gone when the button is
    // clicked.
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
    fileRow(Edit_prog_doc, "Edit_prog_doc", QStringLiteral("Start of Program Documentation"),
            QStringLiteral("htm files (*.htm);;All Files (*)"));
    fileRow(Edit_7zip, "Edit_7zip", QStringLiteral("Location of 7-Zip program"), QStringLiteral("executables (*)"));

    Spin_encrypted_timeout = new QSpinBox;
    Spin_encrypted_timeout->setObjectName(QStringLiteral("Spin_encrypted_timeout"));
    // Same limits as the clamp in GlobalPrefsValues::read. If they differed, the spin box would
    // change a loaded value without notice and OK would save the change.
    Spin_encrypted_timeout->setRange(10, 60000);
    Spin_encrypted_timeout->setSingleStep(10);
    form->addRow(QStringLiteral("Close Encrypted File, when not used during [seconds] "), Spin_encrypted_timeout);

    // Panels and captions are walked side by side, so there must be at least one caption for each
    // panel. The panels come as pointers to members because the members are assigned here. The box
    // is returned unplaced, as two tabs use this helper.
    auto panelRow = [&](const QString &title, std::initializer_list<std::pair<TColorPanel **, const char *>> panels,
                        std::initializer_list<QString> captions) {
        auto *box = new QGroupBox(title);
        auto *l = new QHBoxLayout(box);
        auto cap = captions.begin();
        for (const auto &p : panels) {
            *p.first = new TColorPanel(*cap++);
            (*p.first)->setObjectName(QString::fromLatin1(p.second));
            TColorPanel *panel = *p.first;
            connect(panel, &TColorPanel::clicked, this, [this, panel] { chooseColor(panel); });
            l->addWidget(panel);
        }
        return box;
    };
    form->addRow(panelRow(QStringLiteral("Statusbar"),
                          {{&Panel_statusbar_active, "Panel_statusbar_active"},
                           {&Panel_statusbar_passive, "Panel_statusbar_passive"}},
                          {QStringLiteral("Active"), QStringLiteral("Passive")}));

    auto *importButton = new QPushButton(QStringLiteral("Import Brasswick Tree"));
    importButton->setObjectName(QStringLiteral("knop_import_tree"));
    connect(importButton, &QPushButton::clicked, this, [] {
        if (g_importOldTree)
            g_importOldTree();
    });
    form->addRow(QString(), importButton);
    tabs->addTab(general, QStringLiteral("General"));

    // --- File Associates ---
    grid_file_associates = new QTableWidget(0, 4);
    grid_file_associates->setObjectName(QStringLiteral("grid_file_associates"));
    grid_file_associates->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Fileextensions"), QStringLiteral("Default Application"),
         QStringLiteral("Alternative Application")});
    grid_file_associates->verticalHeader()->hide();
    grid_file_associates->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_file_associates->setAlternatingRowColors(true);
    {
        QPalette p = grid_file_associates->palette();
        p.setColor(QPalette::AlternateBase, p.color(QPalette::ToolTipBase));
        grid_file_associates->setPalette(p);
    }
    grid_file_associates->horizontalHeader()->setSectionResizeMode(ColIcon, QHeaderView::ResizeToContents);
    grid_file_associates->horizontalHeader()->setSectionResizeMode(ColExt, QHeaderView::Stretch);
    grid_file_associates->horizontalHeader()->setSectionResizeMode(ColKind, QHeaderView::Stretch);
    grid_file_associates->horizontalHeader()->setSectionResizeMode(ColKind2, QHeaderView::Stretch);
    // Lets eventFilter see the grid's keys before the grid does, which the Enter key needs.
    grid_file_associates->installEventFilter(this);
    // Extensions are typed in place. The other cells aren't editable, so a click on them opens a
    // chooser instead.
    connect(grid_file_associates, &QTableWidget::cellClicked, this, [this](int r, int c) {
        if (c != ColExt)
            chooseForCell(r, c);
    });
    // This signal also fires for cells set by code. Without the flag, filling the grid would call
    // ensureSpareRows for each new cell, even from within ensureSpareRows itself.
    connect(grid_file_associates, &QTableWidget::cellChanged, this, [this](int, int) {
        if (!m_fillingGrid)
            ensureSpareRows();
    });
    tabs->addTab(grid_file_associates, QStringLiteral("File Associates"));

    // --- Alarm clock, audio, updates, shortcut buttons (stored by the main window) ---
    auto *misc = new QWidget;
    auto *miscForm = new QFormLayout(misc);
    miscForm->addRow(panelRow(QStringLiteral("Alarm Clock"),
                              {{&Panel_pretime, "Panel_pretime"},
                               {&Panel_late, "Panel_late"},
                               {&Panel_toolate, "Panel_toolate"},
                               {&Panel_alarm_active, "Panel_alarm_active"}},
                              {QStringLiteral("Pre Time"), QStringLiteral("Late Time"), QStringLiteral("Too Late"),
                               QStringLiteral("Alarm On")}));
    // Starting values for this tab. ReadSettings doesn't touch its controls, so these stand until
    // someone sets others.
    Panel_alarm_active->setColor(16777215);
    Panel_pretime->setColor(65280);
    Panel_late->setColor(255);
    Panel_toolate->setColor(16711935);
    cb_alarmclock_on = new QCheckBox(QStringLiteral("Alarm On"));
    cb_alarmclock_on->setObjectName(QStringLiteral("cb_alarmclock_on"));
    miscForm->addRow(QString(), cb_alarmclock_on);
    Edit_pretime = new QSpinBox;
    Edit_pretime->setObjectName(QStringLiteral("Edit_pretime"));
    Edit_pretime->setRange(0, 1440);
    Edit_pretime->setValue(10);
    miscForm->addRow(QStringLiteral("Pre Time [minutes]"), Edit_pretime);
    Edit_Latetime = new QSpinBox;
    Edit_Latetime->setObjectName(QStringLiteral("Edit_Latetime"));
    Edit_Latetime->setRange(0, 1440);
    Edit_Latetime->setValue(5);
    miscForm->addRow(QStringLiteral("Late Time [minutes]"), Edit_Latetime);

    // A button's id is its position in items, so the order of the texts carries meaning: the
    // update group relies on "now" having id 3. The first button is checked at the start, so the
    // group has a choice from the beginning.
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
    radioGroup(rg_default_AudioPlayer, "rg_default_AudioPlayer", QStringLiteral("Default Audio Player"),
               {QStringLiteral("MediaPlayer"), QStringLiteral("QuickTime")});
    radioGroup(rg_new_version, "rg_new_version", QStringLiteral("Check for new Version"),
               {QStringLiteral("never"), QStringLiteral("once a week"), QStringLiteral("once a month"),
                QStringLiteral("now")});
    // idClicked follows clicks, not setChecked, so putting a choice back in restoreShownState
    // starts no update check.
    connect(rg_new_version, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != 3)
            return;
        if (CheckForNewVersion()) {
            // Set before reject, so code that reacts to the closing dialog finds it. reject also
            // moves the group from "now" back to the choice it had when the dialog was shown.
            UpdateNow = true;
            reject();
        }
    });
    label_new_version = new QLabel;
    label_new_version->setObjectName(QStringLiteral("label_new_version"));
    miscForm->addRow(QStringLiteral("Last check"), label_new_version);
    Spin_shortcut_Nbutton = new QSpinBox;
    Spin_shortcut_Nbutton->setObjectName(QStringLiteral("Spin_shortcut_Nbutton"));
    Spin_shortcut_Nbutton->setRange(2, 20);
    miscForm->addRow(QStringLiteral("Number of shortcut buttons"), Spin_shortcut_Nbutton);
    tabs->addTab(misc, QStringLiteral("Misc"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_global_preferences::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TForm_global_preferences::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(640, 520);
}

// Loads the members first and then fills the controls from them, so whatever the controls held is
// lost. The rows also go into the shared table from fileAssocTable(), which therefore follows each
// reload.
void TForm_global_preferences::ReadSettings()
{
    IniFile ini(m_iniFileName);
    m_values.read(ini);
    m_rows = FileAssociations::read(ini, &m_storedRowCount);
    FileAssociations::fillTable(m_rows, fileAssocTable());
    valuesToControls();
    rowsToGrid();
}

// Writes m_values and m_rows and doesn't look at the controls, so text typed but not accepted
// isn't saved. Without a file name nothing is written.
void TForm_global_preferences::WriteSettings()
{
    if (m_iniFileName.isEmpty())
        return;
    IniFile ini(m_iniFileName);
    m_values.write(ini);
    FileAssociations::write(ini, m_rows);
    ini.updateFile();
}

// Without a hook the answer is false, and a click on "now" then leaves the dialog open.
bool TForm_global_preferences::CheckForNewVersion()
{
    return g_updateCheck ? g_updateCheck(*this) : false;
}

// The path is resolved on each call; m_values keeps it as stored, so a relative path stays
// relative in the file.
QString TForm_global_preferences::documentationPage() const
{
    return absoluteFromProgramFolder(m_values.progDoc);
}

// Overwrites what these controls held. The Misc tab has no values in m_values and is handled by
// restoreShownState instead.
void TForm_global_preferences::valuesToControls()
{
    if (g_iconProvider)
        sb_application->setIcon(g_iconProvider(m_values.mainIcon));
    // By default a tool button shows its text only when it has no icon, so the number appears when
    // no image is available.
    sb_application->setText(QString::number(m_values.mainIcon));
    Edit_prog_doc->setText(m_values.progDoc);
    Edit_7zip->setText(m_values.sevenZip);
    Spin_encrypted_timeout->setValue(m_values.encryptedTimeout);
    Panel_statusbar_active->setColor(m_values.statusbarActive);
    Panel_statusbar_passive->setColor(m_values.statusbarPassive);
}

// The way back from valuesToControls. m_rows is replaced by what the grid holds, so rows emptied
// by the user disappear here.
void TForm_global_preferences::controlsToValues()
{
    m_values.progDoc = Edit_prog_doc->text();
    m_values.sevenZip = Edit_7zip->text();
    m_values.encryptedTimeout = Spin_encrypted_timeout->value();
    m_values.statusbarActive = Panel_statusbar_active->color();
    m_values.statusbarPassive = Panel_statusbar_passive->color();
    m_rows = gridRows();
}

// Replaces all four cells of a row; the table owns the new items and deletes the old ones. The
// real icon and kind numbers sit in Qt::UserRole, where gridRows reads them, and the visible text
// or image is for display.
void TForm_global_preferences::setGridRow(int r, const AssocGridRow &row)
{
    auto *icon = new QTableWidgetItem;
    icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    icon->setData(Qt::UserRole, row.icon);
    icon->setToolTip(QString::number(row.icon));
    if (g_iconProvider)
        icon->setIcon(g_iconProvider(row.icon));
    else if (r < int(m_rows.size()) || row.icon != 0)
        icon->setText(QString::number(row.icon)); // no icon images: the index itself
    grid_file_associates->setItem(r, ColIcon, icon);

    auto *ext = new QTableWidgetItem(row.extensions);
    ext->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    grid_file_associates->setItem(r, ColExt, ext);

    // A kind of 0 shows as a blank cell, but the number is still stored. The cell can't be edited,
    // so its name and number can't drift apart.
    auto kindItem = [](TItemKind kind) {
        auto *it = new QTableWidgetItem(kind > 0 ? ItemKindName(kind) : QString());
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setData(Qt::UserRole, kind);
        return it;
    };
    grid_file_associates->setItem(r, ColKind, kindItem(row.kind));
    grid_file_associates->setItem(r, ColKind2, kindItem(row.kind2));
}

void TForm_global_preferences::rowsToGrid()
{
    m_fillingGrid = true;
    // The grid grows with the table: every stored row stays visible and is
    // written back, with spare rows below for new associations.
    const int rows = std::max<int>(MinimumGridRows, int(m_rows.size()) + SpareGridRows);
    grid_file_associates->clearContents();
    grid_file_associates->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        setGridRow(r, r < int(m_rows.size()) ? m_rows[size_t(r)] : AssocGridRow{});
    m_fillingGrid = false;
}

// Only extension text counts as use here. With 49 rows and the last text in row 38, 38 + 1 + 10 =
// 49 and nothing happens; text in row 39 asks for 50 and adds one row. The grid doesn't shrink
// here.
void TForm_global_preferences::ensureSpareRows()
{
    int lastUsed = -1;
    for (int r = 0; r < grid_file_associates->rowCount(); ++r) {
        auto *it = grid_file_associates->item(r, ColExt);
        if (it && !it->text().trimmed().isEmpty())
            lastUsed = r;
    }
    const int wanted = lastUsed + 1 + SpareGridRows;
    if (grid_file_associates->rowCount() < wanted) {
        m_fillingGrid = true;
        const int from = grid_file_associates->rowCount();
        grid_file_associates->setRowCount(wanted);
        for (int r = from; r < wanted; ++r)
            setGridRow(r, AssocGridRow{});
        m_fillingGrid = false;
    }
}

std::vector<AssocGridRow> TForm_global_preferences::gridRows() const
{
    std::vector<AssocGridRow> rows;
    for (int r = 0; r < grid_file_associates->rowCount(); ++r) {
        AssocGridRow row;
        if (auto *it = grid_file_associates->item(r, ColIcon))
            row.icon = it->data(Qt::UserRole).toInt();
        if (auto *it = grid_file_associates->item(r, ColExt))
            row.extensions = it->text();
        if (auto *it = grid_file_associates->item(r, ColKind))
            row.kind = it->data(Qt::UserRole).toInt();
        if (auto *it = grid_file_associates->item(r, ColKind2))
            row.kind2 = it->data(Qt::UserRole).toInt();
        // An icon alone doesn't keep a row, but an application without extensions does. Skipped
        // rows leave no gap: if only rows 0 and 5 are in use, the result has two entries in that
        // order.
        if (row.extensions.trimmed().isEmpty() && row.kind == 0 && row.kind2 == 0)
            continue;
        rows.push_back(row);
    }
    return rows;
}

// Does nothing for the extension column. The icon and application cells are used without a null
// test, which relies on rowsToGrid and ensureSpareRows passing each new row through setGridRow.
void TForm_global_preferences::chooseForCell(int r, int c)
{
    if (r < 0 || r >= grid_file_associates->rowCount())
        return;
    // Serves as the chooser's caption and goes back unchanged into the rebuilt row.
    const QString caption = grid_file_associates->item(r, ColExt) ? grid_file_associates->item(r, ColExt)->text()
                                                                  : QString();
    if (c == ColIcon) {
        int icon = grid_file_associates->item(r, ColIcon)->data(Qt::UserRole).toInt();
        bool chosen = false;
        // getInt also returns a number when the user cancels, so chosen and not the number decides
        // whether the row changes.
        if (g_iconChooser)
            chosen = g_iconChooser(caption, icon);
        else
            icon = QInputDialog::getInt(this, caption, QStringLiteral("Icon"), icon, 0, 9999, 1, &chosen);
        if (chosen) {
            // setGridRow replaces the whole row, so the values that stay the same are read from
            // the grid and passed along.
            AssocGridRow row = {icon, caption, grid_file_associates->item(r, ColKind)->data(Qt::UserRole).toInt(),
                                grid_file_associates->item(r, ColKind2)->data(Qt::UserRole).toInt()};
            setGridRow(r, row);
        }
    } else if (c == ColKind || c == ColKind2) {
        // The hook gets both kinds, with alternative telling which column was used, and may change
        // either of them.
        int kind = grid_file_associates->item(r, ColKind)->data(Qt::UserRole).toInt();
        int kind2 = grid_file_associates->item(r, ColKind2)->data(Qt::UserRole).toInt();
        bool chosen = false;
        const bool alternative = (c == ColKind2);
        if (g_appChooser) {
            chosen = g_appChooser(caption, kind, kind2, alternative);
        } else {
            QStringList names;
            // The list is in order of kind number, so a kind is also its position in the list. The
            // clamp keeps the preselected position valid: a kind below 0 selects entry 0, one past
            // the end the last entry.
            for (int k = 0; k < ItemKindNameCount; ++k)
                names << ItemKindName(k);
            const int current = alternative ? kind2 : kind;
            const QString picked = QInputDialog::getItem(this, caption, QStringLiteral("Application"), names,
                                                         std::clamp(current, 0, ItemKindNameCount - 1), false,
                                                         &chosen);
            // The conditional yields the variable itself, so the picked kind goes to kind2 for the
            // alternative column and to kind otherwise.
            if (chosen)
                (alternative ? kind2 : kind) = KindFromName(picked);
        }
        if (chosen) {
            AssocGridRow row = {grid_file_associates->item(r, ColIcon)->data(Qt::UserRole).toInt(), caption, kind,
                                kind2};
            setGridRow(r, row);
        }
    }
}

// Changes the panel only; the stored value follows when OK runs controlsToValues. The hook gets
// the panel's lower left corner in screen coordinates, so a popup can open right below it.
void TForm_global_preferences::chooseColor(TColorPanel *panel)
{
    TColor c = panel->color();
    const QPoint pos = panel->mapToGlobal(QPoint(0, panel->height()));
    if (g_colorChooser) {
        if (g_colorChooser(c, pos))
            panel->setColor(c);
        return;
    }
    // Cancelling returns an invalid colour, and the panel then keeps its own.
    const QColor chosen = QColorDialog::getColor(tcolorToQColor(c), this, QStringLiteral("auto"));
    if (chosen.isValid())
        panel->setColor(qcolorToTColor(chosen));
}

// The file dialog starts at the current entry, made absolute first. Cancelling returns an empty
// name, so the entry isn't cleared.
void TForm_global_preferences::browse(QLineEdit *edit, const QString &filter)
{
    const QString current = absoluteFromProgramFolder(edit->text());
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), current, filter);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

void TForm_global_preferences::accept()
{
    // The order matters: ReadSettings overwrites the members and controls, so it would bring back
    // the old settings if it ran before the write. The reload also packs the grid, without the
    // rows that gridRows skipped.
    controlsToValues();
    WriteSettings();
    ReadSettings();
    QDialog::accept();
}

void TForm_global_preferences::reject()
{
    // Back to what was stored: a cancelled edit must not be written later,
    // neither here nor by the main window, which stores some of the controls.
    valuesToControls();
    rowsToGrid();
    restoreShownState(m_shownState);
    QDialog::reject();
}

// Takes the controls that m_values doesn't cover. The panels are listed in the same order in
// restoreShownState; a change in one list needs the same change in the other, or colours would
// swap panels.
TForm_global_preferences::ShownState TForm_global_preferences::captureShownState() const
{
    ShownState s;
    for (TColorPanel *p : {Panel_alarm_active, Panel_pretime, Panel_late, Panel_toolate})
        s.colors.push_back(p->color());
    s.alarmOn = cb_alarmclock_on->isChecked();
    s.pretime = Edit_pretime->value();
    s.latetime = Edit_Latetime->value();
    s.audio = rg_default_AudioPlayer->checkedId();
    s.newVersion = rg_new_version->checkedId();
    s.shortcuts = Spin_shortcut_Nbutton->value();
    return s;
}

void TForm_global_preferences::restoreShownState(const ShownState &s)
{
    // Before the first showing no colours have been captured, so the list isn't of size 4 and the
    // controls stay as they are.
    if (s.colors.size() != 4)
        return;
    int i = 0;
    for (TColorPanel *p : {Panel_alarm_active, Panel_pretime, Panel_late, Panel_toolate})
        p->setColor(s.colors[size_t(i++)]);
    cb_alarmclock_on->setChecked(s.alarmOn);
    Edit_pretime->setValue(s.pretime);
    Edit_Latetime->setValue(s.latetime);
    // With no button checked the captured id is -1, for which button() gives null, and the group
    // is left alone.
    if (auto *b = rg_default_AudioPlayer->button(s.audio))
        b->setChecked(true);
    if (auto *b = rg_new_version->button(s.newVersion))
        b->setChecked(true);
    Spin_shortcut_Nbutton->setValue(s.shortcuts);
}

void TForm_global_preferences::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, for instance when a minimized window
    // returns. Capturing then would take half-finished edits for the state that Cancel goes back
    // to.
    if (!event->spontaneous())
        m_shownState = captureShownState();
    QDialog::showEvent(event);
}

bool TForm_global_preferences::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_file_associates && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        const int c = grid_file_associates->currentColumn();
        // In the extension column Enter is left to the normal handling. With no current cell the
        // row is -1, and chooseForCell returns at once.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && c != ColExt) {
            chooseForCell(grid_file_associates->currentRow(), c);
            // Ends the event here; passed on, Enter could reach the dialog and press its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

QString GlobalDocumentationPage()
{
    // With or without a form, the path goes through absoluteFromProgramFolder, so callers get it
    // in the same shape.
    if (Form_global_preferences)
        return Form_global_preferences->documentationPage();
    return absoluteFromProgramFolder(defaults().progDoc);
}

// Reads m_values, not the panel: a colour just picked in the open dialog counts only after OK.
TColor GlobalStatusbarActiveColor()
{
    return Form_global_preferences ? Form_global_preferences->values().statusbarActive : defaults().statusbarActive;
}

TColor GlobalStatusbarPassiveColor()
{
    return Form_global_preferences ? Form_global_preferences->values().statusbarPassive : defaults().statusbarPassive;
}

// A registered form gives a value from 10 to 60000, as both the clamp in read and the spin box
// ensure. Without a form the default comes back as declared, without that clamp.
int GlobalEncryptedTimeout()
{
    return Form_global_preferences ? Form_global_preferences->values().encryptedTimeout : defaults().encryptedTimeout;
}

// Returns the text as set, without checking that such a program exists; it may be a path or a bare
// name.
QString GlobalSevenZipProgram()
{
    return Form_global_preferences ? Form_global_preferences->values().sevenZip : defaults().sevenZip;
}
