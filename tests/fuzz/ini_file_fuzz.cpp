// Settings files: any text parses; every section and key it lists is found
// again by its name in another letter case; the text written reads back to
// the same text.
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini{QString()};
    ini.setText(fuzzsupport::text(data, size));
    for (const QString &section : ini.readSections()) {
        if (!ini.sectionExists(section.toUpper()))
            fuzzsupport::fail();
        for (const QString &key : ini.readSection(section)) {
            if (!ini.valueExists(section.toLower(), key.toUpper()))
                fuzzsupport::fail();
            ini.readInteger(section, key, 0);
            ini.readInt64(section, key, 0);
            ini.readFloat(section, key, 0);
        }
    }
    const QString written = ini.toText();
    IniFile again{QString()};
    again.setText(written);
    if (again.toText() != written)
        fuzzsupport::fail();
    return 0;
}
