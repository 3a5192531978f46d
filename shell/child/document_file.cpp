#include "shell/child/document_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <cerrno>
#include <unistd.h>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/encoding_question.h"
#include "platform/write_access.h"

namespace zorvo {

namespace {

// What waits for the end of a switch of windows (an activation, a window
// left, a window opened): posted with the low priority of the paint
// requests, it comes after those the switch made.
class ActivationCheckReceiver : public QObject
{
public:
    static QEvent::Type checkEvent()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit ActivationCheckReceiver(std::function<void()> run)
        : m_run(std::move(run))
    {
    }
    bool event(QEvent *event) override
    {
        if (event->type() != checkEvent())
            return QObject::event(event);
        m_run();
        return true;
    }

private:
    std::function<void()> m_run;
};

} // namespace

bool sameDocumentPath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

DocumentFile::DocumentFile(QWidget *window)
    : m_window(window)
{
}

DocumentFile::~DocumentFile() = default;

DocumentWindow *DocumentFile::documentWindow() const
{
    auto *window = dynamic_cast<DocumentWindow *>(m_window);
    return window && window->documentFile() == this ? window : nullptr;
}

void DocumentFile::setPath(const QString &path)
{
    m_path = path;
    if (DocumentWindow *window = documentWindow())
        window->documentPathChanged(path, false);
}

QString DocumentFile::backupPath() const
{
    return backupPathOf(path());
}

QString DocumentFile::backupPathOf(const QString &path) const
{
    return path.isEmpty() ? QString() : backupPathFor(path, m_backupExtension);
}

QString DocumentFile::writeRefusalOf(const QString &path)
{
    if (const QString refusal = writeRefusal(path); !refusal.isEmpty())
        return refusal;
    // For any other user the system's answer is the whole answer: a file
    // the group may write is written by a member of that group whoever owns
    // it. Root may write anything, so a file marked read-only (no write bit
    // for its owner) stays so for root by its mode.
    if (::geteuid() != 0)
        return QString();
    const QFileInfo info(path);
    if (info.exists() && !(info.permissions() & QFile::WriteOwner))
        return systemErrorText(EACCES);
    return QString();
}

QString DocumentFile::readOnlyReason() const
{
    if (!m_format.readOnlyReason.isEmpty())
        return m_format.readOnlyReason;
    if (!m_unwritable.isEmpty())
        return m_unwritable;
    return writeRefusalOf(path());
}

void DocumentFile::tellReadOnly()
{
    if (const QString reason = readOnlyReason(); !reason.isEmpty())
        tellWhenInFront(readOnlyText(path(), reason));
}

void DocumentFile::tellWhenInFront(const QString &text)
{
    if (!m_window) {
        DialogService::showMessage(text, m_window);
        return;
    }
    m_messagesWaiting << text;
    settleAfterSwitch();
}

// ---------------------------------------------------------------------------
// Opening

void DocumentFile::opened(const QString &path)
{
    setPath(path);
    m_unwritable.clear();
    m_failuresShown.clear();
    // What saves of this file that never finished left beside it goes as the
    // file opens.
    lookForAbandonedTemporaries();
    // The file's stamp is taken before it is read: a change made while it
    // is read counts as a change since.
    m_guard.remember(path);
}

void DocumentFile::lookForAbandonedTemporaries()
{
    removeAbandonedTemporaries(path(), backupPath());
}

bool DocumentFile::openText(const QString &path, QByteArray &utf8,
                            const std::function<QByteArray(QByteArrayView bytes)> &declaredEncodingOf)
{
    opened(path);
    QString error;
    if (readDocumentText(path, utf8, m_format, &error, declaredEncodingOf))
        return true;
    utf8.clear();
    openNothing(path);
    DialogService::showMessage(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + error, m_window);
    return false;
}

bool DocumentFile::openTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                                    const std::function<void(const char *, qsizetype)> &take)
{
    opened(path);
    QString error;
    if (readDocumentTextInPieces(path, reserve, take, m_format, &error))
        return true;
    openNothing(path);
    DialogService::showMessage(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + error, m_window);
    return false;
}

