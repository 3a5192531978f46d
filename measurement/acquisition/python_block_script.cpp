#include "measurement/acquisition/python_block_script.h"

PythonBlockScript::PythonBlockScript()
{
    m_engine.setOutputHandler([this](const QString &text, bool) { print(text); });
}

void PythonBlockScript::print(const QString &text)
{
    if (m_sink)
        m_sink(text);
}

void PythonBlockScript::fail()
{
    m_error = true;
    if (m_onError)
        m_onError();
}

bool PythonBlockScript::preInitialize(const ScriptMatrices &matrices)
{
    m_initialized = false;
    if (!m_engine.usePrivateNamespace()) {
        print(m_engine.errorString() + QLatin1Char('\n'));
        return false;
    }
    const QString imports = QStringLiteral("import scipy\r\nfrom scipy import *\r\nimport Zorvo\r\n");
    print(QStringLiteral("==== PRE-INIT ====\n") + imports);
    bool ok = m_engine.execText(imports);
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

void PythonBlockScript::runBlock(ScriptMatrices &matrices)
{
    const int rows = ScriptMatrices::Rows, columns = ScriptMatrices::Columns;
    if (m_initialized && !m_error && !m_mainCode.isEmpty()) {
        bool ok = m_engine.setModuleArray(QStringLiteral("IOI"), &matrices.ioi[0][0], rows, columns);
        if (m_printMainHeader) {
            m_printMainHeader = false;
            print(QStringLiteral("\n==== MAIN ====\n") + m_mainCode + QLatin1Char('\n'));
        }
        if (!ok)
            print(m_engine.errorString() + QLatin1Char('\n'));
        if (!ok || !m_engine.execText(m_mainCode))
            fail();
        // IOO comes back even after an error; a wrong one is an error itself
        // and leaves the matrix as it was.
        if (!m_engine.moduleArray(QStringLiteral("IOO"), &matrices.ioo[0][0], rows, columns)) {
            print(m_engine.errorString() + QLatin1Char('\n'));
            if (!m_error)
                fail();
        }
    } else if (!m_initCode.isEmpty() && !m_error) {
        m_initialized = true;
        print(QStringLiteral("\n==== INIT ====\n") + m_initCode + QLatin1Char('\n'));
        if (!m_engine.execText(m_initCode)) {
            m_initialized = false;
            fail();
        }
        m_printMainHeader = true;
    }
}
