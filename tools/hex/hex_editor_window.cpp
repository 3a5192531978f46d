/*
 * Shows the bytes of one file in a hex view beside a panel of decoded values, and connects that
 * view to the program's commands, settings, window state and saving. Loading fills the view and
 * records a stamp of the file; edits happen in the view, whose signals refresh the status bar and
 * the value panel. Saves on request, on a timer, on leaving and on closing pass through
 * saveModified to saveData, which hands the actual write to m_file as a callback and acts on the
 * outcome. Unedited bytes are still read from the file on disk, so a save is refused when the
 * stamp shows that file rewritten in place. Three flags keep the parts from disturbing each other:
 * m_updating while controls are filled, m_checkingDisk during a disk check and m_closing once
 * closing is agreed.
 */
#include "tools/hex/hex_editor_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/child/child_factory.h"
#include "shell/child/template_child_window.h"
#include "shell/data/shared_services.h"
#include "tools/hex/hex_options_dialog.h"
#include "tools/hex/hex_print_dialogs.h"
#include "tools/hex/hex_view.h"

namespace zorvo {

namespace {

const QString kHexEditorSection = QStringLiteral("HexEditor");
// Put on the view at each load of the settings, so an offset format in the saved section does not
// take effect.
const QString kDefaultOffsetFormat = QStringLiteral("-!10:0x|");

// Row r here labels row r of the list from selectedValueTexts, so both must keep the same order.
// The empty entries at 3 and 7 are the blank rows between the 8, 16 and 32 bit groups: three
// groups of three plus two blanks make 11.
const char *const kValueLabels[11] = {"unsign 8 bit",  "signed 8 bit",  "two's   8 bit",  "",
                                      "unsign 16 bit", "signed 16 bit", "two's   16 bit", "",
                                      "unsign 32 bit", "signed 32 bit", "two's   32 bit"};

QString noMatchText()
{
    return QStringLiteral("No match found.");
}

QString unitSearchError()
{
    return QStringLiteral("Size of data to search for must be a multiple of Bytes per unit");
}

} // namespace

// Controls get their first values before their signals are connected, so building the window does
// not save settings. The saved settings are loaded last, when every control they fill exists.
HexEditorWindow::HexEditorWindow(QWidget *parent) : ChildWindow(parent)
{
    setObjectName(QStringLiteral("hexEditorWindow"));
    childType = ctHexEditor;
    kind = ItemKind::HexEditor;
    helpFile = kindHelpPage(ItemKind::HexEditor);
    languageCaption = QStringLiteral("Hex Editor");
    settingsCaption = QStringLiteral("HexEdit Settings ...");

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: blue; }"));
    splitter->setHandleWidth(3);
    hexEdit = new HexView;
    hexEdit->setObjectName(QStringLiteral("hexEdit"));
    splitter->addWidget(hexEdit);

    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    auto *encodePage = new QWidget;
    auto *encodeLayout = new QVBoxLayout(encodePage);
    valueGrid = new QTableWidget(11, 2);
    valueGrid->setObjectName(QStringLiteral("valueGrid"));
    valueGrid->horizontalHeader()->hide();
    valueGrid->verticalHeader()->hide();
    valueGrid->horizontalHeader()->setDefaultSectionSize(80);
    valueGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    valueGrid->verticalHeader()->setDefaultSectionSize(19);
    valueGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    valueGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valueGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    valueGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < 11; ++r) {
        valueGrid->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(kValueLabels[r])));
        valueGrid->setItem(r, 1, new QTableWidgetItem);
    }
    valueGrid->resizeColumnToContents(0);
    valueGrid->setColumnWidth(1, std::max(80, valueGrid->columnWidth(1)));
    const int grid = valueGrid->showGrid() ? 1 : 0;
    // The scroll bars are switched off, so the fixed size must hold all rows. With grid lines
    // shown, the height is (19 + 1) * 11 + 3 = 223 pixels plus the frame on both sides. The width
    // counts at least 160 for the value column, which is then widened to match.
    valueGrid->setFixedSize(valueGrid->columnWidth(0) + std::max(160, valueGrid->columnWidth(1)) + 3 * grid + 1
                                + 2 * valueGrid->frameWidth(),
                            (19 + grid) * 11 + 3 + 2 * valueGrid->frameWidth());
    valueGrid->setColumnWidth(1, std::max(160, valueGrid->columnWidth(1)));
    encodeLayout->addWidget(valueGrid);

    auto *rowLayout = new QHBoxLayout;
    bytesPerRowSpin = new QSpinBox;
    bytesPerRowSpin->setObjectName(QStringLiteral("bytesPerRowSpin"));
    bytesPerRowSpin->setRange(4, 20);
    bytesPerRowSpin->setValue(8);
    // The number can be stepped but not typed. Each step takes effect in the view at once and is
    // saved with the settings.
    bytesPerRowSpin->findChild<QLineEdit *>()->setReadOnly(true);
    rowLayout->addWidget(bytesPerRowSpin);
    rowLayout->addWidget(new QLabel(QStringLiteral("Bytes per Row")));
    rowLayout->addStretch();
    encodeLayout->addLayout(rowLayout);

    auto *unitBox = new QGroupBox(QStringLiteral("Bytes / unit"));
    unitBox->setObjectName(QStringLiteral("bytesPerUnitBox"));
    auto *unitLayout = new QHBoxLayout(unitBox);
    // The button ids 0, 1 and 2 stand for 1, 2 and 4 bytes. A click turns the id into bytes with 1
    // << id, and loadHexSettings goes back with a division by 2, so a new choice has to fit both.
    bytesPerUnitGroup = new QButtonGroup(this);
    const char *const unitItems[3] = {"1", "2", "4"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(unitItems[i]));
        bytesPerUnitGroup->addButton(b, i);
        unitLayout->addWidget(b);
    }
    bytesPerUnitGroup->button(0)->setChecked(true);
    encodeLayout->addWidget(unitBox);
    encodeLayout->addStretch();
    pages->addTab(encodePage, QStringLiteral("Encode"));

    auto *synchroPage = new QWidget;
    auto *synchroLayout = new QVBoxLayout(synchroPage);
    auto *synchroText = new QLabel(QStringLiteral("Not yet determined what to do here, something like compare / synchro"));
    synchroText->setWordWrap(true);
    synchroLayout->addWidget(synchroText);
    synchroView = new HexView;
    synchroView->setObjectName(QStringLiteral("synchroView"));
    {
        HexViewSettings s = synchroView->settings();
        s.insertMode = true;
        synchroView->setSettings(s);
    }
    synchroLayout->addWidget(synchroView);
    pages->addTab(synchroPage, QStringLiteral("Synchro"));
    pages->setCurrentIndex(0);
    splitter->addWidget(pages);
    // Extra width from resizing the window goes to the hex view; the value panel keeps its size.
    splitter->setStretchFactor(0, 1);
    // At least the design width, and wide enough for the bytes of a row.
    splitter->setSizes({std::max(409, hexEdit->sizeHint().width()), 300});
    layout->addWidget(splitter, 1);

    statusBar = new StatusPanelBar;
    // The first three panels have state colours and react to clicks. The 80 and 40 of the last two
    // are only starting widths, which updateStatus raises for longer texts.
    statusBar->panels = {{60, {}, true}, {60, {}, true}, {60, {}, true}, {80, {}, false}, {40, {}, false}};
    // The colour is worked out from the view's state on each call and not stored, so a repaint is
    // enough to show a change. Red marks the states in which data can be edited, differs from the
    // saved file or is in insert mode.
    statusBar->panelColor = [this](int n) -> BgrColor {
        if (n == 0)
            return hexEdit->readOnlyView() ? clLime : clRed;
        if (n == 1)
            return hexEdit->isModified() ? clRed : clLime;
        return hexEdit->insertMode() ? clRed : clLime;
    };
    layout->addWidget(statusBar);
    setWidget(body);
    resize(1000, 560);

    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("popupMenu"));
    settingsAction = popupMenu->addAction(QStringLiteral("Settings"), this, &HexEditorWindow::showSettings);
    findNextAction = popupMenu->addAction(QStringLiteral("FindNext"), this, &HexEditorWindow::FindNext);
    findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    findNextAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works only while the focus is in a widget that owns the action
    // or in one of its children. Adding the action to the body makes F3 work across this window's
    // contents without reaching other hex windows.
    body->addAction(findNextAction);
    hexEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(hexEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popupMenu->popup(hexEdit->mapToGlobal(p)); });

    connect(hexEdit, &HexView::changed, this, &HexEditorWindow::updateStatus);
    connect(hexEdit, &HexView::selectionChanged, this, &HexEditorWindow::onSelectionChanged);
    connect(hexEdit, &HexView::keyPressed, this, &HexEditorWindow::onKey);
    connect(synchroView, &HexView::keyPressed, this, &HexEditorWindow::onKey);
    connect(statusBar, &StatusPanelBar::panelPressed, this, [this](int panel) {
        // Only the three coloured panels react to a click.
        m_pressedPanel = panel < 3 ? panel : -1;
    });
    // The click acts on the panel remembered from the press. A press on the position or selection
    // panel left -1, which statusPanelClicked ignores.
    connect(statusBar, &StatusPanelBar::panelClicked, this, [this] { statusPanelClicked(m_pressedPanel); });
    // valueChanged also fires when loadHexSettings sets the number from code. Without the guard,
    // that load would write the settings straight back and announce a change nobody made.
    connect(bytesPerRowSpin, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_updating)
            return;
        hexEdit->setBytesPerRow(n);
        settingsChangedByUser();
    });
    // Id 0 gives 1 byte, id 1 gives 2 and id 2 gives 4. idClicked comes from clicks and not from
    // setChecked, so the guard is a second line of defence here.
    connect(bytesPerUnitGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_updating)
            return;
        hexEdit->setBytesPerColumn(1 << id);
        settingsChangedByUser();
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, &HexEditorWindow::onWindowStateChanged);

    findRequest.data.clear();
    loadHexSettings();
    updateStatus();
    // The shared settings are written as this window closes, or as the
    // program does while it still holds the settings file.
    CloseWriters::add(this, [this] { saveHexSettings(); });
}

