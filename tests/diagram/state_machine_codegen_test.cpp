// The state-machine code generator: the JAL and Delphi texts of drawn
// machines, the description file, and the files the JAL macro inserts.
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/state_machine_objects.h"
#include "diagram/statemachine/state_machine_codegen.h"
#include "jal/macros/macro_expander.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace diagram;
using testsupport::readAll;

namespace {

// Draws small state machines in memory, runs the generator over them and compares its lines,
// constants and files with the expected text. shape() and connect() fill the shared layer, run()
// passes that layer to a fresh generator and keeps the constants and file paths of that run, and
// fileLines() reads a result back from the temporary folder. Shapes have to exist before connect()
// can join them, and connections have to be drawn before run(). GoogleTest builds a new fixture
// for each test, so neither the layer nor the folder carries over from one test to the next.
class StateMachineCode : public ::testing::Test
{
protected:
    StateMachineShape *shape(int32_t kind, const QString &text, int top, int left = 0)
    {
        StateMachineShape *s = StateMachineShape::create(kind);
        s->bounds = {left, top, left + 20000, top + 10000};
        s->text = text;
        layer.add(s);
        return s;
    }
    // End 1 is where the transition leaves, end 2 where it arrives. A null target leaves end 2
    // unjoined, which is how the tests draw an arrow ending in the open.
    StateTransition *connect(DiagramObject *from, DiagramObject *to, const QString &text = QString())
    {
        auto *t = createObject<StateTransition>();
        t->text = text;
        layer.add(t);
        t->connectEnd(1, from, 0);
        if (to)
            t->connectEnd(2, to, 0);
        return t;
    }
    // Each call replaces constants and written, so after two runs they describe the second one
    // only. Without a folder the tests look at the returned lines alone.
    QStringList run(int language, const QString &folder = QString())
    {
        StateMachineCodeGenerator g(layer, language, folder);
        g.run();
        constants = g.constants();
        written = g.writtenFiles();
        return g.lines();
    }
    // Splitting at CRLF turns a closing line end into one extra empty string, which is why the
    // expected file lists finish with "".
    QStringList fileLines(const QString &name)
    {
        return QString::fromLatin1(readAll(dir.filePath(name))).split(QStringLiteral("\r\n"));
    }
    // The Blink machine: Blink above On above Off.
    void blink()
    {
        // The three shapes are added in the order they stand on the page, so the constants 1, 2
        // and 3 fit either order.
        auto *m = shape(smInit, QStringLiteral("Blink"), 0);
        auto *on = shape(smState, QStringLiteral("On"), 20000);
        auto *off = shape(smState, QStringLiteral("Off"), 40000);
        connect(m, on);
        connect(on, off, QStringLiteral("timer_done"));
        connect(off, on, QStringLiteral("timer_done"));
    }

    DiagramLayer layer;
    QTemporaryDir dir;
    QStringList constants;
    QStringList written;
};

} // namespace

