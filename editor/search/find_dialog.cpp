/*
 * Collects the text, options and place of a search, for one document or for many files. The
 * getters read the widgets directly, so the widgets hold the choices and only the base folder is
 * kept beside them. The tab and the "Where" radios feed applyTab(), which picks the groups to
 * show. Edits of the mask feed showMaskFolder(), which resolves it through splitFileMask(), as the
 * search itself does. The tab index is read from the settings file on construction and written
 * back on destruction, so settingsPath has to be set before the dialog is created.
 */
#include "editor/search/find_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "editor/search/multi_file_search.h"
#include "editor/search/text_search_dialog.h"
#include "platform/ini_file.h"
#include "platform/small_helpers.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
// Passed to pushComboHistory() for the search texts and the masks alike, so one limit governs both
// histories.
constexpr int kHistoryItems = 20;
const QString kSection = QStringLiteral("SynSearch");
const QString kTabKey = QStringLiteral("TabControl1");

// Creates one button per entry and stores it through the given pointer, which is how the dialog's
// radio fields get their values. The two lists are walked in step without a length check, so there
// must be a caption for each radio. The box is the parent of its buttons, which makes them exclude
// one another but not those of other boxes.
QGroupBox *radioGroupBox(QWidget *parent, const QString &title, std::initializer_list<QRadioButton **> radios,
                      std::initializer_list<const char *> captions)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    auto caption = captions.begin();
    for (QRadioButton **r : radios) {
        *r = new QRadioButton(QString::fromUtf8(*caption++), box);
        l->addWidget(*r);
    }
    return box;
}

QStringList items(const QComboBox *combo)
{
    QStringList l;
    for (int i = 0; i < combo->count(); ++i)
        l << combo->itemText(i);
    return l;
}
} // namespace

QString normalizeFileMask(const QString &mask)
{
    // Only the name pattern: folder names keep their case, as the file system
    // tells them apart.
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    return mask.left(slash + 1) + mask.mid(slash + 1).toLower();
}

// One hook for all dialogs, created on the first call. It is returned by reference so that a
// caller can assign it; browse() looks at it on each click.
std::function<QString(QWidget *, const QString &)> &FindDialog::chooseFolderHook()
{
    static std::function<QString(QWidget *, const QString &)> hook;
    return hook;
}

