// The upload script reader: the input is a script (and, after byte 0x01, a
// parameter text). Besides crashes and hangs, a folder list longer than the
// script's line bound, or more arguments than characters, is a finding.
#include "richtext/website/upload_script.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const QString script = decodeText(parts.value(0));
    const QStringList folders = UploadScript::localFolders(script);
    if (folders.size() > UploadScript::MaxLines)
        fuzzsupport::fail();
    UploadScript::holdsClearPassword(script);
    UploadScript::usesEnvironmentPassword(script);
    const QString parameters = decodeText(parts.value(1));
    const QStringList args = UploadScript::arguments(parameters, QStringLiteral("/s p/x.txt"));
    if (args.size() > parameters.size())
        fuzzsupport::fail();
    return 0;
}
