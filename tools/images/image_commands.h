#pragma once
// The commands the image manager and the file browser send to an outside
// image program: the user's templates, in which "%F" stands for the
// selected files, turned into argument lists (never a shell line), and the
// settings the commands dialog edits.
#include <QString>
#include <QStringList>

namespace zorvo {

enum class ImageCommand { RotateLeft, RotateRight, Flip };

struct ImageCommandSettings {
    QString program;      // "image_program"
    QString rotateLeft;   // "command_rotate_left"
    QString rotateRight;  // "command_rotate_right"
    QString flip;         // "command_flip"
    bool separate = false; // "separate commands": once per file (image manager only)

    const QString &templateFor(ImageCommand command) const;

    // The two example sets of the commands dialog, with the Debian programs.
    static ImageCommandSettings imageMagickExample();
    static ImageCommandSettings jpegtranExample();
};

// What stops a command before it runs ("Image Program not definied",
// "Command Rotate Left not definied", ...), or an empty text.
QString imageCommandProblem(const ImageCommandSettings &settings, ImageCommand command);

// The arguments of one run: the template split into words as a command line
// would be (quotes group words); a word that is "%F" (any case) becomes one
// argument per path, a "%F" inside a longer word is replaced by the paths
// joined by blanks. A template without "%F" passes no files. A relative path
// that begins with "-" is passed as "./-...", never as an option.
QStringList imageCommandArguments(const QString &commandTemplate, const QStringList &paths);

} // namespace zorvo
