// The round trip of RTF files that other programs wrote (small files cut
// from real output of AbiWord, LibreOffice, latex2rtf and enscript): opened
// as the editor opens them, saved unedited and saved after an edit, each
// save keeps the words in order, the links with their words, the bookmarks
// and the pictures. (Formatting runs are not compared here.)
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// Named, for the unity build: helpers of other test files share its unit.
namespace rtf_round_trip_test {

// A picture as one item of the document holds it. The tag is the item's link target, so a picture
// that comes back without its link counts as changed even when its bytes are the same.
struct PictureSeen {
    QByteArray format;
    QByteArray data;
    int width = 0, height = 0;
    QString tag;
    bool operator==(const PictureSeen &) const = default;
};

// Plain values copied out of a document, so a snapshot taken before an edit stays as it was when
// the document changes.
struct Contents {
    QStringList words;   // in order
    QStringList links;   // "target: words", in order
    QStringList anchors; // bookmark names, in order
    std::vector<PictureSeen> pictures;
};

// The words come from the plain text, everything else from one walk over the items, which gives
// each list its order.
Contents contentsOf(const RichDocument &doc)
{
    Contents c;
    // Splits at each run of characters that are neither letters nor digits, so "<stdio.h>" gives
    // "stdio" and "h". Changed spacing or punctuation alone therefore goes unnoticed in the words.
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    c.words = doc.toPlainText().split(split, Qt::SkipEmptyParts);
    QString lastTag;
    forEachRichItem(doc.items(), [&](const RichItem &item, int) {
        if (item.checkpoint)
            c.anchors << item.checkpoint->name;
        if (item.isText() && !item.tag.isEmpty()) {
            // A link may be cut into several items, for instance where its formatting changes.
            // Neighbours with one target are joined: "the manual" and " online" give a single
            // entry ending in "the manual online", however a save divides them.
            if (item.tag == lastTag && !c.links.isEmpty())
                c.links.last() += item.text;
            else
                c.links << item.tag + QStringLiteral(": ") + item.text;
        }
        // Set for every item, not just links: plain text or a non-text item between two runs with
        // the same target makes the second run an entry of its own.
        lastTag = item.isText() ? item.tag : QString();
        if (item.picture)
            c.pictures.push_back({item.picture->format, item.picture->data, item.picture->width,
                                  item.picture->height, item.tag});
        return true;
    });
    return c;
}

void expectSameContents(const Contents &after, const Contents &before)
{
    EXPECT_EQ(after.words, before.words);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.anchors, before.anchors);
    // The loop indexes both lists, so their sizes must agree first. A failed ASSERT leaves only
    // this function; the caller goes on with its next check.
    ASSERT_EQ(after.pictures.size(), before.pictures.size());
    for (size_t i = 0; i < before.pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.pictures[i].format, before.pictures[i].format);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole picture data, as
        // EXPECT_EQ would.
        EXPECT_TRUE(after.pictures[i].data == before.pictures[i].data);
        EXPECT_EQ(after.pictures[i].width, before.pictures[i].width);
        EXPECT_EQ(after.pictures[i].height, before.pictures[i].height);
        EXPECT_EQ(after.pictures[i].tag, before.pictures[i].tag);
    }
}

// Every link inside the document finds its bookmark.
void expectInternalLinksResolve(const Contents &c)
{
    // "#second: the second part" is cut at its first colon and loses the "#", leaving "second" to
    // be looked up among the bookmarks. Targets without a leading "#" are skipped.
    for (const QString &link : c.links)
        if (link.startsWith(u'#'))
            EXPECT_TRUE(c.anchors.contains(link.section(u':', 0, 0).mid(1))) << link.toStdString();
}

// Reads into a fresh document, so the result can only come from the file and not from what the
// saved document still holds in memory.
Contents reopened(const QString &path)
{
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.readOnly);
    return contentsOf(doc);
}


TEST(RtfRoundTrip, FilesOfOtherWritersKeepWordsLinksBookmarksAndPictures)
{
    const QString manual = QStringLiteral("http://www.example.org/manual.html: the manual online");
    const QString second = QStringLiteral("#second: the second part");
    const QString top = QStringLiteral("#top: the top");
    struct Case {
        const char *fixture;
        QStringList links;
        QStringList anchors;
        int pictures;
        // Only the beginning of the document's words, not all of them.
        QStringList firstWords;
    };
    const Case cases[] = {
        {"rtf/writers/abiword_links_and_floating_picture.rtf",
         {manual, second, top},
         {"top", "second", "zweite"},
         2,
         {"Links", "of", "a", "page", "See", "the", "manual", "online"}},
        {"rtf/writers/libreoffice_links_and_floating_picture.rtf",
         {manual, second, top},
         {"top", "zweite", "second"},
         2,
         {"Links", "of", "a", "page", "See", "the", "manual", "online"}},
        {"rtf/writers/latex2rtf_sections_and_links.rtf",
         {"http://www.example.org/: example pages"},
         {"BMsec_intro", "BMsec_more"},
         0,
         {"1", "Introduction", "This", "text"}},
        {"rtf/writers/enscript_highlighted_code.rtf", {}, {}, 0, {"A", "small", "program", "include", "stdio", "h"}},
        {"rtf/word_processor_pictures.rtf", {}, {}, 7, {"First", "paragraph"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new directory for each case, removed with its files when the case ends. The fixture is
        // copied into it, so the original is not opened or written.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("document.rtf"));
        ASSERT_TRUE(testsupport::writeAll(path, testsupport::readAll(testsupport::fixture(QString::fromLatin1(c.fixture)))));

        RichDocument doc;
        StyleSets sets;
        const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
        ASSERT_FALSE(opened.readOnly);
        const Contents before = contentsOf(doc);
        // mid() stops at the end of the list, so a document with too few words fails the
        // comparison instead of reading past it.
        EXPECT_EQ(before.words.mid(0, c.firstWords.size()), c.firstWords);
        EXPECT_EQ(before.links, c.links);
        EXPECT_EQ(before.anchors, c.anchors);
        EXPECT_EQ(int(before.pictures.size()), c.pictures);
        // Two empty pictures would compare equal after a save, so the data must be shown to be
        // there beforehand.
        for (const PictureSeen &p : before.pictures)
            EXPECT_FALSE(p.data.isEmpty());
        expectInternalLinksResolve(before);

        // Unedited.
        const QString unedited = dir.filePath(QStringLiteral("unedited.rtf"));
        ASSERT_TRUE(RichFileIo::save(doc, unedited, unedited, 1, richtest::backupOf).ok);
        {
            SCOPED_TRACE("unedited save");
            const Contents after = reopened(unedited);
            expectSameContents(after, before);
            expectInternalLinksResolve(after);
        }

        // A word typed at the end.
        QTextCursor cursor(doc.textDocument());
        cursor.movePosition(QTextCursor::End);
        // The leading space keeps the new word apart; without it, it would run into a last word
        // standing at the very end and the expected list would not match.
        cursor.insertText(QStringLiteral(" Edited"));
        const QString edited = dir.filePath(QStringLiteral("edited.rtf"));
        ASSERT_TRUE(RichFileIo::save(doc, edited, edited, 1, richtest::backupOf).ok);
        {
            SCOPED_TRACE("edited save");
            // Only the words grow. The links stay as before, so the typed word must not become
            // part of a link either.
            Contents expected = before;
            expected.words << QStringLiteral("Edited");
            const Contents after = reopened(edited);
            expectSameContents(after, expected);
            expectInternalLinksResolve(after);
        }
    }
}

} // namespace rtf_round_trip_test
