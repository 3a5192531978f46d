// The XML editor's reader copying long attribute values straight from the
// text: any bytes give exactly the document, or the error at the place, that
// the XML reader gives when it reads every value itself. The first byte
// picks how long a value must be to be copied (1 to 8 characters), so that
// short inputs have such values, and how the bytes become text.
#include "tests/fuzz/fuzz_support.h"
#include "tools/xml/xml_document.h"

using namespace zorvo;

namespace {

bool sameDocuments(const XmlDocument &a, const XmlDocument &b)
{
    if (a.elementCount() != b.elementCount() || a.attributeCount() != b.attributeCount()
        || a.errorLine() != b.errorLine() || a.errorColumn() != b.errorColumn())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const XmlDocument::Element &x = a.element(i);
        const XmlDocument::Element &y = b.element(i);
        if (x.name != y.name || x.text != y.text || x.rawText != y.rawText || x.parent != y.parent
            || x.firstChild != y.firstChild || x.nextSibling != y.nextSibling || x.childCount != y.childCount
            || x.firstAttribute != y.firstAttribute || x.attributeCount != y.attributeCount)
            return false;
    }
    for (int i = 0; i < a.attributeCount(); ++i) {
        if (a.attribute(i).name != b.attribute(i).name || a.attribute(i).value != b.attribute(i).value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzzsupport::bytes(data + 1, size - 1);
    XmlDocument alone;
    alone.setDirectValueLength(0);
    XmlDocument direct;
    direct.setDirectValueLength(1 + data[0] % 8);
    QString aloneError;
    QString directError;
    const bool aloneOk = alone.parse(bytes, &aloneError);
    const bool directOk = direct.parse(bytes, &directError);
    if (aloneOk != directOk || aloneError != directError || !sameDocuments(alone, direct))
        fuzzsupport::fail();
    // The bytes given as text already decoded, one character a byte (the
    // first byte's high bit clear) or two (set), so that control characters,
    // surrogates and noncharacters reach values.
    QString text;
    if (data[0] & 0x80) {
        text.resize(bytes.size() / 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    } else {
        text = QString::fromLatin1(bytes);
    }
    XmlDocument aloneText;
    aloneText.setDirectValueLength(0);
    XmlDocument directText;
    directText.setDirectValueLength(1 + data[0] % 8);
    const bool aloneTextOk = aloneText.parseText(text, &aloneError);
    const bool directTextOk = directText.parseText(text, &directError);
    if (aloneTextOk != directTextOk || aloneError != directError || !sameDocuments(aloneText, directText))
        fuzzsupport::fail();
    return 0;
}
