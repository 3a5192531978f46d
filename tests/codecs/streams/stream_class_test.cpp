// Byte streams: memory, block, file, buffered, string forms and the Qt adapters.
#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/file_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "codecs/streams/stream_class.h"
#include "codecs/streams/stream_errors.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/common/test_support.h"

using namespace zorvo;

using namespace diagram;

namespace {

// Reads from the current position to the end. Strictness is switched off first because the last
// piece is normally shorter than the 1000-byte buffer, and a strict stream would raise there
// instead of returning the count. The stream stays non-strict afterwards, so a test that needs
// strict reads again must set it back.
QByteArray readAllFrom(BaseStream &s)
{
    QByteArray out;
    char buf[1000];
    s.setStrict(false);
    for (;;) {
        const int32_t n = s.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// Runs f and returns the Message of the E it throws. An exception of another type is not caught
// and fails the test, and the marker returned when nothing is thrown differs from each message
// expected here, so one comparison checks both the type and the text.
template <class E, class F>
QString messageOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return e.Message;
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST(MemStream, OverwriteInsideKeepsSizeAndTruncateCuts)
{
    MemoryStream s;
    s.Write("0123456789", 10);
    s.setPosition(4);
    // Overwrites the bytes at 4 and 5 without cutting what follows: "0123456789" becomes
    // "0123ab6789" and the size stays 10.
    s.Write("ab", 2);
    s.setPosition(0);
    EXPECT_EQ(s.getSize(), 10);
    char buf[10];
    ASSERT_EQ(s.Read(buf, 10), 10);
    EXPECT_EQ(QByteArray(buf, 10), QByteArray("0123ab6789"));
    // One past the size is the first position refused; standing exactly at the size is allowed, as
    // the seek to 50000 in the next test shows.
    EXPECT_EQ(messageOf<EInOutError>([&] { s.setPosition(11); }), "Error moving stream pointer");
    s.setPosition(4);
    // Cuts at the current position, so the size becomes 4 and the stream stands at its new end.
    // That is why the strict one-byte read below raises.
    s.truncate();
    EXPECT_EQ(s.getSize(), 4);
    EXPECT_EQ(s.available(), 0);
    EXPECT_EQ(messageOf<EInOutError>([&] { s.Read(buf, 1); }), "Error reading from stream - TMemStream");
}

TEST(MemStream, ManyBlocksRoundTripAndSeekAcrossBlocks)
{
    MemoryStream s;
    QByteArray data;
    // The i * 7 part repeats every 256 bytes, so alone it would make all 4096-byte blocks equal.
    // The i >> 8 part adds 16 from one block to the next, so a byte taken from a wrong block shows
    // up.
    for (int i = 0; i < 50000; ++i)
        data.append(char(i * 7 + (i >> 8)));
    // Uneven pieces so writes straddle the 4096-byte blocks.
    for (qsizetype done = 0; done < data.size();) {
        // Piece lengths run from 1 to 997: 1, 2, 4 and so on up to 512, then 27 at done = 1023,
        // since 1023 % 997 is 26. The min keeps the last piece within the data.
        const int n = int(std::min<qsizetype>(1 + (done % 997), data.size() - done));
        s.Write(data.constData() + done, n);
        done += n;
    }
    EXPECT_EQ(s.getSize(), data.size());
    // Covers both sides of the first block boundary, the very end, where nothing is left to read,
    // and finally a seek back from the end to 100.
    for (int pos : {0, 4095, 4096, 4097, 12345, 49999, 50000, 100}) {
        s.setPosition(pos);
        EXPECT_EQ(readAllFrom(s), data.mid(pos)) << pos;
    }
    // 8192 is exactly two blocks, so the write after the cut has to begin on a block boundary.
    s.setPosition(8192);
    s.truncate();
    s.Write("xyz", 3);
    s.setPosition(0);
    EXPECT_EQ(readAllFrom(s), data.left(8192) + "xyz");
    s.Clear();
    EXPECT_EQ(s.getSize(), 0);
    s.Write("q", 1);
    s.setPosition(0);
    EXPECT_EQ(readAllFrom(s), QByteArray("q"));
}

TEST(MemBlockStream, WritePastEndRaisesAndWritesNothing)
{
    char block[8] = {};
    MemBlockStream s(block, 8);
    // The write is refused as a whole: 9 bytes do not fit in 8, and neither the position nor the
    // block changes, not even for the 8 bytes that would fit.
    EXPECT_EQ(messageOf<EInOutError>([&] { s.Write("123456789", 9); }), "Error writing to stream - TMemBlockStream");
    EXPECT_EQ(s.getPosition(), 0);
    EXPECT_EQ(block[0], 0);
    s.Write("1234", 4);
    // Lowers the size to 4 although the block has room for 8. Reads and seeks are then held to 4,
    // so a read of 5 and a seek to 5 both raise.
    s.truncate();
    EXPECT_EQ(s.getSize(), 4);
    s.setPosition(0);
    char buf[8];
    EXPECT_EQ(messageOf<EInOutError>([&] { s.Read(buf, 5); }), "Error reading from stream - TMemBlockStream");
    EXPECT_EQ(messageOf<EInOutError>([&] { s.setPosition(5); }), "Error moving stream pointer");
}

TEST(StringForms, ShortStringIsCutAt65535AndEmptyIsTwoZeroBytes)
{
    MemoryStream s;
    writeString(QByteArray(), s);
    EXPECT_EQ(s.getSize(), 2);
    QByteArray big(70000, 'x');
    // The length field has two bytes, so 65535 is the longest text it can announce. The y is the
    // last byte kept and the z the first one dropped.
    big[65534] = 'y';
    big[65535] = 'z';
    writeString(big, s);
    EXPECT_EQ(s.getSize(), 2 + 2 + 65535);
    s.setPosition(0);
    QByteArray a, b;
    readString(a, s);
    readString(b, s);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b, big.left(65535));
}

TEST(StringForms, StrictStreamEndingAfterLengthRaises)
{
    MemoryStream s;
    // Low byte first, this announces 5 bytes of text, but only 2 follow.
    const unsigned char len[2] = {5, 0};
    s.Write(len, 2);
    s.Write("ab", 2);
    s.setPosition(0);
    QByteArray text;
    EXPECT_THROW(readString(text, s), EInOutError);
    s.setPosition(0);
    s.setStrict(false);
    readString(text, s);
    // Without strictness the text keeps its announced size of 5. Only the two bytes that were
    // really read are compared; nothing is checked about the other three.
    EXPECT_EQ(text.size(), 5);
    EXPECT_EQ(text.left(2), QByteArray("ab"));
}

TEST(StringForms, LongStringsAndStringLists)
{
    MemoryStream s;
    writeLongString(QByteArray("hello\0world", 11), s);
    QByteArrayList lines{"one", "", "three"};
    writeStringList(&lines, s);
    // A null list is written as an empty one, so reading it back clears what the target list held.
    writeStringList(nullptr, s);
    s.setPosition(0);
    QByteArray text;
    readLongString(text, s);
    EXPECT_EQ(text, QByteArray("hello\0world", 11));
    // The old entry shows that reading replaces the list and does not append to it.
    QByteArrayList back{"stale"};
    readStringList(back, s);
    EXPECT_EQ(back, lines);
    readStringList(back, s);
    EXPECT_TRUE(back.isEmpty());

    MemoryStream mixed;
    // CR, LF and CRLF each end one line. Counting CRLF twice would give an empty fifth entry. The
    // text is written as a long string, so this also shows that readStringList accepts that form.
    writeLongString("a\rb\nc\r\nd", mixed);
    mixed.setPosition(0);
    readStringList(back, mixed);
    EXPECT_EQ(back, (QByteArrayList{"a", "b", "c", "d"}));
}

TEST(StringForms, HostileLongStringLengthsAreRejectedOrBounded)
{
    MemoryStream s;
    const int32_t negative = -5;
    s.Write(&negative, 4);
    s.setPosition(0);
    QByteArray text;
    EXPECT_THROW(readLongString(text, s), EInOutError);

    MemoryStream huge;
    const int32_t length = 0x7FFFFFF0;
    huge.Write(&length, 4);
    huge.Write("abc", 3);
    huge.setPosition(0);
    EXPECT_THROW(readLongString(text, huge), EInOutError); // strict: data ends early
    huge.setPosition(0);
    // The same data now gives just the 3 bytes present, whereas readString keeps the announced
    // size. The result must not be sized by the length field, which claims almost 2 GB.
    huge.setStrict(false);
    readLongString(text, huge);
    EXPECT_EQ(text, QByteArray("abc"));
}

TEST(FileStreams, OpenBufferedFileWriteEmptiesReadMissingRaises)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.bin");
    ASSERT_TRUE(testsupport::writeAll(name, QByteArray(1000, 'z')));
    // Opening with true empties the file at once; otherwise 997 of the old bytes would remain
    // behind "abc".
    BufferedStream *w = openBufferedFile(name, true);
    w->Write("abc", 3);
    // The three bytes may still sit in the write buffer, so this must come before the file is read
    // back. Nothing else releases w here, and it is not used again.
    w->freeAll();
    EXPECT_EQ(testsupport::readAll(name), QByteArray("abc"));

    const QString missing = dir.filePath("missing.bin");
    EXPECT_EQ(messageOf<EInOutError>([&] { openBufferedFile(missing, false); }),
              QStringLiteral("Error opening \"%1\" - No such file or directory").arg(missing));
    EXPECT_EQ(messageOf<EInOutError>([&] { FileStream f(name, 0); }),
              "Either read, write or full access must be specified in call to CreateFile");
}

TEST(FileStreams, BufferedReadOfExactRestSucceedsOneMoreRaises)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("b.bin");
    QByteArray data;
    // A period of 251 does not divide the 65536-byte buffer, so data repeated or skipped by a
    // whole buffer would not match.
    for (int i = 0; i < 100000; ++i)
        data.append(char(i % 251));
    ASSERT_TRUE(testsupport::writeAll(name, data));
    {
        BufferedStream *r = openBufferedFile(name, false);
        EXPECT_EQ(r->ReadBufferSize, 65536);
        EXPECT_EQ(r->writeBufferSize, 0);
        QByteArray got(100000, 0);
        EXPECT_EQ(r->Read(got.data(), 10), 10);
        // Counts from the caller's position, 100000 - 10, and not from how far the file has been
        // read ahead into the buffer.
        EXPECT_EQ(r->available(), 99990);
        EXPECT_EQ(r->Read(got.data() + 10, 99990), 99990);
        EXPECT_EQ(got, data);
        r->freeAll();
    }
    {
        BufferedStream *r = openBufferedFile(name, false);
        QByteArray got(100001, 0);
        EXPECT_EQ(r->Read(got.data(), 50000), 50000);
        // 50000 + 50001 is one byte more than the file holds, so the second read comes up short
        // and raises.
        EXPECT_EQ(messageOf<EInOutError>([&] { r->Read(got.data() + 50000, 50001); }), "Read less than expected");
        r->freeAll();
    }
    {
        // A large read bypasses the buffer; the file stream under it is strict again afterwards.
        auto *file = new FileStream(name, FileStream::foRead);
        {
            // While r lives, the stream under it is non-strict. The inner scope ends r before the
            // file stream is checked and deleted, and r does not delete it.
            BufferedStream r(-1, 0, file);
            EXPECT_FALSE(file->strict);
            QByteArray got(100000, 0);
            EXPECT_EQ(r.Read(got.data(), 100000), 100000);
            EXPECT_EQ(got, data);
        }
        EXPECT_TRUE(file->strict);
        delete file;
    }
}

