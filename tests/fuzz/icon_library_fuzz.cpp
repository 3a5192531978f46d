// The icon library readers (16-bit ".ICL" and 32-bit program files): any
// bytes answer true or false without reading outside the data, and what the
// 16-bit reader accepts is written again and read back the same.
#include "tests/fuzz/fuzz_support.h"
#include "tools/icons/icon_library_files.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    bool is32 = false;
    isIconResourceData(bytes, &is32);
    IconList pe;
    readPeIcons(bytes, pe);
    IconList ne;
    if (!readNeIcons(bytes, QStringLiteral("fuzz"), ne) || ne.count() == 0)
        return 0;
    QByteArray written;
    if (!buildIclFile(ne, written))
        return 0;
    IconList back;
    if (!readNeIcons(written, QStringLiteral("fuzz"), back) || back.count() != ne.count())
        fuzzsupport::fail();
    for (int i = 0; i < ne.count(); ++i) {
        if (back.icon(i).images.count() != ne.icon(i).images.count())
            fuzzsupport::fail();
        for (int k = 0; k < ne.icon(i).images.count(); ++k)
            if (!(*back.icon(i).images.get(k) == *ne.icon(i).images.get(k)))
                fuzzsupport::fail();
    }
    return 0;
}
