#include "richtext/jaldoc/jal_doc_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/text_codec.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_writer.h"
#include "richtext/jaldoc/jal_doc_page.h"

namespace zorvo {

namespace JalDocTools {

namespace {

// `error` names the file when it is not the page the failure is told for.
bool writeJalDocText(const QString &path, const QString &text, QString &error, bool namePath)
{
    QString reason;
    if (writeFileAtomically(path, text.toUtf8(), &reason))
        return true;
    error = namePath ? QStringLiteral("Cannot write %1: %2").arg(path, reason) : reason;
    return false;
}

// The style sheet without the lines a page save adds (the style-set number
// and the page colour): the documentation page names no style set.
QString plainStyleSheet(const StyleSet &styles)
{
    QStringList kept;
    for (const QString &line : HtmlWriter::styleSheet(styles, 0).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("STYLESET{")) && !line.startsWith(QLatin1String("BODY{")))
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

} // namespace

bool generateJalDoc(RichTextEditorWindow *window)
{
    const QFileInfo page(window->fileName);
    const QString folder = page.absolutePath();
    const QString source = folder + QLatin1Char('/') + page.completeBaseName() + QStringLiteral(".jal");
    const QFileInfo sourceInfo(source);
    QByteArray bytes;
    QString error;
    if (!sourceInfo.isFile())
        error = QStringLiteral("The JAL source %1 does not exist.").arg(source);
    else if (sourceInfo.size() > JalDocPage::MaxSourceBytes)
        error = QStringLiteral("The JAL source %1 is too large.").arg(source);
    else if (!RichFileIo::readBounded(source, bytes, &error) && error.isEmpty())
        error = QStringLiteral("Cannot read %1").arg(source);
    if (!error.isEmpty()) {
        DialogService::showMessage(error, window);
        return false;
    }

    JalDocPage doc;
    doc.lines = splitLines(decodeText(bytes));
    doc.sourceFileName = sourceInfo.fileName();
    doc.sourceFolder = folder + QLatin1Char('/');
    doc.sourceDate = sourceInfo.lastModified().date();
    doc.findInclude = [folder](const QString &name) {
        JalDocPage::IncludedFile file;
        // The name is given in lower case; the folder's file may not be.
        const QStringList hits = QDir(folder).entryList({name}, QDir::Files | QDir::Hidden);
        const QString hit = hits.contains(name) ? name : (hits.isEmpty() ? QString() : hits.first());
        if (!hit.isEmpty()) {
            file.found = true;
            file.fileName = hit;
            file.date = QFileInfo(folder + QLatin1Char('/') + hit).lastModified().date();
        }
        return file;
    };
    doc.build();

    RichDocument &rich = window->document();
    StyleSet styles = rich.styleSet();
    styles.backgroundColor = JalDocPage::PageColor;
    if (styles.textStyles.size() > 2) {
        styles.textStyles[1].font.color = JalDocPage::HeadingColor;
        styles.textStyles[2].font.color = JalDocPage::SubheadingColor;
    }
    window->showView(0);
    rich.clear();
    rich.setStyleSet(styles);
    rich.setItems(doc.items());
    rich.htmlPage().title = doc.title();
    window->htmlTitleEdit->setText(doc.title());

    // Beside the source, under its name, the path's case kept.
    const QString target = folder + QLatin1Char('/') + page.completeBaseName() + QStringLiteral(".html");
    HtmlWriteOptions options;
    options.title = doc.title();
    options.pagePath = target;
    // The style sheet first: when it cannot be written the page stays as it
    // was. The page is the window's own: its owner writes it.
    return window->writeOwnFile(target, [&](QString *reason) {
        return writeJalDocText(folder + QStringLiteral("/rvf.css"), plainStyleSheet(styles), *reason, true)
               && writeJalDocText(target, HtmlWriter::write(rich.items(), styles, options), *reason, false);
    });
}

void install()
{
    RichTextEditorWindow::hooks().generateJalDoc = [](RichTextEditorWindow *window) { generateJalDoc(window); };
}

} // namespace JalDocTools

} // namespace zorvo
