// The named character references of HTML5, generated from Python's copy of
// the HTML5 table (scripts/generate-html-entities.py), sorted by name in byte
// order for a binary search.
#include "richtext/html/html_entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zorvo {

namespace {

struct NamedReference {
    const char *name;
    char32_t first;
    char32_t second; // 0: one character
    bool withoutSemicolon;
};

constexpr NamedReference namedReferences[] = {
#include "html_entity_table.inc" // beside this file
};

// The longest name ("CounterClockwiseContourIntegral") fits with room to spare.
constexpr qsizetype MaxNameLength = 40;

const NamedReference *findReference(QStringView name)
{
    if (name.isEmpty() || name.size() > MaxNameLength)
        return nullptr;
    char key[MaxNameLength + 1] = {};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c > 0x7F)
            return nullptr;
        key[i] = char(c);
    }
    const auto *end = std::end(namedReferences);
    const auto *it = std::lower_bound(std::begin(namedReferences), end, key, [](const NamedReference &e, const char *k) {
        return std::strcmp(e.name, k) < 0;
    });
    return it != end && std::strcmp(it->name, key) == 0 ? it : nullptr;
}

} // namespace

QString htmlNamedReference(QStringView name)
{
    const NamedReference *r = findReference(name);
    if (!r)
        return {};
    const char32_t codes[2] = {r->first, r->second};
    return QString::fromUcs4(codes, r->second ? 2 : 1);
}

bool htmlReferenceWithoutSemicolon(QStringView name)
{
    const NamedReference *r = findReference(name);
    return r && r->withoutSemicolon;
}

char32_t htmlNamedEntity(const QString &name)
{
    const NamedReference *r = findReference(name);
    return r ? r->first : 0;
}

} // namespace zorvo
