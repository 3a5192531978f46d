#include "editor/highlight/apply_highlighter.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/lexers.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
const char *const kGutterColorProperty = "zorvoGutterColor";
}

SyntaxHighlighter *editorHighlighter(const QsciScintilla *editor)
{
    const HighlighterBinding *b = HighlighterBinding::of(editor ? editor->lexer() : nullptr);
    return b ? b->model() : nullptr;
}

int optionsToBits(const QsciScintilla *editor)
{
    int bits = 0;
    if (editor->tabIndents())
        bits |= eoBitSmartTabs;
    if (!editor->indentationsUseTabs())
        bits |= eoBitTabsToSpaces;
    if (editor->whitespaceVisibility() != QsciScintilla::WsInvisible)
        bits |= eoBitShowSpecialChars;
    return bits;
}

void applyEditorOptions(QsciScintilla *editor, int bits)
{
    editor->setTabIndents(bits & eoBitSmartTabs);
    editor->setAutoIndent(true);
    editor->setIndentationsUseTabs(!(bits & eoBitTabsToSpaces));
    const bool special = bits & eoBitShowSpecialChars;
    editor->setWhitespaceVisibility(special ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    editor->setEolVisibility(special);
}

EditorSettings currentEditorSettings(const QsciScintilla *editor)
{
    EditorSettings s;
    s.rightEdgeColor = qcolorToBgr(editor->edgeColor());
    // An editor not set up here yet starts from the code font and black text.
    QFont font = codeFont(s.fontName, s.fontSize, 0);
    QColor text = bgrToQColor(s.fontColor);
    if (const HighlighterBinding *b = HighlighterBinding::of(editor->lexer())) {
        font = b->baseFont();
        text = b->baseColor();
    } else if (editor->property(kGutterColorProperty).isValid()) {
        font = editor->font();
        text = editor->color();
    }
    s.fontColor = qcolorToBgr(text);
    s.fontName = font.family();
    s.fontSize = font.pointSize() > 0 ? font.pointSize() : s.fontSize;
    s.fontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0)
                  | (font.strikeOut() ? fsStrikeOut : 0);
    s.Options = optionsToBits(editor);
    s.tabWidth = editor->tabWidth();
    s.rightEdge = editor->edgeColumn();
    const QVariant gc = editor->property(kGutterColorProperty);
    if (gc.isValid())
        s.gutterColor = gc.toInt();
    s.gutterShowLineNumbers = editor->marginLineNumbers(1);
    s.gutterVisible = editor->marginWidth(0) > 0;
    return s;
}

void applyEditorSettings(QsciScintilla *editor, const EditorSettings &s)
{
    const QFont font = codeFont(s.fontName, s.fontSize, s.fontStyle);
    const QColor text = bgrToQColor(s.fontColor);
    if (HighlighterBinding *b = HighlighterBinding::of(editor->lexer())) {
        b->setBase(font, text, b->basePaper());
    } else {
        editor->setFont(font);
        editor->setColor(text);
    }
    editor->setEdgeMode(QsciScintilla::EdgeLine);
    editor->setEdgeColor(bgrToQColor(s.rightEdgeColor));
    editor->setEdgeColumn(s.rightEdge);
    editor->setTabWidth(s.tabWidth);
    applyEditorOptions(editor, s.Options);
    editor->setProperty(kGutterColorProperty, int(s.gutterColor));
    editor->setMarginsBackgroundColor(bgrToQColor(s.gutterColor));
    editor->setMarginsFont(font);
    // The gutter: the marks (bookmarks, doc links) at its left edge, where a
    // click on them lands, then the line numbers.
    editor->setMarginType(0, QsciScintilla::SymbolMargin);
    editor->setMarginMarkerMask(0, 0x01FFFFFF);
    editor->setMarginLineNumbers(1, s.gutterShowLineNumbers);
    editor->setMarginMarkerMask(1, 0);
    editor->setMarginWidth(0, s.gutterVisible ? 18 : 0);
    if (s.gutterVisible && s.gutterShowLineNumbers)
        editor->setMarginWidth(1, QStringLiteral("000000"));
    else
        editor->setMarginWidth(1, 0);
    editor->update();
}

HighlighterApplied applyHighlighter(HighlighterRegistry &registry, const IniFile &ini, QsciScintilla *editor,
                                     const QString &ext, ItemKind docType)
{
    HighlighterApplied result;
    if (!editor || registry.Count() == 0)
        return result;
    const int entry = registry.findEntry(ext, docType);
    SyntaxHighlighter *hl = registry.highlighterAt(entry);
    result.Entry = entry;
    result.highlighter = hl;
    result.languageCaption = hl->getLanguageName();
    result.settingsCaption = result.languageCaption + QStringLiteral(" Settings");

    // The stored look of the language, read against what the editor shows now.
    const EditorSettings current = currentEditorSettings(editor);

    QsciLexer *old = editor->lexer();
    const bool oldIsOurs = HighlighterBinding::of(old) && old->parent() == editor;
    QsciLexer *lexer = createLexerFor(hl, editor);
    editor->setLexer(lexer);
    if (oldIsOurs && old != lexer)
        delete old;
    editor->SendScintilla(QsciScintillaBase::SCI_HIDESELECTION, 0UL);

    applyEditorSettings(editor, HighlighterRegistry::readEditorSettings(ini, hl->componentName(), current));

    result.Data = registry.loadLanguage(entry, ini, docType);
    if (!result.Data)
        result.Data = hl->Tag;
    if (lexer)
        editor->recolor();
    return result;
}

HighlighterApplied applyHighlighter(QsciScintilla *editor, const QString &ext, ItemKind docType)
{
    HighlighterRegistry &registry = highlighterRegistry();
    // Without a file of its own the registry uses the program's settings file.
    const IniFile ini(registry.settingsPath().isEmpty() ? zorvo::settingsPath : registry.settingsPath());
    return applyHighlighter(registry, ini, editor, ext, docType);
}

} // namespace zorvo
