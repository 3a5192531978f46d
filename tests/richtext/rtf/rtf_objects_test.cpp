// What RTF writers put around the text: pictures of shapes, links of
// AbiWord's fields, bookmarks that share a place, NeXT graphic attachments,
// footnotes and hidden text. Each is kept through an unedited save, or the
// file opens read-only saying why; none turns into text of the body.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;

// Named, for the unity build: helpers of other test files share its unit.
namespace rtf_objects_test {

// A red 8 x 6 PNG, as AbiWord embedded it.
const char *const RedPng = "89504e470d0a1a0a0000000d4948445200000008000000060103000000c4cb4d"
                           "b80000000467414d410000b18f0bfc6105000000206348524d00007a26000080"
                           "840000fa00000080e8000075300000ea6000003a98000017709cba513c000000"
                           "06504c5445ff0000ffffff411d341100000001624b474401ff022dde00000007"
                           "74494d4507ea0c10160024ca4a13c90000000b4944415408d76360400000000c"
                           "0001e434ea660000000049454e44ae426082";

// Wraps a body in the smallest head the tests need: code page 1252 and one font, font 0. The line
// breaks around the body only separate RTF words and are not text. Bodies may name fonts or styles
// the head does not define, as "\f1" and "\s28" do in the AbiWord cases, so the reader has to cope
// with those too.
QByteArray document(const QByteArray &body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Nimbus Roman;}}\n" + body + "\n}";
}

// Puts the picture's hex digits wherever the text says PNGHEX, so a body with two such places gets
// the same picture twice. The argument is taken by value because replace() changes the array it is
// called on, and the callers pass temporaries.
QByteArray withPng(QByteArray rtf)
{
    return rtf.replace("PNGHEX", RedPng);
}

// The document's text as one line per paragraph, pictures as "[picture]".
QString shown(const RichItemList &items)
{
    QString out;
    bool first = true;
    forEachRichItem(items, [&](const RichItem &item, int) {
        // A line break is written before each paragraph but the first, so the result has no
        // leading break of its own. A result that starts with one therefore means an empty first
        // paragraph: in the case of three bookmarks in an empty paragraph the text is "\nText".
        if (item.newParagraph && !first)
            out += QLatin1Char('\n');
        // Cleared by an item of whatever kind, so a paragraph that begins with something other
        // than text or a picture still counts as the first one.
        first = false;
        if (item.isText())
            out += item.text;
        else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture)
            out += QStringLiteral("[picture]");
        return true;
    });
    return out;
}

// The names of the checkpoints, in the order of their items. An item has room for one checkpoint,
// so bookmarks that share a place show up here as several items, and a name lost in reading or
// writing makes the list shorter.
QStringList anchorsOf(const RichItemList &items)
{
    QStringList names;
    forEachRichItem(items, [&](const RichItem &item, int) {
        if (item.checkpoint)
            names << item.checkpoint->name;
        return true;
    });
    return names;
}

// "target: words" of each link, in order.
QStringList linksOf(const RichItemList &items)
{
    QStringList links;
    QString lastTag;
    forEachRichItem(items, [&](const RichItem &item, int) {
        if (item.isText() && !item.tag.isEmpty()) {
            // A link whose words are spread over several items, for instance because their format
            // differs, is one entry. Items tagged "#a", "#a", untagged and "#a" give two entries:
            // the first two are joined, and the untagged words between keep the last one apart.
            if (item.tag == lastTag && !links.isEmpty())
                links.last() += item.text;
            else
                links << item.tag + QStringLiteral(": ") + item.text;
        }
        // Anything that is not text ends the run as well, so a picture between two pieces of a
        // link splits it into two entries. Two links to one target with nothing between them would
        // count as one.
        lastTag = item.isText() ? item.tag : QString();
        return true;
    });
    return links;
}

// Returns copies rather than pointers into the items. The tests call this on the items of a
// temporary read result and go on using the pictures after that result is gone.
std::vector<RichPicture> picturesOf(const RichItemList &items)
{
    std::vector<RichPicture> pictures;
    forEachRichItem(items, [&](const RichItem &item, int) {
        if (item.picture)
            pictures.push_back(*item.picture);
        return true;
    });
    return pictures;
}

// Reads bytes held in memory. The path is a name handed to the reader, not where the bytes come
// from, and the writer is given the same one in these tests. The styles mode is left at the
// reader's default; tests that need the file's own styles added call the reader directly.
RtfReader::Result read(const QByteArray &rtf)
{
    return RtfReader::read(rtf, StyleSet(), QStringLiteral("/tmp/objects.rtf"));
}

// What the reader reads back from what the writer wrote of `items`.
RichItemList writtenAndReadBack(const RichItemList &items)
{
    // Writer and reader get the same path and the same plain style set, and the groups of a file's
    // head are not passed on. What survives this trip is therefore carried by the items
    // themselves, not by anything remembered from the file.
    const QString path = QStringLiteral("/tmp/objects.rtf");
    return RtfReader::read(RtfWriter::write(items, StyleSet(), path), StyleSet(), path).items;
}


