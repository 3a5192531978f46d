// The embedded Python interpreter: running texts, exchanging variables of
// the module "Zorvo", output and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shell/data/python_engine.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Drives one embedded interpreter per test: SetUp starts the engine and sends its output to two
// strings, normal text to out and error text to err. Tests run Python source through execText and
// then read results back, either as variables of the main script or as variables of the module
// Zorvo, which C++ and Python can both write. The last test starts an engine under a wrong Python
// home and therefore runs in a child process.
class PythonEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // an engine that did not start.
        ASSERT_TRUE(engine.initialize()) << engine.errorString().toStdString();
        engine.setOutputHandler([this](const QString &text, bool isError) {
            (isError ? err : out) += text;
        });
    }
    PythonEngine engine;
    QString out, err;
};

TEST_F(PythonEngineTest, RunsATextAndReadsTheResultBack)
{
    ASSERT_TRUE(engine.execText(QStringLiteral("x = 6*7"))) << engine.errorString().toStdString();
    EXPECT_EQ(engine.mainVariable(QStringLiteral("x")).toLongLong(), 42);
}

TEST_F(PythonEngineTest, AcceptsEveryLineEnd)
{
    // The text mixes CR LF, a lone CR and LF. The lone CR has to end the indented line, or c would
    // not be a statement of its own: a = 1, b = 2, c = 20.
    ASSERT_TRUE(engine.execText(QStringLiteral("a = 1\r\nif a:\r\n    b = a + 1\rc = b * 10\n")));
    EXPECT_EQ(engine.mainVariable(QStringLiteral("c")).toInt(), 20);
}

TEST_F(PythonEngineTest, ModuleVariablesBothWays)
{
    // Row i holds the numbers from 10*i to 10*i + 99, so a list of lists has to survive the way
    // into Python.
    QVariantList rows;
    for (int i = 0; i < 5; ++i) {
        QVariantList row;
        for (int j = 0; j < 100; ++j)
            row << double(j + 10 * i);
        rows << QVariant(row);
    }
    ASSERT_TRUE(engine.setModuleVariable(QStringLiteral("IOI"), rows));
    ASSERT_TRUE(engine.execText(QStringLiteral("import Zorvo\n"
                                               "Zorvo.total = sum(sum(r) for r in Zorvo.IOI)\n"
                                               "Zorvo.name = 'Zorvo ü'\n"
                                               "Zorvo.pair = (1, 2.5, None, True)\n"
                                               "Zorvo.table = {'a': [1, 2]}\n"
                                               "import array\n"
                                               "Zorvo.samples = array.array('d', [1.5, -2.0])\n")))
        << engine.errorString().toStdString();
    // Each row adds 4950 plus 100 times 10*i. Over five rows that is 24750 + 100 * (0+10+20+30+40)
    // = 34750.
    EXPECT_DOUBLE_EQ(engine.moduleVariable(QStringLiteral("total")).toDouble(), 5 * 4950 + 100 * 100.0);
    EXPECT_EQ(engine.moduleVariable(QStringLiteral("name")).toString(), QStringLiteral("Zorvo ü"));
    const QVariantList pair = engine.moduleVariable(QStringLiteral("pair")).toList();
    // The elements are indexed below, so a wrong size must stop the test.
    ASSERT_EQ(pair.size(), 4);
    EXPECT_EQ(pair[0].toInt(), 1);
    EXPECT_DOUBLE_EQ(pair[1].toDouble(), 2.5);
    EXPECT_TRUE(pair[2].isNull());
    // Python's bool is a kind of int, so the conversion has to test for bool first to keep the
    // type.
    EXPECT_EQ(pair[3].typeId(), QMetaType::Bool);
    EXPECT_EQ(engine.moduleVariable(QStringLiteral("table")).toMap().value(QStringLiteral("a")).toList().size(), 2);
    // arrays come back as plain lists through their tolist()
    EXPECT_EQ(engine.moduleVariable(QStringLiteral("samples")).toList(), QVariantList({1.5, -2.0}));
    // An unknown name gives an invalid QVariant, so a caller can ask for a variable without
    // knowing whether the script set it.
    EXPECT_FALSE(engine.moduleVariable(QStringLiteral("no_such_variable")).isValid());
}

