#include "richtext/formula/formula_renderer.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/process_runner.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
QString &programSetting()
{
    static QString program;
    return program;
}
} // namespace

QString FormulaRenderer::program()
{
    return programSetting().isEmpty() ? QStringLiteral("mimetex") : programSetting();
}

void FormulaRenderer::setProgram(const QString &program)
{
    programSetting() = program;
}

QString FormulaRenderer::programPath()
{
    const QString p = program();
    if (p.contains(QLatin1Char('/'))) {
        const QFileInfo info(p);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(p);
}

QString FormulaRenderer::missingMessage()
{
    return QStringLiteral("The formula renderer \"%1\" cannot be found: install the Debian package mimetex")
        .arg(program());
}

QString FormulaRenderer::picturePath()
{
    const QString programName = QFileInfo(programFileName()).completeBaseName();
    return userDataDir() + (programName.isEmpty() ? QStringLiteral("zorvo") : programName)
           + QStringLiteral("_formula.gif");
}

bool FormulaRenderer::render(const QString &formula, const QString &gifFile, QString *error)
{
    const QString path = programPath();
    if (path.isEmpty()) {
        if (error)
            *error = missingMessage();
        return false;
    }
    // A picture left from before must not pass for this formula's.
    QFile::remove(gifFile);
    ProcessRunner runner;
    RunOptions options;
    options.timeoutMs = TimeoutMs;
    options.newSession = true;
    options.excludeUserInput = true;
    // mimetex has no end of its options: any argument that starts with "-" is
    // read as one ("-e" would even name the picture it writes). A blank in
    // front of the formula changes nothing in the picture and keeps it an
    // expression; the options come first. The picture's path is absolute, so
    // it cannot pass for an option either. A QUERY_STRING in the environment
    // would take the formula's place.
    options.environment.remove(QStringLiteral("QUERY_STRING"));
    const QString picture = QFileInfo(gifFile).absoluteFilePath();
    const RunResult r = runner.runAndWait(path,
                                          {QStringLiteral("-e"), picture, QStringLiteral("-s"), QStringLiteral("7"),
                                           QLatin1Char(' ') + formula},
                                          options);
    if (r.timedOut) {
        QFile::remove(gifFile);
        if (error)
            *error = QStringLiteral("The formula renderer did not finish in time");
        return false;
    }
    if (!r.started) {
        if (error)
            *error = r.errorString;
        return false;
    }
    const bool written = QFileInfo(gifFile).isFile() && QFileInfo(gifFile).size() > 0;
    if (!written && error)
        *error = QStringLiteral("The formula renderer wrote no picture");
    return written;
}

} // namespace zorvo
