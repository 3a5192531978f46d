#pragma once
// The window that shows an assembler include file and its linker script next
// to the JAL device file generated from them (IncTranslator does the work).
#include <QDialog>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QWidget;

namespace zorvo {

class IniFile;

class IncTranslationDialog : public QDialog
{
    Q_OBJECT
public:
    // `settingsFile` empty: the INI file named after the program (see settingsFilePath()).
    explicit IncTranslationDialog(QWidget *parent = nullptr, const QString &settingsFile = QString());
    ~IncTranslationDialog() override;

    // Loads an include file and its linker script into the input panes; the
    // first showing of the window then translates them by itself.
    void loadIncludeFile(const QString &incPath);
    QString includeFile() const { return m_incPath; }
    QString linkerScriptFile() const { return m_lkrPath; }

    // The file the window's settings (section "INC translation") live in:
    // the program's name with ".ini", in the program's folder when that is
    // writable, else in the per-user data folder.
    static QString settingsFilePath();

    // File choosers; tests replace them. Return an empty string on cancel.
    std::function<QString(const QString &startDir)> chooseIncludeFile;
    std::function<QString(const QString &startDir, const QString &proposedName)> chooseOutputFile;

    QPlainTextEdit *includeText = nullptr;
    QPlainTextEdit *linkerScriptText = nullptr;
    QPlainTextEdit *translationText = nullptr;
    QWidget *inputPanel = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void openClicked();
    void startClicked();
    void saveClicked();
    void cancelClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void formCreate();
    void writeSettings();
    QString programFolder() const;
    QString storedFolder(const QString &value) const;
    void storeFolder(IniFile &ini, const QString &key, const QString &folder) const;

    QString m_settingsFile;
    QString m_incPath;
    QString m_lkrPath;
    QString m_sourceDir;
    QString m_destinationDir;
    bool m_firstActivation = true;
    bool m_settingsWritten = false;
    QSplitter *m_mainSplitter = nullptr;
    QSplitter *m_inputSplitter = nullptr;
};

// Opens the translation window for `incPath` and shows it modally; the main
// window calls this when the user opens a ".inc" file.
void translateIncFile(const QString &incPath, QWidget *parent = nullptr);

} // namespace zorvo
