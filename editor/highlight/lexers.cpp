/*
 * Turns a shared highlighter model into a lexer that one Scintilla editor can use. createLexerFor
 * picks either a TokenLexer, which asks the model for tokens line by line, or a Scintilla lexer
 * chosen by key, then hangs a HighlighterBinding under it that copies the model's fonts and
 * colours into the lexer's styles. Afterwards the model's changed signal drives both: the binding
 * restyles and the TokenLexer recolours the text. In the other direction, fillPackAttributes seeds
 * a pack model from the default look of a temporary lexer of the same kind.
 */
#include "editor/highlight/lexers.h"

#include <QFontDatabase>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexertcl.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/pack_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"

namespace zorvo {

// An empty or uninstalled family falls back to the system's fixed-pitch font. The family name is
// matched in any case.
QFont codeFont(const QString &family, int pointSize, int styleBits)
{
    QFont f;
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        f = QFont(family);
    else
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A size of zero or less keeps the size the chosen font already has.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    // Each flag is set both ways, so a bold or italic system font is reset when its bit is
    // missing.
    f.setBold(styleBits & fsBold);
    f.setItalic(styleBits & fsItalic);
    f.setUnderline(styleBits & fsUnderline);
    f.setStrikeOut(styleBits & fsStrikeOut);
    return f;
}

// ------------------------------------------------------------------ binding

HighlighterBinding::HighlighterBinding(QsciLexer *lexer, SyntaxHighlighter *model)
    : QObject(lexer), m_lexer(lexer), m_model(model)
{
    // The name is the key by which of() finds this object among the lexer's children, so both
    // strings must stay equal. Being a child also means the binding dies with the lexer, which
    // keeps m_lexer valid for its whole life.
    setObjectName(QStringLiteral("highlighterBinding"));
    m_font = codeFont(QStringLiteral("Courier New"), 10, 0);
    // This covers later changes alone; the creator calls applyAttributes once itself to give the
    // lexer its first look.
    connect(model, &SyntaxHighlighter::changed, this, &HighlighterBinding::applyAttributes);
}

HighlighterBinding *HighlighterBinding::of(const QsciLexer *lexer)
{
    return lexer ? lexer->findChild<HighlighterBinding *>(QStringLiteral("highlighterBinding"),
                                                           Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// Stores all three values before applying, so the lexer is restyled once with a consistent set.
// Bold, italic, underline and strike-out in the font are dropped by applyAttributes.
void HighlighterBinding::setBase(const QFont &font, const QColor &text, const QColor &paper)
{
    m_font = font;
    m_text = text;
    m_paper = paper;
    applyAttributes();
}

// A negative scintillaStyle means the attribute's index serves as its style number, which is how
// TokenLexer styles text. For example, attribute 3 with -1 maps to style 3, while one with 11 maps
// to style 11.
int HighlighterBinding::styleOf(const SyntaxHighlighter *model, int i)
{
    const int s = model->Attribute(i).scintillaStyle;
    return s >= 0 ? s : i;
}

void HighlighterBinding::applyAttributes()
{
    // The model is held weakly and may be destroyed before the lexer; the last applied look then
    // stays.
    if (!m_model)
        return;
    // A background on the "Space" attribute replaces the base paper for the whole editor. With
    // white paper and a yellow Space, an attribute whose Background is clNone comes out yellow,
    // and one with its own colour keeps it.
    QColor paper = m_paper;
    const int space = m_model->AttributeIndex(QStringLiteral("Space"));
    if (space >= 0 && m_model->Attribute(space).Background != clNone)
        paper = bgrToQColor(m_model->Attribute(space).Background);
    QFont base = m_font;
    // Cleared so that a bold base font doesn't make every style bold; the flags come from each
    // attribute's Style.
    base.setBold(false);
    base.setItalic(false);
    base.setUnderline(false);
    base.setStrikeOut(false);
    m_lexer->setDefaultFont(base);
    m_lexer->setDefaultColor(m_text);
    m_lexer->setDefaultPaper(paper);
    // The editor's own style 0 and the styles without an attribute take the base look.
    m_lexer->setFont(base, -1);
    m_lexer->setColor(m_text, -1);
    m_lexer->setPaper(paper, -1);
    // Has to follow the calls with -1 above, since those write to all styles and would wipe out
    // the attributes' own looks.
    for (int i = 0; i < m_model->attributeCount(); ++i) {
        const HighlighterAttribute &a = m_model->Attribute(i);
        const int style = styleOf(m_model, i);
        QFont f = base;
        f.setBold(a.Style & fsBold);
        f.setItalic(a.Style & fsItalic);
        f.setUnderline(a.Style & fsUnderline);
        f.setStrikeOut(a.Style & fsStrikeOut);
        m_lexer->setFont(f, style);
        m_lexer->setColor(a.foreground == clNone ? m_text : bgrToQColor(a.foreground), style);
        m_lexer->setPaper(a.Background == clNone ? paper : bgrToQColor(a.Background), style);
    }
}

// ------------------------------------------------------------------ token lexer

TokenLexer::TokenLexer(SyntaxHighlighter *model, QObject *parent)
    : QsciLexerCustom(parent), m_model(model), m_language(model->getLanguageName().toUtf8())
{
    // The set is kept in a member because wordCharacters() hands out a raw pointer into it.
    // Letters, digits and underscore apply unless the model is a WordListHighlighter, which
    // supplies its own set.
    auto updateWordChars = [this] {
        m_wordChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
        if (auto *own = qobject_cast<WordListHighlighter *>(m_model.data()))
            m_wordChars = own->identifierChars().toLatin1();
    };
    updateWordChars();
    connect(model, &SyntaxHighlighter::changed, this, [this, updateWordChars] {
        updateWordChars();
        // Word lists may have changed: colour the whole text again.
        if (QsciScintilla *ed = editor())
            ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    });
}

// Styles are attribute indexes here, so any number outside the attribute list gives an empty text,
// which QScintilla takes as an unused style.
QString TokenLexer::description(int style) const
{
    if (m_model && style >= 0 && style < m_model->attributeCount())
        return m_model->Attribute(style).Name;
    return {};
}

const char *TokenLexer::wordCharacters() const
{
    return m_wordChars.constData();
}

// Colours whole lines from the one holding start. Each line's closing range state is stored as its
// Scintilla line state, which lets a later call resume in the middle of a multi-line construct
// without reading the text from the top.
void TokenLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || !m_model)
        return;
    using B = QsciScintillaBase;
    const int lineCount = int(ed->SendScintilla(B::SCI_GETLINECOUNT));
    int line = int(ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)start));
    const int lastLine = int(ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)end));
    // The state the previous line ended in; the first line has none before it and starts from 0.
    int range = line > 0 ? int(ed->SendScintilla(B::SCI_GETLINESTATE, (unsigned long)(line - 1))) : 0;
    // Styling begins at the line start even when start lies inside the line, because the model
    // tokenizes complete lines. The position is set once and then moves on by the lengths given to
    // setStyling, so the tokens of a line must cover it without gaps, line end included.
    startStyling(int(ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)line)));
    QByteArray bytes;
    for (; line < lineCount; ++line) {
        const int len = int(ed->SendScintilla(B::SCI_LINELENGTH, (unsigned long)line));
        bytes.resize(len + 1);
        ed->SendScintilla(B::SCI_GETLINE, (unsigned long)line, static_cast<void *>(bytes.data()));
        bytes.resize(len);
        // The carried state has to be in place before startLine, which begins tokenizing in it.
        m_model->setRangeState(range);
        m_model->startLine(bytes, line);
        while (!m_model->atLineEnd()) {
            const int attr = m_model->tokenAttribute();
            // A token without an attribute takes style 0.
            setStyling(m_model->tokenEnd() - m_model->tokenStart(), attr < 0 ? 0 : attr);
            m_model->nextToken();
        }
        range = m_model->rangeState();
        const int old = int(ed->SendScintilla(B::SCI_GETLINESTATE, (unsigned long)line));
        ed->SendScintilla(B::SCI_SETLINESTATE, (unsigned long)line, long(range));
        // Past the requested lines, go on only while the carried state changes.
        if (line >= lastLine && old == range)
            break;
    }
}

