#include "editor/highlight/apply_highlighter.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/lexers.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"

namespace {
const char *const kGutterColorProperty = "zorvoGutterColor";
}

SyntaxHighlighter *EditorHighlighter(const QsciScintilla *editor)
{
    const HighlighterBinding *b = HighlighterBinding::of(editor ? editor->lexer() : nullptr);
    return b ? b->Model() : nullptr;
}

int OptionsToBits(const QsciScintilla *editor)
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

void ApplyEditorOptions(QsciScintilla *editor, int bits)
{
    editor->setTabIndents(bits & eoBitSmartTabs);
    editor->setAutoIndent(true);
    editor->setIndentationsUseTabs(!(bits & eoBitTabsToSpaces));
    const bool special = bits & eoBitShowSpecialChars;
    editor->setWhitespaceVisibility(special ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    editor->setEolVisibility(special);
}

EditorSettings CurrentEditorSettings(const QsciScintilla *editor)
{
    EditorSettings s;
    s.RightEdgeColor = qcolorToTColor(editor->edgeColor());
    // An editor not set up here yet starts from the code font and black text.
    QFont font = codeFont(s.FontName, s.FontSize, 0);
    QColor text = tcolorToQColor(s.FontColor);
    if (const HighlighterBinding *b = HighlighterBinding::of(editor->lexer())) {
        font = b->BaseFont();
        text = b->BaseColor();
    } else if (editor->property(kGutterColorProperty).isValid()) {
        font = editor->font();
        text = editor->color();
    }
    s.FontColor = qcolorToTColor(text);
    s.FontName = font.family();
    s.FontSize = font.pointSize() > 0 ? font.pointSize() : s.FontSize;
    s.FontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0)
                  | (font.strikeOut() ? fsStrikeOut : 0);
    s.Options = OptionsToBits(editor);
    s.TabWidth = editor->tabWidth();
    s.RightEdge = editor->edgeColumn();
    const QVariant gc = editor->property(kGutterColorProperty);
    if (gc.isValid())
        s.GutterColor = gc.toInt();
    s.GutterShowLineNumbers = editor->marginLineNumbers(1);
    s.GutterVisible = editor->marginWidth(0) > 0;
    return s;
}

void ApplyEditorSettings(QsciScintilla *editor, const EditorSettings &s)
{
    const QFont font = codeFont(s.FontName, s.FontSize, s.FontStyle);
    const QColor text = tcolorToQColor(s.FontColor);
    if (HighlighterBinding *b = HighlighterBinding::of(editor->lexer())) {
        b->SetBase(font, text, b->BasePaper());
    } else {
        editor->setFont(font);
        editor->setColor(text);
    }
    editor->setEdgeMode(QsciScintilla::EdgeLine);
    editor->setEdgeColor(tcolorToQColor(s.RightEdgeColor));
    editor->setEdgeColumn(s.RightEdge);
    editor->setTabWidth(s.TabWidth);
    ApplyEditorOptions(editor, s.Options);
    editor->setProperty(kGutterColorProperty, int(s.GutterColor));
    editor->setMarginsBackgroundColor(tcolorToQColor(s.GutterColor));
    editor->setMarginsFont(font);
    // The gutter: the marks (bookmarks, doc links) at its left edge, where a
    // click on them lands, then the line numbers.
    editor->setMarginType(0, QsciScintilla::SymbolMargin);
    editor->setMarginMarkerMask(0, 0x01FFFFFF);
    editor->setMarginLineNumbers(1, s.GutterShowLineNumbers);
    editor->setMarginMarkerMask(1, 0);
    editor->setMarginWidth(0, s.GutterVisible ? 18 : 0);
    if (s.GutterVisible && s.GutterShowLineNumbers)
        editor->setMarginWidth(1, QStringLiteral("000000"));
    else
        editor->setMarginWidth(1, 0);
    editor->update();
}

HighlighterApplied ApplyHighlighter(HighlighterRegistry &registry, const IniFile &ini, QsciScintilla *editor,
                                     const QString &ext, ItemKind docType)
{
    HighlighterApplied result;
    if (!editor || registry.Count() == 0)
        return result;
    const int entry = registry.FindEntry(ext, docType);
    SyntaxHighlighter *hl = registry.HighlighterAt(entry);
    result.Entry = entry;
    result.Highlighter = hl;
    result.LanguageCaption = hl->GetLanguageName();
    result.SettingsCaption = result.LanguageCaption + QStringLiteral(" Settings");

    // The stored look of the language, read against what the editor shows now.
    const EditorSettings current = CurrentEditorSettings(editor);

    QsciLexer *old = editor->lexer();
    const bool oldIsOurs = HighlighterBinding::of(old) && old->parent() == editor;
    QsciLexer *lexer = createLexerFor(hl, editor);
    editor->setLexer(lexer);
    if (oldIsOurs && old != lexer)
        delete old;
    editor->SendScintilla(QsciScintillaBase::SCI_HIDESELECTION, 0UL);

    ApplyEditorSettings(editor, HighlighterRegistry::ReadEditorSettings(ini, hl->ComponentName(), current));

    result.Data = registry.LoadLanguage(entry, ini, docType);
    if (!result.Data)
        result.Data = hl->Tag;
    if (lexer)
        editor->recolor();
    return result;
}

HighlighterApplied ApplyHighlighter(QsciScintilla *editor, const QString &ext, ItemKind docType)
{
    HighlighterRegistry &registry = highlighterRegistry();
    // Without a file of its own the registry uses the program's settings file.
    const IniFile ini(registry.IniFileName().isEmpty() ? ::IniFileName : registry.IniFileName());
    return ApplyHighlighter(registry, ini, editor, ext, docType);
}
