#pragma once
// The library overview upload ("(Upload Libs2)" in the code editor of a JAL
// library): an HTML page listing the JAL libraries of the library folder with
// their identity, then the folder copied to the web server with OpenSSH's scp.
//
// The upload password, when one is used, comes from the keyed record file
// beside the settings file (its name with "_pw.pw" in place of the extension,
// record ("pw", "pw")) and reaches scp through sshpass on a pipe (sshpass's
// standard input, which scp does not read): it is never
// in an argument, the environment or a log. Without a password scp uses the
// user's SSH key and never asks.
#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/process_runner.h"

class QWidget;

// Section "library upload" of the settings file.
namespace zorvo {

struct LibraryUploadSettings {
    static const QString Section;             // "library upload"
    static const QString DefaultPasswordFileKey;

    QString libraryFolder;                    // "library_folder"; empty: not configured
    QString remoteAccount;                    // "remote_account", user@host; empty: not configured
    QString remoteFolder = QStringLiteral("pic-tools/jal/libs2/"); // "remote_folder"
    QString scpProgram = QStringLiteral("scp");                    // "scp"
    QString sshpassProgram = QStringLiteral("sshpass");            // "sshpass"
    QString defaultKey;                       // "default_key": the keyed record files' default key
    QString passwordFileKey = DefaultPasswordFileKey;              // "password_file_key"
    int timeoutSeconds = 600;                 // "timeout_seconds"

    static LibraryUploadSettings read(const QString &iniFileName);
};

// One sorted entry per "*.jal" file of `folder`: the library id right-aligned
// in four places, the name, the file's date and the identity text.
QStringList libraryOverviewEntries(const QString &folder);
// The lines of the page "auto_lib_overview.html" for these entries.
QStringList libraryOverviewPage(const QStringList &entries, const QDate &today);
// Writes the page into `folder`; false with `error` set when it cannot.
bool writeLibraryOverviewPage(const QString &folder, const QDate &today, QString *error = nullptr);

// The settings file's name with "_pw.pw" in place of its extension.
QString uploadPasswordFileName(const QString &iniFileName);

// The program and arguments of the upload of every file of the library
// folder. With a password, sshpass runs scp and reads the password from
// descriptor `passwordFd` (the upload gives it on standard input, 0).
struct UploadCommand {
    QString program;
    QStringList arguments;
};
UploadCommand libraryUploadCommand(const LibraryUploadSettings &settings, bool withPassword, int passwordFd);

// The whole routine: page, password, upload (waited for with the time-out and
// a Cancel button); problems are reported in message boxes. True when the
// upload ended well.
bool uploadLibraryOverview(QWidget *parent);

} // namespace zorvo
