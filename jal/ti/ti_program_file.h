#pragma once
// TI-83 Plus / TI-84 Plus program files (".8xp"): the header, the text form
// of a file's tokens (written beside it as "<name>R") and the framing of
// token bytes into a file image.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zorvo {

class TiTokenTable;

namespace TiProgramFile {

constexpr int HeaderSize = 74;
// The largest image the program builds or reads.
constexpr int MaxImageSize = 60000;
constexpr int MaxReadSize = MaxImageSize - 1;
constexpr quint8 NewlineToken = 0x3F;

// Bytes 60..67: the base name (last extension removed) in upper case, cut to
// 8 characters and padded with zero bytes.
QByteArray programName(const QString &fileName);
// The header a missing or short file is read with.
QByteArray defaultHeader(const QString &fileName);

// The text form of a file image (the file's own name gives the default
// header's program name).
QStringList toText(const QByteArray &image, const QString &fileName, const TiTokenTable &table);
// The text form of at most MaxReadSize bytes of `program`; a missing or
// short file gives the default header's text.
QStringList readAsText(const QString &program, const TiTokenTable &table);

// Offsets 0..73 of a new file, lengths left zero.
QByteArray header(const QString &sourceName, const QDateTime &when);
// Drops one trailing newline token, sets the three lengths and appends the
// checksum. False, leaving the image as it was, when the result would be
// larger than MaxImageSize or the image is shorter than a header.
bool finishImage(QByteArray &image);
// `targetName` with its extension replaced by ".8xp".
QString programPath(const QString &targetName);

} // namespace TiProgramFile

} // namespace zorvo
