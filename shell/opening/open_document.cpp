/*
 * Sends targets outside the program to the process runner or the desktop, and holds the opener's
 * messages and the resetting of its hooks. shellOpenTarget sorts a target in a fixed order: mail,
 * URL, executable file, missing file, any other existing file. Failures to open or start are shown
 * to the user before false is returned; an empty target returns false silently.
 */
#include "shell/opening/open_document.h"

#include <QFileInfo>
#include <QProcess>

#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

void DocumentOpenHooks::reset()
{
    decrypt = nullptr;
    playAudio = nullptr;
    analyseStack = nullptr;
    show2kBorders = nullptr;
    translateIncFile = nullptr;
    setExpandedView = nullptr;
    jalLibPathChanged = nullptr;
    chooseOpenFile = nullptr;
}

QString filepathMissingMessage(const QString &fileName)
{
    return QStringLiteral("Filepath doesn't exist:\n") + fileName;
}

QString windowNotAvailableMessage(ItemKind kind, const QString &fileName)
{
    // A kind without a name is shown by its number.
    QString name = itemKindName(kind);
    if (name.isEmpty())
        name = QString::number(int(kind));
    QString text = QStringLiteral("Sorry, the window for \"") + name + QStringLiteral("\" is not available yet.");
    if (!fileName.isEmpty())
        text += QStringLiteral("\n") + fileName;
    return text;
}

namespace {

// Both runners outlast the call, so errorString() after a failed start() can be asked of the same
// object. The fallback serves only while there are no shared services.
ProcessRunner &documentRunner()
{
    static ProcessRunner fallback;
    return theSharedServices ? theSharedServices->processRunner : fallback;
}

bool openTargetOnDesktop(const QString &target, QWidget *parent)
{
    if (ProcessRunner::openWithAssociatedProgram(target))
        return true;
    DialogService::showMessage(QStringLiteral("Can't open:\n") + target, parent);
    return false;
}

} // namespace

bool looksLikeMailAddress(const QString &target)
{
    return !isUrl(target) && target.contains(QLatin1Char('@')) && !target.contains(QLatin1Char('/'))
        && !target.contains(QLatin1Char('\\')) && !QFileInfo::exists(target);
}

QString mailUrl(const QString &target)
{
    return isMailtoLink(target) ? target : QStringLiteral("mailto:") + target.trimmed();
}

void setChildExpandedView(ChildWindow *window, bool expanded)
{
    if (!window)
        return;
    if (DocumentOpenHooks::setExpandedView)
        DocumentOpenHooks::setExpandedView(window, expanded);
    else if (window->metaObject()->indexOfProperty("ExpandedView") >= 0)
        window->setProperty("ExpandedView", expanded);
}

QStringList splitProgramParameters(const QString &parameters)
{
    // For example, -o "my file" x gives three arguments: -o, my file and x.
    return QProcess::splitCommand(parameters);
}

bool shellOpenTarget(const QString &target, const QString &parameters, const QString &workDir, QWidget *parent)
{
    if (target.isEmpty())
        return false;
    // Must come before the file tests: a bare mail address names no existing file and would be
    // reported there as one that can't be opened.
    if (isMailtoLink(target) || looksLikeMailAddress(target))
        return openTargetOnDesktop(mailUrl(target), parent);
    if (isUrl(target))
        return openTargetOnDesktop(target, parent);
    const QFileInfo fi(target);
    // isFile() keeps out folders, which can carry the execute permission too; they go to the
    // desktop at the end.
    if (fi.isFile() && fi.isExecutable()) {
        const QString dir = workDir.isEmpty() ? fi.absolutePath() : workDir;
        // A result of 0 means the start failed. The absolute path keeps the program findable
        // whatever working folder is given.
        if (documentRunner().start(fi.absoluteFilePath(), splitProgramParameters(parameters), dir) != 0)
            return true;
        DialogService::showMessage(QStringLiteral("Couldn't start:\n") + target + QStringLiteral("\n")
                                       + documentRunner().errorString(),
                                   parent);
        return false;
    }
    if (!fi.exists()) {
        DialogService::showMessage(QStringLiteral("Can't open:\n") + target, parent);
        return false;
    }
    return openTargetOnDesktop(target, parent);
}

} // namespace zorvo
