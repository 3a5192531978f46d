// The real program started on a session with a JAL main source, a library
// and a text file, then closed: it ends with code 0, leaves no lock file,
// keeps every document byte for byte, and says nothing on stderr beyond the
// offscreen platform's own notes (a Qt warning there means broken wiring,
// such as a connection to a signal that does not exist).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "tests/app/zorvo_process.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

TEST(QaCleanRunApp, SessionOpensAndClosesWithoutWarningsOrChanges)
{
    QTemporaryDir home, settings;
    ASSERT_TRUE(home.isValid() && settings.isValid());
    const QString ini = settings.filePath(QStringLiteral("Clean.ini"));
    QDir().mkpath(settings.filePath(QStringLiteral("Proj")));
    const QString main = settings.filePath(QStringLiteral("Proj/Blink.jal"));
    const QString lib = settings.filePath(QStringLiteral("Proj/Lib.jal"));
    const QString notes = settings.filePath(QStringLiteral("Notes.txt"));
    const QByteArray mainText = "include Lib\r\nvar byte counter = 0\r\nforever loop\r\n   counter = counter + 1\r\nend loop\r\n";
    const QByteArray libText = "-- library\nprocedure step is\nend procedure\n";
    const QByteArray notesText = "caf\xe9 notes\nsecond line";
    ASSERT_TRUE(testsupport::writeAll(main, mainText));
    ASSERT_TRUE(testsupport::writeAll(lib, libText));
    ASSERT_TRUE(testsupport::writeAll(notes, notesText));
    {
        IniFile s(ini);
        const QString o = QStringLiteral("Opened Files");
        s.writeInteger(o, QStringLiteral("number"), 3);
        s.writeString(o, QStringLiteral("edfn1"), main);
        s.writeInteger(o, QStringLiteral("ak1"), 3);
        s.writeInteger(o, QStringLiteral("edtv1"), 1); // with its code tree
        s.writeString(o, QStringLiteral("edfn2"), lib);
        s.writeInteger(o, QStringLiteral("ak2"), 4);
        s.writeString(o, QStringLiteral("edfn3"), notes);
        s.writeInteger(o, QStringLiteral("ak3"), 2);
        ASSERT_TRUE(s.updateFile());
    }

    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 2500, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("Clean_lock.ini"))));

    // Only the offscreen platform's notes and the start-up lines may appear.
    const QRegularExpression expected(QStringLiteral("^(This plugin does not support .*|QStandardPaths: .*|")
                                      + QLatin1String(kShown)
                                      + QStringLiteral("|zorvo: session kept|zorvo: application display name \"[^\"]*\")$"));
    for (const QString &line : r.stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(expected.match(line.trimmed()).hasMatch()) << line.toStdString();

    // Nothing was edited, so nothing was rewritten.
    EXPECT_EQ(testsupport::readAll(main), mainText);
    EXPECT_EQ(testsupport::readAll(lib), libText);
    EXPECT_EQ(testsupport::readAll(notes), notesText);
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("Notes.txt.bak"))));
    IniFile s(ini);
    EXPECT_EQ(s.readInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 0), 3);
}

} // namespace
