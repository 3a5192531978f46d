/*
 * Decides which encoding a text is saved in: it is kept when the text fits, and otherwise the user
 * is asked through DialogService whether to convert the whole file to UTF-8. The wording is built
 * separately from the decision, so it can be checked without opening a dialog.
 */
#include "platform/encoding_question.h"

#include "platform/dialog_service.h"

namespace zorvo {

QString encodingChangeQuestion(const QString &path, const TextFileFormat &format, bool declaration)
{
    const QString declarationToo =
        declaration ? QStringLiteral("Its encoding declaration is changed to UTF-8 with it.\n") : QString();
    // Both texts are filled with the multi-argument arg(), which replaces in a single pass, so a
    // path that itself contains "%2" is left as it is.
    if (format.guessedEncoding) {
        // What the letters shown are is not known: the user hears that they
        // are converted as they were shown, before he agrees.
        return QStringLiteral("%1\nThe code page of this file is not known; it was shown as Windows-1252. "
                              "The characters typed cannot be written in Windows-1252.\n%2"
                              "Save the whole file in UTF-8, converting it from Windows-1252 as it is shown ?")
            .arg(path, declarationToo);
    }
    const QString name = encodingName(format);
    return QStringLiteral("%1\nThis file was read as %2. The characters typed cannot be written in %2.\n%3"
                          "Save the whole file in UTF-8 ?")
        .arg(path, name, declarationToo);
}

// Builds a format in which only the encoding is set; the other fields keep their defaults, and no
// declaration is mentioned.
QString encodingChangeQuestion(const QString &path, TextEncoding encoding)
{
    TextFileFormat format;
    format.encoding = encoding;
    return encodingChangeQuestion(path, format);
}

SaveEncoding chooseSaveEncoding(const QString &path, const TextFileFormat &format, const char *utf8, qsizetype size,
                                bool mayAsk, QWidget *parent, bool declaration)
{
    // The fit is tested before mayAsk, so an automatic save still goes through whenever the text
    // can be written as it is.
    if (textFitsFormat(utf8, size, format))
        return SaveEncoding::Keep;
    if (!mayAsk)
        return SaveEncoding::Cancel;
    const int answer = DialogService::messageDlg(encodingChangeQuestion(path, format, declaration),
                                                 DlgType::Confirmation, mbYes | mbCancel, parent);
    // Only an explicit Yes converts. Closing the box, or a test without a prepared answer, gives
    // mrCancel, and nothing is written.
    return answer == mrYes ? SaveEncoding::Utf8 : SaveEncoding::Cancel;
}

} // namespace zorvo