TEST(RtfObjects, ThePictureOfAShapeIsReadWhereTheShapeIsAnchored)
{
    struct Case {
        const char *name;
        QByteArray body;
        QSize size; // shown size in pixels
        QString text;
    };
    // Sizes are given in twips, 15 to a pixel at 96 dpi, and a part of a pixel is dropped.
    // AbiWord's frame is 1872 - 720 = 1152 wide, 76.8 pixels, shown as 76; its height of 864 gives
    // 57. In the second case the frame of 1200 by 900 decides (80 x 60), not the picture's own
    // goal of 120 by 90. The third has no frame, so its goal of 150 by 90 gives 10 x 6.
    const Case cases[] = {
        {"AbiWord's floating picture",
         "\\pard\\plain{\\s28\\f1\\fs24 Text beside}{\\shp{\\*\\shpinst\\shpz0\\shpbxmargin\\shpbypara\\shpwr2\\shpwrk0"
         "\\shpfblwtxt0\\shpleft720\\shptop144\\shpbottom1008\\shpright1872\\shplid285115658{\\sp{\\sn shapeType}{\\sv 75}}"
         "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw8\\pich6\\picwgoal1152\\picscalex720\\pichgoal864\\picscaley720\n"
         "\\bliptag10001{\\*\\blipuid 00000000000000000000000000002711}\nPNGHEX}}}{\\sp{\\sn dxTextLeft}{\\sv 27305}}"
         "{\\abiframeprops wrap-mode:wrapped-both; frame-height:0.6in; frame-type:image}}} the frame.\\par",
         QSize(76, 57), "Text beside[picture] the frame."},
        {"a frame with the older readers' copy in its result",
         "\\pard Text beside{\\shp{\\*\\shpinst\\shpwr3\\shpbypara\\shpbyignore\\shptop0\\shpbottom900\\shpbxcolumn"
         "\\shpbxignore\\shpleft0\\shpright1200{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn wzName}{\\sv Picture 1}}"
         "{\\sp{\\sn pib}{\\sv {\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw8"
         "\\pich6\\picwgoal120\\pichgoal90\\pngblip\nPNGHEX}}}}{\\shprslt{\\*\\flymaincnt5\\flyanchor0\\flycntnt}"
         "{\\nonshppict{\\pict\\picw8\\pich6\\wmetafile8 0100090000031d00}}older copy}} the frame.\\par",
         QSize(80, 60), "Text beside[picture] the frame."},
        {"a shape written without its place",
         "\\pard Text beside {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal150\\pichgoal90 PNGHEX}}}}}"
         "the frame.\\par",
         QSize(10, 6), "Text beside [picture]the frame."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = read(withPng(document(c.body)));
        // An empty list means that the reader counts the shape with its place and wrapping as
        // something a save can keep. With an entry here the file would open read-only.
        EXPECT_TRUE(r.notKept.isEmpty()) << r.notKept.join(u',').toStdString();
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Inline where it is anchored, once, and nothing of the shape as text.
        EXPECT_EQ(shown(r.items), c.text);
        const std::vector<RichPicture> pictures = picturesOf(r.items);
        // ASSERT rather than EXPECT, because the lines below index the first picture and must not
        // run on an empty vector. A count of two would mean that the older copy in the shape's
        // result was read as a second picture.
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].format, QByteArray("png"));
        EXPECT_EQ(pictures[0].data, QByteArray::fromHex(RedPng));
        EXPECT_EQ(QSize(pictures[0].width, pictures[0].height), c.size);
        // The comparison of the data shows that the bytes are unchanged; this shows that they also
        // decode to an image.
        EXPECT_FALSE(pictures[0].image().isNull());

        // Written back, it is the same picture at the same place.
        const RichItemList back = writtenAndReadBack(r.items);
        EXPECT_EQ(shown(back), shown(r.items));
        const std::vector<RichPicture> pictures2 = picturesOf(back);
        ASSERT_EQ(pictures2.size(), 1u);
        EXPECT_EQ(pictures2[0].data, pictures[0].data);
        EXPECT_EQ(QSize(pictures2[0].width, pictures2[0].height), c.size);
    }
}

// Where the group that opens at `start` ("{") ends, after its "}".
qsizetype groupEnd(const QByteArray &rtf, qsizetype start)
{
    // Counts braces from an opening one until the count is back at zero. For "{a{b}c}" from 0 the
    // depth goes 1, 2, 1, 0 and the result is 7, one past the last brace. The character after a
    // backslash is stepped over, so the escaped braces "\{" and "\}" do not count. A group that
    // never closes gives -1.
    int depth = 0;
    for (qsizetype i = start; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth == 0)
            return i + 1;
    }
    return -1;
}