void DocumentFile::openedAsBytes(const QString &path)
{
    m_format = TextFileFormat{};
    opened(path);
}

void DocumentFile::readAsText(const TextFileFormat &format)
{
    m_format = format;
    m_format.readOnlyReason.clear();
}

void DocumentFile::openNothing(const QString &path)
{
    setPath(path);
    m_format = TextFileFormat{};
    m_guard.forget();
}

// ---------------------------------------------------------------------------
// Saving

DocumentFile::Outcome DocumentFile::checkDisk(const QString &name, bool modified, Occasion occasion)
{
    if (!sameDocumentPath(name, path()))
        return Outcome::Saved;
    DiskFileGuard::Decision decision = DiskFileGuard::Decision::Write;
    if (askedByUser(occasion) && modified)
        decision = m_guard.beforeSave(path(), m_window);
    else
        decision = m_guard.beforeStepSave(path(), modified, m_window, !byItself(occasion));
    switch (decision) {
    case DiskFileGuard::Decision::Write:
        return Outcome::Saved;
    case DiskFileGuard::Decision::Reload:
        return Outcome::Reloaded;
    case DiskFileGuard::Decision::Cancel:
        break;
    }
    return Outcome::Cancelled;
}

DocumentFile::Outcome DocumentFile::tellSaveFailure(const QString &name, const QString &reason, Occasion occasion)
{
    return tellFailure(name, saveFailureText(name, reason), occasion);
}

DocumentFile::Outcome DocumentFile::tellFailure(const QString &name, const QString &text, Occasion occasion)
{
    // While the document (or the one this file is kept beside) closes, the
    // close question tells it.
    DocumentFile *closing = m_closing ? this : m_beside && m_beside->m_closing ? m_beside : nullptr;
    if (closing) {
        if (!closing->m_closeFailure.isEmpty())
            closing->m_closeFailure += QLatin1Char('\r');
        closing->m_closeFailure += text;
        return Outcome::Failed;
    }
    // However the save came about that met it first, a failure is told once
    // to a save the program makes by itself (a leave, the timer): only the
    // user's own Save says it again. Each file of the document (a tree
    // beside its templates) is told of for itself.
    QString &shown = m_failuresShown[name];
    if (byItself(occasion) && text == shown)
        return Outcome::Failed;
    shown = text;
    if (occasion == Occasion::Open)
        tellWhenInFront(text);
    else
        DialogService::showMessage(text, m_window);
    return Outcome::Failed;
}

QString DocumentFile::refusalOf(const QString &name) const
{
    return sameDocumentPath(name, path()) ? readOnlyReason() : writeRefusalOf(name);
}

DocumentFile::Outcome DocumentFile::mayWrite(const QString &name, bool modified, Occasion occasion, QString *refusal)
{
    refusal->clear();
    if (const Outcome checked = checkDisk(name, modified, occasion); checked != Outcome::Saved)
        return checked;
    *refusal = refusalOf(name);
    if (refusal->isEmpty())
        return Outcome::Saved;
    return modified ? Outcome::Failed : Outcome::NothingToWrite;
}

DocumentFile::Outcome DocumentFile::save(const QString &name, Occasion occasion, const Content &content)
{
    if (name.isEmpty())
        return Outcome::NothingToWrite;
    if (content.onDisk) {
        noteWritten(name);
        return Outcome::NothingToWrite;
    }
    const auto tell = [&](const QString &reason) {
        if (content.failureText)
            return tellFailure(name, content.failureText(name, reason), occasion);
        return tellSaveFailure(name, reason, occasion);
    };
    QString refusal;
    switch (const Outcome checked = mayWrite(name, content.modified, occasion, &refusal)) {
    case Outcome::Saved:
        if (!content.refusal.isEmpty())
            return tell(content.refusal);
        break;
    case Outcome::Failed:
        return tell(refusal);
    default:
        return checked;
    }
    if (content.text) {
        const QByteArrayView text = content.text();
        return writeText(name, text.data(), text.size(), occasion, content.label, tell);
    }
    if (!content.write)
        return Outcome::NothingToWrite;
    QString error;
    if (!content.write(name, backupPathOf(name), &error))
        return tell(error.isEmpty() ? systemErrorText(EIO) : error);
    noteWritten(name);
    return Outcome::Saved;
}

