#pragma once
// The "Global Settings" window: settings that belong to no document window
// (section "global_prefs"), the file-association table, and the controls of
// values that the main window keeps in its own sections (alarm clock, audio
// player, update check, number of shortcut buttons).
//
// The window edits copies: OK stores what the controls show, writes the
// settings and reads them back; Cancel puts the controls back to the stored
// values, so nothing of a cancelled edit reaches the settings file later.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/bgr_color.h"
#include "shell/settings/file_associations.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QTableWidget;
class QToolButton;
namespace zorvo {

class IniFile;

// The values of section "global_prefs".
struct GlobalPrefsValues {
    int mainIcon = 18;
    QString progDoc = QStringLiteral("help/zorvo_frame.html");
    QString sevenZip = QStringLiteral("7zz"); // a path, or a name looked up on PATH
    int encryptedTimeout = 10;      // seconds, 10..60000
    BgrColor statusbarActive = 65280; // $00FF00
    BgrColor statusbarPassive = 255;  // $0000FF

    void read(const IniFile &ini);
    void write(IniFile &ini) const;
    bool operator==(const GlobalPrefsValues &o) const = default;
};

// A coloured panel that reports clicks (status bar and alarm colours).
class ColorPanel : public QLabel
{
    Q_OBJECT
public:
    explicit ColorPanel(const QString &caption, QWidget *parent = nullptr);
    BgrColor color() const { return m_color; }
    void setColor(BgrColor color);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    BgrColor m_color = 0;
};

class GlobalSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString Section; // "global_prefs"

    // Reads the settings from `iniFileName` at once. An empty name means no
    // settings file: nothing is ever written.
    explicit GlobalSettingsDialog(const QString &iniFileName, QWidget *parent = nullptr);
    // Writes the stored settings and the association table.
    ~GlobalSettingsDialog() override;

    void readSettings();
    // False when the settings file could not be written; `error` says why.
    bool writeSettings(QString *error = nullptr);
    // The write of the end of the run, made while the main window closes so
    // that a failure is told with the others of the close; the destructor
    // then writes nothing more.
    void writeSettingsAtClose();
    // The update check; true when the user accepts a newer version. Without
    // an updater registered it reports nothing and answers false.
    bool checkForNewVersion();

    const GlobalPrefsValues &values() const { return m_values; }
    const std::vector<AssocGridRow> &associationRows() const { return m_rows; }
    int assocCount() const { return m_storedRowCount; }
    QString iniFileName() const { return m_iniFileName; }

    // Absolute path of the documentation start page.
    QString documentationPage() const;

    // Set by the update check when it ran from this window and was accepted.
    bool updateNow = false;
    // Set by the main window from its section "updates".
    bool updateCheckDue = false;
    int installedUpdate = 0;

    // ---- controls (names as the settings keys and other windows use them) ----
    QToolButton *applicationButton = nullptr;
    QLineEdit *programDocEdit = nullptr;
    QLineEdit *sevenZipEdit = nullptr;
    QSpinBox *encryptedTimeoutSpin = nullptr;
    ColorPanel *activeStatusColorPanel = nullptr;
    ColorPanel *passiveStatusColorPanel = nullptr;
    QTableWidget *fileAssociationGrid = nullptr;
    // Shown here, stored by the main window.
    ColorPanel *alarmActiveColorPanel = nullptr;
    ColorPanel *preTimeColorPanel = nullptr;
    ColorPanel *lateColorPanel = nullptr;
    ColorPanel *tooLateColorPanel = nullptr;
    QCheckBox *alarmClockCheck = nullptr;
    QSpinBox *preTimeSpin = nullptr;
    QSpinBox *lateTimeSpin = nullptr;
    QButtonGroup *audioPlayerGroup = nullptr; // 0 media player, 1 QuickTime player
    QButtonGroup *newVersionGroup = nullptr;         // 0 never, 1 weekly, 2 monthly, 3 now
    QLabel *newVersionLabel = nullptr;
    QSpinBox *shortcutButtonCountSpin = nullptr;

    // The grid as the user left it (rows with neither text nor kinds dropped).
    std::vector<AssocGridRow> gridRows() const;

    // ---- services other windows provide (all optional) ----
    // Icon chooser: caption and the preselected icon; true with a new icon.
    static void setIconChooser(std::function<bool(const QString &caption, int &icon)> chooser);
    // Application chooser for a row's two kinds; `alternative` when the
    // alternative column was chosen.
    static void setApplicationChooser(
        std::function<bool(const QString &caption, ItemKind &kind, ItemKind &kind2, bool alternative)> chooser);
    // Colour dialog at a screen position; true with a new colour.
    static void setColorChooser(std::function<bool(BgrColor &color, const QPoint &pos)> chooser);
    static void setUpdateCheck(std::function<bool(GlobalSettingsDialog &prefs)> check);
    static void setImportOldTree(std::function<void()> importer);
    static void setIconProvider(std::function<QIcon(int icon)> provider);

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ShownState {
        std::vector<BgrColor> colors;
        bool alarmOn = false;
        int pretime = 0, latetime = 0, audio = 0, newVersion = 0, shortcuts = 0;
    };
    ShownState captureShownState() const;
    void restoreShownState(const ShownState &state);
    void buildUi();
    void valuesToControls();
    void controlsToValues();
    void rowsToGrid();
    void setGridRow(int r, const AssocGridRow &row);
    void ensureSpareRows();
    void chooseForCell(int row, int column);
    void chooseColor(ColorPanel *panel);
    void browse(QLineEdit *edit, const QString &filter);

    QString m_iniFileName;
    GlobalPrefsValues m_values;
    std::vector<AssocGridRow> m_rows;
    int m_storedRowCount = 0;
    bool m_fillingGrid = false;
    bool m_writtenAtClose = false;
    ShownState m_shownState;
};

// The one Global Settings window of the program (null until created).
extern QPointer<GlobalSettingsDialog> theGlobalSettings;

// Values other windows read, with the defaults while there is no window.
QString globalDocumentationPage();
BgrColor globalStatusbarActiveColor();
BgrColor globalStatusbarPassiveColor();
int globalEncryptedTimeout();
QString globalSevenZipProgram();

} // namespace zorvo