// A shape's group (or the group that begins with `opening`) before its
// picture's group and after it.
std::pair<QByteArray, QByteArray> groupAroundPicture(const QByteArray &rtf, const char *opening = "{\\shp{")
{
    // Cuts the group in two around its first picture: "{\shp{X{\pict P}Y}Z}" gives "{\shp{X" and
    // "Y}Z}". The second brace in the default opening keeps "{\shpgrp" and "{\shprslt" from
    // matching. An older copy of the picture in the shape's result comes later, so it belongs to
    // the part after.
    const qsizetype shape = rtf.indexOf(opening);
    const qsizetype pict = rtf.indexOf("{\\pict", shape);
    // Without a shape or without a picture both halves stay empty. The callers assert on that
    // first, since contains() is true for an empty array and their later checks would pass without
    // testing anything.
    if (shape < 0 || pict < 0)
        return {};
    return {rtf.mid(shape, pict - shape), rtf.mid(groupEnd(rtf, pict), groupEnd(rtf, shape) - groupEnd(rtf, pict))};
}

TEST(RtfObjects, AShapesPlaceAndWrappingAreWrittenBackAroundItsPicture)
{
    const struct {
        const char *name;
        QByteArray rtf;
    } cases[] = {
        {"LibreOffice", testsupport::readAll(testsupport::fixture(
                            QStringLiteral("rtf/writers/libreoffice_links_and_floating_picture.rtf")))},
        {"AbiWord",
         testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/writers/abiword_links_and_floating_picture.rtf")))},
        {"a frame with the older readers' copy in its result",
         withPng(document("\\pard Text beside{\\shp{\\*\\shpinst\\shpwr3\\shpbypara\\shpbyignore\\shptop0\\shpbottom900"
                          "\\shpbxcolumn\\shpbxignore\\shpleft0\\shpright1200{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn "
                          "wzName}{\\sv Picture 1}}{\\sp{\\sn pib}{\\sv {\\pict\\picscalex100\\picscaley100\\picw8\\pich6"
                          "\\picwgoal120\\pichgoal90\\pngblip\nPNGHEX}}}}{\\shprslt{\\*\\flymaincnt5\\flyanchor0\\flycntnt}"
                          "{\\nonshppict{\\pict\\picw8\\pich6\\wmetafile8 0100090000031d00}}older copy}} the frame.\\par"))},
        {"a shape written without its place",
         withPng(document("\\pard Text beside {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal150"
                          "\\pichgoal90 PNGHEX}}}}}the frame.\\par"))},
    };
    const QString path = QStringLiteral("/tmp/objects.rtf");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [before, after] = groupAroundPicture(c.rtf);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_FALSE(after.isEmpty());
        const RtfReader::Result r = read(c.rtf);
        ASSERT_TRUE(r.notKept.isEmpty());
        // The last picture of the document is taken for the one in the shape, while
        // groupAroundPicture() takes the first shape of the file. A new case therefore needs its
        // shape's picture to be the last one shown, or the two halves of this test look at
        // different pictures.
        const RichPicture floating = picturesOf(r.items).back();

        // Unedited, and with a word typed in the document: the shape's group
        // is written as read around the same picture.
        RichDocument doc;
        doc.setStyleSet(r.styles);
        doc.setItems(r.items);
        QTextCursor cursor(doc.textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" typed"));
        // The first list goes from the reader straight to the writer; the second has been through
        // the document and an edit. If just the second fails, the shape's group was lost in the
        // document and not in the writer.
        for (const RichItemList &items : {r.items, doc.items()}) {
            const QByteArray written = RtfWriter::write(items, r.styles, path);
            // The two halves are looked for separately, which leaves the picture's own group
            // between them free to be written in another form. Its data and size are compared
            // after reading it again.
            EXPECT_TRUE(written.contains(before)) << written.toStdString();
            EXPECT_TRUE(written.contains(after));
            const RtfReader::Result again = RtfReader::read(written, StyleSet(), path);
            EXPECT_TRUE(again.notKept.isEmpty());
            const RichPicture back = picturesOf(again.items).back();
            EXPECT_EQ(back.data, floating.data);
            EXPECT_EQ(QSize(back.width, back.height), QSize(floating.width, floating.height));
        }

        // A picture shown at another size no longer fits the shape: it is
        // written where it stands, at its size.
        RichItemList resized = r.items;
        // Only the picture of the shape is changed, found by its data, so that other pictures of a
        // fixture keep their size.
        for (RichItem &item : resized)
            if (item.picture && item.picture->data == floating.data) {
                // The copied list still points at the same pictures as r.items, so the new size
                // goes into a copy of the picture, which then replaces the pointer in this one
                // item.
                auto pic = std::make_shared<RichPicture>(*item.picture);
                pic->width += 10;
                item.picture = pic;
            }
        const QByteArray written = RtfWriter::write(resized, r.styles, path);
        // The bare prefix also matches "\shpinst", "\shprslt" and "\shppict", so this rules out
        // remains of the shape as well as the whole group.
        EXPECT_FALSE(written.contains("\\shp"));
        const RichPicture back = picturesOf(RtfReader::read(written, StyleSet(), path).items).back();
        EXPECT_EQ(back.data, floating.data);
        // The width has grown by 10 pixels and the height is as before: the size comes from the
        // picture as shown, not from the frame it was read with.
        EXPECT_EQ(QSize(back.width, back.height), QSize(floating.width + 10, floating.height));
    }
}

