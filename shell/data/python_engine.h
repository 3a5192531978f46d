#pragma once
// The embedded Python interpreter (CPython 3 through libpython3). One
// interpreter serves the whole process; it starts on first use and runs on
// the main thread only. Scripts see a module "Zorvo" whose variables
// the program sets and reads; everything the interpreter prints goes to the
// output handler. A Python that cannot start gives a clear message from every
// call instead of a crash.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct _object; // PyObject, without pulling Python.h into every user

namespace zorvo {

class PythonEngine
{
public:
    using OutputHandler = std::function<void(const QString &text, bool isError)>;

    PythonEngine() = default;
    PythonEngine(const PythonEngine &) = delete;
    PythonEngine &operator=(const PythonEngine &) = delete;
    ~PythonEngine();

    // Starts the interpreter once per process (later calls reuse it). False
    // with errorString() set when Python cannot start.
    bool initialize();
    // Whether Python runs (started here when it does not yet).
    bool isAvailable();
    // Why the last call failed: the start-up failure or the Python error
    // ("NameError: name 'y' is not defined").
    QString errorString() const { return m_error; }

    // Runs a text as one block of statements in the interpreter's main
    // namespace ("\r\n" and "\r" line ends are accepted). On a Python error the
    // traceback goes to the output handler and false is returned.
    bool execText(const QString &text);
    // The same for a list of lines run as one block.
    bool execLines(const QStringList &lines) { return execText(lines.join(QLatin1Char('\n'))); }
    // Runs one line as an interactive statement: the value of an expression is
    // printed to the output handler.
    bool execStatement(const QString &line);

    // Variables of the module "Zorvo" and of the main namespace. Values map
    // between None/bool/int/float/str/list/tuple/dict and QVariant; objects
    // with tolist() (arrays) come back as lists. A missing name gives an
    // invalid QVariant.
    bool setModuleVariable(const QString &name, const QVariant &value);
    QVariant moduleVariable(const QString &name);
    bool setMainVariable(const QString &name, const QVariant &value);
    QVariant mainVariable(const QString &name);

    // Gives this engine its own global namespace and its own module "Zorvo"
    // in the one interpreter: its scripts, and "import Zorvo" inside them,
    // never see another engine's variables. Call before the first run.
    bool usePrivateNamespace();
    bool hasPrivateNamespace() const { return m_globals != nullptr; }

    // A module variable as a numpy float64 array of rows x columns, copied in
    // and out as one block of doubles (row after row). Reading fails with a
    // message in errorString() when the variable is missing, is no numpy
    // array, has another shape or holds no real numbers.
    bool setModuleArray(const QString &name, const double *values, int rows, int columns);
    bool moduleArray(const QString &name, double *values, int rows, int columns);

    // Receives every text the interpreter writes (stdout: isError false,
    // stderr: true). Without a handler the text is dropped.
    void setOutputHandler(OutputHandler handler) { m_output = std::move(handler); }
    void writeOutput(const QString &text, bool isError);

    // The module name scripts import.
    static QString moduleName() { return QStringLiteral("Zorvo"); }
    // For tests: make the next initialize() in a fresh process fail as if the
    // Python library's standard modules were missing.
    static void setPythonHomeForTesting(const QString &home);

private:
    bool ensureStarted();
    bool run(const QString &code, int startToken);

    _object *moduleObject(); // new reference, or nullptr

    QString m_error;
    OutputHandler m_output;
    bool m_registered = false;
    _object *m_globals = nullptr; // private namespace (owned)
    _object *m_module = nullptr;  // private "Zorvo" module (owned)
};

} // namespace zorvo
