#pragma once
// A text document's file as every text editor reads and writes it: the
// encoding (UTF-8, Windows-1252, UTF-16 with its byte-order mark, another
// code page the detector tells), every line's own end and the last line's
// end are kept, so that an unedited save gives back the bytes that were
// read; bytes that could not come back the same (broken UTF-16, an escape
// encoding the converters would write otherwise) are told, so the editor
// can show the file read-only;
// NULs and other control bytes are text like any other. Saving goes through the one checked write routine, with
// the file's backup (backupPathFor).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/text_codec.h"

namespace zorvo {

struct TextFileFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    // The code page's name when the encoding is CodePage ("windows-1250",
    // "ISO-8859-2", "Shift_JIS", "ISO-2022-JP" ...; see platform/code_page.h).
    QByteArray codePage;
    LineEnd lineEnd = LineEnd::Lf;     // the file's first line end: what Enter inserts
    bool finalLineEnd = true;          // the last line ends with a line end
    LineEnd lastLineEnd = LineEnd::Lf; // which one
    bool fromFile = false;             // read from a file (not a new one)
    // Why the file's bytes cannot be held as text and written back the same
    // (invalid UTF-16); empty when they can. Such a file is
    // shown read-only.
    QString readOnlyReason;
    // Read as Windows-1252 only because the bytes are not UTF-8 and the
    // detector knew no code page that reads them (or they look like another
    // code page, see Windows1252Check and MisreadingCheck): what they say is
    // unknown, so a save keeps them, and converts the text as read only with
    // the user's word, asked in words that say so (see encoding_question.h).
    bool guessedEncoding = false;
};

// A text cut at its line ends ("\r\n", "\n" or "\r"), each line's own end
// kept: ends[i] follows lines[i], the last line has none (so "" gives one
// empty line and "a\n" two lines).
struct TextLines {
    QStringList lines;
    QStringList ends;
};
TextLines splitTextLines(const QString &text);

// Whether the text ends with a line end (its last line is empty and follows
// a line end).
inline bool endsWithLineEnd(const TextLines &text)
{
    return !text.ends.isEmpty() && text.ends.size() == text.lines.size() - 1 && text.lines.last().isEmpty();
}

// `lines` joined again: with the ends they had in `before` while they are as
// many lines as there, else every line end `lineEnd`.
QString joinTextLines(const QStringList &lines, const TextLines &before, LineEnd lineEnd);

// Reads a text file into lines (line ends "\r\n", "\n" or "\r"); a final
// line end starts no further line. A missing file gives no lines, the
// new-file format and true.
bool readDocumentLines(const QString &path, QStringList &lines, TextFileFormat &format,
                       QString *error = nullptr);
// The same lines from a text as readDocumentText gave it.
QStringList documentLines(const QByteArray &utf8, const TextFileFormat &format);

// Reads a text file as the editor shows it, straight as UTF-8 bytes: the
// byte-order mark is left out, every line end stays as it is, the final one
// included (so that the caret reaches the empty last line after it, and
// typing there starts a new line), and a file with mixed line ends comes
// back the same. A big file is never held as UTF-16 or as a list of lines.
// A missing file gives an empty text, the new-file format and true.
// The encoding: a byte-order mark's; else the one `declaredEncodingOf` finds
// named in the file's bytes (what an XML declaration says) when the whole
// file reads in it; else UTF-8
// when the bytes are UTF-8; else the code page the detector tells (see
// platform/code_page.h; for an ISO-8859 page, its Windows sibling when the
// bytes hold 0x80..0x9F, which the ISO page reads as control characters)
// when the whole file comes back the same from it and reads as text; else
// Windows-1252, only guessed (guessedEncoding).
bool readDocumentText(const QString &path, QByteArray &utf8, TextFileFormat &format, QString *error = nullptr,
                      const std::function<QByteArray(QByteArrayView bytes)> &declaredEncodingOf = {});

// The same text and format as readDocumentText, from a file's bytes that
// the caller has read (a preview or a search that reads no more than its
// limit): every place that shows a file's text reads it in the code page
// the editors read it in. `detectedCodePage` (when given) gets the code page
// the detector named, as Qt's converters name it, before any check; empty
// when it was not asked (a byte-order mark, UTF-8) or named none.
void decodeDocumentBytes(QByteArray bytes, QByteArray &utf8, TextFileFormat &format,
                         QByteArrayView declaredEncoding = {}, QByteArray *detectedCodePage = nullptr);