TEST(RtfObjects, AShapeIsWrittenAroundItsPictureOnlyWhereItReadsTheSameAgain)
{
    // Shapes whose group would read otherwise where the writer puts it: the
    // picture is written where it stands, and what is written reads back
    // whole, with nothing the editor cannot keep.
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"a picture without a group of its own",
         "\\pard Before {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1200\\shpbottom900{\\sp{\\sn pib}"
         "{\\sv \\pict\\pngblip\\picw8\\pich6 PNGHEX}}}} after.\\par"},
        {"the shape after other words of its group",
         "\\pard Before {\\fs20\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1200\\shpbottom900{\\sp{\\sn pib}"
         "{\\sv {\\pict\\pngblip\\picw8\\pich6 PNGHEX}}}}} after.\\par"},
        {"text in the shape's group",
         "\\pard Before {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1200\\shpbottom900{\\sp{\\sn pib}"
         "{\\sv {\\pict\\pngblip\\picw8\\pich6 PNGHEX}}}} beside} after.\\par"},
        {"no character after each Unicode character",
         "\\uc0\\pard Before {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1200\\shpbottom900{\\sp{\\sn pib}"
         "{\\sv {\\pict\\pngblip\\picw8\\pich6 PNGHEX}}}}} after \\u1055.\\par"},
    };
    const QString path = QStringLiteral("/tmp/objects.rtf");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = read(withPng(document(c.body)));
        ASSERT_TRUE(r.notKept.isEmpty());
        ASSERT_EQ(picturesOf(r.items).size(), 1u);
        const QByteArray written = RtfWriter::write(r.items, r.styles, path);
        const RtfReader::Result again = RtfReader::read(written, StyleSet(), path);
        // A group cut or joined at the wrong place would leave unbalanced braces, which the
        // comparison of the shown text alone might not reveal.
        EXPECT_FALSE(again.damaged);
        EXPECT_TRUE(again.notKept.isEmpty()) << written.toStdString();
        EXPECT_EQ(shown(again.items), shown(r.items));
        ASSERT_EQ(picturesOf(again.items).size(), 1u);
        EXPECT_EQ(picturesOf(again.items)[0].data, QByteArray::fromHex(RedPng));
    }
}

TEST(RtfObjects, ShapesThatAreNotPicturesOpenTheFileReadOnly)
{
    struct Case {
        const char *name;
        QByteArray body;
    };
    // Each case must be counted once, which is not obvious for two of them: the line comes with an
    // older drawing object in its result, and the group of shapes holds another shape. The
    // rectangle has a picture, but as its fill and not as "pib", so it does not count as a picture
    // shape.
    const Case cases[] = {
        {"a text box", "\\pard Before {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2880\\shpbottom1440"
                       "{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Boxed words\\par}}} after.\\par"},
        {"a line with its drawing object",
         "\\pard Before {\\shp{\\*\\shpinst\\shpleft-120\\shptop129\\shpright9240\\shpbottom129{\\sp{\\sn shapeType}"
         "{\\sv 20}}{\\sp{\\sn fFilled}{\\sv 0}}}{\\shprslt{\\*\\do\\dobxcolumn\\dobypara\\dodhgt8193\\dpline\\dpptx0"
         "\\dppty0\\dpptx9360\\dppty0\\dpx-120\\dpy129\\dpxsize9360\\dpysize0}}} after.\\par"},
        {"a filled rectangle", "\\pard Before {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright200\\shpbottom200{\\sp{\\sn "
                               "shapeType}{\\sv 1}}{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip PNGHEX}}}}} after.\\par"},
        {"an old drawing object", "\\pard Before {\\*\\do\\dobxcolumn\\dobypara\\dodhgt8192\\dprect\\dpx0\\dpy0"
                                  "\\dpxsize900\\dpysize900} after.\\par"},
        {"a group of shapes", "\\pard Before {\\shpgrp{\\*\\shpinst\\shpleft0\\shptop0\\shpright900\\shpbottom900"
                              "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip PNGHEX}}}}}}} after.\\par"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        RichDocument doc;
        const RichFileIo::OpenResult opened =
            richtest::openWritten(doc, dir.filePath(QStringLiteral("shapes.rtf")), withPng(document(c.body)));
        EXPECT_TRUE(opened.readOnly);
        EXPECT_TRUE(opened.error.contains(QLatin1String("1 drawing or text box"))) << opened.error.toStdString();
        EXPECT_TRUE(opened.error.contains(QLatin1String("read-only"))) << opened.error.toStdString();
        // Read-only does not mean empty: the text around the drawing is still loaded for the user
        // to read.
        EXPECT_TRUE(doc.toPlainText().startsWith(QLatin1String("Before"))) << doc.toPlainText().toStdString();
        EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("Boxed"))) << "a text box's words in the body";
    }
}

