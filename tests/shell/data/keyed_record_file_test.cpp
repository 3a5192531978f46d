// Keyed record files, written by an independent script from the file layout
// and read back by the program's reader.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "shell/data/keyed_record_file.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

const QString PasswordFileKey = QStringLiteral("M3vX8qL2tR7wZ5kN9cH4pJ6bYKeep the password file safe.");

// Runs tests/scripts/keyed_record_file.py; `records` holds NAME1 NAME2 HEXVALUE triples.
bool writeWithScript(const QString &out, const QString &key, const QStringList &records)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(ZORVO_SOURCE_DIR) + "/tests/scripts/keyed_record_file.py", out, key}
                + records);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

class KeyedRecordFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(KeyedRecordFileTest, ReadsWhatTheScriptWroteWithItsKey)
{
    struct Case {
        const char *what;
        QString key;
    };
    const QByteArray binary("\x00\x01\xff\x80zz\x00tail", 10);
    for (const Case &c : {Case{"password-file key", PasswordFileKey}, Case{"default key", KeyedRecordFile::DefaultKey},
                          Case{"one-letter key", QStringLiteral("x")}, Case{"empty key", QString()}}) {
        SCOPED_TRACE(c.what);
        const QString file = path("pw.pw");
        ASSERT_TRUE(writeWithScript(file, c.key,
                                    {"first", "one", hex("1"), "pw", "pw", hex(QByteArray("abc\0", 4)), "PW", "other",
                                     hex(binary), "empty", "", ""}));
        KeyedRecordFile f(file);
        f.setKey(c.key);
        EXPECT_EQ(f.readString("pw", "pw", "default"), "abc");
        EXPECT_EQ(f.readBytes("pw", "pw"), QByteArray("abc"));
        // Names ignore case; an empty Name2 takes the first record of that Name1.
        EXPECT_EQ(f.readString("Pw", "PW", "default"), "abc");
        EXPECT_EQ(f.readString("pw", "", "default"), "abc");
        // A value comes back byte for byte, NUL bytes included.
        QByteArray value("stale");
        EXPECT_EQ(f.readStream("pw", "OTHER", value), binary.size());
        EXPECT_EQ(value, binary);
        EXPECT_EQ(f.readStream("empty", "", value), 0);
        EXPECT_TRUE(value.isEmpty());
        // Missing records: -1 and the default.
        EXPECT_EQ(f.readStream("pw", "nope", value), -1);
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(f.readString("none", "", "default"), "default");
        EXPECT_TRUE(f.errorString().isEmpty());
    }
}

TEST_F(KeyedRecordFileTest, AnEmptyKeyLeavesTheFilePlain)
{
    const QString file = path("plain.bin");
    ASSERT_TRUE(writeWithScript(file, QString(), {"pw", "pw", hex("abc")}));
    const QByteArray raw = testsupport::readAll(file);
    ASSERT_EQ(raw.size(), 83);
    EXPECT_EQ(raw.mid(4, 2), QByteArray("pw"));
    EXPECT_EQ(raw.right(3), QByteArray("abc"));
    KeyedRecordFile f(file);
    f.setKey(QString());
    EXPECT_EQ(f.readString("pw", "pw", {}), "abc");
    // With another key the same file is not of the format.
    KeyedRecordFile keyed(file);
    EXPECT_EQ(keyed.readString("pw", "pw", "default"), "default");
    EXPECT_EQ(keyed.errorString(), KeyedRecordFile::InvalidFormatMessage);
}

TEST(KeyedRecordFileKey, ScramblingKeepsTheFirstByteAndIsItsOwnInverse)
{
    const QByteArray key("kEy");
    const QByteArray plain("0123456789");
    QByteArray data = plain;
    KeyedRecordFile::applyKey(key, data.data(), data.size());
    EXPECT_EQ(data[0], '0');
    // Byte 1 takes key byte 0, byte L key byte L - 1, byte L + 1 key byte 0 again.
    EXPECT_EQ(data[1], char('1' ^ 'k'));
    EXPECT_EQ(data[3], char('3' ^ 'y'));
    EXPECT_EQ(data[4], char('4' ^ 'k'));
    KeyedRecordFile::applyKey(key, data.data(), data.size());
    EXPECT_EQ(data, plain);
    KeyedRecordFile::applyKey(QByteArray(), data.data(), data.size());
    EXPECT_EQ(data, plain);
}

TEST_F(KeyedRecordFileTest, DamagedFilesAreReportedAndLeftAsTheyAre)
{
    struct Case {
        const char *what;
        QStringList records;      // the script's arguments after the key
        bool appendWrongMarker;   // a record with marker 9 follows
        qint64 cutBytes;          // bytes cut from the end of the written file
        bool invalid;             // "Invalid file format." expected
    };
    const QString longValue = hex(QByteArray(500, 'v'));
    const std::vector<Case> cases = {
        {"wrong marker", {"--marker=275", "pw", "pw", hex("abc")}, false, 0, true},
        {"value cut short", {"pw", "pw", longValue}, false, 100, true},
        {"wrong marker on a later record", {"a", "b", hex("1")}, true, 0, true},
        // Fewer than 80 bytes left end the search: nothing more to find.
        {"half a header after a good record", {"a", "b", hex("1"), "c", "d", hex("2")}, false, 40, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("damaged.pw");
        ASSERT_TRUE(writeWithScript(file, PasswordFileKey, c.records));
        if (c.appendWrongMarker) {
            const QString second = path("second.pw");
            ASSERT_TRUE(writeWithScript(second, PasswordFileKey, {"--marker=9", "pw", "pw", hex("x")}));
            testsupport::writeAll(file, testsupport::readAll(file) + testsupport::readAll(second));
        }
        if (c.cutBytes > 0)
            ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() - c.cutBytes));
        const QByteArray before = testsupport::readAll(file);

        KeyedRecordFile f(file);
        f.setKey(PasswordFileKey);
        QByteArray value;
        EXPECT_EQ(f.readStream("pw", "pw", value), -1);
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(f.readString("pw", "pw", "default"), "default");
        EXPECT_EQ(f.errorString(), c.invalid ? KeyedRecordFile::InvalidFormatMessage : QString());
        // Records before the damage still read.
        if (c.records.first() == "a")
            EXPECT_EQ(f.readString("a", "b", {}), "1");
        EXPECT_EQ(testsupport::readAll(file), before);
    }
}

TEST_F(KeyedRecordFileTest, AMissingFileHasNoRecordsAndIsNotCreated)
{
    const QString file = path("missing_pw.pw");
    KeyedRecordFile f(file);
    EXPECT_EQ(f.readString("pw", "pw", "default"), "default");
    EXPECT_TRUE(f.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}
