#pragma once
// Before a text file is saved in an encoding other than the one it was read
// in. A file in a code page cannot hold every character that can be typed:
// saving such a text means writing the whole file in UTF-8, which other
// programs then read differently, so the user is asked first. A file whose
// code page is not known (TextFileFormat::guessedEncoding: it was shown as
// Windows-1252 only because its bytes are not UTF-8) is never converted: the
// text shown may be a misreading, and converting it would write that
// misreading over letters the user never touched.
#include <QString>

#include "platform/text_document.h"

class QWidget;

namespace zorvo {

enum class SaveEncoding {
    Keep,    // the text fits the file's encoding: written in it, nothing asked
    Utf8,    // the user agreed to write the whole file in UTF-8
    Cancel,  // the user cancelled, or could not be asked: nothing is written
    Refused, // the file's encoding is unknown: nothing is written, the user was told why
};

// What to write `utf8` (an editor's text for the file `path`, read in
// `format`) in. `mayAsk` is false for a save the program makes by itself
// (when a window is left, on the save timer): such a save never changes an
// encoding and shows nothing; the document stays modified. `declaration`:
// the text names its own encoding (an XML declaration), which a conversion
// changes to UTF-8 with the bytes; the question says so.
SaveEncoding chooseSaveEncoding(const QString &path, const TextFileFormat &format, const char *utf8, qsizetype size,
                                bool mayAsk, QWidget *parent, bool declaration = false);

// The texts, for tests.
QString encodingChangeQuestion(const QString &path, const TextFileFormat &format, bool declaration = false);
QString encodingChangeQuestion(const QString &path, TextEncoding encoding);
QString unknownEncodingMessage(const QString &path);

} // namespace zorvo
