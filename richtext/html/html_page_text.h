#pragma once
// The bytes of an HTML page as text: the character set a meta element of the
// page declares wins; without one, UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. ISO-8859-1 and US-ASCII are read as Windows-1252, as browsers
// do. Every reader of HTML pages goes through this one function.
#include <QByteArray>
#include <QString>

// The character set a page declares in a meta element of its head (lower
// case, empty when none); only the start of the page is looked at.
namespace zorvo {

QString declaredHtmlCharset(const QByteArray &bytes);

// `encoding` receives the name of the encoding used ("utf-8", "windows-1252", ...).
QString decodeHtmlPage(const QByteArray &bytes, QString *encoding = nullptr);

} // namespace zorvo
