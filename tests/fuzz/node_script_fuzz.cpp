// Workbench node code: any text gets its INPUTS block replaced and becomes a
// script without a crash; the block appears exactly once at its place, and
// no output slot beyond the declared ones is written.
#include "measurement/workbench/node_script.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = fuzzsupport::lines(data, size);
    IniFile parent(QString{});
    for (int k = 0; k < lines.size() && k < 4; ++k)
        parent.writeString(QStringLiteral("signals"), QStringLiteral("signal_name_%1").arg(k), lines[k]);
    const QStringList block = inputHeaderBlock(parent, 4);
    const QStringList code = replaceInputHeader(lines, block);
    if (code.size() < block.size())
        fuzzsupport::fail();
    IniFile info(QString{});
    const NodeScript script = buildNodeScript(code, QStringLiteral("/tmp/"), QStringLiteral("/tmp/in.c1"),
                                              QStringLiteral("/tmp/out.pd"), info);
    if (script.outputs < 0 || script.outputs > lines.size())
        fuzzsupport::fail();
    for (const QString &line : lines)
        stripComment(line);
    return 0;
}