TEST(FileStreams, InvalidBufferSizesAndWriteBufferAcrossFlushes)
{
    MemoryStream mem;
    EXPECT_EQ(messageOf<EStreamCreate>([&] { BufferedStream b(1, 0, &mem); }), "Invalid buffer size");
    EXPECT_EQ(messageOf<EStreamCreate>([&] { BufferedStream b(0, -2, &mem); }), "Invalid buffer size");
    {
        // Writes of 10 do not line up with a 16-byte buffer, and the last one of 40 is larger than
        // the whole buffer. The size is checked after b has ended, when all 10 * 10 + 40 = 140
        // bytes must have reached mem.
        BufferedStream b(0, 16, &mem);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(b.Write("0123456789", 10), 10);
        EXPECT_EQ(b.Write(QByteArray(40, 'x').constData(), 40), 40);
    }
    EXPECT_EQ(mem.getSize(), 140);
}

TEST(FileStreams, SeekTruncateCopyAndCloseAndDelete)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("c.bin");
    auto *f = new FileStream(name, FileStream::foRead | FileStream::foWrite | FileStream::foCreate);
    f->Write("0123456789", 10);
    f->setPosition(3);
    EXPECT_EQ(f->getPosition(), 3);
    EXPECT_EQ(f->available(), 7);
    MemoryStream skipped;
    // A null target skips bytes: the position moves from 3 to 5, so the next copy starts at "5".
    // That copy asks for 100 and, being non-strict, returns the 5 that are left.
    EXPECT_EQ(f->copyTo(nullptr, 2), 2);
    f->setStrict(false);
    EXPECT_EQ(f->copyTo(&skipped, 100), 5);
    f->setStrict(true);
    skipped.setPosition(0);
    EXPECT_EQ(readAllFrom(skipped), QByteArray("56789"));
    f->setPosition(6);
    f->truncate();
    EXPECT_EQ(f->getSize(), 6);
    MemoryStream copy;
    f->setPosition(0);
    copy.copyFrom(*f);
    // Copying the whole stream must leave the source's strictness as it was.
    EXPECT_TRUE(f->strict);
    copy.setPosition(0);
    EXPECT_EQ(readAllFrom(copy), QByteArray("012345"));
    f->closeAndDelete();
    EXPECT_FALSE(QFile::exists(name));
}

