// The hex editor's byte document: edits, undo and search against a plain
// byte-array model, real binaries, saving with its backup, and files far
// larger than memory.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

#include "tests/common/test_support.h"
#include "tools/hex/hex_document.h"

using namespace zorvo;

namespace {

// Drives HexDocument and compares it with answers worked out independently: a QByteArray edited in
// step, the offsets grep prints, the differences cmp lists, or contents known in advance.
// Documents start from a file, from bytes in memory or empty, and are then edited and read back.
// Throughout, find takes a first and a last position, both included, and returns -1 when nothing
// matches. The tests lean on Linux tools and paths, and the one that needs zlib is skipped when
// this lookup returns an empty path.
QString zlibPath()
{
    for (const char *p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return {};
}

// Values run from 0 to alphabet - 1. With 8 values a given three-byte pattern turns up about once
// in 512 positions, so roughly six times in 3000 bytes; with 256 it would hardly ever be found.
QByteArray randomBytes(std::mt19937 &rng, int n, int alphabet = 256)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(rng() % alphabet);
    return b;
}

// Offsets grep prints for a pattern (grep -obUa / -obUaP).
QList<qint64> grepOffsets(const QString &file, const QString &pattern, bool perl, int limit)
{
    QProcess grep;
    // With -o the number printed by -b is the offset of the match itself, not of its line, and -a
    // keeps grep from merely reporting that a binary file matches.
    grep.start(QStringLiteral("grep"), {perl ? QStringLiteral("-obUaP") : QStringLiteral("-obUa"), pattern, file});
    grep.waitForFinished(60000);
    QList<qint64> out;
    for (const QByteArray &line : grep.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        // Lines look like offset:match. Cutting at the first colon is right even if the matched
        // text holds colons too.
        out << line.left(line.indexOf(':')).toLongLong();
        if (out.size() >= limit)
            break;
    }
    return out;
}

TEST(HexDocument, RandomEditsAgreeWithAByteArrayModel)
{
    QTemporaryDir dir;
    // The fixed seed makes every run take the same steps, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(20261214);
    const QByteArray original = randomBytes(rng, 3000, 8); // few values: searches find something
    const QString path = dir.filePath("data.bin");
    ASSERT_TRUE(testsupport::writeAll(path, original));

    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    // With a limit the document could drop old steps, and canUndo would no longer agree with at >
    // 0 over the 10000 steps.
    doc.setMaxUndo(std::numeric_limits<qint64>::max());
    // states[i] is the content after i edits on the current history, and at is the entry the
    // document should equal now. Undo and redo just move at.
    std::vector<QByteArray> states{original};
    size_t at = 0;
    auto push = [&](const QByteArray &s) {
        // A new edit after an undo discards what could be redone. With five states and at = 2,
        // three are kept, the new one becomes the fourth and at is 3.
        states.resize(at + 1);
        states.push_back(s);
        ++at;
    };
    for (int step = 0; step < 10000; ++step) {
        QByteArray model = states[at];
        const qint64 size = model.size();
        // The position may equal the size, so edits at the very end are tried too.
        const qint64 pos = size ? qint64(rng() % (size + 1)) : 0;
        const int op = int(rng() % 100);
        if (op < 20) {
            const QByteArray b = randomBytes(rng, 1 + int(rng() % 6), 8);
            doc.insert(pos, b);
            model.insert(pos, b);
            push(model);
        } else if (op < 35) {
            const QByteArray b = randomBytes(rng, 1 + int(rng() % 6), 8);
            doc.overwrite(pos, b);
            // Overwriting past the end makes the document grow. With 10 bytes, position 8 and 5
            // new bytes, 2 are replaced and the size becomes 13.
            model.replace(pos, std::min<qint64>(b.size(), size - pos), b);
            push(model);
        } else if (op < 50) {
            const qint64 n = std::min<qint64>(1 + rng() % 8, size - pos);
            // At the end there is nothing to remove. The step is skipped, since pushing a state
            // for it would presume an undo step for no change.
            if (n <= 0)
                continue;
            doc.remove(pos, n);
            model.remove(pos, n);
            push(model);
        } else if (op < 60) {
            const qint64 n = std::min<qint64>(rng() % 8, size - pos);
            const QByteArray b = randomBytes(rng, int(rng() % 5), 8);
            if (n == 0 && b.isEmpty())
                continue;
            doc.replace(pos, n, b);
            model.replace(pos, n, b);
            push(model);
        } else if (op < 63) {
            const QByteArray pat = randomBytes(rng, 3, 8);
            const QByteArray rep = randomBytes(rng, int(rng() % 4), 8);
            QByteArray expect;
            qint64 count = 0, from = 0, prev = 0;
            // Matches do not overlap: the scan goes on behind the whole match, so the pattern 111
            // counts once in 11111.
            for (qint64 f; (f = model.indexOf(pat, from)) >= 0; from = f + pat.size(), ++count) {
                expect += model.mid(prev, f - prev) + rep;
                prev = f + pat.size();
            }
            expect += model.mid(prev);
            EXPECT_EQ(doc.replaceAll(pat, rep, 0, false), count) << "step " << step;
            // However many matches are replaced, the model gains one state, and none when nothing
            // matched, so replaceAll must add one undo step or none.
            if (count)
                push(expect);
        } else if (op < 78) {
            if (doc.canUndo() != (at > 0))
                FAIL() << "canUndo at step " << step;
            if (at > 0) {
                doc.undo();
                --at;
            }
        } else if (op < 90) {
            ASSERT_EQ(doc.canRedo(), at + 1 < states.size()) << "canRedo at step " << step;
            if (at + 1 < states.size()) {
                doc.redo();
                ++at;
            }
        } else {
            const QByteArray pat = randomBytes(rng, 1 + int(rng() % 3), 8);
            const qint64 from = size ? qint64(rng() % size) : 0;
            // In an empty document the last position is -1, and both sides should then report no
            // match.
            ASSERT_EQ(doc.find(pat, from, size - 1, false), model.indexOf(pat, from)) << "find at step " << step;
        }
        ASSERT_EQ(doc.size(), states[at].size()) << "step " << step;
        ASSERT_EQ(doc.readAll(), states[at]) << "step " << step;
    }
    // These loops follow the document's own flags and leave at alone. Undoing everything must end
    // at the original, redoing everything at the newest state, which may lie beyond at.
    while (doc.canUndo())
        doc.undo();
    EXPECT_EQ(doc.readAll(), original);
    while (doc.canRedo())
        doc.redo();
    EXPECT_EQ(doc.readAll(), states.back());
}

TEST(HexDocument, UndoKeepsWithinItsLimitAndReplaceAllIsOneStep)
{
    HexDocument doc;
    doc.insert(0, QByteArray("abcabcabc"));
    EXPECT_EQ(doc.replaceAll("ABC", "x", 0, true), 3);
    EXPECT_EQ(doc.readAll(), QByteArray("xxx"));
    // One undo brings back all three matches but leaves the earlier insert in place.
    doc.undo();
    EXPECT_EQ(doc.readAll(), QByteArray("abcabcabc"));
    EXPECT_EQ(doc.replaceAll("zz", "x", 0, false), 0);
    EXPECT_EQ(doc.readAll(), QByteArray("abcabcabc"));

    HexDocument small;
    small.setMaxUndo(1000);
    // The inserts add 5000 bytes against a limit of 1000, so some steps have to be dropped while
    // at least one stays.
    for (int i = 0; i < 100; ++i)
        small.insert(small.size(), QByteArray(50, 'a'));
    int undos = 0;
    while (small.canUndo()) {
        small.undo();
        ++undos;
    }
    EXPECT_GE(undos, 1);
    EXPECT_LT(undos, 100);
    // The steps that remain must be the latest ones, each taking 50 bytes off the end: 20 undos
    // would leave 4000.
    EXPECT_EQ(small.size(), 5000 - 50 * undos);
}

TEST(HexDocument, SearchesRunAcrossTheChunksTheDataIsReadIn)
{
    // Larger than one chunk of the search (4 MiB): matches in the second
    // and third chunk and one across the boundary of the first two.
    QByteArray data(9 * 1024 * 1024, 'x');
    const qint64 chunk = 4 * 1024 * 1024;
    // The last match ends on the final byte, so a search that left out its end position would miss
    // it.
    const QList<qint64> at = {chunk + 5 - 3, 6 * 1024 * 1024, 9 * 1024 * 1024 - 4};
    for (qint64 p : at)
        data.replace(p, 4, "NEED");
    HexDocument doc;
    doc.setOriginalData(data);
    QList<qint64> found;
    // Each search starts one byte after the previous hit; starting at the hit itself would find it
    // again forever.
    for (qint64 f = doc.find("NEED", 0, doc.size() - 1, false); f >= 0; f = doc.find("NEED", f + 1, doc.size() - 1, false))
        found << f;
    EXPECT_EQ(found, at);
    EXPECT_EQ(doc.find("need", 0, doc.size() - 1, true), at.first());
    EXPECT_EQ(doc.replaceAll("NEED", "ab", 0, false), 3);
    // Three matches shrink from 4 bytes to 2 each, 6 bytes in all.
    EXPECT_EQ(doc.size(), data.size() - 6);
    EXPECT_EQ(doc.find("NEED", 0, doc.size() - 1, false), -1);
}

TEST(HexDocument, FindsInARealBinaryWhereGrepDoes)
{
    const QString lib = zlibPath();
    if (lib.isEmpty())
        GTEST_SKIP() << "libz.so.1 not installed";
    HexDocument doc;
    ASSERT_TRUE(doc.open(lib));
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    EXPECT_EQ(doc.find(QByteArray("\x7f" "ELF"), 0, doc.size() - 1, false), 0);
    const QList<qint64> deflate = grepOffsets(lib, QStringLiteral("deflate 1\\.2"), false, 1);
    ASSERT_FALSE(deflate.isEmpty());
    EXPECT_EQ(doc.find(QByteArray("deflate 1.2"), 0, doc.size() - 1, false), deflate.first());
    EXPECT_EQ(doc.find(QByteArray("DEFLATE 1.2").toLower(), 0, doc.size() - 1, true), deflate.first());
    // A search bounded before the match does not see it.
    EXPECT_EQ(doc.find(QByteArray("deflate 1.2"), 0, deflate.first() + 9, false), -1);
}

TEST(HexDocument, SavingKeepsTheOldFileAsBackupAndWritesExactlyTheEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("true.bin");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), path));
    // Taken before any edit, because the old byte values in the expected cmp lines come from here.
    const QByteArray before = testsupport::readAll(path);
    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    doc.overwrite(0x10, QByteArray("\x11\x22", 2));
    doc.overwrite(doc.size() - 1, QByteArray("\x33", 1));
    QString error;
    ASSERT_TRUE(doc.saveAs(path, dir.filePath("true.bak"), &error)) << error.toStdString();
    // A successful save makes the written bytes the new starting point: no pending change and no
    // undo history.
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.canUndo());

    QProcess cmp;
    cmp.start(QStringLiteral("cmp"), {dir.filePath("true.bak"), QStringLiteral("/bin/true")});
    ASSERT_TRUE(cmp.waitForFinished());
    EXPECT_EQ(cmp.exitCode(), 0);
    // With -l cmp lists every differing byte as position, old value and new value, so a stray
    // change anywhere in the file would show up as an extra line.
    cmp.start(QStringLiteral("cmp"), {QStringLiteral("-l"), QStringLiteral("/bin/true"), path});
    ASSERT_TRUE(cmp.waitForFinished());
    QStringList diffs = QString::fromLatin1(cmp.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // cmp pads its columns with spaces; collapsing them lets the lines be compared as text.
    for (QString &d : diffs)
        d = d.simplified();
    // cmp -l counts from 1 and prints octal bytes.
    QStringList expected = {QStringLiteral("17 %1 21").arg(uchar(before[0x10]), 0, 8),
                            QStringLiteral("18 %1 42").arg(uchar(before[0x11]), 0, 8),
                            QStringLiteral("%1 %2 63").arg(before.size()).arg(uchar(before[before.size() - 1]), 0, 8)};
    // In these lines offset 0x10 is position 17, and the new bytes 0x11, 0x22 and 0x33 read 21, 42
    // and 63 in octal.
    for (QString &e : expected)
        e = e.simplified();
    // A byte that already held the new value is no difference.
    expected.removeIf([&](const QString &e) { return e.section(' ', 1, 1) == e.section(' ', 2, 2); });
    EXPECT_EQ(diffs, expected);
    EXPECT_EQ(doc.readAll(), testsupport::readAll(path)); // reopened on the new file
    // The copy started with the permissions of /bin/true, and the newly written file has to keep
    // them, including the right to execute.
    EXPECT_EQ(QFile::permissions(path), QFile::permissions(QStringLiteral("/bin/true")));
}

