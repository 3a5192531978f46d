#pragma once
// The acquisition script in the embedded Python interpreter: each acquisition
// window has its own namespace and its own module "Zorvo" there. The first
// complete block after a script update runs the initialisation code, later
// blocks the main code; a failing run stops all runs until the next update.
// IOI goes in and IOO comes out as numpy float64 arrays of 5 x 100.
#include "measurement/acquisition/sampling_loop.h"
#include "shell/data/python_engine.h"

#include <QString>
#include <functional>

namespace zorvo {

class PythonBlockScript : public BlockScript
{
public:
    // Interpreter output and the section headers ("==== INIT ====", ...),
    // one line at a time ending in "\n". Python writes a line in pieces (a
    // print's items, a traceback's parts): they are joined until the line
    // ends, the output switches between stdout and stderr, or the step (the
    // start-up or a block) is over. A longer line comes in parts of
    // MaxOutputLine characters.
    using TextSink = std::function<void(const QString &text)>;
    static constexpr int MaxOutputLine = 4096;

    PythonBlockScript();

    void setTextSink(TextSink sink) { m_sink = std::move(sink); }
    // Called on every failing run (the window beeps).
    void setErrorHandler(std::function<void()> handler) { m_onError = std::move(handler); }

    // Imports scipy and hands over IOI and IOO (the window's start-up). False
    // when Python or scipy is missing; the sink has the reason.
    bool preInitialize(const ScriptMatrices &matrices);

    // A new script: not initialised, no error.
    void setScript(const QString &initCode, const QString &mainCode);
    // Where the script's own modules are looked for besides Python's: the
    // script's folder (its initialisation code adds it to Python's search
    // path) and the Python library folders pythonMainPath and pythonLibPath,
    // which are added here when set. A module missing from all of them gets a
    // note naming it and the folders.
    void setModuleFolders(const QString &scriptFolder, const QString &mainPath, const QString &libPath);

    void runBlock(ScriptMatrices &matrices) override;

    bool scriptInitialized() const { return m_initialized; }
    bool scriptError() const { return m_error; }
    PythonEngine &engine() { return m_engine; }

private:
    // Our own texts: whatever Python left unfinished ends first.
    void print(const QString &text);
    void interpreterOutput(const QString &text, bool isError);
    void endPendingLine();
    void emitLine(const QString &line);
    void fail();
    void explainMissingModule();

    PythonEngine m_engine;
    TextSink m_sink;
    QString m_pendingLine;  // output since the last line end, below MaxOutputLine
    bool m_pendingIsError = false;
    std::function<void()> m_onError;
    QString m_initCode;
    QString m_mainCode;
    QString m_scriptFolder, m_mainPath, m_libPath;
    bool m_initialized = false;
    bool m_error = false;
    bool m_printMainHeader = false;
};

} // namespace zorvo