namespace {
// The smallest useful StreamClass: its stored form is X then Y, 4 bytes each, and loading must
// read them in that same order.
class Point2 : public StreamClass
{
public:
    const char *className() const override { return "TPoint2"; }
    void saveToStream(BaseStream &s) override
    {
        s.Write(&X, 4);
        s.Write(&Y, 4);
    }
    void loadFromStream(BaseStream &s) override
    {
        s.Read(&X, 4);
        s.Read(&Y, 4);
    }
    void Assign(const AssignObject &Source) override
    {
        if (auto *p = dynamic_cast<const Point2 *>(&Source)) {
            X = p->X;
            Y = p->Y;
            return;
        }
        // A source of another class goes to the base, which raises with both class names.
        StreamClass::Assign(Source);
    }
    int32_t X = 0, Y = 0;
};

// Writes 7 bytes before it throws, so that a save fails with output already begun.
class FailingStream : public StreamClass
{
public:
    const char *className() const override { return "TFailing"; }
    void saveToStream(BaseStream &s) override
    {
        s.Write("partial", 7);
        throw Exception("boom");
    }
};
} // namespace

TEST(StreamClass, SaveLoadFileAndFailedSaveKeepsOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("p.bin");
    Point2 p;
    p.X = 7;
    p.Y = -3;
    p.saveToFile(name);
    EXPECT_EQ(testsupport::readAll(name).size(), 8);
    Point2 q;
    q.loadFromFile(name);
    EXPECT_EQ(q.X, 7);
    EXPECT_EQ(q.Y, -3);

    FailingStream failing;
    EXPECT_THROW(failing.saveToFile(name), Exception);
    // The partial output has 7 bytes and the old file 8, so the size alone tells which of them is
    // on disk.
    EXPECT_EQ(testsupport::readAll(name).size(), 8); // the old file survives

    StreamClass bare;
    MemoryStream s;
    EXPECT_EQ(messageOf<Exception>([&] { bare.saveToStream(s); }), "TStreamClass.SaveToStream not implemented");
    EXPECT_EQ(messageOf<Exception>([&] { bare.loadFromStream(s); }), "TStreamClass.LoadFromStream not implemented");
}

