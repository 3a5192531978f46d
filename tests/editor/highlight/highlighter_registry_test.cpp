// Highlighter registry, per-language settings and the editors' lexers.
#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/lexers.h"
#include "editor/highlight/python_highlighter.h"
#include "editor/highlight/word_list_highlighter.h"
#include "platform/ini_file.h"

#include <QTemporaryDir>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <memory>

using namespace zorvo;

namespace {

// Checks how a file extension or document type is turned into a shared highlighter, how that
// highlighter's settings are loaded, and how both reach a QScintilla editor. A lookup gives a row
// number; the row leads to the highlighter and to its settings record, and loading the row fills
// both from an ini file and from word-list files in the program folder. Fixture tests get a new
// registry whose program folder is an empty temporary one, so the word lists found there are those
// the test wrote itself. The editor tests then apply a language and read styles back from
// Scintilla. One test outside the fixture loads the word lists in the source tree's resources
// folder instead.
struct Registry : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        reg = std::make_unique<HighlighterRegistry>();
        registerStandardHighlighters(*reg);
        reg->setProgramDir(dir.path());
    }
    // The extension is given without its dot. The name comes from the highlighter of the row
    // found, so two rows that share one highlighter give the same answer here; tests that must
    // tell such rows apart compare row numbers.
    QString lang(const QString &ext, ItemKind type) const
    {
        return reg->highlighterAt(reg->findEntry(ext, type))->getLanguageName();
    }
    void writeFile(const QString &name, const QByteArray &data)
    {
        // The QFile closes when the function returns, so the bytes are on disk before a following
        // loadLanguage reads them. A failed open ends only this helper; the calling test goes on
        // with its failure recorded.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Declared before the registry, so it is destroyed after it: the folder outlives the object
    // that was pointed at it.
    QTemporaryDir dir;
    std::unique_ptr<HighlighterRegistry> reg;
};

// Positions count bytes, not characters. The cast picks the SendScintilla overload that takes
// plain numbers.
int lexerStyleAt(QsciScintilla &ed, int pos) { return int(ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos)); }
// Asks Scintilla itself and not the lexer object, so a colour that was changed in the model but
// never passed on to the editor shows up as a difference.
BgrColor foreOf(QsciScintilla &ed, int style)
{
    return BgrColor(ed.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, (unsigned long)style));
}

} // namespace

TEST_F(Registry, LookupByTypeAndExtension)
{
    // Rows are addressed by fixed numbers further on (1, 13, 14), so a row added or moved in the
    // registration makes those tests look at another language. The count is checked first to catch
    // that early.
    ASSERT_EQ(reg->Count(), 29);
    struct C { QString ext; ItemKind type; QString language; } cases[] = {
        {"asm", ItemKind::None, "68HC11 Assembler"}, // entered twice: the later row wins
        {"asm", ItemKind::PicAssembler, "PIC assembler"},
        {"INC", ItemKind::None, "Object Pascal"},
        {"jal", ItemKind::None, "JAL"},
        {"txt", ItemKind::JalMain, "JAL"}, // type 3 shares type 4's entry
        {"x", ItemKind::MatLabMain, "MatLab"},
        {"x", ItemKind::SignalWorkbench, "Python"},
        {"py", ItemKind::PythonMain, "Python"}, // no entry for 62: by extension
        {"pyw", ItemKind::PythonMain, "General"},
        {"unknown", ItemKind::None, "General"},
        {"", ItemKind::None, "General"},
        {"Htt", ItemKind::None, "HTML"},
        {"xslt", ItemKind::None, "XML"},
        {"cmd", ItemKind::None, "MS-DOS Batch"},
        {"m", ItemKind::None, "MatLab"},
        {"x8p", ItemKind::None, "TI-Basic"},
        {"b87", ItemKind::None, "B87"},
        {"xcb", ItemKind::None, "General"}, // XCSB and PICbsc are held, not registered
        {"bsc", ItemKind::None, "General"},
    };
    // A type that has a row of its own wins over the extension: "txt" with JalMain gives JAL.
    // Without such a row the extension decides, in any letter case ("INC", "Htt"), and an
    // extension that matches nothing ends at General.
    for (const C &c : cases)
        EXPECT_EQ(lang(c.ext, c.type), c.language) << c.ext.toStdString() << " " << int(c.type);
    EXPECT_EQ(reg->findEntry("vbs", ItemKind::None), 14);
    // The same language is reached at row 14 by extension and at row 13 by type. Which of the two
    // rows is used matters for the loaded flag, as the VBScript test shows.
    EXPECT_EQ(reg->findEntry("", ItemKind::VbScript), 13);
    // One component under two types: its Tag is the later record.
    EXPECT_EQ(reg->highlighterAt(13), reg->highlighterAt(14));
    EXPECT_EQ(reg->highlighterAt(13)->Tag, reg->getHLData(14));
    EXPECT_EQ(reg->heldHighlighters().size(), 2);
}

