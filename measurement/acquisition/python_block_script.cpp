/*
 * Steers one script through its start-up, initialisation and main runs and turns what the
 * interpreter prints into lines for a sink. preInitialize() comes first, since it prepares the
 * namespace and both arrays. After that two flags decide what runBlock() does: setScript() clears
 * them, initialisation sets the first, and a failure sets the second, which blocks further runs
 * until setScript() is called again. Interpreter output and the class's own texts share one
 * pending line, which each step empties on leaving.
 */
#include "measurement/acquisition/python_block_script.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace zorvo {

namespace {

// The companion library that translated acquisition scripts import; it is
// installed apart from the program.
const QString CompanionModule = QStringLiteral("kestrix");

QString folderText(const QString &folder)
{
    return folder.isEmpty() ? QStringLiteral("not set") : folder;
}

// A Python string literal of a folder name.
QString pythonLiteral(const QString &text)
{
    // Backslashes are doubled first; in the other order the one put before a quote would be
    // doubled too and the quote would end the literal early. So C:\it's becomes 'C:\\it\'s'.
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

PythonBlockScript::PythonBlockScript()
{
    // The handler captures `this`, so the object must stay at its address while the engine can
    // still print.
    m_engine.setOutputHandler([this](const QString &text, bool isError) { interpreterOutput(text, isError); });
}

void PythonBlockScript::emitLine(const QString &line)
{
    // Our own texts end their lines in "\r\n".
    QString text = line;
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (m_sink)
        m_sink(text + QLatin1Char('\n'));
}

void PythonBlockScript::endPendingLine()
{
    if (m_pendingLine.isEmpty())
        return;
    // The member is emptied before the sink runs, so a sink that causes more output does not get
    // this text twice.
    const QString line = m_pendingLine;
    m_pendingLine.clear();
    emitLine(line);
}

void PythonBlockScript::interpreterOutput(const QString &text, bool isError)
{
    if (isError != m_pendingIsError) {
        endPendingLine();
        m_pendingIsError = isError;
    }
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype stop = end < 0 ? text.size() : end;
        // Take what fits into the pending line; a full one goes out as it is.
        const qsizetype room = MaxOutputLine - m_pendingLine.size();
        // There is room for at least one character, because a line that reaches MaxOutputLine is
        // sent at once. For 5000 characters and a "\n" on an empty pending line, the first turn
        // takes 4096, the second 904 and the line end.
        const qsizetype take = qMin(stop - from, room);
        m_pendingLine += QStringView(text).mid(from, take);
        from += take;
        if (m_pendingLine.size() >= MaxOutputLine) {
            endPendingLine();
            if (from == end)
                ++from;  // the line ended exactly at the bound
            continue;
        }
        if (from == end) {
            // Unlike endPendingLine() this also sends an empty line, so blank lines in the output
            // are kept.
            const QString line = m_pendingLine;
            m_pendingLine.clear();
            emitLine(line);
            ++from;
        }
    }
}

void PythonBlockScript::print(const QString &text)
{
    endPendingLine();
    interpreterOutput(text, false);
    // A text without a final "\n" would otherwise be joined to the script's next output.
    endPendingLine();
}

void PythonBlockScript::fail()
{
    m_error = true;
    if (m_onError)
        m_onError();
}

bool PythonBlockScript::preInitialize(const ScriptMatrices &matrices)
{
    const auto endOfStep = qScopeGuard([this] { endPendingLine(); });
    // Makes runBlock() start with the initialisation code again; an earlier error still blocks it.
    m_initialized = false;
    if (!m_engine.usePrivateNamespace()) {
        print(m_engine.errorString() + QLatin1Char('\n'));
        return false;
    }
    const QString imports = QStringLiteral("import scipy\r\nfrom scipy import *\r\nimport Zorvo\r\n");
    print(QStringLiteral("==== PRE-INIT ====\n") + imports);
    bool ok = m_engine.execText(imports);
    // The call stands left of `&& ok`, so both arrays are handed over even when the imports
    // failed.
    ok = m_engine.setModuleArray(QStringLiteral("IOI"), &matrices.ioi[0][0], ScriptMatrices::Rows,
                                 ScriptMatrices::Columns)
         && ok;
    ok = m_engine.setModuleArray(QStringLiteral("IOO"), &matrices.ioo[0][0], ScriptMatrices::Rows,
                                 ScriptMatrices::Columns)
         && ok;
    if (!ok)
        print(m_engine.errorString() + QLatin1Char('\n'));
    return ok;
}

void PythonBlockScript::setScript(const QString &initCode, const QString &mainCode)
{
    m_initCode = initCode;
    m_mainCode = mainCode;
    m_initialized = false;
    m_error = false;
}

void PythonBlockScript::setModuleFolders(const QString &scriptFolder, const QString &mainPath, const QString &libPath)
{
    m_scriptFolder = scriptFolder;
    m_mainPath = mainPath;
    m_libPath = libPath;
}

void PythonBlockScript::explainMissingModule()
{
    static const QRegularExpression missing(QStringLiteral("^ModuleNotFoundError: No module named '([^']+)'"));
    const QRegularExpressionMatch m = missing.match(m_engine.errorString());
    if (!m.hasMatch())
        return;
    // For a dotted name such as a.b, only the part before the first dot is compared with
    // CompanionModule and named as the file to put in place.
    const QString module = m.captured(1);
    QString note = QStringLiteral("The script imports the Python module \"%1\", which Python did not find.").arg(module);
    if (module.section(QLatin1Char('.'), 0, 0) == CompanionModule)
        note += QStringLiteral(" \"%1\" is the companion library of acquisition scripts; it does not come with "
                               "Zorvo and is installed apart.")
                    .arg(CompanionModule);
    // The four-argument arg() fills all places in one pass, so a folder name containing %2 is not
    // taken for a placeholder.
    note += QStringLiteral("\nFolders searched besides Python's own:\n  the script's folder: %1\n"
                           "  PythonMainPath: %2\n  PythonLibPath: %3\n"
                           "Put %4.py (or the package %4) into one of them.\n")
                .arg(folderText(m_scriptFolder), folderText(m_mainPath), folderText(m_libPath),
                     module.section(QLatin1Char('.'), 0, 0));
    print(note);
}

void PythonBlockScript::runBlock(ScriptMatrices &matrices)
{
    const auto endOfStep = qScopeGuard([this] { endPendingLine(); });
    const int rows = ScriptMatrices::Rows, columns = ScriptMatrices::Columns;
    if (m_initialized && !m_error && !m_mainCode.isEmpty()) {
        bool ok = m_engine.setModuleArray(QStringLiteral("IOI"), &matrices.ioi[0][0], rows, columns);
        if (m_printMainHeader) {
            m_printMainHeader = false;
            print(QStringLiteral("\n==== MAIN ====\n") + m_mainCode + QLatin1Char('\n'));
        }
        if (!ok)
            print(m_engine.errorString() + QLatin1Char('\n'));
        if (!ok || !m_engine.execText(m_mainCode)) {
            explainMissingModule();
            fail();
        }
        // IOO comes back even after an error; a wrong one is an error itself
        // and leaves the matrix as it was.
        if (!m_engine.moduleArray(QStringLiteral("IOO"), &matrices.ioo[0][0], rows, columns)) {
            print(m_engine.errorString() + QLatin1Char('\n'));
            // A failed run has already called fail(), so the error handler is not called twice for
            // one block.
            if (!m_error)
                fail();
        }
    } else if (!m_initCode.isEmpty() && !m_error) {
        // No array is exchanged in this branch: what the initialisation code writes to IOO can
        // reach the matrices only after a main run.
        m_initialized = true;
        print(QStringLiteral("\n==== INIT ====\n") + m_initCode + QLatin1Char('\n'));
        // The library folders, and modules put there since the last run.
        QString searchPath = QStringLiteral("import sys, importlib\nimportlib.invalidate_caches()\n");
        // Appending leaves the folders already on the path in front, and the membership test keeps
        // repeated initialisations from adding one twice.
        for (const QString &folder : {m_mainPath, m_libPath})
            if (!folder.isEmpty())
                searchPath += QStringLiteral("if %1 not in sys.path: sys.path.append(%1)\n").arg(pythonLiteral(folder));
        // A failure here is only printed, and the initialisation code still runs.
        if (!m_engine.execText(searchPath))
            print(m_engine.errorString() + QLatin1Char('\n'));
        if (!m_engine.execText(m_initCode)) {
            m_initialized = false;
            explainMissingModule();
            fail();
        }
        m_printMainHeader = true;
    }
}

} // namespace zorvo
