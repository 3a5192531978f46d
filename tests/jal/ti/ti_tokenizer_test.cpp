// TI-84 BASIC text to token bytes: single lines with the optimiser on and off,
// whole programs with procedures, includes, messages and listings, and the
// code explorer the tokenizer and the source scan fill.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "editor/code_tree/code_tree_model.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_text.h"
#include "jal/ti/ti_token_table.h"
#include "jal/ti/ti_tokenizer.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::writeAll;

namespace {

const TiTokenTable &tokenizerTokenTable()
{
    static const TiTokenTable t = [] {
        TiTokenTable tt;
        EXPECT_TRUE(tt.load(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/TI_Basic_codes.ini"));
        return tt;
    }();
    return t;
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// The token bytes of a whole program (no header).
QByteArray programBytes(const QStringList &program, QList<TiLogLine> *log = nullptr,
                        const QString &document = "/nowhere/prog.8xpR", CodeTreeModel *explorer = nullptr)
{
    TiTokenizer t(tokenizerTokenTable(), explorer);
    t.buffer = QByteArray(TiProgramFile::HeaderSize, '\0');
    QStringList lines = program;
    t.tokenizeProgram(program, lines, false, document);
    if (log)
        *log = t.log;
    return t.buffer.mid(TiProgramFile::HeaderSize);
}

QStringList logTexts(const QList<TiLogLine> &log)
{
    QStringList out;
    for (const TiLogLine &l : log)
        out << l.text;
    return out;
}

} // namespace

TEST(TiTokenizerTest, LinesWithTheOptimiserOnAndOff)
{
    struct Case {
        const char *line;
        bool optimize;
        QByteArray bytes;
        const char *listing;
        const char *notes;
    };
    const Case cases[] = {
        // The closing quote at the line end is dropped; the listing shows it with "-".
        {"Disp \"HI\"", true, hex("DE2A48493F"), " DE 2A 48 49-2A ", ""},
        {"Disp \"HI\"", false, hex("DE2A48492A3F"), " DE 2A 48 49 2A ", ""},
        // ")" before the arrow goes while optimising.
        {"(A+1)→B", true, hex("1041703104423F"), " 10 41 70 31-11 04 42 ", ""},
        {"(A+1)→B", false, hex("104170311104423F"), " 10 41 70 31 11 04 42 ", ""},
        // A run of closers before the arrow goes whole; one before ":" too.
        {"max(A,(B))→C:Disp C)", true, hex("19412B10420443" "3EDE43" "3F"),
         " 19 41 2B 10 42-11-11 04 43 3E DE 43-11 ", ""},
        // ")" inside a string stays; only the closing quote goes.
        {"Disp \"A)\"", true, hex("DE2A41113F"), " DE 2A 41 11-2A ", ""},
        // The multiplication sign goes outside strings only.
        {"2*A", true, hex("32413F"), " 32-82 41 ", ""},
        {"2*A", false, hex("3282413F"), " 32 82 41 ", ""},
        {"Disp \"2*A\"", true, hex("DE2A3282413F"), " DE 2A 32 82 41-2A ", ""},
        // A line ending in "|" is kept open: no newline.
        {"Disp 1|", true, hex("DE31"), " DE 31 ", ""},
        // The 54 pair: no newline and "--" while optimising.
        {"TA", true, hex("5441"), " 54 41 --", ""},
        {"TA", false, hex("54413F"), " 54 41 ", ""},
        {"pause", true, hex("D83F"), " D8 ", ""},
        {"PAUSE", true, hex("D83F"), " D8 ", ""},
        // Commands match in any case; a lower-case letter is its own token.
        {"disp a", true, hex("DEBBB03F"), " DE =BBB0 ", "Lowercase characters used | "},
        {"If A", true, hex("CE413F"), " CE 41 ", "Possible replace IF by arithmetic | "},
        {"Goto A", true, hex("D7413F"), " D7 41 ", "GOTO found | "},
        // Escapes, with and without closing "%%"; the reader's text of an
        // unknown second byte writes both bytes.
        {"%%41", true, hex("413F"), " 41 ", ""},
        {"%%41%%", true, hex("413F"), " 41 ", ""},
        {"%%5C%%%%0A%%", true, hex("5C0A3F"), " 5C 0A ", ""},
        {"%%BB%%%%BB%%A", true, hex("BBBB413F"), " BB BB 41 ", ""},
        // Comments and listings behind the line are cut.
        {"Disp A ; show A", true, hex("DE413F"), " DE 41 ", ""},
        {"Disp A                                  ;: DE 41 ", true, hex("DE413F"), " DE 41 ", ""},
        {"   ", true, {}, " ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.optimize ? " optimised" : " plain"));
        TiTokenizer t(tokenizerTokenTable());
        t.scan.optimizeOn = c.optimize;
        QString listing, notes;
        EXPECT_TRUE(t.tokenizeLine(c.line, listing, notes));
        EXPECT_EQ(t.buffer.toHex(' ').toUpper(), c.bytes.toHex(' ').toUpper());
        EXPECT_EQ(listing, QString::fromUtf8(c.listing));
        EXPECT_EQ(notes, QString::fromUtf8(c.notes));
    }
}

TEST(TiTokenizerTest, UnmatchedTextIsAnErrorAndLongLinesAreKeptWhole)
{
    struct Case {
        const char *line;
        QByteArray bytes;
        const char *rest;
    };
    const Case cases[] = {
        // The bytes before the error stay; the rest of the line is dropped.
        {"Disp A\x7f B", hex("DE413F"), "\x7f B"},
        // An escape that is not hexadecimal is an error like any other text.
        {"Disp %%ZZ", hex("DE3F"), "%%ZZ"},
        {"%%4", {}, "%%4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TiTokenizer t(tokenizerTokenTable());
        QString listing, notes;
        EXPECT_FALSE(t.tokenizeLine(c.line, listing, notes));
        EXPECT_EQ(t.buffer.toHex(), c.bytes.toHex());
        EXPECT_EQ(notes, QString::fromLatin1(c.rest));
        EXPECT_TRUE(listing.endsWith(" == ERROR == " + QString::fromLatin1(c.rest)));
    }

    TiTokenizer t(tokenizerTokenTable());
    QString listing, notes;
    ASSERT_TRUE(t.tokenizeLine("Disp " + QString(300, '7'), listing, notes));
    EXPECT_EQ(t.buffer, hex("DE") + QByteArray(300, '7') + hex("3F"));

    // Without a token table only the escapes are known.
    const TiTokenTable none;
    TiTokenizer bare(none);
    EXPECT_FALSE(bare.tokenizeLine("Disp 1", listing, notes));
    EXPECT_EQ(notes, "Disp 1");
    EXPECT_TRUE(bare.tokenizeLine("%%DE%%%%31", listing, notes));
    EXPECT_EQ(bare.buffer, hex("DE313F"));
}

TEST(TiTokenizerTest, ProgramsWithProceduresSwitchesAndMessages)
{
    QList<TiLogLine> log;
    // A procedure's formal x becomes the argument Y everywhere, also inside
    // longer words; the definition itself writes nothing.
    const QStringList program = {
        "procedure show(x)",
        "  Disp x",
        "  ; a comment",
        "  x+1→x",
        "end_procedure",
        "Lbl A",
        "call show(Y)",
        "no_optimize",
        "Disp \"HI\"",
        "optimize",
        "Disp \"HI\"",
        "call nothere(1)",
        "include lib",
        "Goto A",
    };
    const QByteArray bytes = programBytes(program, &log);
    EXPECT_EQ(bytes.toHex(' ').toUpper(), hex("D6413F" "DE593F" "5970310459" "3F" "DE2A48492A3F" "DE2A4849" "3F"
                                              "D7413F")
                                              .toHex(' ')
                                              .toUpper());
    const QStringList texts = logTexts(log);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(0), "warning in line :14: GOTO found | ");
    EXPECT_EQ(log.at(0).severity, 1);
    EXPECT_EQ(texts.at(1), "no errors found");
    EXPECT_EQ(texts.at(2), "GOTO's encountered = 1");
    // Token bytes + 8 + the length of the base name "prog".
    EXPECT_EQ(texts.at(3), QString("CodeSize = %1").arg(bytes.size() + 8 + 4));
    EXPECT_EQ(log.at(3).severity, 0);

    // Inside longer words too: "max(" holds the formal x.
    EXPECT_EQ(programBytes({"procedure p(x)", "max(x,2)→x", "end_procedure", "call p(A)"}),
              programBytes({"maA(A,2)→A"}));
    // Arguments are put in at once: an argument naming another formal stays.
    EXPECT_EQ(programBytes({"procedure p(a,b)", "a+b→C", "end_procedure", "call p(B,A)"}),
              programBytes({"B+A→C"}));

    // Errors are counted; body lines are numbered from their call line.
    programBytes({"Disp A\x7f", "procedure p", "Disp \x7f", "end_procedure", "", "call p"}, &log);
    EXPECT_EQ(logTexts(log).mid(0, 3),
              (QStringList{"error in line :1: \x7f", "error in line :6: \x7f", "2 errors found"}));
    EXPECT_EQ(log.at(0).severity, 2);
}

TEST(TiTokenizerTest, ListingModeWritesTheListingBehindEveryLine)
{
    TiTokenizer t(tokenizerTokenTable());
    QStringList lines = {"procedure p(v)", "Disp v", "; say", "end_procedure", "Disp 1", "call p(A)", "", "Stop"};
    const QStringList scan = lines;
    t.tokenizeProgram(scan, lines, true, "/d/x.8xpR");
    const QString pad = QString(34, ' ');
    EXPECT_EQ(lines, (QStringList{"procedure p(v)", "Disp v", "; say", "end_procedure",
                                  "Disp 1" + pad + ";: DE 31 ", "call p(A)",
                                  ";:Disp A" + pad + ";: DE 41 ", ";:", "", "Stop" + QString(36, ' ') + ";: D9 "}));
    EXPECT_EQ(t.buffer.size(), 74 + 8);

    // Switching the listing off gives the program back.
    TiText::removeTokenListings(lines);
    EXPECT_EQ(lines, (QStringList{"procedure p(v)", "Disp v", "; say", "end_procedure", "Disp 1", "call p(A)", "",
                                  "Stop"}));
    // A listing made twice is not doubled.
    QStringList again = lines;
    t.tokenizeProgram(scan, again, true, "/d/x.8xpR");
    QStringList twice = again;
    t.tokenizeProgram(scan, twice, true, "/d/x.8xpR");
    EXPECT_EQ(twice.at(4), again.at(4));
}

TEST(TiExplorerTest, BuiltOnceWithItsFixedNodes)
{
    CodeTreeModel tree;
    TiExplorer::build(tree, tokenizerTokenTable());
    const size_t count = tree.allNodes().size();
    TiExplorer::build(tree, tokenizerTokenTable());
    EXPECT_EQ(tree.allNodes().size(), count);

    ASSERT_EQ(tree.topLevelCount(), 1);
    CodeTreeNode *root = tree.topLevel(0);
    EXPECT_EQ(root->caption, "TI-84 Basic");
    EXPECT_EQ(root->imageIndex, 30);
    EXPECT_TRUE(root->expanded);
    QStringList groups;
    for (int i = 0; i < root->childCount(); ++i)
        groups << root->child(i)->caption;
    EXPECT_EQ(groups, (QStringList{"Procedures", "Variables", "Lists", "Strings", "Trigonometric", "Hyperbolic",
                                   "General", "Power", "Statistics", "Matrix", "Graph", "Draw", "Solve",
                                   "Program Control", "Date Time", "Notation", "Transform", "Misc"}));
    CodeTreeNode *vars = root->child(1);
    ASSERT_EQ(vars->childCount(), 26);
    EXPECT_EQ(vars->child(25)->caption, "Z = ");
    EXPECT_EQ(vars->child(25)->nodeData().linenr, int('Z'));
    EXPECT_EQ(root->child(2)->child(3)->caption, "L3 = ");
    EXPECT_EQ(root->child(3)->child(9)->caption, "Str9 = ");
    CodeTreeNode *draw = root->child(11);
    ASSERT_EQ(draw->childCount(), 3);
    EXPECT_EQ(draw->child(1)->caption, "Points");
    EXPECT_EQ(draw->child(1)->child(0)->caption, tokenizerTokenTable().text(0, 0x9E));
    EXPECT_EQ(root->child(4)->child(0)->caption, "sin(");
    // Statistics: five one-byte tokens, then BB 00 .. BB 24.
    EXPECT_EQ(root->child(8)->childCount(), 5 + 0x25);
    // An unknown token shows "%%%%".
    EXPECT_EQ(root->child(17)->child(0)->caption, "%%%%");

    // A tree of someone else is left alone.
    CodeTreeModel full;
    for (int i = 0; i < 6; ++i)
        full.addTopLevel("x");
    TiExplorer::build(full, tokenizerTokenTable());
    EXPECT_EQ(full.topLevelCount(), 6);
}

TEST(TiExplorerTest, VariableNotesIncludesAndProcedures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeAll(dir.filePath("lib.8xpR"), "procedure twice(v)\n2v→v\nend_procedure\ninclude other\n"));
    ASSERT_TRUE(writeAll(dir.filePath("other.8xpR"), "procedure never\nend_procedure\n"));
    CodeTreeModel tree;
    TiExplorer::build(tree, tokenizerTokenTable());
    CodeTreeNode *vars = TiExplorer::variablesNode(&tree);
    const QStringList program = {
        "include lib ; the library",
        "B→A ; B = loop counter",
        "Disp C ; D=1",
        "Disp \"E\"",
        "procedure show(x, y)",
        "Disp x",
        "end_procedure",
        "call twice(A)",
    };
    QList<TiLogLine> log;
    const QByteArray bytes = programBytes(program, &log, dir.filePath("main.8xpR"), &tree);
    EXPECT_EQ(vars->child(0)->caption, "A = used");
    EXPECT_EQ(vars->child(1)->caption, "B = loop counter");
    EXPECT_EQ(vars->child(2)->caption, "C = used");
    // A note of three characters is not taken; an unused letter is cut after "=".
    EXPECT_EQ(vars->child(3)->caption, "D =");
    // A letter inside a string is not a variable.
    EXPECT_EQ(vars->child(4)->caption, "E =");
    // The library's procedure is expanded; its own include is not followed.
    EXPECT_TRUE(bytes.toHex().toUpper().endsWith("324104413F"));
    CodeTreeNode *procs = TiExplorer::proceduresNode(&tree);
    ASSERT_EQ(procs->childCount(), 2);
    EXPECT_EQ(procs->child(0)->caption, "twice(v)");
    EXPECT_EQ(procs->child(1)->caption, "show(x, y)");
    EXPECT_EQ(procs->child(1)->imageIndex, 17);

    // The next scan starts again from the fixed texts.
    programBytes({"Disp B"}, &log, dir.filePath("main.8xpR"), &tree);
    EXPECT_EQ(vars->child(0)->caption, "A =");
    EXPECT_EQ(vars->child(1)->caption, "B = used");
    EXPECT_EQ(procs->childCount(), 0);
}

TEST(TiExplorerTest, ErrorLineNumbers)
{
    EXPECT_EQ(TiText::errorLineNumber("error in line :7: x"), 7);
    EXPECT_EQ(TiText::errorLineNumber("  warning in line :12: GOTO found | "), 12);
    EXPECT_EQ(TiText::errorLineNumber("error in line :7"), -1);
    EXPECT_EQ(TiText::errorLineNumber("no errors found"), -1);
    EXPECT_EQ(TiText::errorLineNumber("CodeSize = 12"), -1);
}
