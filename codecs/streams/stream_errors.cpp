/*
 * Turns a failed check into an EAssertionFailed that names the condition and its unit.
 */
#include "codecs/streams/stream_errors.h"

namespace zorvo {

namespace diagram {

void assertionFailure(const char *message, const char *unit)
{
    throw EAssertionFailed(QString::fromUtf8(message) + QStringLiteral(" (") + QString::fromUtf8(unit) + QStringLiteral(")"));
}

} // namespace diagram

} // namespace zorvo
