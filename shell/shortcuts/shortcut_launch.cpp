/*
 * Runs an executable file directly with its split arguments, and passes any other target to the
 * desktop's associated program.
 */
#include "shell/shortcuts/shortcut_launch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/process_runner.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

ProcessRunner &shortcutRunner()
{
    static ProcessRunner fallback;
    return theSharedServices ? theSharedServices->processRunner : fallback;
}

} // namespace

bool startShortcutTarget(const QString &target, const QString &arguments, const QString &workDir)
{
    if (target.isEmpty())
        return false;
    QString program = target;
    // A bare program name is looked up on the search path.
    if (!program.contains(u'/') && !program.contains(u'\\')) {
        // A name that isn't found stays as given and is then tested as a path from the current
        // directory.
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            program = found;
    }
    const QFileInfo fi(program);
    if (fi.isFile() && fi.isExecutable()) {
        // An empty or missing working folder is replaced by the program's own.
        const QString dir = !workDir.isEmpty() && QFileInfo(workDir).isDir() ? workDir : fi.absolutePath();
        return shortcutRunner().start(fi.absoluteFilePath(), QProcess::splitCommand(arguments), dir) != 0;
    }
    // The target goes on as it was given, without arguments or workDir.
    return ProcessRunner::openWithAssociatedProgram(target);
}

} // namespace zorvo