TEST(RtfObjects, AnObjectIsWrittenBackAroundThePictureThatShowsIt)
{
    // An embedded equation, a linked sheet, a linked file and a control:
    // each opens editable, showing the picture of its result, and a save
    // writes the object's group (its class and its data) as read around
    // that picture while the picture is shown as it was read.
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        // Written by hand as Word 2003 writes an equation: the object's
        // data (here a small stand-in) and a result with the picture of a
        // shape and an older copy for readers without shapes.
        {"an equation as Word writes it",
         testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/word_equation_object.rtf"))),
         QStringLiteral("The area of a circle is [picture] for a radius of 2.")},
        {"a linked sheet that updates itself",
         withPng(document("\\pard Before {\\object\\objautlink\\rsltpict\\objw1200\\objh900{\\*\\objclass Excel.Sheet.8}"
                          "{\\*\\objname Sheet.xls!Sheet1!R1C1:R3C2}{\\*\\objdata 0105000001000000}{\\result {\\pict"
                          "\\pngblip\\picw8\\pich6\\picwgoal1200\\pichgoal900\nPNGHEX}}} after.\\par")),
         QStringLiteral("Before [picture] after.")},
        {"a linked file",
         withPng(document("\\pard Before {\\object\\objlink\\objw120\\objh90{\\*\\objclass Package}{\\*\\objname "
                          "notes.txt}{\\*\\objdata 01050000}{\\result {\\pict\\pngblip PNGHEX}}} after.\\par")),
         QStringLiteral("Before [picture] after.")},
        {"a control",
         withPng(document("\\pard Before {\\object\\objocx\\objsetsize\\objw900\\objh300{\\*\\objclass Forms.CommandButton.1}"
                          "{\\*\\oleclsid \\'7bD7053240-CE69-11CD-A777-00DD01143C57\\'7d}{\\*\\objdata 0105000002000000}"
                          "{\\result {\\pict\\pngblip\\picwgoal900\\pichgoal300 PNGHEX}}} after.\\par")),
         QStringLiteral("Before [picture] after.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The opening has no second brace here, because words such as "\objemb" or "\objautlink"
        // follow "\object" directly. The object's data stands before the picture of its result, so
        // it falls in the first half, as the next line makes sure.
        const auto [before, after] = groupAroundPicture(c.rtf, "{\\object");
        ASSERT_TRUE(before.contains("\\objdata"));
        ASSERT_FALSE(after.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("object.rtf"));
        RichDocument doc;
        const RichFileIo::OpenResult opened = richtest::openWritten(doc, path, c.rtf);
        ASSERT_FALSE(opened.readOnly) << opened.error.toStdString();
        EXPECT_EQ(shown(doc.items()), c.text);
        const std::vector<RichPicture> read = picturesOf(doc.items());
        ASSERT_EQ(read.size(), 1u);

        // Unedited, and with a word typed: the object as read around the
        // same picture, and read again, the same again.
        const QByteArray saved = richtest::savedRtf(doc, path);
        QTextCursor cursor(doc.textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" typed"));
        // The first bytes were saved before the word was typed; the second save runs here, after
        // it, to the same path. Moving the first save below the edit would leave the unedited case
        // untested.
        for (const QByteArray &written : {saved, richtest::savedRtf(doc, path)}) {
            EXPECT_TRUE(written.contains(before)) << written.toStdString();
            EXPECT_TRUE(written.contains(after)) << written.toStdString();
            const RtfReader::Result again = RtfReader::read(written, StyleSet(), path, RtfReader::Styles::Add);
            EXPECT_TRUE(again.notKept.isEmpty());
            const std::vector<RichPicture> back = picturesOf(again.items);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].data, read[0].data);
            EXPECT_EQ(QSize(back[0].width, back[0].height), QSize(read[0].width, read[0].height));
            // Saving is stable: the saved bytes, read with their styles added and written again
            // with the groups the reader kept, give the same bytes. Without those styles and
            // groups the head could differ even where the text is the same. This guards against a
            // file that changes a little with each save.
            EXPECT_EQ(RtfWriter::write(again.items, again.styles, path, &again.groups), written);
        }

        // A picture shown at another size no longer shows the object as it
        // was: it is written where it stands, at its size.
        RichItemList resized = doc.items();
        // Each case has one picture, as asserted above, so there is no need to look for the right
        // one by its data.
        for (RichItem &item : resized)
            if (item.picture) {
                auto pic = std::make_shared<RichPicture>(*item.picture);
                pic->width += 10;
                item.picture = pic;
            }
        const QByteArray written = RtfWriter::write(resized, doc.styleSet(), path);
        // Once the picture has another size the object's class and data are left out altogether,
        // and a plain picture takes their place.
        EXPECT_FALSE(written.contains("\\object"));
        const std::vector<RichPicture> back = picturesOf(RtfReader::read(written, StyleSet(), path).items);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(QSize(back[0].width, back[0].height), QSize(read[0].width + 10, read[0].height));
    }
}