TEST_F(Registry, LanguageSettingsLoadOnceAndRereadAfterSave)
{
    // Mixed line ends on purpose: the carriage return after "forever" must not become part of the
    // word, or it would never match. The words are also out of order, because the list is expected
    // back sorted.
    writeFile("JAL_keywords.txt", "var\nforever\r\nloop\n");
    writeFile("JAL_commands.txt", "delay_1ms\n");
    writeFile("JAL_macros.txt", "B _ b text\nA some text\n");
    writeFile("JAL_templates.txt", "if|if then\n");
    IniFile ini(dir.filePath("s.ini"));
    // The digit in the key is the attribute's index, and the reserved word is attribute 7, so A7
    // holds its style bits and F7 its foreground colour. No key is written for the comment
    // attribute, which is how its default italic is checked below.
    ini.writeInteger("SynJALSyn1", "A7", fsBold | fsUnderline);
    ini.writeInteger("SynJALSyn1", "F7", 0x0000FF);
    ini.writeBool("SynJALSyn1_extras", "Macros", true);
    ini.writeInteger("SynJALSyn1_extras", "tab_color_main", 0x123456);

    const int entry = reg->findEntry("jal", ItemKind::None);
    auto *jal = qobject_cast<WordListHighlighter *>(reg->highlighterAt(entry));
    HighlighterSettings *d = reg->loadLanguage(entry, ini);
    // The returned record is the one the highlighter's Tag points to, so callers that hold only
    // the highlighter see the same macros, templates and tab colours.
    ASSERT_EQ(d, jal->Tag);
    EXPECT_TRUE(d->Loaded);
    EXPECT_EQ(jal->keyWords(), (QStringList{"forever", "loop", "var"}));
    EXPECT_EQ(jal->Commands(), QStringList{"delay_1ms"});
    EXPECT_EQ(*d->Macros, (QStringList{"A some text", "B _ b text"}));
    EXPECT_EQ(*d->Templates, QStringList{"if|if then"});
    EXPECT_EQ(jal->Attribute(WordListHighlighter::aReservedWord).Style, fsBold | fsUnderline);
    EXPECT_EQ(jal->Attribute(WordListHighlighter::aReservedWord).foreground, 0x0000FF);
    EXPECT_EQ(jal->Attribute(WordListHighlighter::aComment).Style, fsItalic);  // missing keys keep the value
    EXPECT_TRUE(d->macrosEnabled);
    EXPECT_FALSE(d->proposalsEnabled);
    EXPECT_EQ(d->tabColorMain, 0x123456);
    // Only tab_color_main was written; the other tab colour must keep its default and not fall to
    // zero.
    EXPECT_EQ(d->tabColorNormal, clInfoBk);

    // Loaded: a changed file is not read again until the record is cleared.
    writeFile("JAL_keywords.txt", "end\n");
    reg->loadLanguage(entry, ini);
    EXPECT_EQ(jal->keyWords().size(), 3);
    // Clearing the flag is the way to force a reread. The same call two lines above still gave the
    // three old words, although the file by then held only "end".
    d->Loaded = false;
    reg->loadLanguage(entry, ini);
    EXPECT_EQ(jal->keyWords(), QStringList{"end"});
    // A missing word-list file leaves the list as it was.
    QFile::remove(dir.filePath("JAL_commands.txt"));
    // Needed for the check to mean something: with the flag still set nothing would be read, and
    // the old command would survive whether or not a missing file is handled.
    d->Loaded = false;
    reg->loadLanguage(entry, ini);
    EXPECT_EQ(jal->Commands(), QStringList{"delay_1ms"});
}