// Has to run before the registry is asked for a hex editor window, since the function registered
// here is what creates one.
void installHexEditor()
{
    ChildFactoryRegistry::registerFactory(ItemKind::HexEditor, [](QWidget *parent) -> ChildWindow * {
        return new HexEditorWindow(parent);
    });
}

// ---------------------------------------------------------------------------
// Settings

void HexEditorWindow::loadHexSettings()
{
    // The view's mode belongs to this window and its file, not to the shared
    // settings: another window's saved list must not lift this one's
    // read-only view.
    const bool reload = !fileName.isEmpty();
    // Both are read before the saved list is applied, because applying it can change them. While
    // the window has no file name, the mode from the list stands.
    const bool readOnlyView = hexEdit->readOnlyView();
    const bool insertMode = hexEdit->insertMode();
    if (!settingsPath.isEmpty()) {
        IniFile ini(settingsPath);
        const QStringList lines = ini.readSectionValues(kHexEditorSection);
        // A section of one line or none counts as no saved settings, and the view keeps the values
        // it has.
        if (lines.size() > 1)
            hexEdit->applyPropertyList(lines); // what cannot be read keeps its value
    }
    // These three values are fixed whatever the saved list says. With one byte per unit, any
    // length passes the multiple-of-unit tests in FindNext and Replace, as a remainder by 1 is 0.
    HexViewSettings s = hexEdit->settings();
    s.bytesPerBlock = 1;
    s.bytesPerUnit = 1;
    s.offsetFormat = kDefaultOffsetFormat;
    if (reload) {
        s.readOnlyView = readOnlyView;
        // Inserting makes the data grow, so insert mode is not brought back when the list just
        // loaded fixes the size.
        s.insertMode = insertMode && !s.noSizeChange;
    }
    // Tested after the mode was put back, so a window marked ReadOnly ends up with a read-only
    // view in either case.
    if (ReadOnly)
        s.readOnlyView = true;
    hexEdit->setSettings(s);

    m_updating = true;
    bytesPerRowSpin->setValue(s.bytesPerRow);
    // Dividing by 2 turns 1, 2 and 4 into the ids 0, 1 and 2. A value such as 8 gives id 4, for
    // which there is no button, and the selection then stays as it was.
    if (QAbstractButton *b = bytesPerUnitGroup->button(s.bytesPerColumn / 2))
        b->setChecked(true);
    m_updating = false;

    tabColor = s.colors.offsetBackground;
    sendToMain(ccRefreshMenus);
    updateStatus();
}