TEST_F(StateMachineCode, BlinkGivesTheThreeFilesAndPaddedConstants)
{
    blink();
    const QStringList pane = run(smlJal, dir.path());
    // List equality also fixes the order of writing: description first, then the declarations,
    // then the code.
    EXPECT_EQ(written, QStringList({dir.filePath(QStringLiteral("Blink.qzxx")), dir.filePath(QStringLiteral("Blink_init.qzm")),
                                    dir.filePath(QStringLiteral("Blink.qzm"))}));
    // Names are padded to one column: sm_Blink_init has 13 characters and gets two spaces,
    // sm_Blink_On has 11 and gets four, so each "=" of the constants lands in the same place.
    const QStringList init = {
        "; JAL StateMachine Generator, by Plotwright",
        "; Initialisation of StateMachine: BLINK",
        "const byte sm_Blink_init  = 1",
        "const byte sm_Blink_On    = 2",
        "const byte sm_Blink_Off   = 3",
        "var byte sm_Blink = sm_Blink_init",
        "",
    };
    EXPECT_EQ(fileLines(QStringLiteral("Blink_init.qzm")), init);
    // The transition out of the init block has no condition and becomes a bare assignment, while
    // those with timer_done are wrapped in an if. The closing else sends any other value back to
    // the start.
    const QStringList code = {
        "  -- StateMachine: Blink",
        "  if sm_Blink == sm_Blink_init then",
        "    sm_Blink = sm_Blink_On",
        "",
        "  elsif sm_Blink == sm_Blink_On then",
        "    if timer_done then",
        "      sm_Blink = sm_Blink_Off",
        "    end if",
        "",
        "  elsif sm_Blink == sm_Blink_Off then",
        "    if timer_done then",
        "      sm_Blink = sm_Blink_On",
        "    end if",
        "",
        "  -- to be really sure the statemachine is finite",
        "  else",
        "    sm_Blink = sm_Blink_init",
        "  end if",
        "",
    };
    EXPECT_EQ(fileLines(QStringLiteral("Blink.qzm")), code);
    EXPECT_TRUE(pane.contains(QStringLiteral("const byte sm_Blink_Off   = 3")));
    // The reported constants are in lower case although the generated text keeps the case as
    // drawn.
    EXPECT_EQ(constants, QStringList({"sm_blink_init", "sm_blink_on", "sm_blink_off"}));

    // The description: fields apart by the byte FE.
    const QByteArray description = readAll(dir.filePath(QStringLiteral("Blink.qzxx")));
    // The literals are broken after \xFE because a hex escape takes in every hex digit that
    // follows: "\xFE2" or "\xFEB" would be read as one longer escape. The counts agree with the
    // drawing: one machine, two states, three transitions.
    EXPECT_TRUE(description.startsWith("[FSM]\r\nCounts = \"1\xFE" "2\xFE" "3\"\r\nState0 = \"0\xFE" "Blink\"\r\n"));
    // The first transition runs from State0 to State1 and has no text, so its last field is empty
    // and the byte FE stands right before the quote.
    EXPECT_TRUE(description.contains("State2 = \"2\xFE" "Off\"\r\nConn1 = \"3\xFE" "0\xFE" "1\xFE\"\r\n"));

    // The JAL macro inserts the file as it stands.
    QStringList source = {"<mac> statemachine Blink.qzm"};
    // The answer has to be set before the expansion, so that a dialog cannot hold up the test, and
    // is reset afterwards because the hook would otherwise stay in force for later tests.
    DialogService::setAutoAnswer(mrOk);
    ExpandMacros(source, dir.filePath(QStringLiteral("main.jal")), false);
    DialogService::resetTestHooks();
    // Lines that start with ;;;;; or <mac are set aside; what is left must be the inserted file
    // and nothing else.
    QStringList inserted;
    for (const QString &l : source)
        if (!l.startsWith(QLatin1String(";;;;;")) && !l.startsWith(QLatin1String("<mac")))
            inserted << l;
    QStringList expected = code;
    expected.removeLast(); // the file's last line end
    EXPECT_EQ(inserted, expected);

    // Regenerating overwrites.
    run(smlJal, dir.path());
    EXPECT_EQ(fileLines(QStringLiteral("Blink.qzm")), code);
}

