/*
 * Moves data between streams in pieces and tears down chains of filters. The copy loops rest on
 * Read, Write and EndOfStream, and a filter passes these calls to the stream it wraps. Teardown
 * goes from the outermost filter inward: each stream is finished and then deleted before the next
 * one is touched, so a filter can still write to its inner stream while finishing. An exception
 * does not stop the teardown; the first one is rethrown once the chain is gone.
 */
#include "diagram/streams/base_stream.h"

#include "diagram/streams/stream_errors.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace diagram {

namespace {
constexpr int32_t CopyPieceSize = 4096;
}

void TBaseStream::SetStrict(bool Value)
{
    Strict = Value;
}

bool TBaseStream::EndOfStream()
{
    return Available() == 0;
}

void TBaseStream::Flush() {}

void TBaseStream::CopyFrom(TBaseStream &Source)
{
    // Strict mode is lifted during the copy because Read is asked for 4096 bytes however few
    // remain; both the normal and the exception exit put it back.
    const bool wasStrict = Source.Strict;
    if (wasStrict)
        Source.SetStrict(false);
    try {
        std::vector<char> piece(CopyPieceSize);
        while (!Source.EndOfStream()) {
            const int32_t got = Source.Read(piece.data(), CopyPieceSize);
            // A source that claims more data but delivers none would loop forever.
            if (got <= 0)
                break;
            Write(piece.data(), got);
        }
    } catch (...) {
        if (wasStrict)
            Source.SetStrict(true);
        throw;
    }
    if (wasStrict)
        Source.SetStrict(true);
}

// Count is an upper limit: 10000 is read as 4096, 4096 and 1808, and a stream that ends early
// gives a smaller result. With a null Dest the bytes are read and dropped, which skips them.
int32_t TBaseStream::CopyTo(TBaseStream *Dest, int32_t Count)
{
    std::vector<char> piece(CopyPieceSize);
    int32_t total = 0;
    while (total < Count && !EndOfStream()) {
        const int32_t got = Read(piece.data(), std::min(CopyPieceSize, Count - total));
        if (got <= 0)
            break;
        if (Dest)
            Dest->Write(piece.data(), got);
        total += got;
    }
    return total;
}

void TBaseStream::Finish()
{
    if (FinishDone)
        return;
    // Set before the call, so a BeforeDestruction that throws is not run again by a later Finish.
    FinishDone = true;
    BeforeDestruction();
}

void TBaseStream::FinishQuietly() noexcept
{
    try {
        Finish();
    } catch (...) {
    }
}

TFilterStream::TFilterStream(TBaseStream *Stream) : Stream(Stream) {}

void TFilterStream::SetStrict(bool Value)
{
    Strict = Value;
    Stream->SetStrict(Value);
}

int32_t TFilterStream::Write(const void *Buffer, int32_t Count)
{
    return Stream->Write(Buffer, Count);
}

int32_t TFilterStream::Read(void *Buffer, int32_t Count)
{
    return Stream->Read(Buffer, Count);
}

int32_t TFilterStream::Available()
{
    return Stream->Available();
}

void TFilterStream::FreeAll()
{
    std::exception_ptr failure;
    try {
        Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Taken before the delete, since the member is gone afterwards.
    TBaseStream *inner = Stream;
    delete this;
    try {
        diagram::FreeAll(inner);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FreeAll(TBaseStream *Stream)
{
    if (!Stream)
        return;
    if (auto *filter = dynamic_cast<TFilterStream *>(Stream)) {
        filter->FreeAll();
        return;
    }
    std::exception_ptr failure;
    try {
        Stream->Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    delete Stream;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace diagram
