#include "editor/project_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/write_failure_log.h"
#include "shell/data/shared_services.h"

namespace zorvo {

QString projectLibPathSection(ItemKind kind)
{
    switch (kind) {
    case ItemKind::JalMain:
        return QStringLiteral("JAL");
    case ItemKind::MatLabMain:
        return QStringLiteral("MatLab");
    case ItemKind::PythonMain:
        return QStringLiteral("Python");
    default:
        return {};
    }
}

ProjectTreeState readProjectTreeState(const QString &source)
{
    ProjectTreeState s;
    const IniFile ini(projectFileOf(source));
    s.visible = ini.readBool(QStringLiteral("General"), QStringLiteral("Panel_treeview"), s.visible);
    s.width = ini.readInteger(QStringLiteral("General"), QStringLiteral("Panel_treeviewwidth"), s.width);
    return s;
}

QString readProjectLibPath(const QString &source, ItemKind kind, const QString &def)
{
    const QString section = projectLibPathSection(kind);
    if (section.isEmpty())
        return def;
    const IniFile ini(projectFileOf(source));
    // An empty value names no folder: the default stays.
    const QString path = ini.readString(section, QStringLiteral("libpath"), def);
    return path.trimmed().isEmpty() ? def : path;
}

bool writeMainProgramProject(const QString &source, ItemKind kind, const QString &libPath, const ProjectTreeState &tree,
                             QString *error)
{
    const QString file = projectFileOf(source);
    const QString folder = QFileInfo(file).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const QString reason = QStringLiteral("Cannot create the folder ") + folder + QStringLiteral(": ")
                               + systemErrorText(errno ? errno : EACCES);
        // Written at close, where no window is left to say so: noted with the
        // other files written then.
        WriteFailureLog::note(file, reason);
        if (error)
            *error = reason;
        return false;
    }
    IniFile ini(file);
    const QString section = projectLibPathSection(kind);
    // No library folder is no key: an empty one would stand for "none" at
    // the next open instead of the default folder.
    if (!section.isEmpty()) {
        if (libPath.trimmed().isEmpty())
            ini.deleteKey(section, QStringLiteral("libpath"));
        else
            ini.writeString(section, QStringLiteral("libpath"), libPath);
    }
    ini.writeBool(QStringLiteral("General"), QStringLiteral("Panel_treeview"), tree.visible);
    ini.writeInteger(QStringLiteral("General"), QStringLiteral("Panel_treeviewwidth"), tree.width);
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

} // namespace zorvo