TEST_F(StateMachineCode, ActionsConditionsAndDeadStates)
{
    // "\\n" is a backslash and an n in the shape's text, not a line break. The part before the
    // first one is the name, the rest are actions.
    auto *m = shape(smInit, QStringLiteral("Main\\nled0"), 0);
    // Commas separate actions. A plain name switches on, a leading minus switches off, and a
    // leading > passes the rest through as written, giving x = 1.
    auto *idle = shape(smState, QStringLiteral("Idle\\nled1, -led2\\n>x = 1"), 20000);
    auto *busy = shape(smState, QStringLiteral("Busy"), 40000);
    auto *never = shape(smState, QStringLiteral("Never"), 60000);
    // Text before // is the condition, text after it the actions. For the init block start = on is
    // expected at four spaces, outside any if, whereas the conditional led3 lines sit at six.
    connect(m, idle, QStringLiteral("go // start"));
    connect(idle, busy, QStringLiteral("a and not b or c // led3"));
    // A second transition from the same state continues the chain as elsif, and the minus in front
    // of d negates the condition.
    connect(idle, idle, QStringLiteral("-d // -led3"));
    // Never has a way out but none in, so it is unreachable. Busy is the reverse: reached from
    // Idle, with no way out.
    connect(never, idle);
    const QStringList jal = run(smlJal);
    const QStringList expectedSnippets = {
        "    led0 = on",
        "    start = on",
        "    led1 = on",
        "    led2 = off",
        "    x = 1",
        "    if a & ! b | c then",
        "      led3 = on",
        "      sm_Main = sm_Main_Busy",
        "    elsif ! d then",
        "      led3 = off",
        ";WARNING: dead state",
    };
    for (const QString &s : expectedSnippets)
        EXPECT_TRUE(jal.contains(s)) << s.toStdString();
    // Unreachable states are not generated; the dead one is Busy.
    EXPECT_FALSE(jal.contains(QStringLiteral("  elsif sm_Main == sm_Main_Never then")));
    const qsizetype busyAt = jal.indexOf(QStringLiteral("  elsif sm_Main == sm_Main_Busy then"));
    ASSERT_GE(busyAt, 0);
    EXPECT_EQ(jal[busyAt + 1], QStringLiteral(";WARNING: dead state"));

    // The same drawing in Delphi keeps and, or and not as words, where JAL has &, | and !.
    const QStringList delphi = run(smlDelphi);
    const QStringList delphiSnippets = {
        "// DELPHI StateMachine Generator, by Plotwright",
        "const sm_Main_init  = 1;",
        "var sm_Main :integer;",
        " sm_Main := sm_Main_init;",
        "  // StateMachine: sm_Main",
        "  case sm_Main of",
        "    sm_Main_init:",
        "      begin",
        "        sm_Main := sm_Main_Idle;",
        "        if a and not b or c then",
        "        begin",
        "          led3 := true;",
        "          sm_Main := sm_Main_Busy;",
        "        else if not d then",
        "    else sm_Main := sm_Main_init;",
        "//WARNING: dead state",
    };
    for (const QString &s : delphiSnippets)
        EXPECT_TRUE(delphi.contains(s)) << s.toStdString();
}

TEST_F(StateMachineCode, LimitsAndMissingConnections)
{
    auto *m = shape(smInit, QStringLiteral("Many"), 0);
    StateMachineShape *last = nullptr;
    // Only the last of the 21 states is joined to the machine, so the limit counts states as
    // drawn, not just those that can be reached.
    for (int i = 0; i < 21; ++i)
        last = shape(smState, QStringLiteral("S%1").arg(i), 10000 + i * 100);
    connect(m, last);
    const QStringList lines = run(smlJal);
    EXPECT_EQ(lines.mid(0, 2), QStringList({";ERROR: too many States found", ";====="}));

    // A layer of its own is needed because the fixture's layer already holds the oversized
    // machine.
    DiagramLayer alone;
    alone.add(StateMachineShape::create(smInit));
    static_cast<TextObject *>(alone[0])->text = QStringLiteral("lonely");
    StateMachineCodeGenerator g(alone, smlJal, dir.path());
    g.run();
    EXPECT_TRUE(g.lines().contains(QStringLiteral(";ERROR: initstate: sm_LONELY found with no states connected")));
    // The description is still written for a machine without states; the JAL files are not.
    EXPECT_EQ(g.writtenFiles(), QStringList({dir.filePath(QStringLiteral("lonely.qzxx"))}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("lonely.qzm"))));

    StateMachineCodeGenerator pic(alone, smlPicBsc, dir.path());
    pic.run();
    EXPECT_EQ(pic.lines().size(), 1);
    EXPECT_TRUE(pic.lines().first().contains(QLatin1String("not supported")));
}

