#pragma once
// Turning a workbench node's Python code into a runnable script: the names
// of a node's signal and information files, the INPUTS block generated from
// the parent's information file, and the script that reads the parent's
// signals, runs the user code and writes the declared outputs.
#include <QString>
#include <QStringList>

namespace zorvo {

class IniFile;

struct NodeFileNames {
    QString dataFile;
    QString infoFile;
    QString error; // set when the caption is refused; the names are empty then
    bool ok() const { return error.isEmpty(); }
};

// The folder of the root's caption (the pipeline folder), ending in "/".
QString pipelineFolder(const QString &rootCaption);

// A node's files from its caption: a caption without folder is placed in
// the pipeline folder with every blank as "_"; ".pd" is added when it has no
// extension; the information file has ".pi". A caption with a relative
// folder must stay inside the pipeline folder (no ".."), so a typo never
// writes over a file elsewhere; an absolute folder is taken as it is.
NodeFileNames nodeFileNames(const QString &caption, const QString &rootCaption);
// The root stands for the recording itself, with its ".pi" beside it.
NodeFileNames rootFileNames(const QString &rootCaption);

// The INPUTS block for the parent's information file (the names up to the
// first empty one, at most `inputChannels`), ending in one empty line.
QStringList inputHeaderBlock(const IniFile &parentInfo, int inputChannels);
// The code with its old INPUTS block (and the blank line after it) replaced
// by `block`, or with `block` inserted at the top.
QStringList replaceInputHeader(const QStringList &code, const QStringList &block);

struct NodeScript {
    QStringList lines;
    int outputs = 0;
};

// The script of a node. Writes the names and calibrations of the declared
// outputs into `outputInfo` (the node's information file; not flushed here).
NodeScript buildNodeScript(const QStringList &code, const QString &pipelineFolder, const QString &inputFile,
                           const QString &outputFile, IniFile &outputInfo);

// A user line without its comment: cut at the first "#" outside string
// quotes, right-trimmed.
QString stripComment(const QString &line);
// A Python string literal holding `text` exactly.
QString pythonStringLiteral(const QString &text, QChar quote = QLatin1Char('\''));

} // namespace zorvo
