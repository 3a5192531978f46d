/*
 * Fills the shared registry with the six families of built-in generators, once per program run,
 * and supplies the argument check, rounding and number formatting that those families share.
 */
#include "jal/macros/macro_generators.h"

#include "platform/delphi_math.h"

namespace zorvo {

void registerBuiltinMacros()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    MacroRegistry &r = MacroRegistry::instance();
    registerArithmeticMacros(r);
    registerTextMacros(r);
    registerStateMachineMacros(r);
    registerDebugMacros(r);
    registerBoardMacros(r);
    registerTimerMacros(r);
}

namespace macrogen {

void needArgs(const MacroCall &call, int n)
{
    if (call.args.size() < n)
        throw MacroError(QStringLiteral("needs %1 arguments").arg(n).toStdString());
}

QString hex2(quint32 value)
{
    return QString::number(value, 16).toUpper().rightJustified(2, '0');
}

qint64 roundEven(double value)
{
    return delphi::Round(value);
}

QString joinTable(const QList<qint64> &values)
{
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ',';
            // i counts from zero, so the break follows the comma after the tenth, twentieth and so
            // on; exactly ten values stay on one line.
            if (i % 10 == 0)
                out += '\n';
        }
        out += QString::number(values[i]);
    }
    return out;
}

} // namespace macrogen

} // namespace zorvo
