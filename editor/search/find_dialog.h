#pragma once
// The code editor's find dialog: tab "Find" searches the document, tab
// "Find in File" searches many files (project, open files or a folder). The
// editor presets and reads it; the dialog keeps the search and mask
// histories and remembers its tab in the settings file.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

// A file mask as the history stores it: the name pattern in lower case (it
// matches names in any case), the folder as typed.
namespace zorvo {

QString normalizeFileMask(const QString &mask);

class FindDialog : public QDialog
{
    Q_OBJECT
public:
    enum Where { InProject = 0, InOpenFiles = 1, InDirectory = 2 };

    explicit FindDialog(QWidget *parent = nullptr);
    ~FindDialog() override;

    int tabIndex() const;
    void setTabIndex(int index);
    bool findInFiles() const { return tabIndex() == 1; }
    QString searchText() const;
    void setSearchText(const QString &text);
    bool caseSensitive() const;
    bool wholeWords() const;
    bool backward() const;
    bool fromCursor() const;
    bool selectedOnly() const;
    Where where() const;
    QString fileMask() const;
    bool includeSubfolders() const;
    // The histories, newest first.
    QStringList searchHistory() const;
    QStringList maskHistory() const;

    QTabBar *tabBar = nullptr;
    QComboBox *searchCombo = nullptr;
    QGroupBox *optionsGroup = nullptr;
    QCheckBox *caseSensitiveCheck = nullptr;
    QCheckBox *wholeWordsCheck = nullptr;
    QGroupBox *directionGroup = nullptr;
    QRadioButton *forwardRadio = nullptr, *backwardRadio = nullptr;
    QGroupBox *startGroup = nullptr;
    QRadioButton *fromCursorRadio = nullptr, *entireTextRadio = nullptr;
    QGroupBox *scopeGroup = nullptr;
    QRadioButton *globalRadio = nullptr, *selectedTextRadio = nullptr;
    QGroupBox *whereGroup = nullptr;
    QRadioButton *whereRadios[3] = {};
    QGroupBox *maskGroup = nullptr;
    QComboBox *maskCombo = nullptr;
    // The folder the mask searches, shown under it.
    QLabel *maskFolderLabel = nullptr;
    QPushButton *browseButton = nullptr;
    QCheckBox *subfoldersCheck = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    void accept() override;
    // Shows or hides the groups for the tab and the "Where" choice.
    void applyTab();
    // Where a relative mask ("*.jal") lies: the folder of the document the
    // search starts from.
    void setBaseFolder(const QString &folder);
    QString baseFolder() const { return m_baseFolder; }
    // The folder the mask searches now, ending in "/".
    QString maskFolder() const;
    // The mask after choosing a folder: that folder + "/" + the mask's name
    // pattern ("*" when it has none).
    void chooseMaskFolder(const QString &folder);

    // Picks the folder to search (starting folder); "" cancels. Empty: a folder dialog.
    static std::function<QString(QWidget *parent, const QString &folder)> &chooseFolderHook();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void browse();
    void showMaskFolder();

    QString m_baseFolder;
};

} // namespace zorvo
