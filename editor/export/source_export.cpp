#include "editor/export/source_export.h"

#include <QFileInfo>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "editor/export/html_export.h"
#include "editor/export/source_packer.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

HtmlExportRequest htmlExportRequestOf(QsciScintilla *editor)
{
    using B = QsciScintillaBase;
    HtmlExportRequest r;
    const long length = editor->SendScintilla(B::SCI_GETLENGTH);
    // Every line styled now, not only the ones that were on screen.
    editor->SendScintilla(B::SCI_COLOURISE, 0UL, long(-1));
    const auto *text = reinterpret_cast<const char *>(editor->SendScintilla(B::SCI_GETCHARACTERPOINTER));
    r.source = QByteArray(text, length);
    r.sourceStyles.resize(length);
    for (qsizetype i = 0; i < length; ++i)
        r.sourceStyles[i] = char(editor->SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));

    QsciLexer *lexer = editor->lexer();
    const QFont base = lexer ? lexer->defaultFont() : editor->font();
    r.fontFamily = base.family();
    r.fontPointSize = base.pointSize() > 0 ? base.pointSize() : 0;
    r.text = lexer ? lexer->defaultColor() : editor->color();
    r.paper = lexer ? lexer->defaultPaper() : editor->paper();
    if (!lexer)
        return r;
    for (int style = 0; style < 256; ++style) {
        const QString name = lexer->description(style);
        if (name.isEmpty())
            continue;
        HtmlExportStyle s;
        s.number = style;
        s.name = name;
        s.foreground = lexer->color(style);
        s.background = lexer->paper(style);
        const QFont f = lexer->font(style);
        s.bold = f.bold();
        s.italic = f.italic();
        s.underline = f.underline();
        r.styles << s;
    }
    return r;
}

QString exportDocumentAsHtml(CodeEditorWindow *form)
{
    const ItemKind kind = form->kind;
    const QString name = QFileInfo(form->fileName).fileName();
    const QString target = HtmlExport::targetFor(form->fileName, kind);
    HtmlExportRequest request = htmlExportRequestOf(form->textEdit);
    // The file ends with a line end where it had one, even when the editor's
    // last line was typed on (see encodeEditorText).
    if (form->fileFormat().finalLineEnd && !request.source.isEmpty() && !request.source.endsWith('\n')) {
        request.source += '\n';
        request.sourceStyles += '\0';
    }
    request.title = HtmlExport::titleFor(name, kind);
    request.firstLineHtml = HtmlExport::downloadLinks(name, kind);
    const QByteArray page = HtmlExport::page(request);

    QString error;
    if (!writeFileAtomically(target, page, &error)) {
        DialogService::showMessage(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + error, form);
        return {};
    }
    if (isJalKind(kind)) {
        // The documentation page of the source, made by the rich-text editor.
        const QFileInfo doc(form->fileName);
        form->requestFile = doc.path() + QLatin1Char('/') + doc.completeBaseName() + QStringLiteral(".html");
        form->sendToMain(ccOpenHtmlDoc);
    } else {
        DialogService::showMessage(QStringLiteral("File exported as HTML:\n") + target, form);
        form->requestFile = target;
        form->postToMain(ccAddToTree);
    }
    return target;
}

PackOptions &packOptions()
{
    static PackOptions options;
    return options;
}

bool packSourcesInZip(CodeEditorWindow *form)
{
    form->rebuildCodeTree(true);
    QStringList names;
    for (int i = 0; i < form->codeTree.topLevelCount(); ++i)
        names << form->codeTree.topLevel(i)->caption;
    const QFileInfo doc(form->fileName);
    const bool jal = isJalKind(form->kind);
    const QString mainPath = jal && !jalMainPath.isEmpty() ? jalMainPath : doc.absolutePath();
    const QString libPath = jal ? jalLibPath : QString();
    QStringList files = SourcePacker::packList(names, mainPath, libPath);
    if (files.isEmpty())
        files << doc.absoluteFilePath();

    SourcePacker packer(globalSevenZipProgram());
    packer.setTimeout(packOptions().timeoutMs);
    ProgramWaitDialog wait(form);
    wait.setShowDelay(packOptions().showWaitAfterMs);
    const QString archive = SourcePacker::archiveFor(form->fileName);
    packer.setRunner([&](const QString &program, const QStringList &args, const RunOptions &options) {
        return wait.run(QStringLiteral("Packing ") + archive, program, args, options);
    });
    const PackOutcome outcome = packer.pack(form->fileName, files);
    switch (outcome.status) {
    case PackOutcome::Ok:
    case PackOutcome::Cancelled:
        break;
    case PackOutcome::ProgramMissing:
        DialogService::showMessage(QStringLiteral("Zip compression program not found"), form);
        break;
    default:
        DialogService::showMessage(QStringLiteral("The zip-file ") + archive + QStringLiteral(" was not made:\n")
                                       + outcome.detail,
                                   form);
        break;
    }
    return outcome.ok();
}

void installCodeEditorExport()
{
    codeEditorTools().exportAsHtml = exportDocumentAsHtml;
}

} // namespace zorvo
