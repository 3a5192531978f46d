#include "tools/images/image_commands.h"

#include <QProcess>

namespace zorvo {

const QString &ImageCommandSettings::templateFor(ImageCommand command) const
{
    switch (command) {
    case ImageCommand::RotateLeft: return rotateLeft;
    case ImageCommand::RotateRight: return rotateRight;
    case ImageCommand::Flip: break;
    }
    return flip;
}

ImageCommandSettings ImageCommandSettings::imageMagickExample()
{
    return {QStringLiteral("mogrify"), QStringLiteral("-monitor -rotate -90 %F"),
            QStringLiteral("-monitor -rotate 90 %F"), QStringLiteral("-monitor -flip %F"), false};
}

ImageCommandSettings ImageCommandSettings::jpegtranExample()
{
    // Debian's jpegtran writes to standard output unless told a file; it
    // reads the whole picture before it writes, so the file may be its own
    // output.
    return {QStringLiteral("jpegtran"), QStringLiteral("-copy all -rotate 270 -outfile %F %F"),
            QStringLiteral("-copy all -rotate 90 -outfile %F %F"),
            QStringLiteral("-copy all -flip vertical -outfile %F %F"), true};
}

QString imageCommandProblem(const ImageCommandSettings &settings, ImageCommand command)
{
    if (settings.program.trimmed().isEmpty())
        return QStringLiteral("Image Program not definied");
    if (settings.templateFor(command).trimmed().isEmpty()) {
        switch (command) {
        case ImageCommand::RotateLeft: return QStringLiteral("Command Rotate Left not definied");
        case ImageCommand::RotateRight: return QStringLiteral("Command Rotate Right not definied");
        case ImageCommand::Flip: return QStringLiteral("Command Flip not definied");
        }
    }
    return {};
}

namespace {

// A file name the image programs cannot take for an option: they know no end
// of their options, so a relative name that begins with "-" gets "./".
QString imageFileArgument(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

} // namespace

QStringList imageCommandArguments(const QString &commandTemplate, const QStringList &givenPaths)
{
    static const QString marker = QStringLiteral("%F");
    QStringList paths;
    paths.reserve(givenPaths.size());
    for (const QString &path : givenPaths)
        paths << imageFileArgument(path);
    QStringList args;
    const QString joined = paths.join(QLatin1Char(' '));
    for (QString word : QProcess::splitCommand(commandTemplate)) {
        if (word.compare(marker, Qt::CaseInsensitive) == 0) {
            args += paths;
            continue;
        }
        if (word.contains(marker, Qt::CaseInsensitive))
            word.replace(marker, joined, Qt::CaseInsensitive);
        args << word;
    }
    return args;
}

} // namespace zorvo
