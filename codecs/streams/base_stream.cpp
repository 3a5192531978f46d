/*
 * Supplies what streams share: copying in pieces, finishing once and tearing down a chain of
 * filters. A filter passes reads, writes and strictness to the stream below unless a subclass
 * overrides them. Teardown goes from the outermost filter inwards and finishes each stream before
 * deleting it, so a filter can still write to the stream below while finishing.
 */
#include "codecs/streams/base_stream.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {
constexpr int32_t CopyPieceSize = 4096;
}

void BaseStream::setStrict(bool Value)
{
    strict = Value;
}

bool BaseStream::endOfStream()
{
    return available() == 0;
}

void BaseStream::flush() {}

void BaseStream::copyFrom(BaseStream &Source)
{
    // The loop asks for full pieces, so the last read may get less than it asked for. Strictness
    // is off meanwhile and is restored on both ways out.
    const bool wasStrict = Source.strict;
    if (wasStrict)
        Source.setStrict(false);
    try {
        std::vector<char> piece(CopyPieceSize);
        while (!Source.endOfStream()) {
            const int32_t got = Source.Read(piece.data(), CopyPieceSize);
            // A source that claims more data but delivers none would loop forever.
            if (got <= 0)
                break;
            Write(piece.data(), got);
        }
    } catch (...) {
        if (wasStrict)
            Source.setStrict(true);
        throw;
    }
    if (wasStrict)
        Source.setStrict(true);
}

int32_t BaseStream::copyTo(BaseStream *Dest, int32_t Count)
{
    std::vector<char> piece(CopyPieceSize);
    int32_t total = 0;
    while (total < Count && !endOfStream()) {
        // A Count of 10000 is read as 4096, 4096 and 1808 bytes. Without Dest the bytes are read
        // and dropped, which skips them.
        const int32_t got = Read(piece.data(), std::min(CopyPieceSize, Count - total));
        if (got <= 0)
            break;
        if (Dest)
            Dest->Write(piece.data(), got);
        total += got;
    }
    return total;
}

void BaseStream::finish()
{
    if (finishDone)
        return;
    // Set before the call, so beforeDestruction is not run again even if it throws.
    finishDone = true;
    beforeDestruction();
}

void BaseStream::finishQuietly() noexcept
{
    try {
        finish();
    } catch (...) {
    }
}

FilterStream::FilterStream(BaseStream *stream) : stream(stream) {}

void FilterStream::setStrict(bool Value)
{
    strict = Value;
    stream->setStrict(Value);
}

int32_t FilterStream::Write(const void *buffer, int32_t Count)
{
    return stream->Write(buffer, Count);
}

int32_t FilterStream::Read(void *buffer, int32_t Count)
{
    return stream->Read(buffer, Count);
}

int32_t FilterStream::available()
{
    return stream->available();
}

void FilterStream::freeAll()
{
    std::exception_ptr failure;
    try {
        finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Copied first, because the member is gone after delete this. If both finishing here and
    // freeing the inner streams fail, the first failure is the one rethrown.
    BaseStream *inner = stream;
    delete this;
    try {
        diagram::freeAll(inner);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void freeAll(BaseStream *stream)
{
    if (!stream)
        return;
    if (auto *filter = dynamic_cast<FilterStream *>(stream)) {
        filter->freeAll();
        return;
    }
    std::exception_ptr failure;
    try {
        stream->finish();
    } catch (...) {
        failure = std::current_exception();
    }
    delete stream;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace diagram

} // namespace zorvo