TEST_F(Registry, VbscriptFoundByTypeRereadsEveryTime)
{
    IniFile ini(dir.filePath("s.ini"));
    reg->loadLanguage(13, ini);
    // Rows 13 and 14 share one highlighter whose Tag is row 14's record. Loading through row 13
    // therefore marks row 14's record and leaves row 13's own flag false, so that flag never holds
    // back the next load by type.
    EXPECT_FALSE(reg->getHLData(13)->Loaded);
    EXPECT_TRUE(reg->getHLData(14)->Loaded);
}

TEST_F(Registry, SettingsRoundTripThroughTheIniFile)
{
    const QString path = dir.filePath("s.ini");
    {
        // The inner block ends this object before a second one opens the same path, so everything
        // checked afterwards has gone through the file on disk.
        IniFile ini(path);
        // A key that the writer does not know. It has to be gone afterwards, which shows that the
        // section is emptied before the new values are written.
        ini.writeString("edit_SynJALSyn1", "stale", "1");
        EditorSettings s;
        s.fontName = "DejaVu Sans Mono";
        s.fontSize = 12;
        // 16 lies just above the four bits that are kept, so fsBold plus 16 comes back as fsBold
        // alone.
        s.fontStyle = fsBold | 16;  // only the low four bits are kept
        s.tabWidth = 4;
        s.rightEdge = 100;
        s.Options = eoBitTabsToSpaces;
        s.gutterColor = clBtnFace;
        s.gutterShowLineNumbers = true;
        HighlighterRegistry::writeEditorSettings(ini, "SynJALSyn1", s);
        auto *py = reg->highlighterAt(reg->findEntry("py", ItemKind::None));
        py->setAttributeForeground(PythonHighlighter::aString, 0x00FF00);
        HighlighterRegistry::writeAttributes(ini, py);
        HighlighterSettings d;
        d.proposalsEnabled = true;
        d.tabColorNormal = 0xABCDEF;
        HighlighterRegistry::writeExtras(ini, "SynPythonSyn1", &d);
        ASSERT_TRUE(ini.updateFile());
    }
    IniFile ini(path);
    EXPECT_FALSE(ini.valueExists("edit_SynJALSyn1", "stale"));
    // The keys are compared as a full list, in the order they were written. A new setting in
    // writeEditorSettings has to be added here as well.
    EXPECT_EQ(ini.readSection("edit_SynJALSyn1"),
              (QStringList{"RMC", "BGC", "FC", "FST", "FN", "FS", "Options", "tabw", "rm", "GC", "Gsn", "Gvs"}));
    const EditorSettings back = HighlighterRegistry::readEditorSettings(ini, "SynJALSyn1", EditorSettings{});
    EXPECT_EQ(back.fontName, "DejaVu Sans Mono");
    EXPECT_EQ(back.fontSize, 12);
    EXPECT_EQ(back.fontStyle, fsBold);
    EXPECT_EQ(back.tabWidth, 4);
    EXPECT_EQ(back.rightEdge, 100);
    EXPECT_EQ(back.Options, eoBitTabsToSpaces);
    EXPECT_EQ(back.gutterColor, clBtnFace);
    EXPECT_TRUE(back.gutterShowLineNumbers);
    // aString is attribute 11, hence the 11 in both keys. The fallback 0 differs from the expected
    // green, so a missing F11 would fail the check.
    EXPECT_EQ(ini.readInteger("SynPythonSyn1", "F11", 0), 0x00FF00);
    EXPECT_EQ(ini.readInteger("SynPythonSyn1", "B11", 0), clNone);
    HighlighterSettings d;
    HighlighterRegistry::readExtras(ini, "SynPythonSyn1", &d);
    EXPECT_TRUE(d.proposalsEnabled);
    EXPECT_EQ(d.tabColorNormal, 0xABCDEF);
    // Options is not taken from the editor when missing.
    EditorSettings cur;
    cur.Options = 7;
    // The section does not exist, so the other fields would come from the settings passed in; the
    // 7 given for Options must not come through.
    EXPECT_EQ(HighlighterRegistry::readEditorSettings(ini, "edit_none", cur).Options, 0);
}

