#pragma once
// Building a ".8xp" program from TI-84 BASIC text and handing it on: the
// header, the token bytes of the tokenizer, the lengths and checksum, the
// question when the code has errors, and the upload to a calculator loader
// (mode 1) or to the program the desktop associates with ".8xp" (mode 2).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "jal/ti/ti_tokenizer.h"

class QWidget;

namespace zorvo {

class CodeTreeModel;
class TiTokenTable;

namespace TiLoader {

// The loader mode 1 starts: "vti/vticommandline" in the program's folder
// when it is there, else the TilEm emulator ("tilem2", which sends the files
// named on its command line to the calculator it emulates), else "".
QString find(const QString &programFolder);
// Starts the loader, detached, with the program file as its argument; the
// program's own loader also gets `ownLoaderArgs` after it. False, with a
// message for the log, when no loader exists or it did not start.
bool start(const QString &programFolder, const QString &programFile, QString &message,
           const QStringList &ownLoaderArgs = {});

} // namespace TiLoader

struct TiWriteRequest {
    QString targetName;        // its extension becomes ".8xp"
    QString documentName;      // the edited document (include files, code size)
    QStringList scanLines;     // searched for procedures
    QStringList tokenLines;    // the program's lines
    int uploadMode = 1;        // 1 the loader, else the associated program
    CodeTreeModel *explorer = nullptr;
    QWidget *parent = nullptr; // of the question
    // Shows the log so far, before the question about errors.
    std::function<void(const QList<TiLogLine> &log)> showLog;
};

class TiProgramWriter
{
public:
    explicit TiProgramWriter(const TiTokenTable &table);

    // The time written into the header (tests set a fixed one).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Where the loader is looked for; empty: the running program's folder.
    QString programFolder;

    struct Result {
        QList<TiLogLine> log;
        int errors = 0;
        QString programFile;   // the ".8xp" path
        bool written = false;
        bool uploaded = false; // handed to the loader or the associated program
    };
    Result write(const TiWriteRequest &request);

private:
    const TiTokenTable &m_table;
};

} // namespace zorvo
