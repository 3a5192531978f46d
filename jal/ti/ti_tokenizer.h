#pragma once
// Turns TI-84 BASIC text into token bytes: one line at a time with its
// token listing and notes, or a whole program with procedures expanded where
// they are called, messages for the log and the listing behind each line.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "jal/ti/ti_source_scan.h"

namespace zorvo {

class CodeTreeModel;
class TiTokenTable;

struct TiLogLine {
    QString text;
    int severity = 0; // 0 black, 1 blue bold (warning), 2 red bold (error)
};

class TiTokenizer
{
public:
    explicit TiTokenizer(const TiTokenTable &table, CodeTreeModel *explorer = nullptr);

    // The image being built; the caller puts the header in front.
    QByteArray buffer;
    TiSourceScan scan;
    QList<TiLogLine> log;

    // Appends the line's bytes to `buffer`. False when a part of the line
    // matched no token: `notes` then holds that part.
    bool tokenizeLine(const QString &line, QString &listing, QString &notes);
    // Scans `scanLines`, then tokenizes `tokenLines`; in listing mode the
    // buffer starts after a 74-byte header and the listings are written into
    // `tokenLines`. `documentName` is the document's file name (for include
    // files and the code size). Returns the number of error lines.
    int tokenizeProgram(const QStringList &scanLines, QStringList &tokenLines, bool listingMode,
                        const QString &documentName);

    // Procedure lines one program may expand in all; a call beyond that is
    // an error line (calls multiply a program's size).
    static constexpr int MaxExpandedLines = 200000;

private:
    int tokenizeAndReport(const QString &line, int lineNr, bool warnings, QString &listing);
    void markVariable(QChar letter);

    const TiTokenTable &m_table;
    CodeTreeModel *m_explorer;
};

} // namespace zorvo
