// The diagram file: header and body of a new document, files of older
// versions written by an independent script, and damaged files.
#include "codecs/streams/stream_errors.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "tests/common/test_support.h"
#include "tests/diagram/diagram_test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;
using namespace diagramtest;

namespace {

// Bytes go lowest first, so 529200 (0x00081330) gives 30 13 08 00. The cast to unsigned makes the
// shifts well defined for negative values too: -1, used for "no colour", becomes four FF bytes.
QByteArray fileLe32(int32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// Fits values from 0 to 65535, lowest byte first; a larger value would lose its upper bits without
// a sign.
QByteArray fileLe16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

// A document with something in it, to see that failed loads leave it alone.
void fillSample(DiagramDocument &doc)
{
    // The reset comes first because it gives the document the one page with one layer that the add
    // at the end indexes into.
    doc.reset();
    doc.fontName = QStringLiteral("Courier New");
    doc.fontSize = 9;
    auto *box = createObject<RectangleObject>();
    box->bounds = {1000, 2000, 30000, 40000};
    box->setText(QStringLiteral("keep me"));
    (*doc[0])[0]->add(box);
}

// An empty result means the load succeeded, so callers test isEmpty(). Only Exception is turned
// into text; any other type thrown goes on up to the test runner.
QString loadError(DiagramDocument &doc, const QByteArray &bytes)
{
    try {
        loadFromBytes(doc, bytes);
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(DiagramFile, NewDocumentHasTheHeaderAndTheBodyByHand)
{
    DiagramDocument doc;
    doc.reset();
    const QByteArray bytes = saveToBytes(doc);
    // The four magic bytes are 03 and the letters QZd, then comes the version, 0C for 12, and a
    // zero byte. The deflated body starts at offset 6, which is why the tests here cut and split
    // files at 6.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("03515A640C00"));

    // The expected body is put together without the program's own writer: a round trip alone would
    // not notice a mistake that writer and reader share.
    QByteArray body;
    body += fileLe16(0); // font name ""
    body += fileLe32(0); // font size
    body += fileLe32(0); // reserved
    body += fileLe16(1); // one page
    body += fileLe32(529200) + fileLe32(748440) + fileLe16(0) + fileLe16(1); // A4, no title, one layer
    body += fileLe32(-1) + fileLe16(0); // the layer: no colour, no objects
    body += fileLe32(-1) + fileLe16(0); // the inherited layer
    // The inflated bytes are compared, so the check does not hang on how the compressor happened
    // to pack them. Hex keeps a mismatch readable.
    EXPECT_EQ(inflateRaw(bytes.mid(6)).toHex(), body.toHex());

    DiagramDocument back;
    loadFromBytes(back, bytes);
    ASSERT_EQ(back.Count, 1);
    EXPECT_EQ(back[0]->width, 529200);
    EXPECT_EQ(back[0]->height, 748440);
    EXPECT_TRUE(back[0]->title.isEmpty());
    ASSERT_EQ(back[0]->Count, 1);
    EXPECT_EQ((*back[0])[0]->color, -1);
    EXPECT_EQ(back.inheritedLayer().Count, 0);
    EXPECT_EQ(back.reserved, 0);
}

TEST(DiagramFile, LongNamesAndTitlesAreCutTo65535Bytes)
{
    DiagramDocument doc;
    doc.reset();
    // 70000 is more than a 16-bit length can hold. Keeping just the low 16 bits would leave 4464,
    // so the size of 65535 checked below shows a cut and not a wrapped length. Each of these
    // letters is one byte, so characters and bytes count alike.
    doc[0]->title = QString(70000, QLatin1Char('t'));
    auto *text = new TextObject(QStringLiteral("a"));
    text->name = QString(70000, QLatin1Char('n'));
    (*doc[0])[0]->add(text);
    DiagramDocument back;
    loadFromBytes(back, saveToBytes(doc));
    EXPECT_EQ(back[0]->title.size(), 65535);
    EXPECT_EQ((*(*back[0])[0])[0]->name.size(), 65535);
}

// Holds the files made by the Python script in a temporary directory shared by the tests of a
// suite. Google Test runs the TEST_P cases and the TEST_F cases as two suites, so the script runs
// once for each. The TEST_F cases have no parameter and must not call GetParam().
class DiagramFixtureFiles : public ::testing::TestWithParam<int>
{
public:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        const QString script = QStringLiteral(ZORVO_SOURCE_DIR) + "/tests/fixtures/diagram/make_qzd_fixtures.py";
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {script, dir->path()}), 0);
    }
    // Deleting the QTemporaryDir also removes the generated files from disk.
    static void TearDownTestSuite() { dir.reset(); }
    static QByteArray file(const QString &name) { return testsupport::readAll(dir->filePath(name)); }

    static std::unique_ptr<QTemporaryDir> dir;
};

std::unique_ptr<QTemporaryDir> DiagramFixtureFiles::dir;

TEST_P(DiagramFixtureFiles, ReadsTheObjectsAndSavesTheCurrentVersion)
{
    const int version = GetParam();
    const QByteArray bytes = file(QStringLiteral("v%1.qzd").arg(version));
    ASSERT_FALSE(bytes.isEmpty());
    DiagramDocument doc;
    loadFromBytes(doc, bytes);

    EXPECT_EQ(doc.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(doc.fontSize, 10);
    EXPECT_EQ(doc.reserved, 0x12345678);
    ASSERT_EQ(doc.Count, 2);
    EXPECT_EQ(doc[0]->title, QStringLiteral("Start"));
    ASSERT_EQ(doc[0]->Count, 2);
    EXPECT_EQ((*doc[0])[1]->color, 0x00FF00);
    EXPECT_EQ(doc[1]->width, 748440);

    DiagramLayer &layer = *(*doc[0])[0];
    ASSERT_EQ(layer.Count, 7);
    const uint8_t types[7] = {otText, otRectangle, otEllipse, otFlowchart, otStraightLine, otAxisLine, otCurveLine};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(layer[i]->typeId(), types[i]) << i;

    auto *text = dynamic_cast<TextObject *>(layer[0]);
    EXPECT_EQ(text->text, QString::fromUtf8("x\\H2\\h and \\\\ \u00b0"));
    EXPECT_EQ(text->horzAlign, 2);
    EXPECT_EQ(text->vertAlign, -1);
    // Links are expected from version 12 on; older files leave them at 0.
    EXPECT_EQ(text->link, version >= 12 ? 3 : 0);
    EXPECT_EQ(layer[1]->link, version >= 12 ? 7 : 0);
    EXPECT_EQ(dynamic_cast<FlowchartObject *>(layer[3])->kind, fkResistor);

    auto *line = dynamic_cast<StraightLine *>(layer[4]);
    ASSERT_NE(line, nullptr);
    // The ends array counts from 0, while connectEnd and isEndJoined number the ends 1 and 2. A
    // join is recorded on both sides, so the object's connectors list is checked as well.
    EXPECT_EQ(line->ends[0].object, layer[1]);
    EXPECT_EQ(line->ends[0].linkIndex, 2);
    EXPECT_EQ(line->ends[1].object, layer[2]);
    EXPECT_TRUE(layer[1]->connectors.contains(line));
    EXPECT_EQ(line->lineEnd, 563u);
    // Only the files of versions 11 and 12 are expected to give style 17; those of 4, 7 and 8 give
    // 0.
    EXPECT_EQ(line->lineStyle, version >= 9 ? 17u : 0u);

    auto *elbow = dynamic_cast<ElbowLine *>(layer[5]);
    ASSERT_NE(elbow, nullptr);
    EXPECT_EQ(elbow->ends[0].object, layer[3]);
    EXPECT_FALSE(elbow->horizontalStart); // joined at the top middle: leaves vertically
    EXPECT_FALSE(elbow->isEndJoined(2));
    EXPECT_EQ(dynamic_cast<CurveLine *>(layer[6])->points.size(), 3);

    EXPECT_EQ(doc.inheritedLayer().Count, version >= 5 ? 1 : 0);

    // Each version has its own expected body, since fields an older file lacks are saved with
    // their defaults.
    const QByteArray expected = file(QStringLiteral("v%1.expected").arg(version));
    EXPECT_EQ(savedBody(doc).toHex(), expected.toHex());
}

// 4, 8 and 11 each lie just below a version the test branches on: 5 for the inherited layer, 9 for
// the line style, 12 for links.
INSTANTIATE_TEST_SUITE_P(Versions, DiagramFixtureFiles, ::testing::Values(4, 7, 8, 11, 12));

TEST_F(DiagramFixtureFiles, BadFilesGiveAMessageAndLeaveTheDocumentAlone)
{
    QByteArray v12 = file(QStringLiteral("v12.qzd"));
    QByteArray newer = v12;
    // Byte 4 is the version, one above the 12 that is current.
    newer[4] = 13;
    QByteArray palette = v12;
    // Byte 3 is the last of the magic, so this file fails on its signature and not on its version.
    palette[3] = 't';
    const struct
    {
        const char *what;
        QByteArray bytes;
        // Left empty, it accepts whatever error text comes, as in the header-only case.
        QString message;
    } cases[] = {
        {"version 13", newer, QStringLiteral("File from newer program version")},
        {"template palette magic", palette, QStringLiteral("Invalid diagram")},
        {"unknown type id", file(QStringLiteral("v12_badtype.qzd")), QStringLiteral("Invalid diagram")},
        {"empty file", QByteArray(), QStringLiteral("Invalid diagram")},
        {"header only", v12.left(6), QString()},
    };
    for (const auto &c : cases) {
        DiagramDocument doc;
        fillSample(doc);
        const QByteArray before = savedBody(doc);
        const QString error = loadError(doc, c.bytes);
        EXPECT_FALSE(error.isEmpty()) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(savedBody(doc), before) << c.what;
    }
}

TEST_F(DiagramFixtureFiles, EveryTruncatedCopyFailsAndChangesNothing)
{
    const QByteArray v12 = file(QStringLiteral("v12.qzd"));
    DiagramDocument doc;
    fillSample(doc);
    const QByteArray before = savedBody(doc);
    // These pointers are kept to tell an untouched document from one rebuilt with equal contents.
    // The same document takes every failed load in turn, so damage from one would show in the
    // next.
    DiagramPage *page = doc[0];
    DiagramObject *obj = (*(*page)[0])[0];
    // The cuts run from a bare header to a file short of its last byte.
    for (qsizetype n = 6; n < v12.size(); ++n) {
        const QString error = loadError(doc, v12.left(n));
        EXPECT_FALSE(error.isEmpty()) << n;
        // The very same page and object, untouched.
        ASSERT_EQ(doc.Count, 1) << n;
        // Must come before page is dereferenced below: if the page had been replaced, the old
        // pointer could dangle, hence ASSERT.
        ASSERT_EQ(doc[0], page) << n;
        ASSERT_EQ((*page)[0]->Count, 1) << n;
        ASSERT_EQ((*(*page)[0])[0], obj) << n;
        ASSERT_EQ(doc.fontName, QStringLiteral("Courier New")) << n;
    }
    EXPECT_EQ(savedBody(doc), before);
    // The whole file still loads into the same document, so the failures came from the cuts alone.
    EXPECT_TRUE(loadError(doc, v12).isEmpty());
}

TEST(DiagramFile, AJoinToAMissingLinkPointIsDroppedOnReading)
{
    DiagramDocument doc;
    doc.reset();
    DiagramLayer &layer = *(*doc[0])[0];
    auto *box = createObject<RectangleObject>();
    box->bounds = {0, 0, 1000, 1000};
    layer.add(box);
    auto *line = createObject<StraightLine>();
    layer.add(line);
    // A proper join comes first so that the end names an existing box; then only its link point is
    // spoiled.
    line->connectEnd(1, box, 2);
    line->ends[0].linkIndex = 9; // what a damaged file could hold
    DiagramDocument back;
    loadFromBytes(back, saveToBytes(doc));
    auto *read = dynamic_cast<StraightLine *>((*(*back[0])[0])[1]);
    EXPECT_FALSE(read->isEndJoined(1));
    // Both sides have to forget the join: the end's object index goes back to -1 and the box lists
    // no connector.
    EXPECT_EQ(read->ends[0].objectIndex, -1);
    EXPECT_TRUE((*(*back[0])[0])[0]->connectors.isEmpty());
}

TEST(DiagramFile, AConnectorJoinedToObjectSevenIsJoinedToItAgain)
{
    DiagramLayer layer;
    for (int i = 0; i < 8; ++i) {
        auto *box = createObject<RectangleObject>();
        box->bounds = {i * 10000, 0, i * 10000 + 5000, 5000};
        layer.add(box);
    }
    auto *line = createObject<StraightLine>();
    layer.add(line);
    line->connectEnd(2, layer[7], 0);
    MemoryStream m;
    layer.saveToStream(m);
    // Saving leaves the position at the end, so reading has to start over from 0. A bare layer has
    // no file header, which is why the version is passed by hand.
    m.setPosition(0);
    DiagramLayer back;
    back.readFromStream(m, DiagramFileVersion);
    auto *read = dynamic_cast<StraightLine *>(back[8]);
    EXPECT_EQ(read->ends[1].object, back[7]);
    EXPECT_EQ(read->ends[1].objectIndex, 7);
    // Comparing the whole list also shows that the line was entered just once.
    EXPECT_EQ(back[7]->connectors, QList<DiagramObject *>{read});
}

// A body many times the size of the piece the reader inflates at a time:
// fields and texts of every length fall across piece boundaries, and one
// text is longer than a piece.
TEST(DiagramFile, ALargeBodyReadsBackToTheSameBytes)
{
    DiagramDocument doc;
    doc.reset();
    DiagramLayer &layer = *(*doc[0])[0];
    DiagramObject *previous = nullptr;
    for (int i = 0; i < 1500; ++i) {
        auto *box = createObject<RectangleObject>();
        box->bounds = {i * 100, i * 50, i * 100 + 4000, i * 50 + 3000};
        QString text = QStringLiteral("%1 \u20AC").arg(i);
        // The run of letters grows from 0 to 299 and starts over: box 301 gets a single "p".
        text += QString(i % 300, QChar(u'a' + i % 26));
        box->setText(text);
        layer.add(box);
        // The first box has nothing to join to. From then on each box is followed by its
        // connector, so box i sits at index 2i - 1 and the layer ends up with 1500 boxes, 1499
        // connectors and the note.
        if (previous) {
            auto *line = createObject<ElbowConnector>();
            layer.add(line);
            line->connectEnd(1, previous, 2);
            line->connectEnd(2, box, 1);
        }
        previous = box;
    }
    // Well over 65535 characters, so an object's text must not be cut the way names and titles
    // are.
    auto *note = new TextObject(QString(100000, u'x') + QStringLiteral("end"));
    layer.add(note);

    const QByteArray bytes = saveToBytes(doc);
    DiagramDocument back;
    loadFromBytes(back, bytes);
    ASSERT_EQ((*back[0])[0]->Count, layer.Count);
    EXPECT_EQ(saveToBytes(back), bytes);
    auto *readNote = dynamic_cast<TextObject *>((*(*back[0])[0])[layer.Count - 1]);
    ASSERT_NE(readNote, nullptr);
    EXPECT_EQ(readNote->text.size(), 100003);
    // Index 1 is the second box, joined to the first by one connector and to the third by another.
    EXPECT_EQ((*(*back[0])[0])[1]->connectors.size(), 2);

    // Cut anywhere, it fails and leaves the loaded document as it was.
    for (qsizetype n = 6; n < bytes.size(); n += 1009) {
        DiagramDocument cut;
        fillSample(cut);
        EXPECT_FALSE(loadError(cut, bytes.left(n)).isEmpty()) << n;
        EXPECT_EQ(cut.fontName, QStringLiteral("Courier New")) << n;
        ASSERT_EQ((*cut[0])[0]->Count, 1) << n;
    }
}
