#pragma once
#include <QString>

// The character of an HTML 4 named entity ("amp", "eacute", "mdash"); names are
// case-sensitive. 0 when the name is no such entity.
namespace zorvo {

char32_t htmlNamedEntity(const QString &name);

} // namespace zorvo