TEST_F(Registry, MacroLinesAreFilteredAndWordListFilesStayInTheFolder)
{
    const QStringList memo{"a first", "1_ second", "ab dropped", "b", "x_y dropped", "  c third  ", "A later", "A FIRST"};
    // A line stays when its one-character key is followed by a blank, or by "_" and a blank. So
    // "ab", a lone "b" and "x_y" go, while "  c third  " is trimmed and its key capitalised to "C
    // third". "a first" and "A FIRST" count as the same line, of which the later spelling is left,
    // and the result is sorted.
    EXPECT_EQ(HighlighterRegistry::filterMacroLines(memo), (QStringList{"1_ second", "A FIRST", "A later", "C third"}));
    // The slash in the language name has to be replaced in the file name; left in, it would point
    // into a subfolder "Tcl" instead of naming a file in the program folder.
    HighlighterSettings *tcl = reg->getHLData(reg->findLanguage("Tcl/Tk"));
    ASSERT_TRUE(reg->saveMacros(tcl, {"q quit"}));
    EXPECT_TRUE(QFile::exists(dir.filePath("Tcl_Tk_macros.txt")));
}

TEST_F(Registry, SnapshotRestoresAttributesForCancel)
{
    auto *jal = reg->highlighterAt(1);
    // The snapshot is a copy: the two changes below go to the live attributes and must not reach
    // it, or restoring would bring nothing back.
    const auto saved = jal->saveAttributes();
    jal->setAttributeForeground(0, 0x010203);
    jal->setAttributeStyle(1, fsBold);
    jal->restoreAttributes(saved);
    EXPECT_EQ(jal->saveAttributes(), saved);
    jal->stripBackgrounds();
    for (const auto &a : jal->Attributes())
        EXPECT_EQ(a.Background, clNone);
    // Stripping sets each background to clNone but remembers the former ones, so the blank's own
    // default colour can return without a reload.
    jal->restoreBackgrounds();
    EXPECT_EQ(jal->Attribute(WordListHighlighter::aSpace).Background, clGradientActiveCaption);
}

// ------------------------------------------------------------------ editors

TEST_F(Registry, JalEditorColoursKeywordsAndEachEditorHasItsOwnLexer)
{
    writeFile("JAL_keywords.txt", "var\nforever\nloop\n");
    IniFile ini(dir.filePath("s.ini"));
    ini.writeInteger("SynJALSyn1", "F7", 0x0000C0);
    QsciScintilla a, b;
    const HighlighterApplied ra = applyHighlighter(*reg, ini, &a, "jal", ItemKind::None);
    // The first editor finds JAL by its extension, the second by its type with no extension. Both
    // must end at one shared highlighter, while each gets a lexer of its own.
    const HighlighterApplied rb = applyHighlighter(*reg, ini, &b, "", ItemKind::JalSource);
    EXPECT_EQ(ra.languageCaption, "JAL");
    EXPECT_EQ(ra.settingsCaption, "JAL Settings");
    ASSERT_NE(a.lexer(), nullptr);
    EXPECT_NE(a.lexer(), b.lexer());
    EXPECT_EQ(editorHighlighter(&a), editorHighlighter(&b));

    a.setText("var byte x -- note\n");
    b.setText("forever loop\n");
    // Scintilla styles text only when it is needed, for instance for painting, and these editors
    // are never shown. Colouring from 0 to -1, the end of the text, forces it before the styles
    // are read.
    a.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    b.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    EXPECT_EQ(lexerStyleAt(a, 0), WordListHighlighter::aReservedWord);
    // "byte" stays an identifier because the keyword file written above does not list it.
    EXPECT_EQ(lexerStyleAt(a, 4), WordListHighlighter::aIdentifier);
    EXPECT_EQ(lexerStyleAt(a, 11), WordListHighlighter::aComment);
    EXPECT_EQ(foreOf(a, WordListHighlighter::aReservedWord), 0x0000C0);
    EXPECT_EQ(lexerStyleAt(b, 0), WordListHighlighter::aReservedWord);

    // A colour changed in the shared model reaches every editor of the language.
    ra.highlighter->setAttributeForeground(WordListHighlighter::aReservedWord, 0x00A000);
    EXPECT_EQ(foreOf(a, WordListHighlighter::aReservedWord), 0x00A000);
    EXPECT_EQ(foreOf(b, WordListHighlighter::aReservedWord), 0x00A000);
    EXPECT_TRUE(a.lexer()->font(WordListHighlighter::aReservedWord).bold());
    EXPECT_TRUE(a.lexer()->font(WordListHighlighter::aComment).italic());

    // Applying again replaces this editor's lexer and leaves the other alone.
    QsciLexer *bLexer = b.lexer();
    applyHighlighter(*reg, ini, &a, "py", ItemKind::None);
    EXPECT_EQ(b.lexer(), bLexer);
    EXPECT_EQ(editorHighlighter(&a)->getLanguageName(), "Python");
}