// ------------------------------------------------------------------ named lexers

NamedScintillaLexer::NamedScintillaLexer(const char *lexerName, const char *language, QList<StyleName> styles,
                                           QList<QByteArray> keywordSets, bool caseSensitive, QObject *parent)
    : QsciLexer(parent), m_lexerName(lexerName), m_language(language), m_styles(std::move(styles)),
      m_keywords(std::move(keywordSets)), m_caseSensitive(caseSensitive)
{
    for (const StyleName &s : m_styles) {
        // The colour constants carry no alpha byte; fromRgb ignores alpha and gives an opaque
        // colour.
        setColor(QColor::fromRgb(s.color), s.style);
        QFont f = defaultFont(s.style);
        f.setBold(s.fontBits & fsBold);
        f.setItalic(s.fontBits & fsItalic);
        setFont(f, s.style);
    }
}

QString NamedScintillaLexer::description(int style) const
{
    for (const StyleName &s : m_styles)
        if (s.style == style)
            return QString::fromLatin1(s.name);
    return {};
}

// The pointer refers to bytes held by this lexer and stays valid as long as it lives. A set number
// out of range or an empty list gives nullptr, meaning no words.
const char *NamedScintillaLexer::keywords(int set) const
{
    // Scintilla numbers the sets from 1 here; set 1 is its first word list.
    if (set >= 1 && set <= m_keywords.size() && !m_keywords[set - 1].isEmpty())
        return m_keywords[set - 1].constData();
    return nullptr;
}

