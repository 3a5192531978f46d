/*
 * Runs the script block by block in an Octave session and trades the 200-value interactive row
 * with the trial window. After setScript(), the first good runBlock() runs initialisation and main
 * code together, later ones the main code alone. A failing block goes through fail(), and blocks
 * are then skipped until the next setScript(). While switchInteractive() has a trial armed,
 * completed blocks also feed acquireTrial(), which disarms it once the script's count drops below
 * 100.
 */
#include "measurement/acquisition/octave_block_script.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include "platform/delphi_math.h"

namespace zorvo {

OctaveBlockScript::OctaveBlockScript(OctaveSession &session)
    : m_session(session)
{
}

void OctaveBlockScript::fail(const QString &why)
{
    // Set before the callbacks, so a handler that asks scriptError() already sees the stop.
    m_error = true;
    if (m_sink)
        m_sink(why);
    if (m_onError)
        m_onError();
}

bool OctaveBlockScript::preInitialize(const ScriptMatrices &matrices)
{
    m_initialized = false;
    const std::array<double, InteractiveSize> zeros{};
    // The chain stops at the first failure, so errorString() below belongs to the step that
    // failed.
    bool ok = m_session.start()
              && m_session.putFullMatrix(QStringLiteral("IOO"), &matrices.ioo[0][0], ScriptMatrices::Rows,
                                         ScriptMatrices::Columns)
              && m_session.putFullMatrix(QStringLiteral("Setting"), zeros.data(), 1, InteractiveSize)
              && m_session.putFullMatrix(QStringLiteral("InterActive"), zeros.data(), 1, InteractiveSize);
    if (!ok && m_sink)
        m_sink(m_session.errorString());
    return ok;
}

void OctaveBlockScript::setScript(const QString &initCode, const QString &mainCode, const QString &interProgram)
{
    m_initCode = initCode;
    m_mainCode = mainCode;
    m_interProgram = interProgram;
    m_initialized = false;
    m_error = false;
}

void OctaveBlockScript::setModuleFolders(const QString &scriptFolder, const QString &mainPath, const QString &libPath)
{
    if (!m_session.setSearchFolders({mainPath, libPath, scriptFolder}) && m_sink)
        m_sink(m_session.errorString());
}

void OctaveBlockScript::runBlock(ScriptMatrices &m)
{
    if (m_error)
        return;
    const int rows = ScriptMatrices::Rows, columns = ScriptMatrices::Columns;
    if (!m_session.putFullMatrix(QStringLiteral("IOI"), &m.ioi[0][0], rows, columns)) {
        fail(m_session.errorString());
        return;
    }
    if (m_initialized) {
        if (!m_session.execute(m_mainCode)) {
            fail(m_session.errorString());
            return;
        }
    } else {
        const std::array<double, InteractiveSize> zeros{};
        // Octave keeps its variables between scripts; zeroing Setting first keeps the previous
        // script's values from the new initialisation code.
        if (!m_session.putFullMatrix(QStringLiteral("Setting"), zeros.data(), 1, InteractiveSize)
            || !m_session.execute(m_initCode + QStringLiteral("\n") + m_mainCode)) {
            fail(m_session.errorString());
            return;
        }
        if (trial && m_session.getFullMatrix(QStringLiteral("InterActive"), interactive.data(), 1, InteractiveSize)) {
            trial->vector.fromRow(interactive.data());
            if (trialBuilt)
                trialBuilt();
        }
        m_initialized = true;
    }
    // A wrong IOO is an error of the script and leaves the matrix as it was.
    if (!m_session.getFullMatrix(QStringLiteral("IOO"), &m.ioo[0][0], rows, columns)) {
        fail(m_session.errorString());
        return;
    }
    if (interactiveActive)
        acquireTrial(m);
}

void OctaveBlockScript::acquireTrial(const ScriptMatrices &m)
{
    if (!m_session.getFullMatrix(QStringLiteral("InterActive"), interactive.data(), 1, InteractiveSize))
        return;
    const double count = interactive[119];
    // Value 120 is held to -1..1000 before the cast, as converting an out-of-range double to int
    // is undefined; NaN and infinity become 0. A count of 2500 gives n = 1000, and the loop also
    // stops at the matrix's last column.
    const int n = std::isfinite(count) ? int(std::clamp(count, -1.0, 1000.0)) : 0;
    if (trial)
        for (int k = 0; k < std::min(n, ScriptMatrices::Columns); ++k)
            trial->ring.append(qint32(std::clamp<qint64>(delphi::Round(m.ioo[0][k] / 1000), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())));
    // The last samples are already in the ring here: a final count of 40 appends up to 40 values
    // and then ends the trial, so trialEnded() finds them there.
    if (n < 100) {
        interactiveActive = false;
        if (trial) {
            trial->vector.fromRow(interactive.data());
            if (trialEnded)
                trialEnded();
        }
    }
}

bool OctaveBlockScript::switchInteractive(int argument)
{
    if (argument && trial)
        trial->vector.toRow(interactive.data());
    // Set after the copy, so the vector's own value 120 cannot replace it. 100 is the smallest
    // count acquireTrial() takes as a running trial.
    interactive[119] = argument ? 100 : 0;
    interactiveActive = argument != 0;
    return m_session.putFullMatrix(QStringLiteral("InterActive"), interactive.data(), 1, InteractiveSize);
}

bool OctaveBlockScript::exchangeInteractive(int argument)
{
    if (argument == 0)
        return true;
    if (trial)
        trial->vector.toRow(interactive.data());
    // Failures in an exchange go back to the caller without fail(), so they do not set the error
    // flag that stops the blocks.
    if (!m_session.putFullMatrix(QStringLiteral("InterActive"), interactive.data(), 1, InteractiveSize))
        return false;
    if (m_interProgram.isEmpty())
        return true;
    if (!m_session.execute(m_interProgram)
        || !m_session.getFullMatrix(QStringLiteral("InterActive"), interactive.data(), 1, InteractiveSize))
        return false;
    if (trial) {
        trial->vector.fromRow(interactive.data());
        if (valuesChanged)
            valuesChanged();
    }
    return true;
}

} // namespace zorvo
