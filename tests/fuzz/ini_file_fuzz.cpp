// Settings files: any text parses; every section and key it lists is found
// again by its name in another letter case; the text written reads back to
// the same text; once many keys are removed in one pass, none of them is
// found and every other key still reads as its first entry.
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <QHash>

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

    const auto odd = [](const QString &key) { return key.size() % 2 == 1; };
    for (const QString &section : again.readSections()) {
        again.deleteKeys(section, odd);
        QHash<QString, QString> firstValues; // by folded key
        for (const QString &entry : again.readSectionValues(section)) {
            const QString key = entry.section(u'=', 0, 0);
            if (odd(key))
                fuzzsupport::fail();
            const QString folded = key.toCaseFolded();
            if (!firstValues.contains(folded))
                firstValues.insert(folded, entry.section(u'=', 1));
            if (again.readString(section, key, QString()) != firstValues.value(folded))
                fuzzsupport::fail();
        }
    }
    return 0;
}