DocumentFile::Outcome DocumentFile::writeText(const QString &name, const char *utf8, qsizetype size,
                                              Occasion occasion, EncodingLabel *label,
                                              const std::function<Outcome(const QString &reason)> &tell)
{
    // A file's encoding changes only when the user says so, and a text that
    // names its encoding names the new one.
    TextFileFormat format = m_format;
    QByteArray renamed;
    bool declares = false;
    if (label && label->toUtf8 && !textFitsFormat(utf8, size, m_format)) {
        renamed = QByteArray(utf8, size);
        declares = label->toUtf8(renamed);
    }
    switch (chooseSaveEncoding(name, m_format, utf8, size, !byItself(occasion), m_window, declares)) {
    case SaveEncoding::Keep:
        break;
    case SaveEncoding::Utf8:
        format.encoding = TextEncoding::Utf8;
        format.codePage.clear();
        format.guessedEncoding = false;
        if (declares) {
            utf8 = renamed.constData();
            size = renamed.size();
        }
        break;
    case SaveEncoding::Cancel:
        return Outcome::Cancelled;
    }
    QString error;
    if (!saveDocumentTextWithBackup(name, utf8, size, format, &error, backupPathOf(name)))
        return tell(error);
    if (label)
        label->renamed = declares && format.encoding != m_format.encoding;
    m_format = format;
    noteWritten(name);
    return Outcome::Saved;
}

bool DocumentFile::setEncoding(QByteArrayView name)
{
    // A byte-order mark says the encoding whatever the text says.
    if (m_format.guessedEncoding || !m_format.readOnlyReason.isEmpty()
        || (m_format.encoding != TextEncoding::Utf8 && m_format.encoding != TextEncoding::Windows1252
            && m_format.encoding != TextEncoding::CodePage))
        return false;
    return setFormatEncoding(m_format, name);
}

void DocumentFile::noteWritten(const QString &name)
{
    m_failuresShown.remove(name);
    if (sameDocumentPath(name, path()))
        m_guard.remember(path());
}

void DocumentFile::moveTo(const QString &path)
{
    m_path = path;
    // The window shows the new file's name and extension.
    if (DocumentWindow *window = documentWindow())
        window->documentPathChanged(path, true);
    m_unwritable.clear();
    m_format.readOnlyReason.clear();
    m_format.fromFile = true;
    m_guard.remember(path);
}

// ---------------------------------------------------------------------------
// Questions

bool DocumentFile::reloadOnActivation(bool modified)
{
    if (path().isEmpty())
        return false;
    return m_guard.reloadOnActivation(path(), modified, m_window);
}

void DocumentFile::checkAfterActivation(std::function<void()> check)
{
    if (!check)
        return;
    m_activationCheck = std::move(check);
    settleAfterSwitch();
}

void DocumentFile::saveWhenLeft(bool modified, std::function<void()> save, bool asksAgain)
{
    if (!save)
        return;
    if (path().isEmpty() || !m_guard.wouldAskBeforeSave(path(), modified, asksAgain)) {
        save();
        return;
    }
    m_leftSave = std::move(save);
    settleAfterSwitch();
}

bool DocumentFile::windowInFront() const
{
    auto *sub = qobject_cast<QMdiSubWindow *>(m_window);
    if (!sub)
        return true;
    if (QMdiArea *area = sub->mdiArea())
        return area->currentSubWindow() == sub;
    // Made for an area but not taken in yet (still being opened); a window
    // of its own stands in front of nothing.
    return !sub->parentWidget();
}