// The same, as a string, for a place that only shows the text.
QString decodeDocumentString(QByteArray bytes);

// The same text as readDocumentText, as a string: for a tool that reads a
// whole document (a page, a template, a script) rather than an editor.
// A missing file gives an empty text, the new-file format and true.
bool readDocumentString(const QString &path, QString &text, TextFileFormat &format, QString *error = nullptr);

// The same text as readDocumentText, handed to `take` in pieces of at most
// about three times `pieceSize` bytes (UTF-16 or a code page: 3 * pieceSize
// + 4), so that a big file is never held whole beside the editor's own copy.
// The file is read twice: first for its encoding and final line end, then
// for the text (a file that is not UTF-8 once more for the check of its
// code page, besides the detector's bounded sample from its start, and
// once more only where whether its Windows-1252 reading reads as text
// decides). `reserve` gets an
// upper bound of the whole text's size before the first piece. A file that
// changes size between the two reads is read whole instead. On false, pieces
// may already have been taken.
bool readDocumentTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                              const std::function<void(const char *, qsizetype)> &take, TextFileFormat &format,
                              QString *error = nullptr, qsizetype pieceSize = 1 << 20);

// Whether an editor text (UTF-8) can be written in the encoding: only
// Windows-1252 lacks characters. The encoding of a file is never changed
// without the user's word (see chooseSaveEncoding).
bool textFitsEncoding(const char *utf8, qsizetype size, TextEncoding encoding);
// The same for the format's encoding, a code page included.
bool textFitsFormat(const char *utf8, qsizetype size, const TextFileFormat &format);

// The format's encoding as the user is told it ("Windows-1252",
// "windows-1250", "ISO-8859-2" ...).
QString encodingName(const TextFileFormat &format);

// Makes the format's encoding the one named (as an XML declaration names it:
// "UTF-8", "ISO-8859-2", "windows-1252" ...); false, and the format as it
// was, for a name the program cannot write.
bool setFormatEncoding(TextFileFormat &format, QByteArrayView name);

// The file bytes of a text held without its final line end (lines joined,
// as readDocumentLines gives them; UTF-8, its line ends as they are) in the
// format, with the final line end when the file had one (a new file: when
// the text is not empty). False (`bytes` unspecified) when the text does not
// fit the format's encoding.
bool encodeDocumentText(const char *utf8, qsizetype size, const TextFileFormat &format, QByteArray &bytes);

// The file bytes of an editor text, which holds the file's final line end
// as readDocumentText gave it: an unedited text gives back the file's bytes.
// A text that no longer ends with a line end (the user typed on its empty
// last line, or took the line end away) gets the file's final line end
// back, so the file's last line keeps the end it was read with; a file that
// had none gets none, and a new file's text gets "\n" unless it is empty.
bool encodeEditorText(const char *utf8, qsizetype size, const TextFileFormat &format, QByteArray &bytes);

// Saves an editor text (see encodeEditorText) to `path` in the format. The new bytes are written
// and synced to a file beside it; only then does the present file become
// its backup (named by backupPathFor, "led.c" gives "led.c.bak") and the new
// one take its place, so the file is never missing or cut short. On failure
// (a full disk, a file that may not be written, a text that does not fit
// the encoding) the file and its ".bak" keep every byte they had and
// `error` says why. A file that already holds exactly these bytes is not
// touched, so its ".bak" keeps the earlier version.
// Writes a text held as readDocumentString gave it (its final line end
// included, see encodeEditorText) to `path` in the format through the one
// checked write routine, without a backup: a text left as it was read gives
// back the file's bytes. A text that does not fit the format's encoding is
// not written (`error` says so), never written with its characters changed,
// nor is a text whose file could not come back the same (readOnlyReason);
// a write that fails leaves the file as it was. A file that already holds
// exactly these bytes is not touched.
bool writeDocumentString(const QString &path, const QString &text, const TextFileFormat &format,
                         QString *error = nullptr);

// `backupPath`: where the previous version goes; empty for backupPathFor's name.
bool saveDocumentTextWithBackup(const QString &path, const char *utf8, qsizetype size, const TextFileFormat &format,
                                QString *error = nullptr, const QString &backupPath = QString());

} // namespace zorvo