namespace {

using SN = NamedScintillaLexer::StyleName;
constexpr QRgb kText = 0x000000, kComment = 0x808080, kKey = 0x000080, kString = 0xC00000, kNumber = 0x0000C0,
               kPre = 0x800080, kOther = 0x008080;

// Shared by "vb" and "vbscript". The numbers are the ones Scintilla's lexer assigns to text, so
// they can't be rearranged freely; the names become attribute names through fillPackAttributes.
QList<SN> basicStyles()
{
    return {{0, "Default", kText, 0},     {1, "Comment", kComment, fsItalic}, {2, "Number", kNumber, 0},
            {3, "Keyword", kKey, fsBold}, {4, "String", kString, 0},          {5, "Preprocessor", kPre, 0},
            {6, "Operator", kText, 0},    {7, "Identifier", kText, 0},        {8, "Date", kOther, 0},
            {9, "Unclosed String", kString, 0}};
}

QList<SN> asmStyles()
{
    return {{0, "Default", kText, 0},          {1, "Comment", kComment, fsItalic},     {2, "Number", kNumber, 0},
            {3, "String", kString, 0},         {4, "Operator", kText, 0},             {5, "Identifier", kText, 0},
            {6, "CPU Instruction", kKey, fsBold}, {7, "Math Instruction", kKey, 0},    {8, "Register", kOther, 0},
            {9, "Directive", kPre, 0},         {10, "Directive Operand", kPre, 0},     {11, "Comment Block", kComment, fsItalic},
            {12, "Character", kString, 0},     {13, "Unclosed String", kString, 0},    {14, "Extended Instruction", kKey, 0}};
}

QList<SN> innoStyles()
{
    return {{0, "Default", kText, 0},          {1, "Comment", kComment, fsItalic},   {2, "Keyword", kKey, fsBold},
            {3, "Parameter", kOther, 0},       {4, "Section", kKey, fsBold},         {5, "Preprocessor", kPre, 0},
            {6, "Inline Expansion", kPre, 0},  {7, "Pascal Comment", kComment, fsItalic}, {8, "Pascal Keyword", kKey, fsBold},
            {9, "User Keyword", kKey, 0},      {10, "Double-quoted String", kString, 0}, {11, "Single-quoted String", kString, 0},
            {12, "Identifier", kText, 0}};
}

// Words are in lower case because Scintilla's VB lexers lower-case a word before looking it up.
// The blank ending each piece matters: without it "end" and "erase" would join into "enderase".
const char *const vbKeywords =
    "and as boolean byref byte byval call case class const currency dim do double each else elseif empty end "
    "erase error exit explicit false for function get goto if imp in integer is let like long loop lset me mod "
    "new next not nothing null object on option optional or preserve private property public redim rem resume "
    "rset select set single static step stop string sub then to true type until variant wend while with xor";

} // namespace

