#pragma once
// Names of the picture files the rich-text editor makes beside a page: the
// page's name less its extension, "_img", the smallest free number from 1 and
// an extension by the picture's kind (".gif", ".jpg", else ".png").
#include <QByteArray>
#include <QString>

// The extension of a picture file of `format` ("gif" -> ".gif", "jpeg"/"jpg"
// -> ".jpg", anything else -> ".png").
namespace zorvo {

QString imageExtensionFor(const QByteArray &format);
// The bare file name (no folder) of the next free picture file of `pageFile`
// for a picture of `format`; "" when no number up to a bound is free.
QString newImageFileName(const QString &pageFile, const QByteArray &format);

} // namespace zorvo