TEST(AssignObject, CopyBetweenUnrelatedClassesFailsWithoutLooping)
{
    Point2 p, q;
    p.X = 5;
    q.Assign(p);
    EXPECT_EQ(q.X, 5);
    StreamClass other;
    EXPECT_EQ(messageOf<Exception>([&] { q.Assign(other); }), "Cannot assign TStreamClass to TPoint2");
    EXPECT_EQ(messageOf<Exception>([&] { other.Assign(q); }), "Cannot assign TPoint2 to TStreamClass");
    // Started from the source's side, the copy gives the same text as q.Assign(other): the source
    // is named first, the destination second.
    EXPECT_EQ(messageOf<Exception>([&] { other.assignTo(q); }), "Cannot assign TStreamClass to TPoint2");
    p.assignTo(q); // handled by the destination's Assign
}

TEST(QtAdapters, DeviceOverOurStreamAndOurStreamOverDevice)
{
    MemoryStream mem;
    {
        SeekableDeviceStream dev(&mem);
        EXPECT_EQ(dev.write("hello world", 11), 11);
        EXPECT_EQ(dev.size(), 11);
        EXPECT_TRUE(dev.seek(6));
        EXPECT_EQ(dev.read(5), QByteArray("world"));
        // The read left the device at 11, which is also its end, so five back gives 6.
        EXPECT_EQ(dev.seek(-5, 2), 6);
        EXPECT_EQ(messageOf<EStreamError>([&] { dev.seek(0, 3); }), "Unknown seek origin");
        dev.setSize(5);
        EXPECT_EQ(mem.getSize(), 5);
    }
    // Unlike BufferedStream, the device adapter leaves the stream non-strict after it has gone.
    EXPECT_FALSE(mem.strict);
    {
        mem.setPosition(0);
        DeviceStream dev(&mem);
        // DeviceStream is for reading or writing in order: the seek with an origin raises, while
        // QIODevice's own form returns false.
        EXPECT_EQ(messageOf<EStreamError>([&] { dev.seek(0, 0); }), "Seeking not supported");
        EXPECT_FALSE(dev.seek(1));
        EXPECT_EQ(dev.readAll(), QByteArray("hello"));
    }

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DeviceFilterStream s(&buffer);
    s.Write("abcdef", 6);
    EXPECT_EQ(s.getSize(), 6);
    s.setPosition(2);
    EXPECT_EQ(s.available(), 4);
    // The cut goes through to the device: the QBuffer keeps the 2 bytes before the position.
    s.truncate();
    EXPECT_EQ(buffer.data(), QByteArray("ab"));
    EXPECT_THROW(s.setPosition(-1), EInOutError);
}