void DocumentFile::settleAfterSwitch()
{
    if (m_settlePosted)
        return;
    if (!m_switchReceiver)
        m_switchReceiver = std::make_unique<ActivationCheckReceiver>([this] { settle(); });
    m_settlePosted = true;
    QCoreApplication::postEvent(m_switchReceiver.get(), new QEvent(ActivationCheckReceiver::checkEvent()),
                                Qt::LowEventPriority);
}

void DocumentFile::settle()
{
    m_settlePosted = false;
    // A question runs an event loop, in which the window (and this owner
    // with it) may go.
    const QPointer<QObject> alive = m_switchReceiver.get();
    if (std::function<void()> save = std::exchange(m_leftSave, {})) {
        save();
        if (!alive)
            return;
    }
    std::function<void()> check = std::exchange(m_activationCheck, {});
    // A check is asked for at each activation: one that comes while the
    // window is not in front (closed, or left again) is dropped, and the
    // messages wait for the next activation.
    if (!windowInFront())
        return;
    while (!m_messagesWaiting.isEmpty()) {
        DialogService::showMessage(m_messagesWaiting.takeFirst(), m_window);
        if (!alive)
            return;
    }
    if (check)
        check();
}

bool DocumentFile::mayClose(bool modified, const CloseQuestion &question, const CloseSave &save)
{
    if (!modified)
        return true;
    // Over a file known to be refused, "save the changes?" could only lead
    // to the question whether to lose them: that one is asked alone.
    const QString refusal = question.text.isEmpty() ? QString() : readOnlyReason();
    if (!refusal.isEmpty())
        return closeAnyway(question.failureText ? question.failureText(path(), refusal)
                                                : saveFailureText(path(), refusal));
    if (!question.text.isEmpty()) {
        const int answer = DialogService::messageDlg(question.text, DlgType::Confirmation,
                                                     question.withCancel ? mbYesNoCancel : mbYesNo, m_window);
        if (answer == mrNo || (answer != mrYes && !question.withCancel))
            return true;
        if (answer != mrYes)
            return false;
    }
    QString failure;
    Outcome outcome;
    {
        m_closing = true;
        m_closeFailure.clear();
        struct EndClosing {
            bool &closing;
            ~EndClosing() { closing = false; }
        } end{m_closing};
        outcome = save(failure);
    }
    switch (outcome) {
    case Outcome::Saved:
    case Outcome::NothingToWrite:
    case Outcome::Reloaded:
        return true;
    case Outcome::Cancelled:
    case Outcome::Failed:
        break;
    }
    // Whatever kept the save from writing (a refusal, a failure, a question
    // about the file or its encoding answered Cancel), the user may still
    // close the window without its changes: a window he cannot close but by
    // undoing his edits would hold the program open too.
    if (failure.isEmpty())
        failure = m_closeFailure;
    if (failure.isEmpty())
        failure = notSavedText(path());
    return closeAnyway(failure);
}

bool DocumentFile::closeAnyway(QString failure)
{
    if (!failure.endsWith(QLatin1Char('\r')))
        failure += QLatin1Char('\r');
    return DialogService::messageDlg(failure + QStringLiteral("Close it anyway and lose the changes ?"),
                                     DlgType::Warning, mbYesNo, m_window)
        == mrYes;
}

QString DocumentFile::notSavedText(const QString &name)
{
    return QStringLiteral("The changes to ") + name + QStringLiteral(" are not saved.");
}

QString DocumentFile::readOnlyText(const QString &name, const QString &reason)
{
    return name + QStringLiteral(" is opened read-only: ") + reason;
}

QString DocumentFile::saveFailureText(const QString &name, const QString &reason)
{
    return QStringLiteral("ERROR: cannot save ") + name + QStringLiteral("\r") + reason;
}

} // namespace zorvo
