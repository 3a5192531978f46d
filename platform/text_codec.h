#pragma once
// Text as the program's files hold it: UTF-8 when the bytes are valid UTF-8,
// else Windows-1252 (files written by the old Windows program). Text is
// written back in the encoding it was read with, and keeps its line ends.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zorvo {

enum class TextEncoding { Utf8, Utf8Bom, Windows1252 };

enum class LineEnd { Lf, CrLf, Cr };

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). An empty array is valid.
bool isValidUtf8(const QByteArray &bytes);

// Decodes a file's bytes. A UTF-8 byte-order mark is dropped and reported as
// Utf8Bom; valid UTF-8 gives Utf8; anything else is read as Windows-1252.
QString decodeText(const QByteArray &bytes, TextEncoding *used = nullptr);

// Encodes text in the given encoding. For Windows-1252, characters the code
// page cannot hold become '?'; the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) were read as U+0081.. and are written back unchanged.
QByteArray encodeText(const QString &text, TextEncoding encoding);

// Single-byte helpers for the Windows-1252 code page.
QString decodeWindows1252(QByteArrayView bytes);
QByteArray encodeWindows1252(const QString &text);

// The first line end in the text; `fallback` when it has none.
LineEnd detectLineEnd(const QString &text, LineEnd fallback = LineEnd::Lf);
LineEnd detectLineEnd(const QByteArray &bytes, LineEnd fallback = LineEnd::Lf);
QString lineEndString(LineEnd lineEnd);

// Splits at "\r\n", "\n" or "\r". A final line end does not start another line
// ("a\n" gives {"a"}); an empty text gives an empty list.
QStringList splitLines(const QString &text);

// Rewrites every line end ("\r\n", "\n", "\r") as the given one.
QString convertLineEnds(const QString &text, LineEnd lineEnd);

// Whole-file helpers. readTextFile reports the encoding and line end found;
// writeTextFile saves through AtomicFile, so the old file stays whole when
// the write fails and the error says why.
struct TextFileInfo {
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnd lineEnd = LineEnd::Lf;
};
bool readTextFile(const QString &path, QString &text, TextFileInfo *info = nullptr,
                  QString *errorString = nullptr);
bool writeTextFile(const QString &path, const QString &text, TextEncoding encoding,
                   QString *errorString = nullptr);
bool writeBytesToFile(const QString &path, const QByteArray &bytes, QString *errorString = nullptr);

// Byte-level conversions for big texts (an editor's whole document), without
// a UTF-16 copy in between.
// Windows-1252 bytes as UTF-8, the inverse of the code page table above.
QByteArray windows1252ToUtf8(const QByteArray &bytes);
// UTF-8 as Windows-1252; false (and `out` unspecified) when the text holds a
// character the code page cannot store or is not well-formed UTF-8.
bool utf8ToWindows1252(const char *utf8, qsizetype size, QByteArray &out);

} // namespace zorvo