// The section is erased first, so keys the view no longer lists do not linger in the file. Without
// a settings path nothing is written.
void HexEditorWindow::saveHexSettings()
{
    if (settingsPath.isEmpty())
        return;
    IniFile ini(settingsPath);
    ini.eraseSection(kHexEditorSection);
    for (const QString &line : hexEdit->propertyList()) {
        // Only the first equals sign separates key and value, so a value may contain more of them:
        // a=b=c is stored as key a with value b=c.
        const int eq = line.indexOf(QLatin1Char('='));
        ini.writeString(kHexEditorSection, line.left(eq), line.mid(eq + 1));
    }
    ini.updateFile();
}

// The file is written before the main window is told, so whoever reads the settings in answer to
// the message finds the new values.
void HexEditorWindow::settingsChangedByUser()
{
    saveHexSettings();
    sendToMain(ccSettingsChanged);
}

// The dialog works on a copy of the property list. Cancelling therefore leaves the view and the
// settings file untouched.
void HexEditorWindow::showSettings()
{
    QStringList properties = hexEdit->propertyList();
    if (!executeHexOptions(properties, this))
        return;
    hexEdit->applyPropertyList(properties);
    settingsChangedByUser();
}

// ---------------------------------------------------------------------------
// Files

void HexEditorWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    // Set after the base class has run, so the window stays a hex editor whatever the base class
    // chose for this file.
    kind = ItemKind::HexEditor;
    const QFileInfo info(fileName);
    // There are three results: a loaded file, an existing path that could not be loaded, and a
    // missing path that starts an empty document. The first two end in a read-only view; the last
    // can be typed into unless the window is ReadOnly.
    if (info.exists()) {
        QString error;
        // For a folder the test stops at isFile and loadFile is not called, so the error stays
        // empty and the message ends after the name.
        if (!info.isFile() || !hexEdit->loadFile(fileName, &error)) {
            // Nothing of the file is shown, so nothing may be written over it.
            ReadOnly = true;
            m_file.openNothing(fileName);
            // Drops the stamp of a file shown earlier, so a later save is not judged against a
            // file this window no longer holds.
            m_sourceStamp = FileStamp();
            DialogService::showMessage(QStringLiteral("Cannot open the file ") + fileName
                                           + (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                                       this);
        } else {
            rememberFile(fileName);
            m_file.openedAsBytes(fileName);
            // Shown read-only as every file opens here; a file that may not
            // be written stays so, and the user is told why.
            m_file.tellReadOnly();
        }
        hexEdit->setReadOnlyView(true);
    } else {
        hexEdit->newDocument();
        m_file.openNothing(fileName);
        m_sourceStamp = FileStamp();
        if (ReadOnly)
            hexEdit->setReadOnlyView(true);
    }
    // Cleared for all three results. The automatic saves skip an unmodified document, so just
    // opening a path writes nothing to it.
    hexEdit->setModified(false);
    updateStatus();
    onSelectionChanged();
}

