#pragma once
// The user cancelled: the operation stops and no message is shown.
#include "codecs/streams/stream_errors.h"

namespace zorvo {

namespace diagram {

class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

} // namespace diagram

} // namespace zorvo
