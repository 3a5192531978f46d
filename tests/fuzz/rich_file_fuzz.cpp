// The rich-text editor's own files (".rvf"), as opening and Insert File read
// them: any bytes end as not ours, damaged (with a reason) or read. The
// tables read hold no more cells together than the bound. A file that reads
// goes into a document; the document's save must read back, and a second
// save of what it read must give the same bytes.
// The same bytes as a paste from another document takes them (the editor's
// clipboard format): read with the styles they were written with, those
// styles become the document's by their looks, never more than a style set
// holds, and the items go in at a caret.
#include <QGuiApplication>
#include <QTextCursor>

#include "richtext/files/native_format.h"
#include "richtext/model/rich_document.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::ensureGuiApplication();
    // Stands in for "default.bmp" where a picture cannot be read.
    static const QByteArray missingPicture = QByteArrayLiteral("BM-missing-picture");
    const StyleSet styles;
    const NativeRichFormat::ReadResult first
        = NativeRichFormat::read(fuzzsupport::bytes(data, size), styles, missingPicture);
    if (first.status != NativeRichFormat::Status::Ok && first.error.isEmpty())
        fuzzsupport::fail();
    qint64 cells = 0;
    forEachRichItem(first.items, [&cells](const RichItem &item, int) {
        if (item.table)
            cells += qint64(item.table->rows) * item.table->columns;
        return true;
    });
    if (cells > NativeRichFormat::MaxTableCells)
        fuzzsupport::fail();
    RichDocument doc;
    doc.setProperties(first.properties);
    doc.setItems(first.items);
    if (const std::optional<StyleSet> written = NativeRichFormat::writtenStyles(fuzzsupport::bytes(data, size))) {
        if (written->textStyles.size() > size_t(StyleSet::MaxTextStyles)
            || written->paraStyles.size() > size_t(StyleSet::MaxParaStyles))
            fuzzsupport::fail();
        const NativeRichFormat::ReadResult pasted
            = NativeRichFormat::read(fuzzsupport::bytes(data, size), *written, missingPicture);
        RichDocument target;
        target.setItems({RichItem::textItem(QStringLiteral("before after"), 0, true)});
        const RichItemList items = target.adoptItems(pasted.items, *written);
        if (target.styleSet().textStyles.size() > size_t(StyleSet::MaxTextStyles)
            || target.styleSet().paraStyles.size() > size_t(StyleSet::MaxParaStyles))
            fuzzsupport::fail();
        QTextCursor caret(target.textDocument());
        caret.setPosition(6);
        target.pasteItems(caret, items);
    }
    if (first.status != NativeRichFormat::Status::Ok)
        return 0;
    const QByteArray written = NativeRichFormat::write(doc);
    const NativeRichFormat::ReadResult again = NativeRichFormat::read(written, styles, missingPicture);
    if (again.status != NativeRichFormat::Status::Ok)
        fuzzsupport::fail(); // our own output must read back
    RichDocument back;
    back.setProperties(again.properties);
    back.setItems(again.items);
    if (NativeRichFormat::write(back) != written)
        fuzzsupport::fail();
    return 0;
}
