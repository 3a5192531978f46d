#pragma once
// Turns a BZC source written in the JAL-flavoured dialect (marked with
// "#jal_processor") into plain BZC text for the outside BZC compiler: block
// words, case statements, function definitions, menus, byte and word arrays,
// asm pass-through. One output line per statement, kept at the line number of
// its source line where the dialect allows; a map from output lines back to
// the source lines lets compiler messages be shown at the right place.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zorvo {

struct BzcSourcePos {
    QString file; // the source or the include file the line came from
    int line = 0; // 1-based line in that file; 0 when unknown
};

struct BzcMessage {
    QString text; // "Zorvo ERROR: " + what went wrong
    BzcSourcePos pos;
};

class BzcPreprocessor
{
public:
    // `programDir`: the folder whose "BZC/" subfolder is the second place
    // include files are looked for.
    explicit BzcPreprocessor(QString programDir);

    // Reads `sourcePath`, writes the ".bcz" file beside it. `lineOffset`
    // gets the lines include files added, less two per include file. False
    // when the source cannot be read or the output not written (see errorString).
    bool run(const QString &sourcePath, int &lineOffset);

    // The translation itself on lines already read (include lines are
    // resolved against the folder of `sourcePath`).
    QStringList process(const QString &sourcePath, const QStringList &sourceLines, int &lineOffset);

    const QStringList &output() const { return m_out; }
    // One entry per output line.
    const std::vector<BzcSourcePos> &outputSources() const { return m_outSources; }
    const std::vector<BzcMessage> &messages() const { return m_messages; }
    QString errorString() const { return m_error; }

    // The source path with the extension ".bcz".
    static QString outputPath(const QString &sourcePath);
    // The dialect words written in upper case.
    static const QStringList &keywords();

private:
    struct Impl;
    QString m_programDir;
    QStringList m_out;
    std::vector<BzcSourcePos> m_outSources;
    std::vector<BzcMessage> m_messages;
    QString m_error;
};

// Pre-processes `sourcePath` into its ".bcz" file; every message goes to
// `log` (the code editor's message log). Include files are also looked for in
// "BZC/" of the program's folder.
bool preprocessBzcSource(const QString &sourcePath, int &lineOffset,
                         const std::function<void(const BzcMessage &)> &log = {});

} // namespace zorvo