FindDialog::FindDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_search_dlg"));
    setWindowTitle(QStringLiteral("Find Text"));
    auto *layout = new QVBoxLayout(this);
    // Ties the window to its size hint, so it shrinks and grows as applyTab() hides and shows
    // groups.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tabBar = new QTabBar(this);
    tabBar->addTab(QStringLiteral("Find"));
    tabBar->addTab(QStringLiteral("Find in File"));
    layout->addWidget(tabBar);

    auto *label = new QLabel(QStringLiteral("Text to Search"), this);
    searchCombo = new QComboBox(this);
    searchCombo->setEditable(true);
    // Enter must not add the typed text to the list by itself: accept() is the place where a
    // search text enters the history.
    searchCombo->setInsertPolicy(QComboBox::NoInsert);
    searchCombo->setMinimumWidth(300);
    label->setBuddy(searchCombo);
    layout->addWidget(label);
    layout->addWidget(searchCombo);

    optionsGroup = new QGroupBox(QStringLiteral("Options"), this);
    auto *ol = new QVBoxLayout(optionsGroup);
    caseSensitiveCheck = new QCheckBox(QStringLiteral("&Case Sensitive"), optionsGroup);
    wholeWordsCheck = new QCheckBox(QStringLiteral("&Whole Words"), optionsGroup);
    ol->addWidget(caseSensitiveCheck);
    ol->addWidget(wholeWordsCheck);

    directionGroup = radioGroupBox(this, QStringLiteral("Direction"), {&forwardRadio, &backwardRadio}, {"&Forward", "&Backward"});
    startGroup = radioGroupBox(this, QStringLiteral("Start"), {&fromCursorRadio, &entireTextRadio}, {"From Cursor", "&Entire Text"});
    scopeGroup = radioGroupBox(this, QStringLiteral("Scope"), {&globalRadio, &selectedTextRadio}, {"&Global", "&Selected Text"});
    // The order must follow the values of Where, because where() turns the index of the checked
    // button straight into the enum.
    whereGroup = radioGroupBox(this, QStringLiteral("Where"), {&whereRadios[0], &whereRadios[1], &whereRadios[2]},
                            {"Search files in &Project", "Search &Open files", "Search in &Directory"});
    forwardRadio->setChecked(true);
    entireTextRadio->setChecked(true);
    globalRadio->setChecked(true);
    whereRadios[InProject]->setChecked(true);

    auto *grid = new QGridLayout;
    grid->addWidget(optionsGroup, 0, 0);
    grid->addWidget(directionGroup, 0, 1);
    grid->addWidget(startGroup, 1, 0);
    grid->addWidget(scopeGroup, 1, 1);
    grid->addWidget(whereGroup, 2, 0, 1, 2);
    layout->addLayout(grid);

    maskGroup = new QGroupBox(QStringLiteral("File &Mask"), this);
    auto *ml = new QGridLayout(maskGroup);
    maskCombo = new QComboBox(maskGroup);
    maskCombo->setEditable(true);
    maskCombo->setInsertPolicy(QComboBox::NoInsert);
    // The first item of an empty combo box becomes current, so a new dialog starts with this mask
    // rather than an empty one.
    maskCombo->addItem(QStringLiteral("*.jal"));
    browseButton = new QPushButton(QStringLiteral("&Browse"), maskGroup);
    subfoldersCheck = new QCheckBox(QStringLiteral("Including SubDirectories"), maskGroup);
    maskFolderLabel = new QLabel(maskGroup);
    maskFolderLabel->setObjectName(QStringLiteral("maskFolderLabel"));
    // A folder name may hold characters that look like markup; plain text shows them as they are.
    maskFolderLabel->setTextFormat(Qt::PlainText);
    maskFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ml->addWidget(maskCombo, 0, 0);
    ml->addWidget(browseButton, 0, 1);
    ml->setColumnStretch(0, 1); // room for a mask with its folder
    ml->addWidget(maskFolderLabel, 1, 0, 1, 2);
    ml->addWidget(subfoldersCheck, 2, 0, 1, 2);
    layout->addWidget(maskGroup);

    auto *buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected only now because addTab() and setChecked() above already emit these signals, and
    // applyTab() needs all the groups to exist.
    connect(tabBar, &QTabBar::currentChanged, this, [this] { applyTab(); });
    // A change of choice toggles two buttons, so applyTab() runs twice. It only derives visibility
    // from the current state, which makes the repeat harmless.
    for (QRadioButton *r : whereRadios)
        connect(r, &QRadioButton::toggled, this, [this] { applyTab(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(maskCombo, &QComboBox::editTextChanged, this, [this] { showMaskFolder(); });

    if (!settingsPath.isEmpty()) {
        const IniFile ini(settingsPath);
        const int tab = ini.readInteger(kSection, kTabKey, 0);
        // Any stored value other than 1, such as -1 or 7, selects the first tab, so tabIndex()
        // stays within the two tabs.
        tabBar->setCurrentIndex(tab == 1 ? 1 : 0);
    }
    // Called explicitly because setting the tab that is already current emits no signal, and
    // without a settings file no tab is set at all.
    applyTab();
    showMaskFolder();
}

// Runs after OK and Cancel alike, so the tab is remembered even when the search was called off.
// The tab bar can still be read here, since child widgets are deleted later, by the base class.
FindDialog::~FindDialog()
{
    if (settingsPath.isEmpty())
        return;
    IniFile ini(settingsPath);
    ini.writeInteger(kSection, kTabKey, tabIndex());
    ini.updateFile();
}

int FindDialog::tabIndex() const { return tabBar->currentIndex(); }
void FindDialog::setTabIndex(int index) { tabBar->setCurrentIndex(index); }
QString FindDialog::searchText() const { return searchCombo->currentText(); }
void FindDialog::setSearchText(const QString &text) { searchCombo->setEditText(text); }
bool FindDialog::caseSensitive() const { return caseSensitiveCheck->isChecked(); }
bool FindDialog::wholeWords() const { return wholeWordsCheck->isChecked(); }
bool FindDialog::backward() const { return backwardRadio->isChecked(); }
bool FindDialog::fromCursor() const { return fromCursorRadio->isChecked(); }
bool FindDialog::selectedOnly() const { return selectedTextRadio->isChecked(); }
QString FindDialog::fileMask() const { return maskCombo->currentText(); }
bool FindDialog::includeSubfolders() const { return subfoldersCheck->isChecked(); }
QStringList FindDialog::searchHistory() const { return items(searchCombo); }
QStringList FindDialog::maskHistory() const { return items(maskCombo); }

FindDialog::Where FindDialog::where() const
{
    for (int i = 0; i < 3; ++i)
        if (whereRadios[i]->isChecked())
            return Where(i);
    return InProject;
}

// The search text and the options belong to both tabs and are not touched. The mask group needs
// two conditions: the second tab and the "Search in Directory" choice.
void FindDialog::applyTab()
{
    const bool find = tabIndex() == 0;
    directionGroup->setVisible(find);
    startGroup->setVisible(find);
    scopeGroup->setVisible(find);
    whereGroup->setVisible(!find);
    maskGroup->setVisible(!find && where() == InDirectory);
}

void FindDialog::showEvent(QShowEvent *event)
{
    applyTab();
    // A text preset through setSearchText() wins; the newest history entry is offered only for an
    // empty field.
    if (searchCombo->count() > 0 && searchCombo->currentText().isEmpty())
        searchCombo->setEditText(searchCombo->itemText(0));
    QDialog::showEvent(event);
    // Done with the text in place, so that typing replaces the whole proposal.
    searchCombo->setFocus();
    if (searchCombo->lineEdit())
        searchCombo->lineEdit()->selectAll();
}

void FindDialog::accept()
{
    pushComboHistory(searchCombo, searchCombo->currentText(), kHistoryItems);
    // The history gets the normalized mask, so "*.JAL" and "*.jal" do not become two entries. An
    // empty mask is not stored; splitFileMask() reads it as "*".
    const QString mask = normalizeFileMask(maskCombo->currentText());
    if (!mask.isEmpty())
        pushComboHistory(maskCombo, mask, kHistoryItems);
    QDialog::accept();
}

void FindDialog::setBaseFolder(const QString &folder)
{
    m_baseFolder = folder;
    // No widget signal reports a new base folder, yet it changes where a relative mask points, so
    // the label is refreshed here.
    showMaskFolder();
}

QString FindDialog::maskFolder() const
{
    QString folder, pattern;
    splitFileMask(fileMask(), m_baseFolder, folder, pattern);
    return folder;
}

void FindDialog::showMaskFolder()
{
    maskFolderLabel->setText(QStringLiteral("Folder: ") + maskFolder());
}

void FindDialog::chooseMaskFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QString current, pattern;
    splitFileMask(fileMask(), m_baseFolder, current, pattern);
    const QString mask = normalizeFileMask(addTrailingSeparator(QDir::cleanPath(folder)) + pattern);
    // Case counts here, because two folders may differ in nothing else; a mask already listed is
    // selected instead of added twice.
    const int at = maskCombo->findText(mask, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        maskCombo->setCurrentIndex(at);
    } else {
        maskCombo->addItem(mask);
        maskCombo->setCurrentIndex(maskCombo->count() - 1);
    }
    maskCombo->setEditText(mask);
}

// The hook and the folder dialog both report a cancel as an empty string, which chooseMaskFolder()
// ignores.
void FindDialog::browse()
{
    const QString start = maskFolder();
    QString folder;
    if (chooseFolderHook())
        folder = chooseFolderHook()(this, start);
    else
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Search in Directory"), start);
    chooseMaskFolder(folder);
}

} // namespace zorvo
