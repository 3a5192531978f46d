#include "editor/scintilla/text_format_view.h"

#include <Qsci/qsciscintilla.h>

#include "platform/dialog_service.h"

namespace zorvo {

void showTextFileFormat(QsciScintilla *editor, const TextFileFormat &format, const QString &fileName,
                        QWidget *messageParent, const std::function<void(const QString &)> &tell)
{
    editor->setEolMode(format.lineEnd == LineEnd::CrLf ? QsciScintilla::EolWindows
                       : format.lineEnd == LineEnd::Cr ? QsciScintilla::EolMac
                                                       : QsciScintilla::EolUnix);
    if (format.readOnlyReason.isEmpty())
        return;
    editor->setReadOnly(true);
    const QString text = fileName + QStringLiteral(" is opened read-only: ") + format.readOnlyReason;
    if (tell)
        tell(text);
    else
        DialogService::showMessage(text, messageParent);
}

} // namespace zorvo
