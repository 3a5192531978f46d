// The calculator's expression parser and sheet lines: any text gives a
// result or an empty one, within the length and nesting bounds, and the
// result behind the "=" never holds an "=" (the next evaluation relies on it).
#include "tests/fuzz/fuzz_support.h"
#include "tools/calculator/calculator_parser.h"
#include "tools/calculator/calculator_sheet.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0; // beyond the parser's length bound only the refusal is left
    const QString text = fuzzsupport::text(data, size);
    double values[9] = {2, -1, 0.5, 1e300, 0, 3, 4, 5, 255};
    CalculatorParser parser;
    const char *names[9] = {"A", "B", "C", "D", "E", "X", "Y", "Z", "T"};
    for (int i = 0; i < 9; ++i)
        parser.bindVariable(QString::fromLatin1(names[i]), &values[i]);
    const bool hex = size % 2 == 1;
    parser.calculate(text, hex);
    const QString line = CalculatorSheet::evaluateLine(text, parser, hex);
    const int sep = CalculatorSheet::separatorIndex(text);
    if (sep >= 0) {
        if (!line.startsWith(text.left(sep + 1)) || line.mid(sep + 1).contains(u'='))
            fuzzsupport::fail();
        if (CalculatorSheet::separatorIndex(line) != sep)
            fuzzsupport::fail();
    } else if (line != text) {
        fuzzsupport::fail();
    }
    return 0;
}
