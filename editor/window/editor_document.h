#pragma once
// The code editor's file handling without any widget: which kind a file opens
// as, how its text is read into lines (keeping encoding and line ends) and
// written back with a ".bak" copy of the previous version.
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/text_codec.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

struct EditorFileFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnd lineEnd = LineEnd::Lf;
    bool finalLineEnd = true; // the last line ends with a line end
};

// The kind a document of kind 0 gets from its extension ("jal" 4, "asm" 53,
// "m" 52, "py" 27, "txt" 2; any other 0). The extension is compared in lower case.
ItemKind kindForExtension(const QString &ext);

// Whether two names are the same document: exact absolute paths (case kept).
bool sameDocumentPath(const QString &a, const QString &b);

// Reads a text file into lines (line ends "\r\n", "\n" or "\r"). A missing
// file gives no lines, the new-file format and true.
bool readDocumentLines(const QString &path, QStringList &lines, EditorFileFormat &format,
                       QString *error = nullptr);

// The bytes of `lines` in the format. A Windows-1252 text holding characters
// the code page cannot store is written as UTF-8 instead (format is updated),
// so nothing typed is lost.
QByteArray encodeDocumentLines(const QStringList &lines, EditorFileFormat &format);

// Saves `lines` to `path`. The new text is written and synced to a file
// beside it; only then does the present file become its backup (named by
// backupPathFor, "led.c" gives "led.c.bak") and the new one take its place,
// so the file is never missing or cut short. On failure (a full disk, a file
// that may not be written) the file and its ".bak" keep every byte they had
// and `error` gives the system's reason. A file that already holds exactly
// these bytes is not touched, so its ".bak" keeps the earlier version.
bool saveDocumentWithBackup(const QString &path, const QStringList &lines, EditorFileFormat &format,
                            QString *error = nullptr);

// Reads a text file as the editor shows it, straight as UTF-8 bytes: every
// line end ("\r\n", "\n" or "\r") becomes "\n" and a final line end is
// dropped, the same text that readDocumentLines gives joined by "\n". The
// encoding and line end are found on the raw bytes; a big file is never
// held as UTF-16 or as a list of lines. A missing file gives an empty text,
// the new-file format and true.
bool readDocumentText(const QString &path, QByteArray &utf8, EditorFileFormat &format, QString *error = nullptr);

// The same text as readDocumentText, handed to `take` in pieces of at most
// about three times `pieceSize` bytes, so that a big file is never held whole
// beside the editor's own copy. The file is read twice: first for its
// encoding, line end and final line end, then for the text. `reserve` gets an
// upper bound of the whole text's size before the first piece. A file that
// changes size between the two reads is read whole instead. On false, pieces
// may already have been taken.
bool readDocumentTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                              const std::function<void(const char *, qsizetype)> &take, EditorFileFormat &format,
                              QString *error = nullptr, qsizetype pieceSize = 1 << 20);

// The file bytes of an editor text (UTF-8, lines ended by "\n") in the
// format, as encodeDocumentLines gives them for the same lines: the line end
// of the format, a final line end when the format has one, and a
// Windows-1252 text that the code page cannot hold written as UTF-8
// (format is updated).
QByteArray encodeDocumentText(const char *utf8, qsizetype size, EditorFileFormat &format);

// saveDocumentWithBackup for an editor text (see encodeDocumentText).
bool saveDocumentTextWithBackup(const QString &path, const char *utf8, qsizetype size, EditorFileFormat &format,
                                QString *error = nullptr);

// Every tab replaced by `tabWidth` blanks.
QString expandTabs(const QString &text, int tabWidth);

// A compiler listing (".asm" holding "datahi_set") reformatted for reading:
// code lines in columns, source lines boxed, the head dropped.
QStringList formatCompilerListing(const QStringList &lines);

} // namespace zorvo
