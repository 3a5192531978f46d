// RTF as the rich-text editor opens and inserts it (and as dropped data
// reaches it): any bytes are read into items, which go into a document; what
// the document then writes as RTF must read back whole, undamaged and with
// the same characters (blanks, line ends and control characters aside: the
// writer writes control characters as blanks and every line end alike).
// Input that is no RTF at all gives no items. The document gets the styles
// its formatting needs, never more than a style set may hold.
// What the writer writes holds nothing the reader would leave out
// (footnotes, hidden text, shapes), also when it writes back the
// document-level groups the file had (style sheet, headers, "\info" ...),
// which then read back as they were.
#include <QGuiApplication>

#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

// The characters of a text that the RTF writer keeps: all but blanks, line
// ends and control characters.
QString rtfKeptCharacters(const QString &text)
{
    QString kept;
    for (QChar c : text)
        if (!c.isSpace() && c.unicode() >= 0x20)
            kept += c;
    return kept;
}

// The list markers of a document as they show, in order.
QStringList listMarkers(const RichDocument &doc)
{
    QStringList markers;
    for (const RichItem &item : doc.items())
        if (item.style == RichItemStyle::ListMarker)
            markers << rtfKeptCharacters(item.text);
    return markers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::ensureGuiApplication();
    // Relative picture names are looked for in a folder that does not exist.
    static const QString fileName = QStringLiteral("/nonexistent/fuzz/page.rtf");
    const StyleSet styles;
    const RtfReader::Result first =
        RtfReader::read(fuzzsupport::bytes(data, size), styles, fileName, RtfReader::Styles::Add);
    if (!first.ok) {
        if (!first.items.empty() || first.error.isEmpty())
            fuzzsupport::fail();
        return 0;
    }
    if (first.styles.textStyles.size() > size_t(StyleSet::MaxTextStyles)
        || first.styles.paraStyles.size() > size_t(StyleSet::MaxParaStyles))
        fuzzsupport::fail();
    RichDocument doc;
    doc.setStyleSet(first.styles);
    doc.setItems(first.items);
    const QByteArray written = RtfWriter::write(doc.items(), doc.styleSet(), fileName);
    const RtfReader::Result again = RtfReader::read(written, styles, fileName, RtfReader::Styles::Add);
    if (!again.ok || again.damaged || !again.notKept.isEmpty())
        fuzzsupport::fail(); // our own output must read back, with nothing it cannot keep
    RichDocument back;
    back.setStyleSet(again.styles);
    back.setItems(again.items);
    if (rtfKeptCharacters(back.toPlainText()) != rtfKeptCharacters(doc.toPlainText())
        || listMarkers(back) != listMarkers(doc))
        fuzzsupport::fail();

    // Saved with the document-level groups it kept (as the editor saves a
    // file it opened), the same holds, and the groups come back as they were.
    if (!first.groups.isEmpty()) {
        const QByteArray withGroups = RtfWriter::write(doc.items(), doc.styleSet(), fileName, &first.groups);
        const RtfReader::Result kept = RtfReader::read(withGroups, styles, fileName, RtfReader::Styles::Add);
        if (!kept.ok || kept.damaged || !kept.notKept.isEmpty() || kept.groups.head != first.groups.head)
            fuzzsupport::fail();
        RichDocument keptBack;
        keptBack.setStyleSet(kept.styles);
        keptBack.setItems(kept.items);
        if (rtfKeptCharacters(keptBack.toPlainText()) != rtfKeptCharacters(doc.toPlainText())
            || listMarkers(keptBack) != listMarkers(doc))
            fuzzsupport::fail();
    }
    return 0;
}