QString HexEditorWindow::backupNameFor(const QString &fileName) const
{
    return backupPathFor(fileName, hexEdit->settings().backupExtension);
}

// Call this after a load or a successful save, when the file on disk is the one the document reads
// from. A save puts a new file in place, and with the old stamp a later rewrite of the new file
// would go unnoticed.
void HexEditorWindow::rememberFile(const QString &fileName)
{
    m_file.setBackupExtension(hexEdit->settings().backupExtension);
    m_sourceStamp = FileStamp::of(fileName);
}

// The document keeps only typed bytes itself and fetches the rest from its source when needed, so
// a rewrite in place alters data under the window. The test looks at that source and not at the
// target of a save, because Save As to another name copies the same bytes. A document with no file
// behind it gives false.
bool HexEditorWindow::sourceChangedInPlace() const
{
    const QString source = hexEdit->document().fileName();
    if (source.isEmpty() || !m_sourceStamp.exists)
        return false;
    // A file replaced under another name, or deleted, is still read whole
    // through the document's open handle; only the same file rewritten
    // holds other bytes now.
    const FileStamp now = FileStamp::of(source);
    return now.exists && now.inode == m_sourceStamp.inode && now.device == m_sourceStamp.device
           && !(now == m_sourceStamp);
}

QString HexEditorWindow::changedInPlaceMessage(const QString &fileName)
{
    return fileName
           + QStringLiteral("\nhas been rewritten by another program. The bytes this window did not change "
                            "are read from that file, so saving now would mix the two versions: nothing was "
                            "written.\nReload the file to see it as it is now.");
}

// openFile makes the view read-only, so the mode and the cursor are noted first and put back
// afterwards. If the load failed, ReadOnly is set and the view stays read-only.
void HexEditorWindow::reloadFromDisk()
{
    const bool readOnlyView = hexEdit->readOnlyView();
    const qint64 cursor = hexEdit->cursorPosition();
    openFile(fileName);
    if (!ReadOnly)
        hexEdit->setReadOnlyView(readOnlyView);
    // The file may have become shorter: a cursor at 900 goes to 500 when only 500 bytes are left.
    hexEdit->setCursorPosition(std::min(cursor, hexEdit->dataSize()));
    updateStatus();
}

void HexEditorWindow::formActivate()
{
    ChildWindow::formActivate();
    m_file.checkAfterActivation([this] {
        if (m_checkingDisk || m_closing)
            return;
        // A question shown during the check takes the activation away and gives it back on
        // closing, which could start a second check inside the first. The rollback clears the flag
        // on every way out.
        const QScopedValueRollback<bool> checking(m_checkingDisk, true);
        if (m_file.reloadOnActivation(hexEdit->isModified()))
            reloadFromDisk();
    });
}

// A save that failed, in the hex editor's words.
QString HexEditorWindow::failureText(const QString &name, const QString &reason)
{
    return QStringLiteral("Could not save ") + name + QStringLiteral("\n") + reason;
}

// Returns true only when the data was written. An outcome of Reloaded also gives false, although
// no edits remain then, so a caller that cares about the difference must look at the modified
// flag.
bool HexEditorWindow::saveData(const QString &fileName, DocumentFile::Occasion occasion)
{
    m_file.setBackupExtension(hexEdit->settings().backupExtension);
    DocumentFile::Content content;
    content.modified = hexEdit->isModified();
    // The view's settings are read when the write happens. With backups off the backup name is
    // empty, which makes HexDocument::saveAs replace the file without keeping the old one.
    content.write = [this](const QString &name, const QString &backup, QString *error) {
        return hexEdit->saveToFile(name, hexEdit->settings().createBackup ? backup : QString(), error);
    };
    // Bytes read from a file another program rewrote since would mix two
    // versions: that refusal is told in its own words.
    if (sourceChangedInPlace())
        content.refusal = changedInPlaceMessage(hexEdit->document().fileName());
    // The refusal is already a whole message that names the file, so it is shown as it is; other
    // reasons get the usual heading. The lambda holds its own copy of the text and does not depend
    // on the local content object.
    content.failureText = [refusal = content.refusal](const QString &name, const QString &reason) {
        return !refusal.isEmpty() && reason == refusal ? reason : failureText(name, reason);
    };
    const DocumentFile::Outcome outcome = m_file.save(fileName, occasion, content);
    // The outcome only reports the decision; reading the file again is done here. The code then
    // goes on into the branch below and returns false, since nothing was written.
    if (outcome == DocumentFile::Outcome::Reloaded)
        reloadFromDisk();
    if (outcome != DocumentFile::Outcome::Saved) {
        updateStatus();
        return false;
    }
    // Saved under another name, the window goes on with that file.
    if (!sameDocumentPath(fileName, this->fileName))
        m_file.moveTo(fileName);
    rememberFile(fileName);
    hexEdit->setModified(false);
    updateStatus();
    return true;
}

