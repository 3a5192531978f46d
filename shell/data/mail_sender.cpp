/*
 * Hands a message to an outside mail program as an argument list and turns the way that process
 * ends into a result code. The send functions at the end fill the one shared sender through
 * preparedSender and call send(), which builds the arguments, starts the process and waits a short
 * time in a local event loop. A process that ends in that time is judged at once; one still
 * running counts as sent, and a handler stays connected to report a later failure. As the sender
 * is shared, its message must be cleared before each use.
 */
#include "shell/data/mail_sender.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/path_argument.h"
#include "shell/data/shared_services.h"

namespace zorvo {

const QString MailSender::DefaultErrorMessage = QStringLiteral("Error sending mail");
const QString MailSender::DefaultProgram = QStringLiteral("xdg-email");

namespace {

// xdg-email takes an argument that starts with "-" as an option and one that
// starts with "mailto:" as a whole link, whose "attach=" would add files.
bool isSafeAddress(const QString &address)
{
    // Looks at the first characters only, so the address must come without leading blanks;
    // nonEmptyLines sees to that.
    return !address.startsWith(QLatin1Char('-')) && !address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

QStringList nonEmptyLines(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    return result;
}

} // namespace

MailSender::MailSender(QObject *parent)
    : QObject(parent)
{
}

MailSender::~MailSender()
{
    // A mail program still showing its compose window is left running: its
    // QProcess is let go on purpose, since destroying it would kill the
    // window with the user's message in it.
    for (QProcess *p : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        // Cut first, so that the late-failure handler cannot run on a sender that is being
        // destroyed.
        p->disconnect(this);
        // Without a parent the process object escapes the deletion of children in the QObject
        // destructor; one that has ended stays a child and is deleted there.
        if (p->state() != QProcess::NotRunning)
            p->setParent(nullptr);
    }
}

void MailSender::setErrorMessage(const QString &text)
{
    m_errorMessage = text.isEmpty() ? DefaultErrorMessage : text;
}

QComboBox *MailSender::comboAccounts() const
{
    return m_comboAccounts.data();
}

void MailSender::setComboAccounts(QComboBox *combo)
{
    // Held in a QPointer, so a combo box destroyed elsewhere reads back as null.
    m_comboAccounts = combo;
    if (combo)
        combo->clear();
}

void MailSender::clearMessage()
{
    // Only the message and its flags are reset; the program, the wait time, the error text, the
    // callbacks and the box parent stay as they were.
    fromEmail.clear();
    toEmail.clear();
    ccEmail.clear();
    bccEmail.clear();
    subject.clear();
    textToSend.clear();
    fileNames.clear();
    showDialog = false;
    receiptRequested = false;
}

QStringList MailSender::arguments(int *code) const
{
    if (code)
        *code = Sent;
    // The texts go to xdg-email as UTF-8, whatever the locale says.
    QStringList args{QStringLiteral("--utf8")};
    const QStringList to = nonEmptyLines(toEmail);
    const QStringList cc = nonEmptyLines(ccEmail);
    const QStringList bcc = nonEmptyLines(bccEmail);
    // All three lists are checked before any address is added, so one refused address stops the
    // whole message.
    for (const QStringList *list : {&to, &cc, &bcc}) {
        for (const QString &address : *list) {
            if (!isSafeAddress(address)) {
                if (code)
                    *code = InvalidRecipient;
                return {};
            }
        }
    }
    for (const QString &address : cc)
        args << QStringLiteral("--cc") << address;
    for (const QString &address : bcc)
        args << QStringLiteral("--bcc") << address;
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    const QString body = textToSend.join(QLatin1Char('\n'));
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    // xdg-email hands the name to readlink, which would read a relative
    // "-x" as its option: attachments always go by their absolute name.
    for (const QString &file : fileNames)
        if (!file.isEmpty())
            args << QStringLiteral("--attach") << absolutePathArgument(file);
    // The main recipients go last as bare words without an option in front, which is why their
    // first characters matter.
    args << to;
    return args;
}

int MailSender::resultCodeForExit(int exitCode)
{
    // Exit code 2 becomes 11 and 3 becomes -1, while a code without a case, such as 4, passes
    // through and shows as "(4)." in the error box.
    switch (exitCode) {
    case 0:
        return Sent;
    case 2:
        return AttachmentNotFound;
    case 3:
        return NoMailProgram;
    default:
        return exitCode;
    }
}

void MailSender::reportFailure(int code)
{
    // Stays null for codes without a callback, such as InvalidRecipient and NoMailProgram; these
    // go to the error box, as does a code whose callback is not set.
    const std::function<void()> *event = nullptr;
    switch (code) {
    case UserAbort:
        event = &onUserAbort;
        break;
    case TooManyFiles:
        event = &onTooManyFiles;
        break;
    case TooManyRecipients:
        event = &onTooManyRecipients;
        break;
    case AttachmentNotFound:
        event = &onAttachmentNotFound;
        break;
    case AttachmentOpenFailure:
        event = &onAttachmentOpenFailure;
        break;
    case TextTooLarge:
        event = &onTextTooLarge;
        break;
    default:
        break;
    }
    if (event && *event) {
        (*event)();
        return;
    }
    DialogService::messageDlg(m_errorMessage + QStringLiteral(" (") + QString::number(code) + QStringLiteral(")."),
                              DlgType::Error, mbOK, boxParent);
}

bool MailSender::send()
{
    int code = Sent;
    const QStringList args = arguments(&code);
    if (code != Sent) {
        m_lastResult = code;
        reportFailure(code);
        return false;
    }
    // The sender as parent lets the destructor find the processes that are still running.
    auto *p = new QProcess(this);
    p->setProgram(program);
    p->setArguments(args);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    bool ended = false;
    // Connected before the start so that a quick end is not missed. The handler refers to locals
    // of this call, so it must be disconnected before send() returns with the process still
    // running.
    connect(p, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    p->start();
    if (!p->waitForStarted(10000)) {
        delete p;
        m_lastResult = NoMailProgram;
        reportFailure(m_lastResult);
        return false;
    }
    // The process may already have ended inside waitForStarted. A quit() that comes before exec()
    // has no effect, so entering the loop then would wait out the full time.
    if (!ended && p->state() != QProcess::NotRunning) {
        QTimer::singleShot(handOverMs, &loop, &QEventLoop::quit);
        // User input is held back during the wait, so a click or key press cannot start a second
        // send from inside this one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (ended || p->state() == QProcess::NotRunning) {
        p->waitForFinished(1000);
        // A crash during the wait counts as NoMailProgram, as an exit code means nothing without a
        // normal exit.
        m_lastResult = p->exitStatus() == QProcess::NormalExit ? resultCodeForExit(p->exitCode()) : NoMailProgram;
        delete p;
        if (m_lastResult == Sent)
            return true;
        reportFailure(m_lastResult);
        return false;
    }
    // The mail program has the message and shows it; it may still fail later.
    disconnect(p, nullptr, &loop, nullptr);
    // This handler outlives the call, so it captures only the sender and the process, by value;
    // the sender is also its context object.
    connect(p, &QProcess::finished, this, [this, p](int exitCode, QProcess::ExitStatus status) {
        // A crash or kill after the hand-over counts as sent, unlike one during the wait; only a
        // normal exit with a failure code is reported.
        const int late = status == QProcess::NormalExit ? resultCodeForExit(exitCode) : Sent;
        // Deleted later because the process is still emitting its signal here.
        p->deleteLater();
        if (late != Sent) {
            reportFailure(late);
            emit lateFailure(late);
        }
    });
    m_lastResult = Sent;
    return true;
}

MailSender &sharedMailSender()
{
    // Made on first use and never destroyed: a mail program still showing
    // its compose window when the program ends keeps running.
    static MailSender *shared = new MailSender;
    return *shared;
}

MailSettings MailSettings::read(const QString &iniFileName)
{
    MailSettings s;
    // Without a settings file the defaults stand: the standard program and no addresses.
    if (iniFileName.isEmpty())
        return s;
    const IniFile ini(iniFileName);
    const QString section = QStringLiteral("mail");
    s.program = ini.readString(section, QStringLiteral("program"), s.program).trimmed();
    // A key that is present but blank would leave no program to start, so it falls back to the
    // default too.
    if (s.program.isEmpty())
        s.program = MailSender::DefaultProgram;
    s.bugReportAddress = ini.readString(section, QStringLiteral("bug_report_address"), {}).trimmed();
    s.supportAddress = ini.readString(section, QStringLiteral("support_address"), {}).trimmed();
    return s;
}

namespace {

MailSender &preparedSender(const MailSettings &settings, QWidget *parent)
{
    MailSender &mail = sharedMailSender();
    // Must come before the fields are set, since it also resets showDialog and would wipe a
    // recipient added earlier.
    mail.clearMessage();
    mail.showDialog = true;
    mail.program = settings.program;
    mail.boxParent = parent;
    return mail;
}

} // namespace

bool sendBugReport(QWidget *parent)
{
    const MailSettings settings = MailSettings::read(settingsPath);
    MailSender &mail = preparedSender(settings, parent);
    // With no address configured the compose window opens without a recipient.
    if (!settings.bugReportAddress.isEmpty())
        mail.toEmail << settings.bugReportAddress;
    mail.subject = QStringLiteral("Zorvo V2.6 (bug report)");
    if (!settingsPath.isEmpty() && QFileInfo(settingsPath).isFile())
        mail.fileNames << settingsPath;
    const QFileInfo program(programFileName());
    // Only the last extension is replaced: "/opt/x/tool.bin" gives "/opt/x/tool.elf", in the
    // program's own folder.
    const QString elf = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".elf");
    if (!programFileName().isEmpty() && QFileInfo(elf).isFile())
        mail.fileNames << elf;
    return mail.send();
}

bool sendSupportMail(QWidget *parent)
{
    const MailSettings settings = MailSettings::read(settingsPath);
    MailSender &mail = preparedSender(settings, parent);
    if (!settings.supportAddress.isEmpty())
        mail.toEmail << settings.supportAddress;
    mail.subject = QStringLiteral("Zorvo V2.6");
    return mail.send();
}

bool sendMailTo(const QString &address, QWidget *parent)
{
    MailSender &mail = preparedSender(MailSettings::read(settingsPath), parent);
    // The address must come without its "mailto:" prefix, as arguments() refuses one that still
    // has it and send() then fails with InvalidRecipient.
    mail.toEmail << address.left(200);
    return mail.send();
}

} // namespace zorvo
