// The state-machine code generator: the JAL and Delphi texts of drawn
// machines, the description file, and the files the JAL macro inserts.
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/state_machine_objects.h"
#include "diagram/model/template_sheet.h"
#include "diagram/statemachine/state_machine_codegen.h"
#include "jal/macros/macro_expander.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvo;

using namespace diagram;
using testsupport::readAll;

namespace {

// Checks generated state-machine code in two ways: against fixed texts for small hand-drawn
// machines, and by rules for machines cloned from the default palette. shape() and connect() fill
// the fixture's layer, run() generates from it and keeps the constants and file paths of that run,
// and fileLines() reads a file back. Where the exact text is not spelled out, jalFaults() scans
// declarations and code together for names and assignments that JAL would refuse. Shapes must be
// drawn before they are connected, and both before generating.
class StateMachineCode : public ::testing::Test
{
protected:
    // The shape is 20000 wide and 10000 high with its corner at left, top. With the default left
    // of 0, successive shapes form one column. The returned pointer refers to the object held in
    // the layer, so tests can go on changing it.
    StateMachineShape *shape(int32_t kind, const QString &text, int top, int left = 0)
    {
        StateMachineShape *s = StateMachineShape::create(kind);
        s->bounds = {left, top, left + 20000, top + 10000};
        s->text = text;
        layer.add(s);
        return s;
    }
    // End 1 is joined to the source and end 2 to the target. Passing null as the target skips the
    // second join and leaves the arrow open, which the tests on missing connections rely on.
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
    // A new generator is made for each call, and constants and written are overwritten, so they
    // belong to the latest run only.
    QStringList run(int language, const QString &folder = QString())
    {
        StateMachineCodeGenerator g(layer, language, folder);
        g.run();
        constants = g.constants();
        written = g.writtenFiles();
        return g.lines();
    }
    // Latin-1 maps each byte to one character, so the byte FE would survive too. A file that
    // closes with CRLF yields a final empty string.
    QStringList fileLines(const QString &name)
    {
        return QString::fromLatin1(readAll(dir.filePath(name))).split(QStringLiteral("\r\n"));
    }
    // The Blink machine: Blink above On above Off.
    void blink()
    {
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

// What keeps generated JAL from compiling: a machine constant used but never
// declared or declared twice (JAL names ignore case), and an assignment whose
// left side is no variable ("= = on", "on = on").
QStringList jalFaults(const QStringList &code)
{
    // The spaces before "=" are optional in number, so padded constants match: "const byte
    // sm_Blink_On    = 2" gives sm_Blink_On.
    static const QRegularExpression declaration(QStringLiteral("^(?:const|var) byte (\\w+)\\s*="));
    static const QRegularExpression machineName(QStringLiteral("\\bsm_\\w+"));
    // This takes the first word only if " = " follows it directly. A condition such as "if a == b
    // then" does not match, "= = on" gives "=", and "on = on" gives "on".
    static const QRegularExpression assignment(QStringLiteral("^(\\S+) = "));
    static const QRegularExpression variable(QStringLiteral("^[A-Za-z_]\\w*$"));
    // These words have the form of a name and would pass the variable pattern, so they are refused
    // by list; "on = on" is caught here.
    static const QStringList notVariables = {"on", "off", "true", "false", "const", "var", "if", "elsif"};
    QStringList faults;
    QSet<QString> declared;
    // Declarations are gathered in a pass of their own, so the check asks whether a name is
    // declared anywhere in the text, not whether it is declared before its use.
    for (const QString &line : code)
        if (const auto d = declaration.match(line.trimmed()); d.hasMatch())
            declared.insert(d.captured(1).toLower());
    QSet<QString> seen;
    for (const QString &line : code) {
        // Comments and blank lines are left out, so a machine name mentioned in a heading needs no
        // declaration.
        const QString statement = line.trimmed();
        if (statement.isEmpty() || statement.startsWith(QLatin1Char(';')) || statement.startsWith(QLatin1String("--")))
            continue;
        if (const auto d = declaration.match(statement); d.hasMatch()) {
            const QString name = d.captured(1).toLower();
            // The set from the first pass has already merged duplicates, so repeats are found with
            // a second set. sm_blink_init and sm_blink_INIT are both lowered to the same name, and
            // the later line is reported.
            if (seen.contains(name))
                faults << QStringLiteral("declared twice: ") + line;
            seen.insert(name);
        }
        // Declaration lines are searched too: in "var byte sm_Blink = sm_Blink_init" both names
        // must be known. next() moves the iterator on, so the loop header has no step.
        for (auto it = machineName.globalMatch(statement); it.hasNext();) {
            const QString name = it.next().captured().toLower();
            if (!declared.contains(name))
                faults << QStringLiteral("not declared: ") + line;
        }
        // This also catches "x = = on", whose left side is a proper variable. A line such as "= =
        // on" fails both this check and the next and is reported twice.
        if (statement.contains(QLatin1String("= =")))
            faults << QStringLiteral("no statement: ") + line;
        if (const auto a = assignment.match(statement);
            a.hasMatch() && !statement.startsWith(QLatin1String("const ")) && !statement.startsWith(QLatin1String("var "))) {
            const QString target = a.captured(1);
            if (!variable.match(target).hasMatch() || notVariables.contains(target.toLower()))
                faults << QStringLiteral("assigns to no variable: ") + line;
        }
    }
    return faults;
}

} // namespace

TEST_F(StateMachineCode, BlinkGivesTheThreeFilesAndPaddedConstants)
{
    blink();
    const QStringList pane = run(smlJal, dir.path());
    // The comparison covers the order as well: description, declarations, code.
    EXPECT_EQ(written, QStringList({dir.filePath(QStringLiteral("Blink.qzxx")), dir.filePath(QStringLiteral("Blink_init.qzm")),
                                    dir.filePath(QStringLiteral("Blink.qzm"))}));
    // The column of "=" follows the longest name: 13 characters and two spaces for sm_Blink_init,
    // 12 and three for sm_Blink_Off.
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
    // A transition without a condition gives a plain assignment, one with a condition an if block.
    // The last else brings an unknown value back to the init constant.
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
    EXPECT_EQ(constants, QStringList({"sm_blink_init", "sm_blink_on", "sm_blink_off"}));

    // The description: fields apart by the byte FE.
    const QByteArray description = readAll(dir.filePath(QStringLiteral("Blink.qzxx")));
    // Each literal is split after \xFE, since the digit or the B that follows is itself a hex
    // digit and would be drawn into the escape.
    EXPECT_TRUE(description.startsWith("[FSM]\r\nCounts = \"1\xFE" "2\xFE" "3\"\r\nState0 = \"0\xFE" "Blink\"\r\n"));
    // The trailing FE closes the target field; the text after it is empty because this transition
    // was drawn without one.
    EXPECT_TRUE(description.contains("State2 = \"2\xFE" "Off\"\r\nConn1 = \"3\xFE" "0\xFE" "1\xFE\"\r\n"));

    // The JAL macro inserts the file as it stands.
    QStringList source = {"<mac> statemachine Blink.qzm"};
    // Any dialog raised by the expansion is answered with OK. The setting is shared by the whole
    // program, hence the reset straight after the call.
    DialogService::setAutoAnswer(mrOk);
    expandMacros(source, dir.filePath(QStringLiteral("main.jal")), false);
    DialogService::resetTestHooks();
    QStringList inserted;
    for (const QString &l : source)
        if (!l.startsWith(QLatin1String(";;;;;")) && !l.startsWith(QLatin1String("<mac")))
            inserted << l;
    // The macro reads the file that the generator has just written, so the code list serves as the
    // expected text for both.
    QStringList expected = code;
    expected.removeLast(); // the file's last line end
    EXPECT_EQ(inserted, expected);

    // Regenerating overwrites.
    run(smlJal, dir.path());
    // Equality with the same list shows that the second run replaced the contents and did not
    // append to them.
    EXPECT_EQ(fileLines(QStringLiteral("Blink.qzm")), code);
}

TEST_F(StateMachineCode, ActionsConditionsAndDeadStates)
{
    auto *m = shape(smInit, QStringLiteral("Main\\nled0"), 0);
    // The text holds the name and two action parts divided by a literal backslash and n. It should
    // give led1 = on, led2 = off, and the statement after > unchanged.
    auto *idle = shape(smState, QStringLiteral("Idle\\nled1, -led2\\n>x = 1"), 20000);
    auto *busy = shape(smState, QStringLiteral("Busy"), 40000);
    auto *never = shape(smState, QStringLiteral("Never"), 60000);
    connect(m, idle, QStringLiteral("go // start"));
    // The operators are translated word by word for JAL: a and not b or c becomes a & ! b | c. The
    // part after // is the action taken with the transition.
    connect(idle, busy, QStringLiteral("a and not b or c // led3"));
    // A transition back to its own state counts as a way out, so Idle is not dead. Its minus signs
    // negate d and switch led3 off.
    connect(idle, idle, QStringLiteral("-d // -led3"));
    // An outgoing arrow does not make Never reachable; nothing leads into it.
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
    // The states overlap, 100 apart, and all but the last are unconnected; they still count
    // towards the limit.
    for (int i = 0; i < 21; ++i)
        last = shape(smState, QStringLiteral("S%1").arg(i), 10000 + i * 100);
    connect(m, last);
    const QStringList lines = run(smlJal);
    // Only the first two lines are compared, so whatever follows the error is left open.
    EXPECT_EQ(lines.mid(0, 2), QStringList({";ERROR: too many States found", ";====="}));

    DiagramLayer alone;
    alone.add(StateMachineShape::create(smInit));
    static_cast<TextObject *>(alone[0])->text = QStringLiteral("lonely");
    StateMachineCodeGenerator g(alone, smlJal, dir.path());
    g.run();
    // The message shows the machine's name in capitals, while the file name below keeps the drawn
    // case.
    EXPECT_TRUE(g.lines().contains(QStringLiteral(";ERROR: initstate: sm_LONELY found with no states connected")));
    EXPECT_EQ(g.writtenFiles(), QStringList({dir.filePath(QStringLiteral("lonely.qzxx"))}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("lonely.qzm"))));