void HexEditorWindow::saveFile(const QString &fileName)
{
    saveModified(fileName, DocumentFile::Occasion::Save);
}

void HexEditorWindow::saveOnTimer()
{
    saveModified(fileName, DocumentFile::Occasion::Timer);
}

// The gate for all saves except Save As to another file. An unmodified document returns at once
// and leaves m_lastSaveOk at its earlier value. An empty name means the window's own file, and the
// base class is told only after the data was written.
void HexEditorWindow::saveModified(const QString &fileName, DocumentFile::Occasion occasion)
{
    if (!hexEdit->isModified())
        return;
    m_lastSaveOk = saveData(fileName.isEmpty() ? this->fileName : fileName, occasion);
    if (m_lastSaveOk)
        ChildWindow::saveFile(this->fileName);
}

void HexEditorWindow::saveAs()
{
    QString chosen;
    // A hook, when set, answers in place of the dialog. An empty path means cancelled in both
    // cases.
    if (hexDialogHooks().saveAs) {
        chosen = hexDialogHooks().saveAs(fileName);
    } else {
        QFileDialog dialog(this, QStringLiteral("Save As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("Hex Files (*.hex)"), QStringLiteral("All Files (*)")});
        dialog.selectNameFilter(QStringLiteral("Hex Files (*.hex)"));
        dialog.setDefaultSuffix(fileExt);
        dialog.selectFile(fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;
    // Onto its own name it is an ordinary save; elsewhere only the chosen
    // file is written and the window then shows it.
    hexEdit->setModified(true);
    // saveModified skips unmodified data, so without the flag set just above, saving unedited
    // bytes onto the same name would do nothing. The flag is set only after a name was chosen, so
    // cancelling leaves it alone.
    if (sameDocumentPath(chosen, fileName)) {
        saveModified(fileName, DocumentFile::Occasion::SaveAs);
        return;
    }
    m_lastSaveOk = saveData(chosen, DocumentFile::Occasion::SaveAs);
    if (!m_lastSaveOk)
        return;
    ChildWindow::saveFile(fileName);
    // The posted message carries only its code, so the path must be in requestFile before it is
    // sent.
    requestFile = chosen;
    postToMain(ccAddToTree);
}

// Returning false keeps the window open. m_closing is set only once closing is agreed; from then
// on disk checks and saves on leaving are skipped, and a second call answers true without asking
// again.
bool HexEditorWindow::closeQuery()
{
    if (m_closing)
        return true; // asked already
    // A save that did not write asks whether to close anyway, rather than
    // lose the edits on screen without a word.
    if (!m_file.mayClose(hexEdit->isModified(),
                         {QStringLiteral("HEX Editor, save changes ?\n") + fileName, true, failureText},
                         [this](QString &) {
                             saveModified(fileName, DocumentFile::Occasion::Close);
                             // Written, or read again from the disk at the
                             // user's word: nothing is lost.
                             return hexEdit->isModified() ? DocumentFile::Outcome::Failed
                                                          : DocumentFile::Outcome::Saved;
                         }))
        return false;
    m_closing = true;
    return true;
}

// Reacts only to the step from active to inactive, so state changes that keep the window active,
// such as maximizing it, do not save.
void HexEditorWindow::onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (m_closing)
        return;
    // Another window became active: a modified document is saved silently;
    // a question about the file comes once the other window is shown.
    if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive) && hexEdit->isModified()
        && !hexEdit->readOnlyView())
        m_file.saveWhenLeft(
            true,
            [this] {
                // Tested again because this can run after the state has moved on: by then the
                // window may be closing or its view switched back to read-only.
                if (!m_closing && !hexEdit->readOnlyView())
                    saveModified(fileName, DocumentFile::Occasion::Leave);
            },
            true);
}

// Divides the width between view and value panel, taking a restored width first and a computed one
// otherwise. With no room to share yet it returns without marking anything as done, so the next
// show tries again.
void HexEditorWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    const int total = splitter->width() - splitter->handleWidth();
    if (total <= 0)
        return;
    if (m_pendingWidth > 0) {
        splitter->setSizes({m_pendingWidth, std::max(0, total - m_pendingWidth)});
        m_pendingWidth = 0;
        return;
    }
    if (m_widthSettled)
        return;
    // The first time on screen: the view as wide as a row of bytes needs,
    // as long as the value panel keeps some room.
    m_widthSettled = true;
    // With 997 pixels to share, a wish of 620 is granted, while a wish of 900 is cut to 747 so
    // that 250 remain for the panel. With only 300 to share the lower bound drops to 300, and the
    // panel's share is held at 0 instead of going negative.
    const int w = std::clamp(hexEdit->sizeHint().width(), std::min(409, total), std::max(409, total - 250));
    splitter->setSizes({w, std::max(0, total - w)});
}

