// Settings files: any text parses; every section and key it lists is found
// again by its name in another letter case; the text written reads back to
// the same text.
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini{QString()};
    ini.setText(fuzzsupport::text(data, size));
    // Another spelling must find a name when the two fold to the same text
    // ("ß" and "SS" do not).
    const auto spelling = [](const QString &name, bool upper) {
        const QString other = upper ? name.toUpper() : name.toLower();
        return other.toCaseFolded() == name.toCaseFolded() ? other : name;
    };
    for (const QString &section : ini.readSections()) {
        if (!ini.sectionExists(spelling(section, true)))
            fuzzsupport::fail();
        for (const QString &key : ini.readSection(section)) {
            if (!ini.valueExists(spelling(section, false), spelling(key, true)))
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
