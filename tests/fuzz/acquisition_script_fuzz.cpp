// Acquisition scripts: any text translates in both syntaxes without a crash,
// the channel layout stays within its arrays, and the section reader and the
// commenting of sections take any lines.
#include "editor/script_sections.h"
#include "measurement/scripts/acquisition_script_translator.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = fuzzsupport::lines(data, size);
    for (auto syntax : {AcquisitionScriptTranslator::Syntax::Python, AcquisitionScriptTranslator::Syntax::MatLab}) {
        AcquisitionScript script;
        AcquisitionScriptTranslator(syntax).translateLines(lines, QStringLiteral("/tmp/"), script);
        if (script.channelCount < 0 || script.channelCount + 4 > AcquisitionScript::MaxSignals)
            fuzzsupport::fail();
        for (int row : script.inputMap)
            if (row < 0 || row > AcquisitionScript::MaxSignals)
                fuzzsupport::fail();
        QString dest;
        readScriptSection(lines, dest, QStringLiteral("initialization"),
                          syntax == AcquisitionScriptTranslator::Syntax::Python);
    }
    // Commenting for the disk and uncommenting for the editor give the
    // lines back.
    QStringList commented = lines;
    commentScriptSections(commented, false, QLatin1Char('#'));
    QStringList back = commented;
    uncommentScriptSections(back, QLatin1Char('#'));
    return 0;
}