TEST_F(PythonEngineTest, OutputGoesToTheHandler)
{
    // Python itself turns the escape into a NUL character, and the text must not end there on its
    // way to the handler.
    ASSERT_TRUE(engine.execText(QStringLiteral("print('hello', 3)\nprint('a\\x00b')")));
    EXPECT_EQ(out, QStringLiteral("hello 3\n") + QStringLiteral("a") + QChar(0) + QStringLiteral("b\n"));
    // execStatement shows the value of a bare expression, as an interactive Python does. out still
    // holds the earlier text, so only its end is compared.
    ASSERT_TRUE(engine.execStatement(QStringLiteral("6*7")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("42\n")));
}

TEST_F(PythonEngineTest, ErrorsAreReportedWithTheirTraceback)
{
    EXPECT_FALSE(engine.execText(QStringLiteral("y = undefined_name + 1")));
    // errorString() has just the final line of the report; the traceback goes to the handler as
    // error text.
    EXPECT_EQ(engine.errorString(), QStringLiteral("NameError: name 'undefined_name' is not defined"));
    EXPECT_TRUE(err.contains(QStringLiteral("Traceback"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("NameError")));

    EXPECT_FALSE(engine.execText(QStringLiteral("def f(:\n")));
    // Only the start is compared, since the wording of syntax errors differs between Python
    // versions.
    EXPECT_TRUE(engine.errorString().startsWith(QStringLiteral("SyntaxError")));
    // the interpreter keeps working after errors
    EXPECT_TRUE(engine.execText(QStringLiteral("z = 1")));
}

TEST_F(PythonEngineTest, ScriptCallingExitDoesNotEndTheProgram)
{
    // sys.exit() raises SystemExit. The engine has to report it like any other exception, because
    // Python's own error printing would end the process on it.
    EXPECT_FALSE(engine.execText(QStringLiteral("import sys\nsys.exit(3)")));
    EXPECT_TRUE(engine.errorString().startsWith(QStringLiteral("SystemExit")));
    EXPECT_TRUE(engine.execText(QStringLiteral("still_alive = True")));
}

TEST_F(PythonEngineTest, RealStandardLibraryModules)
{
    ASSERT_TRUE(engine.execText(QStringLiteral("import json, statistics\n"
                                               "import Zorvo\n"
                                               "Zorvo.mean = statistics.mean([1, 2, 3, 4])\n"
                                               "Zorvo.text = json.dumps({'k': [1, 2]})\n")));
    EXPECT_DOUBLE_EQ(engine.moduleVariable(QStringLiteral("mean")).toDouble(), 2.5);
    EXPECT_EQ(engine.moduleVariable(QStringLiteral("text")).toString(), QStringLiteral("{\"k\": [1, 2]}"));
}

// A Python whose standard library cannot be found: initialisation reports it
// and every later call says so, instead of ending the program. Runs in a
// fresh process because one process starts Python only once.
TEST(PythonEngineStart, MissingStandardLibraryGivesAMessage)
{
    // The threadsafe style runs the test program anew for the child, which a plain fork would not
    // do.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with 0 only if both calls failed and the handler received some text. The
    // pattern is looked for in what the child wrote to stderr, which is why it prints the message
    // and the output there.
    EXPECT_EXIT(
        {
            PythonEngine::setPythonHomeForTesting(QStringLiteral("/nonexistent/python-home"));
            PythonEngine e;
            QString out;
            e.setOutputHandler([&out](const QString &t, bool) { out += t; });
            const bool started = e.initialize();
            const bool ran = e.execText(QStringLiteral("x = 1"));
            std::fprintf(stderr, "started=%d ran=%d msg=%s out=%s\n", started, ran,
                         qPrintable(e.errorString()), qPrintable(out));
            std::exit(!started && !ran && !out.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "could not be started");
}

} // namespace