TEST_F(Registry, BlockCommentStateCarriesToFollowingLines)
{
    IniFile ini(dir.filePath("s.ini"));
    QsciScintilla ed;
    applyHighlighter(*reg, ini, &ed, "jal", ItemKind::None);
    ed.setText("a\nb\nc */ d\ne\n");
    ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    EXPECT_EQ(lexerStyleAt(ed, 4), WordListHighlighter::aIdentifier);  // "c"
    ed.insertAt("/* ", 0, 0);                               // opens a comment on the first line
    ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    const int c = int(ed.positionFromLineIndex(2, 0));
    EXPECT_EQ(lexerStyleAt(ed, c), WordListHighlighter::aComment);
    EXPECT_EQ(lexerStyleAt(ed, int(ed.positionFromLineIndex(2, 5))), WordListHighlighter::aIdentifier);  // "d"
    EXPECT_EQ(lexerStyleAt(ed, int(ed.positionFromLineIndex(3, 0))), WordListHighlighter::aIdentifier);  // "e"
}

TEST_F(Registry, PackLanguagesUseTheComponentsLexers)
{
    IniFile ini(dir.filePath("s.ini"));
    struct C { QString ext; ItemKind type; int sciLexer; } cases[] = {
        {"html", ItemKind::None, 4}, {"vbs", ItemKind::None, 28}, {"bas", ItemKind::None, 8},
        {"src", ItemKind::None, 34}, {"iss", ItemKind::None, 76}, {"sql", ItemKind::None, 7},
    };
    for (const C &c : cases) {
        QsciScintilla ed;
        applyHighlighter(*reg, ini, &ed, c.ext, c.type);
        ASSERT_NE(ed.lexer(), nullptr) << c.ext.toStdString();
        // The number is read back from the editor, which shows that the lexer was really attached
        // and not merely created.
        EXPECT_EQ(ed.SendScintilla(QsciScintillaBase::SCI_GETLEXER), c.sciLexer) << c.ext.toStdString();
        EXPECT_GT(editorHighlighter(&ed)->attributeCount(), 3);
    }
    QsciScintilla plain;
    const auto r = applyHighlighter(*reg, ini, &plain, "txt", ItemKind::None);
    EXPECT_EQ(r.languageCaption, "General");
    // General has no lexer at all, so code that works on an editor's lexer must expect null for
    // plain text.
    EXPECT_EQ(plain.lexer(), nullptr);
}

TEST_F(Registry, StoredLookIsAppliedToTheEditor)
{
    IniFile ini(dir.filePath("s.ini"));
    EditorSettings s;
    s.tabWidth = 5;
    s.rightEdge = 72;
    s.Options = eoBitTabsToSpaces | eoBitShowSpecialChars;
    s.gutterVisible = false;
    HighlighterRegistry::writeEditorSettings(ini, "SynPythonSyn1", s);
    QsciScintilla ed;
    // The ini object that was just written is used directly and never saved, so the values come
    // from its memory.
    applyHighlighter(*reg, ini, &ed, "", ItemKind::SignalWorkbench);
    EXPECT_EQ(ed.tabWidth(), 5);
    EXPECT_EQ(ed.edgeColumn(), 72);
    EXPECT_FALSE(ed.indentationsUseTabs());
    EXPECT_EQ(ed.whitespaceVisibility(), QsciScintilla::WsVisible);
    EXPECT_EQ(ed.marginWidth(0), 0);
    // Reads the options back from the editor's own state, so both bits must survive the way in and
    // the way out.
    EXPECT_EQ(currentEditorSettings(&ed).Options, eoBitTabsToSpaces | eoBitShowSpecialChars);
}