TEST_F(StateMachineCode, MachineNamesThatAreNoFileNamesWriteNothing)
{
    // The machine is called ../x, so a file written under that name would land one level above
    // work. Both levels are therefore checked, and the listing is taken after mkdir so that work
    // itself is no difference.
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    const QString folder = dir.filePath(QStringLiteral("work"));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    auto *m = shape(smInit, QStringLiteral("../x"), 0);
    auto *s = shape(smState, QStringLiteral("On"), 20000);
    connect(m, s);
    connect(s, nullptr, QStringLiteral("never joined")); // left out with a warning
    const QStringList lines = run(smlJal, folder);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(written.isEmpty());
    bool refused = false, warned = false;
    for (const QString &l : lines) {
        refused |= l.startsWith(QLatin1String(";ERROR: \"../x")) && l.contains(QLatin1String("not a file name"));
        warned |= l.contains(QLatin1String("leads nowhere"));
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(warned);
    // The backslash is refused as well as the slash, on systems where it could be part of a name
    // too.
    for (const char *name : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(StateMachineCodeGenerator::isPlainFileName(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(StateMachineCodeGenerator::isPlainFileName(QStringLiteral("Blink.qzm")));
}

TEST_F(StateMachineCode, AMachineTransitionJoinedToNothingIsLeftOutWithAWarning)
{
    // Lamp's first transition ends in the open; the next one reaches On.
    auto *m = shape(smInit, QStringLiteral("Lamp"), 0);
    auto *on = shape(smState, QStringLiteral("On"), 20000);
    // The open transition is added before the good one, so leaving it out must not end the search
    // for the start state.
    connect(m, nullptr, QStringLiteral("switch"));
    connect(m, on);
    connect(on, on, QStringLiteral("pressed"));
    const QString warning = QStringLiteral(";WARNING: a connection from Lamp leads nowhere and is left out");
    for (const QString &folder : {QString(), dir.path()}) {
        const QStringList lines = run(smlJal, folder);
        // contains() on a string list compares whole lines, so this matches only an assignment
        // with an empty state name and not the correct one to sm_Lamp_On.
        EXPECT_FALSE(lines.contains(QStringLiteral("    sm_Lamp = sm_Lamp_"))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("    sm_Lamp = sm_Lamp_On"))) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.count(warning), 1) << lines.join('\n').toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("  switch = on"))) << "its actions are left out as well";
    }
    // The file comes from the loop's second pass, the one with a folder.
    EXPECT_TRUE(fileLines(QStringLiteral("Lamp.qzm")).contains(warning));

    // With no other transition the machine has no state, and says why.
    DiagramLayer alone;
    auto *lonely = StateMachineShape::create(smInit);
    lonely->text = QStringLiteral("Lamp");
    alone.add(lonely);
    auto *open = createObject<StateTransition>();
    alone.add(open);
    open->connectEnd(1, lonely, 0);
    StateMachineCodeGenerator g(alone, smlDelphi, QString());
    g.run();
    EXPECT_TRUE(g.lines().contains(QStringLiteral("//WARNING: a connection from Lamp leads nowhere and is left out")));
    EXPECT_TRUE(g.lines().contains(QStringLiteral("//ERROR: initstate: sm_LAMP found with no states connected")));
}

TEST_F(StateMachineCode, AFileThatCannotBeWrittenKeepsItsBytesAndIsReportedWithTheReason)
{
    blink();
    const QString code = dir.filePath(QStringLiteral("Blink.qzm"));
    const QByteArray old = "the code generated last time\r\n";
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        // The old contents must be in place before the fault takes hold. The fault is scoped to
        // one round, so the next round can write the file again.
        ASSERT_TRUE(testsupport::writeAll(code, old));
        ScopedWriteFault fault(code, f.fault);
        StateMachineCodeGenerator g(layer, smlJal, dir.path());
        g.run();
        EXPECT_EQ(readAll(code), old);
        // Only the code file fails; ASSERT guards the first() below, which needs a non-empty list.
        ASSERT_EQ(g.failedFiles().size(), 1);
        EXPECT_EQ(g.failedFiles().first(), code + QStringLiteral(": ") + QString::fromLatin1(f.reason));
        EXPECT_FALSE(g.writtenFiles().contains(code));
        EXPECT_TRUE(g.writtenFiles().contains(dir.filePath(QStringLiteral("Blink_init.qzm"))));
        const QString shown = QStringLiteral("ERROR: cannot write \"%1\": %2").arg(code, QString::fromLatin1(f.reason));
        bool told = false;
        for (const QString &line : g.lines())
            told |= line.contains(shown);
        EXPECT_TRUE(told) << g.lines().join('\n').toStdString();
        // A failed write must not leave a temporary file in the folder either.
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
}
