// The image program's commands: templates into argument lists (no shell,
// a path with a blank stays one argument), the messages that stop a
// command, the example sets, and the real jpegtran doing what its example
// set says.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/images/image_commands.h"

using namespace zorvo;

// Each row gives a template, the paths and the arguments expected from them. A %F or %f that is a
// word of its own becomes one argument per path, while "-o%F" stays a single argument with the
// paths joined by blanks. A template without a placeholder gets no paths at all.
TEST(ImageCommands, TemplatesBecomeArgumentLists)
{
    // The first path holds a blank and must still come out as one argument.
    const QStringList two = {"/card/DCIM/IMG 0001.JPG", "/card/DCIM/IMG_0002.JPG"};
    struct Case {
        const char *commandTemplate;
        QStringList paths;
        QStringList expected;
    } cases[] = {
        {"-monitor -rotate 90 %F", two, {"-monitor", "-rotate", "90", two[0], two[1]}},
        {"-copy all -rotate 90 %F %F", two, {"-copy", "all", "-rotate", "90", two[0], two[1], two[0], two[1]}},
        {"-flip %f", two, {"-flip", two[0], two[1]}},
        {"-flip", two, {"-flip"}},
        {"-o%F", two, {"-o" + two.join(' ')}},
        {"-copy all -outfile %F %F", {two[0]}, {"-copy", "all", "-outfile", two[0], two[0]}},
        {"\"-label=a b\" %F", {two[1]}, {"-label=a b", two[1]}},
        {"", two, {}},
        // A relative name that begins with "-" is never an option.
        {"-flip %F", {"-rotate 90.jpg", "/card/-x.jpg", "a-b.jpg"}, {"-flip", "./-rotate 90.jpg", "/card/-x.jpg", "a-b.jpg"}},
        {"-o%F", {"-a.jpg"}, {"-o./-a.jpg"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageCommandArguments(QString::fromUtf8(c.commandTemplate), c.paths), c.expected) << c.commandTemplate;
}

// The program is looked at before the template: with rotateLeft set and no program, the message
// names the program. Once the program is there, each command answers for its own template, and an
// empty message means the command can run.
TEST(ImageCommands, MissingProgramOrTemplateIsNamed)
{
    ImageCommandSettings s;
    s.rotateLeft = "-rotate -90 %F";
    EXPECT_EQ(imageCommandProblem(s, ImageCommand::RotateLeft), "Image Program not definied");
    s.program = "mogrify";
    EXPECT_EQ(imageCommandProblem(s, ImageCommand::RotateLeft), "");
    EXPECT_EQ(imageCommandProblem(s, ImageCommand::RotateRight), "Command Rotate Right not definied");
    EXPECT_EQ(imageCommandProblem(s, ImageCommand::Flip), "Command Flip not definied");
    // A template of nothing but blanks counts as missing.
    s.rotateLeft = "  ";
    EXPECT_EQ(imageCommandProblem(s, ImageCommand::RotateLeft), "Command Rotate Left not definied");

    // The two example sets differ in separate: false for ImageMagick, true for jpegtran.
    const ImageCommandSettings magick = ImageCommandSettings::imageMagickExample();
    EXPECT_EQ(magick.program, "mogrify");
    EXPECT_EQ(magick.rotateRight, "-monitor -rotate 90 %F");
    EXPECT_FALSE(magick.separate);
    EXPECT_TRUE(ImageCommandSettings::jpegtranExample().separate);
}

// Debian's jpegtran with the example set rotates the file in place.
TEST(ImageCommands, JpegtranExampleRotatesTheFileItself)
{
    const QString jpegtran = QStandardPaths::findExecutable("jpegtran");
    if (jpegtran.isEmpty())
        GTEST_SKIP() << "needs libjpeg-turbo-progs (scripts/install-deps.sh)";
    QTemporaryDir dir;
    const QString file = dir.filePath("photo one.jpg");
    // The sides differ so that a quarter turn shows in the size, 64 x 48 becoming 48 x 64. Both
    // are multiples of 16, so the JPEG has no partial blocks at its edges, which a lossless turn
    // cannot move.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(file, "JPEG"));
    const ImageCommandSettings example = ImageCommandSettings::jpegtranExample();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(example.program, imageCommandArguments(example.rotateRight, {file}));
    // This also fails when the program could not be started, so the exit code below belongs to a
    // real run.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Read again from the disk, since the result is in the file and not in the image above.
    const QImage rotated(file);
    EXPECT_EQ(rotated.size(), QSize(48, 64));
}

// ImageMagick's mogrify with the example set rotates a file whose relative
// name begins with "-" instead of reading the name as an option.
TEST(ImageCommands, MogrifyRotatesAFileNamedLikeAnOption)
{
    const QString mogrify = QStandardPaths::findExecutable("mogrify");
    if (mogrify.isEmpty())
        GTEST_SKIP() << "needs imagemagick (scripts/install-deps.sh)";
    QTemporaryDir dir;
    // Both names would be options if passed bare. "-flip" has no suffix either, so saving and
    // loading name the PNG format.
    for (const QString name : {QStringLiteral("-monitor.png"), QStringLiteral("-flip")}) {
        SCOPED_TRACE(name.toStdString());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(dir.filePath(name), "PNG"));
        const ImageCommandSettings example = ImageCommandSettings::imageMagickExample();
        QProcess p;
        // The names are relative, so mogrify finds them by running in their folder.
        p.setWorkingDirectory(dir.path());
        p.start(mogrify, imageCommandArguments(example.rotateRight, {name}));
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QImage(dir.filePath(name), "PNG").size(), QSize(48, 64));
    }
}
