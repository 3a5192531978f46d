#pragma once
#include <QString>
#include <QStringView>

// The named character references of HTML5 ("amp", "eacute", "lang",
// "NotEqualTilde"): names are case-sensitive and given without "&" and ";".
// "nbsp" gives the non-breaking blank U+00A0.
namespace zorvo {

// The text of a named reference (one or two characters); a null string when
// the name is none.
QString htmlNamedReference(QStringView name);
// Whether browsers read the name without its ";" as well ("amp", "lt",
// "eacute": the references of HTML 4's Latin-1 range and a few more).
bool htmlReferenceWithoutSemicolon(QStringView name);
// The first character of a named reference; 0 when the name is none.
char32_t htmlNamedEntity(const QString &name);

} // namespace zorvo