// Keys are compared exactly, case included, and an unknown one gives nullptr. Without a parent the
// caller owns the result.
QsciLexer *createPackLexer(const QString &key, QObject *parent)
{
    if (key == QLatin1String("html"))
        return new QsciLexerHTML(parent);
    if (key == QLatin1String("batch"))
        return new QsciLexerBatch(parent);
    if (key == QLatin1String("css"))
        return new QsciLexerCSS(parent);
    if (key == QLatin1String("properties"))
        return new QsciLexerProperties(parent);
    if (key == QLatin1String("pascal"))
        return new QsciLexerPascal(parent);
    if (key == QLatin1String("javascript"))
        return new QsciLexerJavaScript(parent);
    if (key == QLatin1String("cpp"))
        return new QsciLexerCPP(parent);
    if (key == QLatin1String("tcl"))
        return new QsciLexerTCL(parent);
    if (key == QLatin1String("xml"))
        return new QsciLexerXML(parent);
    if (key == QLatin1String("csharp"))
        return new QsciLexerCSharp(parent);
    if (key == QLatin1String("java"))
        return new QsciLexerJava(parent);
    if (key == QLatin1String("sql"))
        return new QsciLexerSQL(parent);
    if (key == QLatin1String("vbscript"))
        return new NamedScintillaLexer("vbscript", "MS VBScript", basicStyles(), {vbKeywords}, false, parent);
    if (key == QLatin1String("vb"))
        return new NamedScintillaLexer("vb", "Visual Basic", basicStyles(), {vbKeywords}, false, parent);
    if (key == QLatin1String("asm"))
        return new NamedScintillaLexer("asm", "Assembler", asmStyles(), {}, false, parent);
    if (key == QLatin1String("inno"))
        return new NamedScintillaLexer(
            "inno", "Inno Setup Script", innoStyles(),
            {"code components custommessages dirs files icons ini installdelete langoptions languages messages "
             "registry run setup tasks types uninstalldelete uninstallrun"},
            false, parent);
    return nullptr;
}

// For an unknown key the highlighter is left untouched.
void fillPackAttributes(PackHighlighter *hl)
{
    QsciLexer *lexer = createPackLexer(hl->lexerKey());
    if (!lexer)
        return;
    const QColor paper = lexer->defaultPaper();
    for (int style = 0; style < 128; ++style) {
        // Unnamed numbers are gaps in the lexer's styles. Skipping them makes attribute indexes
        // drift from style numbers: if 4 is the first gap, style 5 becomes attribute 4, which is
        // why the style number is passed along below.
        const QString name = lexer->description(style);
        if (name.isEmpty())
            continue;
        const QFont f = lexer->font(style);
        const int bits = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0)
                         | (f.strikeOut() ? fsStrikeOut : 0);
        const QColor bg = lexer->paper(style);
        // A background equal to the default paper or white is recorded as clNone, so that the
        // style follows the editor's paper in applyAttributes instead of fixing its own.
        hl->addPackAttribute(name, bits, qcolorToBgr(lexer->color(style)),
                             bg == paper || bg == QColor(Qt::white) ? clNone : qcolorToBgr(bg), style);
    }
    hl->finishAttributes();
    delete lexer;
}

QsciLexer *createLexerFor(SyntaxHighlighter *model, QObject *parent)
{
    if (!model)
        return nullptr;
    QsciLexer *lexer = nullptr;
    // A model with its own tokenizer takes precedence; a pack model goes by its key. Anything
    // else, or a key without a lexer, ends in nullptr.
    if (model->hasTokenizer())
        lexer = new TokenLexer(model, parent);
    else if (auto *pack = qobject_cast<PackHighlighter *>(model))
        lexer = createPackLexer(pack->lexerKey(), parent);
    if (!lexer)
        return nullptr;
    // Not leaked: the lexer is its parent and deletes it, and others reach it through
    // HighlighterBinding::of.
    auto *binding = new HighlighterBinding(lexer, model);
    binding->applyAttributes();
    return lexer;
}

} // namespace zorvo
