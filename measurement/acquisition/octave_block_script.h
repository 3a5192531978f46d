#pragma once
// The acquisition script in MatLab syntax, run by GNU Octave: IOI goes in
// every block; the first block after a script update puts "Setting" and runs
// the initialisation and main code, later blocks the main code; IOO comes
// back. A failing run (or a time-out) stops every run until the next update.
#include "measurement/acquisition/interactive_trial.h"
#include "measurement/acquisition/octave_session.h"
#include "measurement/acquisition/sampling_loop.h"

#include <QString>
#include <array>
#include <functional>

namespace zorvo {

class OctaveBlockScript : public BlockScript
{
public:
    static constexpr int InteractiveSize = 200;

    explicit OctaveBlockScript(OctaveSession &session);

    void setErrorHandler(std::function<void()> handler) { m_onError = std::move(handler); }
    void setTextSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

    // The window's start-up: "x=5;" as the main code, IOO, Setting and
    // InterActive put. False (with the reason told to the sink) when Octave
    // cannot run.
    bool preInitialize(const ScriptMatrices &matrices);
    void setScript(const QString &initCode, const QString &mainCode, const QString &interProgram);
    // Where the script's block files are looked for, as the translation
    // finds them: MatLabMainPath (mainPath), MatLabLibPath (libPath), then
    // the script's own folder. Octave gets them all, in that order.
    void setModuleFolders(const QString &scriptFolder, const QString &mainPath, const QString &libPath);

    void runBlock(ScriptMatrices &matrices) override;

    bool scriptInitialized() const { return m_initialized; }
    bool scriptError() const { return m_error; }

    // The interactive vector and the trial switch (codes 305 and 304).
    std::array<double, InteractiveSize> interactive{};
    bool interactiveActive = false;
    bool switchInteractive(int argument);
    bool exchangeInteractive(int argument);

    // The trial window's data while it exists (null otherwise), and what it
    // must do when the script changed it: build itself after the first run,
    // show the values after an exchange, refresh at the end of a trial.
    InteractiveTrial *trial = nullptr;
    std::function<void()> trialBuilt, valuesChanged, trialEnded;

private:
    void fail(const QString &why);
    // After a block of an armed trial: the trial's samples into the ring.
    void acquireTrial(const ScriptMatrices &m);

    OctaveSession &m_session;
    std::function<void()> m_onError;
    std::function<void(const QString &)> m_sink;
    QString m_initCode, m_mainCode = QStringLiteral("x=5;"), m_interProgram;
    bool m_initialized = false;
    bool m_error = false;
};

} // namespace zorvo
