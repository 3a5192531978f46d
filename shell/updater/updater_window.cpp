/*
 * Shows the updates a version list offers, downloads the ticked ones and starts the installed
 * program again on closing. loadInfo must run first: it fills m_offered and m_checks side by side,
 * and startDownload uses the same index for both. Each ticked entry goes through fetch, which
 * checks its destination and source before any request. m_cancel carries a stop request into the
 * running download, while m_busy keeps the window open until startDownload has finished and closes
 * it itself.
 */
#include "shell/updater/updater_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/http_download.h"
#include "platform/process_runner.h"
#include "platform/text_codec.h"

namespace zorvo {

const QString UpdaterWindow::Version = QStringLiteral("V0.2");

namespace {


} // namespace

UpdaterWindow::UpdaterWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Quernmill  ") + Version);
    helpMemo = new QPlainTextEdit(this);
    helpMemo->setReadOnly(true);
    entryPanel = new QWidget(this);
    entryPanel->setMinimumHeight(3 * CheckBoxSpacing + 8);
    // This box serves twice: as the notice when nothing is offered and as the check box of the
    // first entry. Its geometry is the pattern for the boxes loadInfo adds below it.
    firstEntryCheck = new QCheckBox(QStringLiteral("No updates available"), entryPanel);
    firstEntryCheck->setObjectName(QStringLiteral("firstEntryCheck"));
    firstEntryCheck->setGeometry(8, 4, 400, CheckBoxSpacing);
    yourVersionLabel = new QLabel(QStringLiteral("Your update nr = "), this);
    newVersionLabel = new QLabel(QStringLiteral("New  update nr = "), this);
    actionEdit = new QLineEdit(this);
    actionEdit->setReadOnly(true);
    progressEdit = new QLineEdit(this);
    progressEdit->setReadOnly(true);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    startButton = new QPushButton(QStringLiteral("Start Download"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(helpMemo, 1);
    auto *versions = new QHBoxLayout;
    versions->addWidget(yourVersionLabel);
    versions->addWidget(newVersionLabel);
    layout->addLayout(versions);
    layout->addWidget(entryPanel);
    auto *status = new QHBoxLayout;
    status->addWidget(actionEdit, 2);
    status->addWidget(progressEdit, 1);
    layout->addLayout(status);
    layout->addWidget(progressBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(startButton);
    layout->addLayout(buttons);
    resize(460, 420);

    // The bar follows the text of progressEdit, so fetch only has to set the text. "42" shows 42,
    // "150" is held at 100, and text that isn't a whole number shows 0.
    connect(progressEdit, &QLineEdit::textChanged, this, [this](const QString &t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        progressBar->setValue(ok ? qBound(0, v, 100) : 0);
    });
    connect(startButton, &QPushButton::clicked, this, &UpdaterWindow::startDownload);
    // Only sets the flag; the download sees it through the pointer fetch puts in its options.
    connect(cancelButton, &QPushButton::clicked, this, [this] { m_cancel = true; });
}

void UpdaterWindow::loadInfo(const QString &infoFile)
{
    const QFileInfo fi(infoFile);
    // Destinations of the entries are resolved against this folder, and the help text is stored in
    // it too.
    m_targetFolder = fi.absolutePath();
    m_info = UpdateInfo::read(infoFile);
    yourVersionLabel->setText(QStringLiteral("Your update nr = ") + QString::number(m_info.installedUpdate));
    newVersionLabel->setText(QStringLiteral("New  update nr = ") + QString::number(m_info.newestUpdate));

    // The help text, when it can be fetched.
    if (!m_info.memoAddress.isEmpty()) {
        const QString helpFile = QDir(m_targetFolder).filePath(QStringLiteral("temp_helptext.txt"));
        // The source check stands first so that a refused address is never requested. On failure
        // the memo keeps its present text.
        const bool ok = isWebUpdateSource(m_info.memoAddress) && httpGetToFile(m_info.memoAddress, 50, helpFile).ok;
        if (ok) {
            QFile f(helpFile);
            // Reads at most 1 MiB, however large the fetched file is.
            if (f.open(QIODevice::ReadOnly))
                helpMemo->setPlainText(decodeText(f.read(1 << 20)));
        }
    }

    // Starts at 1 because m_checks[0] is firstEntryCheck, which belongs to the window for good and
    // is used again. The others were made by an earlier loadInfo and would stay visible if not
    // deleted.
    for (size_t i = 1; i < m_checks.size(); ++i)
        delete m_checks[i];
    m_checks.clear();
    m_offered = m_info.offered();
    // Back to the notice; with no offered entry m_checks stays empty and this text remains.
    firstEntryCheck->setText(QStringLiteral("No updates available"));
    firstEntryCheck->setChecked(false);
    const QRect first = firstEntryCheck->geometry();
    for (size_t k = 0; k < m_offered.size(); ++k) {
        const UpdateEntry &e = m_offered[k];
        QCheckBox *cb = firstEntryCheck;
        if (k > 0) {
            cb = new QCheckBox(entryPanel);
            cb->setObjectName(QStringLiteral("cb_file") + QString::number(k + 1));
            // Rows are CheckBoxSpacing apart: with the first at y 4, the third entry (k = 2) sits
            // at 4 + 2 * 17 = 38.
            cb->setGeometry(first.x(), first.y() + int(k) * CheckBoxSpacing, first.width(), first.height());
            cb->show();
        }
        cb->setText(e.name + QStringLiteral(" (") + QString::number(e.sizeKB) + QStringLiteral(" kB)"));
        cb->setChecked(e.checked);
        m_checks.push_back(cb);
    }
    // Room for at least three rows: one entry gives 4 + 3 * 17 + 8 = 63, five give 4 + 5 * 17 + 8
    // = 97.
    entryPanel->setMinimumHeight(first.y() + qMax<int>(3, int(m_offered.size())) * CheckBoxSpacing + 8);
}

// Downloads one entry; when it returns false, *error holds the reason for the failure list, so
// error must not be null.
bool UpdaterWindow::fetch(const UpdateEntry &entry, QString *error)
{
    // An empty path means the destination is absolute, empty or leads out of the target folder;
    // nothing is written then.
    const QString to = updateDestinationPath(m_targetFolder, entry.destination);
    if (to.isEmpty()) {
        *error = QStringLiteral("refused destination \"") + entry.destination + QLatin1Char('"');
        return false;
    }
    if (!isWebUpdateSource(entry.source)) {
        *error = QStringLiteral("refused source \"") + entry.source
                 + QStringLiteral("\" (only http and https addresses are fetched)");
        return false;
    }
    HttpGetOptions options;
    options.cancel = &m_cancel;
    options.progress = [this](const QString &t) { progressEdit->setText(t); };
    const HttpGetResult r = httpGetToFile(entry.source, entry.sizeKB, to, options);
    if (!r.ok)
        *error = r.error;
    return r.ok;
}

void UpdaterWindow::startDownload()
{
    // Keeps a second call from starting the loop again while the first is still in it.
    if (m_busy)
        return;
    m_busy = true;
    // Cleared once per run and not per file, so a cancel stays set for the entries that follow.
    m_cancel = false;
    m_failures.clear();
    startButton->setEnabled(false);
    cancelButton->setEnabled(true);
    // Counts unticked entries too: with three offered and the second unticked, the positions shown
    // are 1/3 and 3/3.
    const int count = int(m_offered.size());
    for (int k = 0; k < count; ++k) {
        if (!m_checks[size_t(k)]->isChecked())
            continue;
        const UpdateEntry &e = m_offered[size_t(k)];
        const QString position = QString::number(k + 1) + QLatin1Char('/') + QString::number(count);
        actionEdit->setText(QStringLiteral("Downloading File ") + position);
        QString error;
        // A failed entry is noted and the loop goes on to the next one.
        if (!fetch(e, &error))
            m_failures << e.name + QStringLiteral(": ") + error;
    }
    cancelButton->setEnabled(false);
    // Must be cleared before close() below, or closeEvent would refuse to close the window.
    m_busy = false;
    if (!m_failures.isEmpty())
        DialogService::showMessage(QStringLiteral("These files could not be updated:\r") + m_failures.join(QLatin1Char('\r')),
                                   this);
    close();
}

void UpdaterWindow::restartProgram()
{
    // An empty program means the list named none, so there is nothing to start.
    if (m_restarted || m_info.program.isEmpty())
        return;
    // Set before the attempt, so the program is started at most once per window, even if closing
    // is repeated or the start fails.
    m_restarted = true;
    const QFileInfo fi(m_info.program);
    ProcessRunner runner;
    if (runner.start(fi.absoluteFilePath(), m_info.parameters, fi.absolutePath()) == 0)
        DialogService::showMessage(QStringLiteral("Couldn't restart the program\r") + m_info.program, this);
}

void UpdaterWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // A download in progress is stopped first; the window closes after it.
        m_cancel = true;
        // The window has to stay because startDownload is still using its members; its own close()
        // comes back here with m_busy false.
        event->ignore();
        return;
    }
    // Runs on every accepted close, also when nothing was downloaded.
    restartProgram();
    QWidget::closeEvent(event);
}

} // namespace zorvo
