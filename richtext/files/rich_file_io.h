#pragma once
// Opening, saving and inserting the rich-text editor's files by format: the
// file side of the editor window's openFile, saveFile and Insert File.
//   ".rvf"  the editor's own format (NativeRichFormat)
//   ".rtf"  RTF (RtfReader / RtfWriter); opening sets every style set's
//           spaces-per-tab to 0
//   ".txt"  plain text read and written as the code editor reads and writes
//           it (platform/text_document), in the encoding it was read with
//           (PlainTextFormat makes paragraphs of its lines)
//   other   an HTML page, through the handlers the HTML page code installs
//
// Saving keeps the previous version of an existing file under the backup
// name the caller gives for it (the document's own naming rule) and writes
// through a temporary file: a failed write leaves the old file and its
// backup as they were and is reported with the system's reason; the window
// then keeps the document modified.
#include <QString>
#include <functional>

#include "platform/text_codec.h"
#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"

namespace zorvo {

class RichFileIo
{
public:
    // Files larger than this are refused (outside input).
    static constexpr qint64 MaxFileSize = 512LL * 1024 * 1024;

    enum class Format { Native, Rtf, Text, Html };
    static Format formatOf(const QString &path); // by the extension, ignoring case
    // Reads a whole file of at most MaxFileSize bytes; false with a message otherwise.
    static bool readBounded(const QString &path, QByteArray &bytes, QString *error);
    // What a page whose opening the user cancelled shows, and why it is read-only.
    static QString cancelledMessage(const QString &path);

    struct OpenResult {
        bool ok = true;        // false: nothing or only part of the file could be read
        bool readOnly = false; // the file must not be written over from this document
        QString error;         // a sentence for the user
        Format format = Format::Html;
    };

    // HTML pages are read and written by the HTML page code, which installs
    // these handlers at start-up.
    using HtmlReader = std::function<bool(RichDocument &, const QString &path, QString *error)>;
    // The writer keeps the page's previous version as `backupPath` (when
    // not empty) once the new page is safely on disk; `error` gets a whole
    // sentence naming the file that failed and why.
    using HtmlWriter =
        std::function<bool(RichDocument &, const QString &path, const QString &backupPath, QString *error)>;
    static void setHtmlHandlers(HtmlReader reader, HtmlWriter writer);

    // The picture used for pictures a ".rvf" file cannot supply: "default.bmp"
    // in the program's folder.
    static QByteArray defaultPicture();

    // The file side of opening: clears the document and reads `path` by its
    // format. A missing ".rtf", ".rvf" or ".txt" file leaves the document
    // empty; the style set used is set `styleSetNumber` of `sets`.
    static OpenResult open(RichDocument &doc, StyleSets &sets, const QString &path);

    // Insert File: the items of a file by the dialog's filter (1 the own
    // format, 2 RTF, 3 and 4 text, 5 text in the OEM code page).
    static bool readForInsert(const QString &path, int filterIndex, const StyleSet &styles, RichItemList &items,
                              QString *error);

    struct SaveResult {
        bool ok = true;
        QString error; // "could not write", the file and the system's reason
    };
    // The name under which the previous version of the file `path` is kept
    // (empty: none is kept).
    using BackupName = std::function<QString(const QString &path)>;
    // Saving: the style-set number goes into line 1 of the document
    // properties; `name` is written by its extension, and when it differs
    // from `windowFileName` the window's own file is written too. Each file
    // written keeps its previous version under the name `backupOf` gives.
    static SaveResult save(RichDocument &doc, const QString &name, const QString &windowFileName, int styleSetNumber,
                           const BackupName &backupOf);
    // One file of a save: `path` by its extension, its previous version kept
    // as `backupPath`; false with "could not write ..." in `error`. The
    // document stays modified.
    static bool write(RichDocument &doc, const QString &path, int styleSetNumber, const QString &backupPath,
                      QString *error);

    // The bytes of the document in the format of `path` (not HTML); false
    // with the reason when a ".txt" document holds characters its file's
    // encoding cannot store (see RichDocument::textFileFormat).
    static bool encode(RichDocument &doc, Format format, const QString &path, QByteArray &bytes,
                       QString *error = nullptr);
    // The text a ".txt" save writes, as UTF-8 before its encoding: the
    // window asks about the encoding with it before saving.
    static QByteArray plainText(const RichDocument &doc);

    // "could not write "<path>": <reason>".
    static QString writeError(const QString &path, const QString &reason);

private:
    static void openText(RichDocument &doc, const QString &path, OpenResult &result);
    static bool writeOne(RichDocument &doc, const QString &path, const QString &backupPath, QString *error);
};

} // namespace zorvo