// The width is stored under hexw and the window's index, such as hexw2 for index 2, next to the
// base class's entries.
void HexEditorWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::writeWindowState(ini, section, index);
    // The caller writes the file once, with every window's entry.
    ini.writeInteger(section, QStringLiteral("hexw") + QString::number(index), hexEdit->width());
}

void HexEditorWindow::readWindowState(IniFile &ini, const QString &section, int index, bool &maximized)
{
    ChildWindow::readWindowState(ini, section, index, maximized);
    const QString key = QStringLiteral("hexw") + QString::number(index);
    if (!ini.valueExists(section, key))
        return;
    const int w = readIntegerInRange(ini, section, key, hexEdit->width(), 50);
    // A restored width outranks the one computed on first show, so that step is marked as done
    // even when this width can only be applied later.
    m_widthSettled = true;
    const int total = splitter->width() - splitter->handleWidth();
    if (!isVisible() || total <= 0) {
        // Not laid out yet: the width is set once the window is shown.
        m_pendingWidth = w;
        return;
    }
    splitter->setSizes({w, std::max(0, total - w)});
}

// ---------------------------------------------------------------------------
// Commands

void HexEditorWindow::getCommands(CommandSet &commands)
{
    // Page setup, export, compile and templates have no action here and are
    // left out, so their menu items stay disabled.
    CommandSet c = makeCommandSet({1, 2, 4, 6, 7, 12, 13, 14, 15, 16, 31, 32, 33, 34, 35, 38, 39, 40, 41, 42, 91, 92});
    // Starts from everything this window supports and takes away what the present state does not
    // allow. Codes absent from the set above stay off in any state.
    if (!hexEdit->isModified()) {
        c.reset(ccSave);
        c.reset(ccSaveAs);
    }
    if (!hexEdit->canUndo())
        c.reset(ccUndo);
    if (!hexEdit->canRedo())
        c.reset(ccRedo);
    if (!hexEdit->canCut())
        c.reset(ccCut);
    if (!hexEdit->canCopy())
        c.reset(ccCopy);
    if (!hexEdit->canPaste())
        c.reset(ccPaste);
    // Deleting shortens the data, so besides a selection and an editable view it needs a size that
    // may change.
    if (hexEdit->selectionCount() == 0 || hexEdit->readOnlyView() || hexEdit->settings().noSizeChange)
        c.reset(ccDelete);
    if (hexEdit->dataSize() == 0) {
        c.reset(ccSelectAll);
        c.reset(ccFind);
    }
    if (hexEdit->dataSize() == 0 || hexEdit->readOnlyView())
        c.reset(ccReplace);
    // Two members hold the command set, and both are kept equal here.
    Commands = c;
    commands = c;
}