TEST(RtfObjects, ObjectsThatCannotBeKeptOpenTheFileReadOnly)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString text;
    };
    // What these have in common is that no single shown picture stands for the object. The first
    // shows words, whose "\par" also ends the paragraph before " after."; the second shows
    // nothing, which leaves the spaces of both sides next to each other; the third shows two
    // pictures. In the last the object sits in the field's instruction, so the one picture shown
    // is that of the field's result.
    const Case cases[] = {
        {"one shown as text",
         "\\pard Before {\\object\\objemb{\\*\\objclass Word.Document.8}{\\*\\objdata 0105000002000000}{\\result "
         "{\\pard\\plain Shown words\\par}}} after.\\par",
         QStringLiteral("Before Shown words\n after.")},
        {"one without a result",
         "\\pard Before {\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0105000002000000}} after.\\par",
         QStringLiteral("Before  after.")},
        {"one shown by two pictures",
         "\\pard Before {\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 01050000}{\\result {\\pict\\pngblip "
         "PNGHEX}{\\pict\\pngblip PNGHEX}}} after.\\par",
         QStringLiteral("Before [picture][picture] after.")},
        {"one in a field's instruction",
         "\\pard Before {\\field{\\*\\fldinst { EMBED Equation.3 }{\\object\\objemb{\\*\\objclass Equation.3}"
         "{\\*\\objdata 01050000}{\\result {\\pict\\pngblip PNGHEX}}}}{\\fldrslt {\\pict\\pngblip PNGHEX}}} after.\\par",
         QStringLiteral("Before [picture] after.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        RichDocument doc;
        const RichFileIo::OpenResult opened =
            richtest::openWritten(doc, dir.filePath(QStringLiteral("object.rtf")), withPng(document(c.body)));
        EXPECT_TRUE(opened.readOnly);
        EXPECT_TRUE(opened.error.contains(QLatin1String("1 embedded object"))) << opened.error.toStdString();
        EXPECT_EQ(shown(doc.items()), c.text);
    }

    // An object larger than can be kept: its data ("\bin") is stepped over
    // without being stored. The data is a hole in the file, so the test
    // writes little.
    const qsizetype size = RtfReader::MaxObjectBytes + 1;
    // The number after "\bin" counts the raw bytes that follow the one space ending the word. It
    // has to equal the length of the hole exactly: the tail written behind the hole begins with
    // the brace that closes "\objdata", and a reader that is off by a byte would miss it. The size
    // is one byte above the limit, the smallest that must be refused.
    const QByteArray head = "{\\rtf1 Before {\\object\\objemb{\\*\\objclass Package}{\\*\\objdata \\bin"
                            + QByteArray::number(size) + " ";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.rtf"));
    richtest::writeWithHole(path, head, size, withPng("}{\\result {\\pict\\pngblip PNGHEX}}} after.\\par}"));
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
    EXPECT_TRUE(opened.readOnly);
    EXPECT_TRUE(opened.error.contains(QLatin1String("1 embedded object"))) << opened.error.toStdString();
    // The result after the skipped data is still read and shown, which proves that the reader
    // found its place again behind the hole.
    EXPECT_EQ(shown(doc.items()), QStringLiteral("Before [picture] after."));
}

TEST(RtfObjects, AnObjectInAHeaderStaysThere)
{
    // The header is kept as read with its object; the object's picture is
    // not shown in the text.
    const QByteArray header = withPng("{\\header \\pard\\plain {\\object\\objemb{\\*\\objclass Paint.Picture}"
                                      "{\\*\\objdata 01050000}{\\result {\\pict\\pngblip PNGHEX}}}\\par}");
    // Called directly and not through the helper, since the test needs the file's styles added and
    // later passes the groups of the head to the writer.
    const RtfReader::Result r =
        RtfReader::read(document(header + "\n\\pard Body.\\par"), StyleSet(), QStringLiteral("/tmp/objects.rtf"),
                        RtfReader::Styles::Add);
    EXPECT_TRUE(r.notKept.isEmpty());
    EXPECT_EQ(shown(r.items), QStringLiteral("Body."));
    // The header lives in the groups, not in the items, so it is written only because they are
    // passed here. The comparison is byte for byte, with the object's data and picture inside.
    EXPECT_TRUE(RtfWriter::write(r.items, r.styles, QStringLiteral("/tmp/objects.rtf"), &r.groups).contains(header));
}

TEST(RtfObjects, AbiWordsLinksKeepTheirWordsAndTargets)
{
    // As AbiWord writes links: the instruction and the result in groups of
    // their own, the result an ignorable destination.
    const QByteArray rtf = document(
        "\\pard\\plain{\\s28\\f1\\fs24 See }{\\field{\\*\\fldinst {\\f1\\fs24\\lang1024{\\*\\listtag0} HYPERLINK "
        "\"http://www.example.org/manual.html\"}}{\\*\\fldrslt{\\s28\\f1\\fs24\\lang1024{\\*\\listtag0}the manual "
        "online}}}{\\s28\\f1\\fs24  and }{\\field{\\*\\fldinst {\\f1\\fs24 HYPERLINK \"#second\"}}{\\*\\fldrslt{\\s28\\f1"
        "\\fs24 the second part}}}{\\s28\\f1\\fs24  here.}\\par\n"
        "\\pard\\plain{\\*\\bkmkstart second}{\\*\\bkmkend second}{\\s21\\f0\\fs28\\b Second part}\\par");
    const RtfReader::Result r = read(rtf);
    // The result is marked "\*", which lets a reader skip a destination it does not know; skipping
    // it here would lose the words of both links. Of the two spaces in "\fs24  and" the first ends
    // the control word and the second is text, which gives the single spaces expected.
    EXPECT_EQ(shown(r.items), QStringLiteral("See the manual online and the second part here.\nSecond part"));
    const QStringList links = {QStringLiteral("http://www.example.org/manual.html: the manual online"),
                               QStringLiteral("#second: the second part")};
    // The target of a link inside the document keeps its "#", which tells it from an address and
    // is written back in the field.
    EXPECT_EQ(linksOf(r.items), links);

    // Written back as fields, which read the same.
    const QByteArray written = RtfWriter::write(r.items, StyleSet(), QStringLiteral("/tmp/objects.rtf"));
    EXPECT_TRUE(written.contains("HYPERLINK \"http://www.example.org/manual.html\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("HYPERLINK \"#second\"")) << written.toStdString();
    const RichItemList back = writtenAndReadBack(r.items);
    EXPECT_EQ(linksOf(back), links);
    EXPECT_EQ(shown(back), shown(r.items));
}

TEST(RtfObjects, BookmarksAtOnePlaceAreAllKept)
{
    struct Case {
        const char *name;
        QByteArray body;
        QStringList anchors;
        QString text;
    };
    // The order expected is that in which the bookmarks start. In the last case "Figure" ends
    // before "_Toc1" does, yet "_Toc1" comes first. Where a bookmark ends has no part in what is
    // compared.
    const Case cases[] = {
        {"AbiWord: two before a heading",
         "\\pard\\plain{\\*\\bkmkstart second}{\\*\\bkmkend second}{\\*\\bkmkstart zweite}{\\*\\bkmkend zweite}"
         "{\\s21 Second part}\\par\\pard Back to {\\field{\\*\\fldinst HYPERLINK \"#second\"}{\\*\\fldrslt{the "
         "second}}} or {\\field{\\*\\fldinst HYPERLINK \"#zweite\"}{\\*\\fldrslt{the other}}}.\\par",
         {"second", "zweite"},
         "Second part\nBack to the second or the other."},
        {"three in an empty paragraph",
         "\\pard{\\*\\bkmkstart a}{\\*\\bkmkend a}{\\*\\bkmkstart b}{\\*\\bkmkend b}{\\*\\bkmkstart c}{\\*\\bkmkend c}\\par"
         "\\pard Text\\par",
         {"a", "b", "c"},
         "\nText"},
        {"a word processor's: starts together, ends apart",
         "\\pard Words {\\*\\bkmkstart _Toc1}{\\*\\bkmkstart Figure}here{\\*\\bkmkend Figure} and{\\*\\bkmkend _Toc1} "
         "on.\\par",
         {"_Toc1", "Figure"},
         "Words here and on."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = read(document(c.body));
        EXPECT_EQ(anchorsOf(r.items), c.anchors);
        EXPECT_EQ(shown(r.items), c.text);
        // Through the document and the writer, and the links still find them.
        RichDocument doc;
        // The items pass through the editor's document first, where several checkpoints at one
        // place, even in a paragraph without text, must stay apart instead of the last one
        // replacing the others.
        doc.setItems(r.items);
        const RichItemList back = writtenAndReadBack(doc.items());
        EXPECT_EQ(anchorsOf(back), c.anchors);
        EXPECT_EQ(shown(back), c.text);
        // Takes the name out of an entry: "#second: the second" is cut at the first colon to
        // "#second", and mid(1) drops the "#". This works for targets without a colon. Just the
        // first case has links, so for the others the loop does nothing.
        for (const QString &link : linksOf(back))
            EXPECT_TRUE(c.anchors.contains(link.section(u':', 0, 0).mid(1))) << link.toStdString();
    }
}

TEST(RtfObjects, ANeXTGraphicIsNoTextAndOpensTheFileReadOnly)
{
    // A text of an ".rtfd" folder names its picture beside it, followed by
    // the character that stands for the attachment (written as a byte or
    // escaped).
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Note.rtfd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The picture is stored as real PNG bytes in the folder that will hold the text. The RTF gives
    // only its file name, with a space in it, so the reader has to find it relative to the path of
    // the text.
    ASSERT_TRUE(testsupport::writeAll(folder + QStringLiteral("/Pasted Graphic.png"), QByteArray::fromHex(RedPng)));
    // Both spellings mean the same character, 0xAC, in code page 1252. The second round overwrites
    // the text file and uses a new document, so nothing carries over from the first.
    for (const QByteArray &attachmentChar : {QByteArray("\xac"), QByteArray("\\'ac")}) {
        SCOPED_TRACE(attachmentChar.toStdString());
        const QString path = folder + QStringLiteral("/TXT.rtf");
        ASSERT_TRUE(testsupport::writeAll(
            path, "{\\rtf1\\ansi\\ansicpg1252\\cocoartf1038\\cocoasubrtf360\n{\\fonttbl\\f0\\fswiss\\fcharset0 "
                  "Helvetica;}\n\\pard\\tx560\\ql\\qnatural\n\\f0\\fs24 \\cf0 Look: {{\\NeXTGraphic Pasted Graphic.png "
                  "\\width120 \\height90\n}"
                      + attachmentChar + "} there.\\\nNot \\'ac this one.}"));
        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
        EXPECT_TRUE(opened.readOnly);
        EXPECT_TRUE(opened.error.contains(QLatin1String("NeXT graphic attachment"))) << opened.error.toStdString();
        const RichItemList items = doc.items();
        // Only the character right after the graphic is dropped. The same code later in the text
        // is an ordinary "not" sign and stays, so a reader must not remove it everywhere. The
        // backslash at the end of the line is a paragraph break.
        EXPECT_EQ(shown(items), QStringLiteral("Look: [picture] there.\nNot \u00ac this one."));
        const std::vector<RichPicture> pictures = picturesOf(items);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].data, QByteArray::fromHex(RedPng));
    }
}

