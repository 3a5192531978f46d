#pragma once
// Before a text file is saved in an encoding other than the one it was read
// in. A file in a code page cannot hold every character that can be typed:
// saving such a text means writing the whole file in UTF-8, which other
// programs then read differently, so the user is asked first. A file whose
// code page is not known (TextFileFormat::guessedEncoding: it was shown as
// Windows-1252 only because its bytes are not UTF-8) gets the same question
// in words that say so: converted, its other letters are written as they
// were shown, which may be a misreading of letters the user never touched,
// so he decides knowing it.
#include <QString>

#include "platform/text_document.h"

class QWidget;

namespace zorvo {

enum class SaveEncoding {
    Keep,   // the text fits the file's encoding: written in it, nothing asked
    Utf8,   // the user agreed to write the whole file in UTF-8
    Cancel, // the user cancelled, or could not be asked: nothing is written
};

// What to write `utf8` (an editor's text for the file `path`, read in
// `format`) in. `mayAsk` is false for a save the program makes by itself
// (when a window is left, on the save timer): such a save never changes an
// encoding and shows nothing; the document stays modified. `declaration`:
// the text names its own encoding (an XML declaration), which a conversion
// changes to UTF-8 with the bytes; the question says so.
SaveEncoding chooseSaveEncoding(const QString &path, const TextFileFormat &format, const char *utf8, qsizetype size,
                                bool mayAsk, QWidget *parent, bool declaration = false);

// The question's text, for tests: for a file whose code page is not known
// (format.guessedEncoding) it says so, and that the file was shown, and is
// converted, as Windows-1252.
QString encodingChangeQuestion(const QString &path, const TextFileFormat &format, bool declaration = false);
QString encodingChangeQuestion(const QString &path, TextEncoding encoding);

} // namespace zorvo
