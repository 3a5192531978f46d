/*
 * Turns the index of a template line into an edit of the text, and lets the main window ask an
 * editor about its templates. A click travels as command 52 to a CodeEditorWindow, which calls
 * whatever codeEditorTools().insertTemplate holds, so installCodeEditorTemplates must have run
 * before the first command. The overload for a form only unpacks its editor, language record and
 * highlighter; the overload on the bare editor does the work.
 */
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

namespace zorvo {

bool insertTemplate(CodeEditorWindow *form, int n)
{
    return insertTemplate(form->textEdit, form->highlighterData, form->highlighter, n);
}

bool insertTemplate(QsciScintilla *e, const HighlighterSettings *data, const SyntaxHighlighter *highlighter, int n)
{
    if (e->isReadOnly() || !data || !data->Templates)
        return false;
    const QStringList body = templateBody(*data->Templates, n);
    if (body.isEmpty())
        return false;
    const QString text = templateInsertionText(body, insertionIndent(e), documentLineBreak(e));
    const QChar quote = placeholderChar(highlighter);
    // The placeholder character is passed on only when the text holds it; otherwise a null QChar
    // says that there is no placeholder to select.
    return insertIndentedText(e, text, !quote.isNull() && text.contains(quote) ? quote : QChar());
}

void insertTemplateAndFocus(CodeEditorWindow *form, int n)
{
    insertTemplate(form, n);
    if (QWidget *main = qobject_cast<QWidget *>(ChildWindow::mainForm()))
        main->update();
    if (QMdiArea *area = form->mdiArea())
        area->setActiveSubWindow(form);
    // The button's click made the templates window the active one: the
    // keyboard goes back to the editor's own window.
    form->window()->activateWindow();
    form->setFocus();
    // Pending events run between the two focus changes, with user input held back until later, so
    // the text is the last to ask for the focus.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    form->textEdit->setFocus();
}

void installCodeEditorTemplates()
{
    codeEditorTools().insertTemplate = insertTemplateAndFocus;
}

bool editorHasTemplates(ChildWindow *child, QString &language)
{
    auto *e = qobject_cast<CodeEditorWindow *>(child);
    if (!e || !e->highlighterData)
        return false;
    // Set before the list is tested: a language without templates returns false but still gives
    // its name.
    language = e->highlighter ? e->highlighter->getLanguageName() : QString();
    return e->highlighterData->Templates && !e->highlighterData->Templates->isEmpty();
}

void showTemplatesFor(ChildWindow *active, bool visible)
{
    auto *e = qobject_cast<CodeEditorWindow *>(active);
    if (visible && e && e->highlighterData)
        showTemplates(e->highlighterData, true);
    else
        setTemplatesVisible(visible);
}

} // namespace zorvo
