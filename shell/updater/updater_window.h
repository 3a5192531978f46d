#pragma once
// The update tool's window: what the version list offers as check boxes,
// "Start Download" fetching the checked files into the target folder, and
// the installed program started again when the window closes.
#include <QWidget>
#include <atomic>
#include <vector>

#include "shell/updater/update_info.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zorvo {

class UpdaterWindow : public QWidget
{
    Q_OBJECT
public:
    static const QString Version; // "V0.2"
    static constexpr int CheckBoxSpacing = 17;

    explicit UpdaterWindow(QWidget *parent = nullptr);

    // Reads the version list; the target folder is the list's folder.
    void loadInfo(const QString &infoFile);
    // Fetches every checked entry, reports the ones that failed and closes.
    void startDownload();

    QString targetFolder() const { return m_targetFolder; }
    const std::vector<UpdateEntry> &offeredEntries() const { return m_offered; }
    const std::vector<QCheckBox *> &entryChecks() const { return m_checks; }
    // The entries of the last "Start Download" that failed, with the reason.
    const QStringList &failures() const { return m_failures; }

    QPlainTextEdit *helpMemo = nullptr;
    QWidget *entryPanel = nullptr;
    QCheckBox *firstEntryCheck = nullptr;
    QLabel *yourVersionLabel = nullptr;
    QLabel *newVersionLabel = nullptr;
    QLineEdit *actionEdit = nullptr;
    QLineEdit *progressEdit = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool fetch(const UpdateEntry &entry, QString *error);
    void restartProgram();

    UpdateInfo m_info;
    QString m_targetFolder;
    std::vector<UpdateEntry> m_offered;
    std::vector<QCheckBox *> m_checks;
    QStringList m_failures;
    std::atomic_bool m_cancel{false};
    bool m_busy = false;
    bool m_restarted = false;
};

} // namespace zorvo