TEST(HexDocument, AFailedSaveLeavesFileAndDocumentAsTheyWere)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString path = dir.filePath("sub/x.dat");
    ASSERT_TRUE(testsupport::writeAll(path, "0123456789"));
    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    doc.overwrite(0, "AB");
    // The folder goes away under the document: nothing can be written there.
    const QString gone = dir.filePath("gone/x.dat");
    QString error;
    // The folder gone was never created, so neither the new file nor the backup can be written.
    EXPECT_FALSE(doc.saveAs(gone, dir.filePath("gone/x.bak"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(doc.isModified());
    // The edit is still pending over the old content, so the user could save again somewhere else.
    EXPECT_EQ(doc.readAll(), QByteArray("AB23456789"));
    EXPECT_EQ(testsupport::readAll(path), QByteArray("0123456789"));
}

TEST(HexDocument, AFileCutShortByAnotherProgramReadsAsZeros)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.bin");
    ASSERT_TRUE(testsupport::writeAll(path, QByteArray(200000, 'x')));
    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    QFile::resize(path, 100);
    // The size stays as it was when the document was opened, even though the file now has 100
    // bytes.
    EXPECT_EQ(doc.size(), 200000);
    EXPECT_EQ(doc.read(150000, 4), QByteArray(4, '\0'));
    // This read straddles the cut: bytes 96 to 99 are still there and the next four are zeros. The
    // length is given because a plain string would end at the first zero.
    EXPECT_EQ(doc.read(96, 8), QByteArray("xxxx\0\0\0\0", 8));
    EXPECT_EQ(doc.find("x", 100, doc.size() - 1, false), -1);
}

// Resident memory of this process in kB, taken from the VmRSS line: "VmRSS: 5120 kB" gives 5120.
// Without such a line the result is 0.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

TEST(HexDocument, ATwoGigabyteFileOpensWithoutBeingRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    QProcess truncate;
    // truncate only sets the length, so on a file system with sparse files the 2 GiB take hardly
    // any disk space and read as zeros.
    truncate.start(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("2G"), path});
    ASSERT_TRUE(truncate.waitForFinished());
    const qint64 before = residentKb();
    HexDocument doc;
    ASSERT_TRUE(doc.open(path));
    EXPECT_EQ(doc.size(), 2LL * 1024 * 1024 * 1024);
    // Asking for 100 bytes with 16 left returns just those 16.
    EXPECT_EQ(doc.read(doc.size() - 16, 100), QByteArray(16, '\0'));
    doc.overwrite(doc.size() - 1, "Z");
    EXPECT_EQ(doc.read(doc.size() - 2, 2), QByteArray("\0Z", 2));
    // The search covers only about the last 3 MB, yet the result is a position in the whole
    // document.
    EXPECT_EQ(doc.find("Z", doc.size() - 3000000, doc.size() - 1, false), doc.size() - 1);
    // Both readings are in kB, so the limit is 100 MiB, far below the 2 GiB that loading the file
    // would take.
    EXPECT_LT(residentKb() - before, 100 * 1024);
}

} // namespace
