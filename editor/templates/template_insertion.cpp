#include "editor/templates/template_insertion.h"

#include <QApplication>
#include <QMdiArea>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/highlighter_settings.h"
#include "editor/keys/editor_keys.h"
#include "editor/highlight/syntax_highlighter.h"
#include "editor/templates/template_list.h"
#include "editor/templates/templates_window.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"

bool InsertTemplate(CodeEditorWindow *form, int n)
{
    return InsertTemplate(form->textEdit, form->HighlighterData, form->Highlighter, n);
}

bool InsertTemplate(QsciScintilla *e, const HighlighterSettings *data, const SyntaxHighlighter *highlighter, int n)
{
    if (e->isReadOnly() || !data || !data->Templates)
        return false;
    const QStringList body = TemplateBody(*data->Templates, n);
    if (body.isEmpty())
        return false;
    const QString text = TemplateInsertionText(body, InsertionIndent(e), DocumentLineBreak(e));
    const QChar quote = PlaceholderChar(highlighter);
    return InsertIndentedText(e, text, !quote.isNull() && text.contains(quote) ? quote : QChar());
}

void InsertTemplateAndFocus(CodeEditorWindow *form, int n)
{
    InsertTemplate(form, n);
    if (QWidget *main = qobject_cast<QWidget *>(ChildWindow::mainForm()))
        main->update();
    if (QMdiArea *area = form->mdiArea())
        area->setActiveSubWindow(form);
    form->setFocus();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    form->textEdit->setFocus();
}

void InstallCodeEditorTemplates()
{
    codeEditorTools().insertTemplate = InsertTemplateAndFocus;
}

bool EditorHasTemplates(ChildWindow *child, QString &language)
{
    auto *e = qobject_cast<CodeEditorWindow *>(child);
    if (!e || !e->HighlighterData)
        return false;
    language = e->Highlighter ? e->Highlighter->GetLanguageName() : QString();
    return e->HighlighterData->Templates && !e->HighlighterData->Templates->isEmpty();
}

void ShowTemplatesFor(ChildWindow *active, bool visible)
{
    auto *e = qobject_cast<CodeEditorWindow *>(active);
    if (visible && e && e->HighlighterData)
        ShowTemplates(e->HighlighterData, true);
    else
        SetTemplatesVisible(visible);
}