TEST(ShippedWordLists, KeywordsOfTheOwnLanguagesAreLowerCaseAndLoad)
{
    HighlighterRegistry reg;
    registerStandardHighlighters(reg);
    reg.setProgramDir(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources");
    const IniFile ini(QString{});
    struct C { QString ext; ItemKind type; QByteArray line; } cases[] = {
        {"jal", ItemKind::None, "FOREVER loop"},
        {"", ItemKind::PicAssembler, "movlw 5"},
        {"m", ItemKind::None, "function y"}};
    for (const C &c : cases) {
        const int entry = reg.findEntry(c.ext, c.type);
        reg.loadLanguage(entry, ini);
        auto *own = qobject_cast<WordListHighlighter *>(reg.highlighterAt(entry));
        ASSERT_NE(own, nullptr);
        // Loading keeps the old list when a file is missing, so a wrong folder would go unnoticed
        // and the loop below would pass over an empty list. The size check prevents that.
        EXPECT_GT(own->keyWords().size(), 10);
        // Words in a text are matched in lower case, so an entry with a capital would never be
        // coloured.
        for (const QString &w : own->keyWords())
            EXPECT_EQ(w, w.toLower());
        // Starts outside any block comment, whatever state the highlighter was left in, so the
        // first word is judged as code.
        own->resetRangeState();
        own->startLine(c.line, 0);
        EXPECT_EQ(own->tokenKind(), qtKey) << c.line.constData();
    }
}

TEST_F(Registry, CompilerAndBatchSettingsAreReadForTheirDocumentTypesOnly)
{
    IniFile ini(dir.filePath("s.ini"));
    QList<ItemKind> calls;
    // Takes the place of the real reader of compiler settings and notes the type it is called
    // with.
    reg->LoadCompilerSettings = [&](ItemKind type, const IniFile &) { calls.append(type); };
    QsciScintilla ed;
    applyHighlighter(*reg, ini, &ed, "jal", ItemKind::None); // by extension only: no compiler sets
    // The call before has already loaded the language. With the flag left set, the next call would
    // skip the reading and the hook would not run.
    reg->getHLData(reg->findEntry("jal", ItemKind::None))->Loaded = false;
    applyHighlighter(*reg, ini, &ed, "jal", ItemKind::JalMain);
    applyHighlighter(*reg, ini, &ed, "", ItemKind::BatchFile);
    applyHighlighter(*reg, ini, &ed, "", ItemKind::BatchFile); // loaded: not again
    // JalMain arrives as JalSource because the two share one row. The first call, by extension,
    // adds nothing, and neither does the second batch call, whose language is already loaded.
    EXPECT_EQ(calls, (QList<ItemKind>{ItemKind::JalSource, ItemKind::BatchFile}));
}

TEST_F(Registry, RealFilesAreStyledToTheEndThroughTheLexer)
{
    IniFile ini(dir.filePath("s.ini"));
    struct C { QString path; QString ext; ItemKind type; } cases[] = {
        {"/usr/lib/python3.11/typing.py", "py", ItemKind::None},
        {"/usr/share/gputils/header/p16f877a.inc", "inc", ItemKind::PicAssembler},
    };
    for (const C &c : cases) {
        QFile f(c.path);
        // Not every machine has these files; a missing one is passed over without failing the
        // test.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QsciScintilla ed;
        ed.setUtf8(true);
        applyHighlighter(*reg, ini, &ed, c.ext, c.type);
        const QByteArray text = f.readAll();
        // The raw bytes go in without a detour through QString, so Scintilla's positions can be
        // compared with the byte length of the file.
        ed.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, text.constData());
        ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
        // A lexer that gives up early, or loses count on a multi-byte character, would leave the
        // styled end short of the text's length.
        EXPECT_EQ(ed.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), long(text.size())) << c.path.toStdString();
    }
}
