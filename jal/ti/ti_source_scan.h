#pragma once
// The source scan of a TI-84 BASIC program: procedure definitions (with
// those of its include files), the notes of the letter variables, and the
// switches the tokenizer starts from.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zorvo {

class CodeTreeModel;

class TiSourceScan
{
public:
    // A:"used" .. Z:"used", or the text of a note "; B = loop counter".
    QStringList variableNotes;
    // Header, body (without comment and empty lines) and "end_procedure" of
    // every complete procedure, as written.
    QStringList procedureLines;
    // Name and the number of procedure lines up to and including its end.
    std::vector<std::pair<QString, int>> procedureIndex;
    bool optimizeOn = true;
    int gotoCount = 0;

    TiSourceScan();
    // Rescans `lines` of the document `documentName`; updates the explorer's
    // "Procedures" and "Variables" nodes when a tree is given.
    void run(const QStringList &lines, const QString &documentName, CodeTreeModel *explorer);
    // Lines of a procedure's body (between header and end), the header, or
    // false when no procedure has this name (case ignored).
    bool findProcedure(const QString &name, QString &header, QStringList &body) const;

    // Include files larger than this are not read, nor any further include
    // once this much has been read in one scan.
    static constexpr qint64 MaxIncludeSize = 4 * 1024 * 1024;
    static constexpr qint64 MaxIncludeTotal = 32 * 1024 * 1024;

private:
    void scanLine(const QString &line, const QString &folder, bool followIncludes, CodeTreeModel *explorer);

    qint64 m_includeBudget = 0;
    bool m_inProcedure = false;
    QString m_procedureName;
};

} // namespace zorvo