    // An unsupported language gives a single line of text in place of code, even when a folder is
    // given.
    StateMachineCodeGenerator pic(alone, smlPicBsc, dir.path());
    pic.run();
    EXPECT_EQ(pic.lines().size(), 1);
    EXPECT_TRUE(pic.lines().first().contains(QLatin1String("not supported")));
}

TEST_F(StateMachineCode, MachineNamesThatAreNoFileNamesWriteNothing)
{
    // With the output folder one level down, ../x would resolve to a path inside the test's own
    // temporary folder, where the listing taken before the run would reveal it.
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
    // Not even the description is written here, unlike for a machine that merely lacks states.
    EXPECT_TRUE(written.isEmpty());
    // One pass collects both messages, since the refusal and the warning may stand anywhere in the
    // lines.
    bool refused = false, warned = false;
    for (const QString &l : lines) {
        refused |= l.startsWith(QLatin1String(";ERROR: \"../x")) && l.contains(QLatin1String("not a file name"));
        warned |= l.contains(QLatin1String("leads nowhere"));
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(warned);
    // The empty string, the two directory names and names with either kind of separator must be
    // refused.
    for (const char *name : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(StateMachineCodeGenerator::isPlainFileName(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(StateMachineCodeGenerator::isPlainFileName(QStringLiteral("Blink.qzm")));
}

TEST_F(StateMachineCode, AMachineTransitionJoinedToNothingIsLeftOutWithAWarning)
{
    // Lamp's first transition ends in the open; the next one reaches On.
    auto *m = shape(smInit, QStringLiteral("Lamp"), 0);
    auto *on = shape(smState, QStringLiteral("On"), 20000);
    // Added first, so the generator meets the open arrow before the one that gives the start
    // state.
    connect(m, nullptr, QStringLiteral("switch"));
    connect(m, on);
    connect(on, on, QStringLiteral("pressed"));
    const QString warning = QStringLiteral(";WARNING: a connection from Lamp leads nowhere and is left out");
    // The warning must appear once whether or not files are written.
    for (const QString &folder : {QString(), dir.path()}) {
        const QStringList lines = run(smlJal, folder);
        // Whole lines are compared, so this finds only a target with nothing after the last
        // underscore.
        EXPECT_FALSE(lines.contains(QStringLiteral("    sm_Lamp = sm_Lamp_"))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("    sm_Lamp = sm_Lamp_On"))) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.count(warning), 1) << lines.join('\n').toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("  switch = on"))) << "its actions are left out as well";
    }
    EXPECT_TRUE(fileLines(QStringLiteral("Lamp.qzm")).contains(warning));

    // With no other transition the machine has no state, and says why.
    DiagramLayer alone;
    auto *lonely = StateMachineShape::create(smInit);
    lonely->text = QStringLiteral("Lamp");
    alone.add(lonely);
    auto *open = createObject<StateTransition>();
    alone.add(open);
    // End 2 is never joined. The machine then has a transition but no state, and both the warning
    // and the error are expected, with Delphi's comment sign.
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
        // Each round starts from the same old bytes, written before the fault is set on that path;
        // the fault ends with the round.
        ASSERT_TRUE(testsupport::writeAll(code, old));
        ScopedWriteFault fault(code, f.fault);
        StateMachineCodeGenerator g(layer, smlJal, dir.path());
        g.run();
        EXPECT_EQ(readAll(code), old);
        ASSERT_EQ(g.failedFiles().size(), 1);
        EXPECT_EQ(g.failedFiles().first(), code + QStringLiteral(": ") + QString::fromLatin1(f.reason));
        // The failure of one file must not stop or hide the others: the declarations are still
        // reported as written.
        EXPECT_FALSE(g.writtenFiles().contains(code));
        EXPECT_TRUE(g.writtenFiles().contains(dir.filePath(QStringLiteral("Blink_init.qzm"))));
        // The expected text has no comment sign in front, so it is searched for inside the lines
        // instead of being compared with them.
        const QString shown = QStringLiteral("ERROR: cannot write \"%1\": %2").arg(code, QString::fromLatin1(f.reason));
        bool told = false;
        for (const QString &line : g.lines())
            told |= line.contains(shown);
        EXPECT_TRUE(told) << g.lines().join('\n').toStdString();
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
}

// Machines built as a user builds them: the init block and the states dragged
// from the default palette (so each carries the palette's sample code lines),
// renamed or left at their sample name, with the init block anywhere on the
// page. The machine is the init block's, it starts where the init block's
// arrow points, and the JAL declares every name it uses.
TEST_F(StateMachineCode, PaletteMachinesGiveJalThatDeclaresWhatItUsesWhereverTheInitBlockLies)
{
    // The palette must outlive the loop over the cases, since both templates point into it and are
    // cloned in every round.
    TemplateSheet palette;
    palette.buildDefaultPalette();
    const DiagramObject *stateTemplate = nullptr;
    const DiagramObject *initTemplate = nullptr;
    for (int32_t i = 0; i < palette.Count; ++i)
        if (const auto *s = dynamic_cast<const StateMachineShape *>(palette[i]))
            (s->kind == smInit ? initTemplate : stateTemplate) = s;
    ASSERT_TRUE(stateTemplate && initTemplate);

    struct Case {
        const char *name;
        QPoint init, on, off; // top left corners
        bool initLeadsToOff;  // else to On
        const char *machine, *onName, *offName;
        const char *start; // the start's constant, when the names tell it
    };
    // The positions separate page order from arrow order. In "init below, arrow to the lower
    // state" On lies at 0, Off at 20000 and the init block at 40000, yet the start must be
    // led_off, so taking the topmost state would fail. The last two cases make names collide:
    // three times test, and init with INIT, which JAL cannot tell apart. They give no expected
    // start because the names alone do not tell which constants come out.
    const Case cases[] = {
        {"init above", {0, 0}, {0, 20000}, {0, 40000}, false, "blink", "led_on", "led_off", "sm_blink_led_on"},
        {"init below", {0, 40000}, {0, 0}, {0, 20000}, false, "blink", "led_on", "led_off", "sm_blink_led_on"},
        {"init below, arrow to the lower state", {0, 40000}, {0, 0}, {0, 20000}, true, "blink", "led_on", "led_off",
         "sm_blink_led_off"},
        {"init left, between the states", {0, 10000}, {30000, 0}, {30000, 20000}, false, "blink", "led_on", "led_off",
         "sm_blink_led_on"},
        {"init right, level with the lower state", {60000, 20000}, {30000, 0}, {30000, 20000}, true, "blink", "led_on",
         "led_off", "sm_blink_led_off"},
        {"sample names left as they are", {0, 40000}, {0, 0}, {0, 20000}, false, "test", "test", "test", nullptr},
        {"states named like the init constant", {0, 40000}, {0, 0}, {0, 20000}, false, "blink", "init", "INIT", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The machine of the previous case has to go first, or the layer would hold several
        // machines.
        layer.Clear();
        // Cloning keeps the template's sample code lines; only the position and the text are
        // replaced. The cast holds because both templates were found as StateMachineShape.
        auto place = [this](const DiagramObject *templ, QPoint at, const char *name) {
            auto *s = static_cast<StateMachineShape *>(templ->clone());
            s->bounds = {at.x(), at.y(), at.x() + 20000, at.y() + 10000};
            s->text = QString::fromLatin1(name);
            layer.add(s);
            return s;
        };
        // The init block is added first in every case, so the cases differ in where it lies on the
        // page and not in its place in the layer.
        auto *init = place(initTemplate, c.init, c.machine);
        auto *on = place(stateTemplate, c.on, c.onName);
        auto *off = place(stateTemplate, c.off, c.offName);
        // The fault checks below are meant to cover states that bring code of their own, so the
        // case ends here if the palette has none.
        ASSERT_FALSE(on->lines.isEmpty()) << "the palette's state comes with sample code lines";
        connect(init, c.initLeadsToOff ? off : on);
        connect(on, off, QStringLiteral("timer"));
        connect(off, on, QStringLiteral("timer"));

        // A folder for each case keeps files from an earlier machine of the same name from being
        // read by mistake.
        QTemporaryDir out;
        StateMachineCodeGenerator g(layer, smlJal, out.path());
        g.run();
        const QString m = QString::fromLatin1(c.machine);
        const QStringList files = {out.filePath(m + ".qzxx"), out.filePath(m + "_init.qzm"), out.filePath(m + ".qzm")};
        EXPECT_EQ(g.writtenFiles(), files) << g.lines().join('\n').toStdString();
        // If the files are not the expected three, the checks on their contents are skipped for
        // this case and the remaining cases still run.
        if (g.writtenFiles() != files)
            continue;
        // The declarations and the code are in separate files, and jalFaults() needs both to match
        // uses with declarations, so the two are joined with the declarations in front.
        const QStringList code = QString::fromLatin1(readAll(out.filePath(m + "_init.qzm")) + readAll(out.filePath(m + ".qzm")))
                                     .split(QStringLiteral("\r\n"));
        const QString text = code.join('\n');
        // Comparing with an empty list makes a failure print the faults themselves.
        EXPECT_EQ(jalFaults(code), QStringList()) << text.toStdString();
        EXPECT_TRUE(code.contains(QStringLiteral("  -- StateMachine: ") + m)) << text.toStdString();
        EXPECT_TRUE(code.contains(QStringLiteral("  if sm_%1 == sm_%1_init then").arg(m))) << text.toStdString();
        // Three constants: the start and the two states, none for the machine as a state.
        EXPECT_EQ(code.filter(QRegularExpression(QStringLiteral("^const byte "))).size(), 3) << text.toStdString();
        // The init block's sample lines: LED2 is switched on, the commented line stays a comment.
        EXPECT_TRUE(code.contains(QStringLiteral("    LED2 = on"))) << text.toStdString();
        EXPECT_TRUE(code.contains(QStringLiteral("    ;LED3 = on"))) << text.toStdString();

        // The start goes where the init block's arrow points, to a state
        // that has a block of its own.
        const qsizetype initAt = code.indexOf(QStringLiteral("  if sm_%1 == sm_%1_init then").arg(m));
        ASSERT_GE(initAt, 0);
        const QString assignment = QStringLiteral("    sm_%1 = ").arg(m);
        QString start;
        // The first matching line ends the loop. The prefix has exactly four spaces, so
        // assignments inside an if, at six, do not match. From "    sm_blink = sm_blink_led_on"
        // the rest, sm_blink_led_on, is kept.
        for (qsizetype i = initAt + 1; i < code.size() && start.isEmpty(); ++i)
            if (code[i].startsWith(assignment))
                start = code[i].mid(assignment.size());
        if (c.start)
            EXPECT_EQ(start, QString::fromLatin1(c.start)) << text.toStdString();
        // A state called init must not end up sharing the start constant, or the machine would
        // never leave its first branch. A name differing only in case passes here but is caught by
        // jalFaults() as a double declaration.
        EXPECT_NE(start, QStringLiteral("sm_%1_init").arg(m)) << text.toStdString();
        // This holds for the colliding names too, where no start is given. If no assignment was
        // found, start is empty and this check fails.
        EXPECT_TRUE(code.contains(QStringLiteral("  elsif sm_%1 == %2 then").arg(m, start))) << text.toStdString();
    }
}

// A state's code line that starts with ";" is a comment in either language.
TEST_F(StateMachineCode, CodeLinesStartingWithASemicolonAreComments)
{
    auto *m = shape(smInit, QStringLiteral("Main"), 0);
    auto *s = shape(smState, QStringLiteral("Run"), 20000);
    // The lines are set directly and not through the text. The second one contains a comma, which
    // separates actions in a shape's text, and must still come out in one piece.
    s->lines = {QStringLiteral("LED2"), QStringLiteral(";LED3 = on, later")};
    connect(m, s);
    // The loop back to Run keeps the state from being dead and puts its lines inside an if, hence
    // the deeper indentation expected below.
    connect(s, s, QStringLiteral("tick"));
    const QStringList jal = run(smlJal);
    EXPECT_TRUE(jal.contains(QStringLiteral("      ;LED3 = on, later"))) << jal.join('\n').toStdString();
    // filter() looks for the piece inside every line. Treating the comment as an output to switch
    // on would add a second assignment, as in "LED3 = on = on".
    EXPECT_TRUE(jal.filter(QStringLiteral("= =")).isEmpty()) << jal.join('\n').toStdString();
    EXPECT_TRUE(jal.filter(QStringLiteral("on = on")).isEmpty()) << jal.join('\n').toStdString();
    const QStringList delphi = run(smlDelphi);
    // The leading semicolon is exchanged for Delphi's comment sign and the rest of the line stays
    // as it is.
    EXPECT_TRUE(delphi.contains(QStringLiteral("          //LED3 = on, later"))) << delphi.join('\n').toStdString();
    // This is the Delphi form of the doubled assignment that "= =" stands for in JAL.
    EXPECT_TRUE(delphi.filter(QStringLiteral("= :=")).isEmpty()) << delphi.join('\n').toStdString();
}