TEST(RtfObjects, FootnotesAndHiddenTextOpenTheFileReadOnly)
{
    struct Case {
        const char *name;
        QByteArray body;
        const char *said;
        QString text;
    };
    // Footnotes come both with "\*" before "\footnote" and without it, and neither the note's
    // words nor its mark in the text may appear in the body. Hidden text ends either with its
    // group or at "\v0"; the words after it have to be shown again.
    const Case cases[] = {
        {"latex2rtf's footnote",
         "\\pard\\plain\\s0\\qj\\f0\\fs20 This text has a footnote{\\cs62\\super\\chftn}\n{\\*\\footnote\\pard \\s65\\ql"
         "\\fi-113\\li397\\f0\\fs20{\\cs62\\super\\chftn} The note of the introduction.}\n and refers on.\\par",
         "1 footnote",
         "This text has a footnote and refers on."},
        {"AbiWord's footnote",
         "\\pard\\plain{\\s28\\f1\\fs24 Text beside}{\\s28\\f1\\fs24\\chftn}{\\footnote\n\\pard\\plain\\ltrpar\\ql\\s28"
         "{\\s28\\f1\\fs24\\chftn}{\\s28\\f1\\fs24 The note itself.}}{\\s28\\f1\\fs24 .}\\par",
         "1 footnote",
         "Text beside."},
        {"hidden text", "\\pard Shown{\\v  and hidden} words.\\par", "hidden text", "Shown words."},
        {"hidden text switched off", "\\pard Shown\\v  hidden\\v0  words.\\par", "hidden text", "Shown words."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.rtf"));
        ASSERT_TRUE(testsupport::writeAll(path, document(c.body)));
        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
        EXPECT_TRUE(opened.readOnly);
        EXPECT_TRUE(opened.error.contains(QLatin1String(c.said))) << opened.error.toStdString();
        // simplified() trims the ends and turns runs of white space into one space, so this
        // compares words and not the exact spacing left where a note or hidden words were taken
        // out.
        EXPECT_EQ(doc.toPlainText().simplified(), c.text);
    }

    // Switching hidden text off where there is none is no reason.
    const RtfReader::Result plain = read(document("\\pard\\v0 Shown words.\\par"));
    EXPECT_TRUE(plain.notKept.isEmpty());
    EXPECT_TRUE(plain.error.isEmpty());
}

} // namespace rtf_objects_test
