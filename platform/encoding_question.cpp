#include "platform/encoding_question.h"

#include "platform/dialog_service.h"

namespace zorvo {

QString encodingChangeQuestion(const QString &path, TextEncoding encoding)
{
    const QString name = encodingName(encoding);
    return QStringLiteral("%1\nThis file was read as %2. The characters typed cannot be written in %2.\n"
                          "Save the whole file in UTF-8 ?")
        .arg(path, name);
}

QString unknownEncodingMessage(const QString &path)
{
    return QStringLiteral("%1\nThe encoding of this file could not be recognised; it was shown as Windows-1252. "
                          "The characters typed cannot be written back without knowing it.\nThe file is not saved.")
        .arg(path);
}

SaveEncoding chooseSaveEncoding(const QString &path, const TextFileFormat &format, const char *utf8, qsizetype size,
                                bool mayAsk, QWidget *parent)
{
    if (textFitsEncoding(utf8, size, format.encoding))
        return SaveEncoding::Keep;
    if (format.guessedEncoding) {
        if (mayAsk)
            DialogService::messageDlg(unknownEncodingMessage(path), DlgType::Warning, mbOK, parent);
        return SaveEncoding::Refused;
    }
    if (!mayAsk)
        return SaveEncoding::Cancel;
    const int answer = DialogService::messageDlg(encodingChangeQuestion(path, format.encoding),
                                                 DlgType::Confirmation, mbYes | mbCancel, parent);
    return answer == mrYes ? SaveEncoding::Utf8 : SaveEncoding::Cancel;
}

} // namespace zorvo
