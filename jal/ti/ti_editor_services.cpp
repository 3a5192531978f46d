#include "jal/ti/ti_editor_services.h"

#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_text.h"
#include "jal/ti/ti_token_table.h"

void InstallTiEditorServices()
{
    CodeEditorWindow::hooks().convert8xpToText = [](const QString &program, const QString &textFile) {
        return TiProgramFile::convertToText(program, textFile, TiTokenTable::shared());
    };
    DocumentConverters::setConverter(
        51, DocumentConverter{[](QStringList &lines, const QString &) { TiText::removeTokenListings(lines); }, {}});
}