// Messages of another kind and codes without a case go to the base class. ccSave is one of them,
// as it is not handled in this switch.
void HexEditorWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND) {
        ChildWindow::childCommand(message);
        return;
    }
    switch (message.code) {
    case ccSaveAs:
        saveAs();
        break;
    case ccPrint:
    case ccPrintPreview:
        executeHexPrint(hexEdit, fileName, false, this);
        break;
    case ccUndo:
        hexEdit->undo();
        break;
    case ccRedo:
        hexEdit->redo();
        break;
    case ccCut:
        hexEdit->cut();
        break;
    case ccCopy:
        hexEdit->copy();
        break;
    case ccPaste:
        hexEdit->paste();
        break;
    case ccDelete:
        hexEdit->deleteSelection();
        break;
    case ccSelectAll:
        hexEdit->selectAll();
        break;
    case ccFind:
        Find();
        break;
    case ccReplace:
        Replace();
        break;
    case ccGoTo:
        goTo();
        break;
    case ccModuleSettings:
        showSettings();
        break;
    case ccReloadSettings:
        loadHexSettings();
        break;
    default:
        ChildWindow::childCommand(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Find, replace, go to

void HexEditorWindow::Find()
{
    // The request is a member, so F3 can repeat the search without the dialog. Hex input is turned
    // into bytes here, once, and FindNext works from the stored bytes.
    if (!executeHexFind(findRequest, this))
        return;
    if (!findRequest.isText)
        findRequest.data = hexEdit->hexToBytes(findRequest.text);
    if (!findRequest.data.isEmpty())
        FindNext();
}

// Searches from the cursor to the end of the data and does not wrap around to the beginning. A
// cursor at or past the end skips the search and reports no match.
void HexEditorWindow::FindNext()
{
    if (findRequest.data.isEmpty())
        return;
    qint64 start = std::max<qint64>(0, hexEdit->cursorPosition());
    // A one-byte match lies exactly at the cursor and would be found again forever. With byte 5
    // selected the search starts at 6.
    if (findRequest.data.size() == 1 && hexEdit->selectionCount() == 1)
        ++start;
    qint64 found = -1;
    QByteArray prepared;
    if (start < hexEdit->dataSize()) {
        prepared = hexEdit->prepareSearchBytes(findRequest.data, findRequest.ignoreCase, findRequest.isText);
        if (prepared.size() % hexEdit->bytesPerUnit() != 0) {
            DialogService::messageDlg(unitSearchError(), DlgType::Error, mbOK, this);
            return;
        }
        found = hexEdit->find(prepared, start, hexEdit->dataSize() - 1, findRequest.ignoreCase);
    }
    if (found < 0) {
        DialogService::showMessage(noMatchText(), this);
        return;
    }
    // The selection is made backwards, from the last byte of the match to the first: a match of 3
    // bytes at 10 puts the cursor on 12 and extends to 10.
    hexEdit->setCursorPosition(found + prepared.size() - 1);
    hexEdit->extendSelectionTo(found);
    hexEdit->setFocus();
}

// Both patterns are prepared and every test made before the data is touched, so a refused
// replacement changes nothing. Replace All starts at 0, a single replacement at the cursor.
void HexEditorWindow::Replace()
{
    if (!executeHexReplace(replaceRequest, this))
        return;
    if (!replaceRequest.findIsText)
        replaceRequest.findData = hexEdit->hexToBytes(replaceRequest.findText);
    if (!replaceRequest.replaceIsText && !replaceRequest.replaceText.isEmpty())
        replaceRequest.replaceData = hexEdit->hexToBytes(replaceRequest.replaceText);
    const QByteArray f =
        hexEdit->prepareSearchBytes(replaceRequest.findData, replaceRequest.ignoreCase, replaceRequest.findIsText);
    // Ignoring case applies to the search only; the replacement is prepared with it off.
    const QByteArray r = hexEdit->prepareSearchBytes(replaceRequest.replaceData, false, replaceRequest.replaceIsText);
    const qint64 start = replaceRequest.replaceAll ? 0 : std::max<qint64>(0, hexEdit->cursorPosition());
    const int unit = hexEdit->bytesPerUnit();
    if (f.size() % unit != 0) {
        DialogService::messageDlg(unitSearchError(), DlgType::Error, mbOK, this);
        return;
    }
    if (r.size() % unit != 0) {
        DialogService::messageDlg(QStringLiteral("Size of replacement data must be a multiple of Bytes per unit"),
                                  DlgType::Error, mbOK, this);
        return;
    }
    // Replace All edits the document directly and not through the view, so the view's read-only
    // state has to be tested here.
    if (f.isEmpty() || hexEdit->readOnlyView()) {
        DialogService::messageDlg(noMatchText(), DlgType::Error, mbOK, this);
        return;
    }
    // Equal lengths are allowed with a fixed size. Replacing 2 bytes by 3 would add a byte for
    // each match and is refused.
    if (f.size() != r.size() && hexEdit->settings().noSizeChange) {
        DialogService::showMessage(QStringLiteral("The file size cannot change: \"Fixed file size\" is on."), this);
        return;
    }
    qint64 count = 0;
    if (replaceRequest.replaceAll) {
        qint64 last = -1;
        count = hexEdit->document().replaceAll(f, r, start, replaceRequest.ignoreCase, &last);
        if (count > 0) {
            // The cursor goes just behind the last replacement: 3 bytes written at 40 give 43. If
            // the data ends there, at 43 bytes, it is held at the last byte, 42; data left empty
            // gives 0.
            hexEdit->setCursorPosition(std::min(last + r.size(), std::max<qint64>(0, hexEdit->dataSize() - 1)));
            // HexDocument has no signals, so the view's signal is raised by hand to bring the
            // listeners up to date.
            emit hexEdit->changed();
        }
    } else {
        const qint64 found = hexEdit->find(f, start, hexEdit->dataSize() - 1, replaceRequest.ignoreCase);
        if (found >= 0) {
            // A single replacement goes through the view's selection: a match of 3 bytes at 10 is
            // selected from 10 to 12 and then replaced.
            hexEdit->setCursorPosition(found);
            hexEdit->extendSelectionTo(found + f.size() - 1);
            hexEdit->replaceSelection(r);
            count = 1;
        }
    }
    if (count == 0) {
        DialogService::messageDlg(noMatchText(), DlgType::Error, mbOK, this);
        return;
    }
    if (replaceRequest.replaceAll)
        DialogService::showMessage(QStringLiteral("%1 replacemets.").arg(count), this);
    hexEdit->viewport()->update();
    hexEdit->setFocus();
    updateStatus();
}

void HexEditorWindow::goTo()
{
    QString entry = gotoText;
    if (!DialogService::inputQuery(QStringLiteral("Goto"), QStringLiteral("[-|+|!]<Amount>"), entry, false, this))
        return;
    // Kept before the entry is checked, so a mistyped one is offered again for correction next
    // time.
    gotoText = entry;
    if (entry.trimmed().isEmpty())
        return;
    qint64 target = 0;
    QString error;
    if (!gotoTarget(entry, hexEdit->cursorPosition(), hexEdit->dataSize(), target, &error)) {
        DialogService::messageDlg(error, DlgType::Error, mbOK, this);
        return;
    }
    if (hexEdit->dataSize() > 0)
        hexEdit->setCursorPosition(target);
    hexEdit->setFocus();
}

// ---------------------------------------------------------------------------
// Status bar and value panel

void HexEditorWindow::updateStatus()
{
    // Rebuilds all panel texts from the view. Code that changes the mode or the modified flag
    // calls this itself and does not rely on a signal. In a read-only view the modified and insert
    // panels are left blank.
    auto &p = statusBar->panels;
    if (hexEdit->readOnlyView()) {
        p[0].text = QStringLiteral("ReadOnly");
        p[1].text.clear();
        p[2].text.clear();
    } else {
        p[0].text = QStringLiteral("Edit");
        p[1].text = hexEdit->isModified() ? QStringLiteral("Modified") : QStringLiteral("Saved");
        p[2].text = hexEdit->insertMode() ? QStringLiteral("Insert") : QStringLiteral("Overwrite");
    }
    p[3].text = QStringLiteral("Pos: ") + hexEdit->offsetText(std::max<qint64>(0, hexEdit->cursorPosition())).trimmed();
    if (hexEdit->selectionCount() == 0) {
        p[4].text.clear();
    } else {
        // A backward selection, as FindNext makes, can have its start behind its end, so the two
        // are put in order for display.
        const qint64 a = hexEdit->selectionStart();
        const qint64 b = hexEdit->selectionEnd();
        p[4].text = (QStringLiteral("Sel: ") + hexEdit->offsetText(std::min(a, b)) + QStringLiteral("-")
                     + hexEdit->offsetText(std::max(a, b)).trimmed())
                        .trimmed();
    }
    // Long offsets would not fit the position and selection panels: they
    // grow with their texts.
    const QFontMetrics fm(statusBar->font());
    p[3].width = std::max(80, fm.horizontalAdvance(p[3].text) + 8);
    p[4].width = std::max(40, fm.horizontalAdvance(p[4].text) + 8);
    statusBar->update();
}

void HexEditorWindow::onSelectionChanged()
{
    updateStatus();
    // Four bytes are enough for the widest rows, which show 32 bits. The list must have an entry
    // for each of the 11 rows, the blank ones included, because the loop below indexes it without
    // a test.
    const QStringList rows = selectedValueTexts(hexEdit->selectedBytes().left(4));
    for (int r = 0; r < 11; ++r)
        valueGrid->item(r, 1)->setText(rows[r]);
}

// Both hex views send their keys here, and sender() tells them apart, so F3 in the second view
// does not search the first. This relies on being called through a signal.
void HexEditorWindow::onKey(int key)
{
    if (key == Qt::Key_Insert)
        updateStatus();
    // F3 reaches the view as a key when the popup's shortcut is not active
    // (the window not yet the active one).
    if (key == Qt::Key_F3 && sender() == hexEdit)
        FindNext();
}

// Cases that change nothing return early; the others end in updateStatus, which redraws the
// panels.
void HexEditorWindow::statusPanelClicked(int panel)
{
    switch (panel) {
    case 0:
        if (ReadOnly) {
            DialogService::showMessage(
                QStringLiteral("This file cann't be edited\nProbably because it's already shown in another view"), this);
            return;
        }
        // The reason matters only when editing is about to be switched on; going back to a
        // read-only view is not held up by it.
        if (const QString reason = m_file.readOnlyReason(); hexEdit->readOnlyView() && !reason.isEmpty()) {
            // No edit is typed that could not be saved.
            DialogService::showMessage(DocumentFile::readOnlyText(fileName, reason), this);
            return;
        }
        hexEdit->setReadOnlyView(!hexEdit->readOnlyView());
        break;
    case 1:
        if (!hexEdit->isModified())
            return;
        saveFile(fileName);
        break;
    case 2:
        if (hexEdit->readOnlyView())
            return;
        hexEdit->setInsertMode(!hexEdit->insertMode());
        break;
    default:
        return;
    }
    updateStatus();
}

} // namespace zorvo
