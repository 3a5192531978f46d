#include "codecs/streams/base_stream.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace diagram {

namespace {
constexpr int32_t CopyPieceSize = 4096;
}

void BaseStream::SetStrict(bool Value)
{
    Strict = Value;
}

bool BaseStream::EndOfStream()
{
    return Available() == 0;
}

void BaseStream::Flush() {}

void BaseStream::CopyFrom(BaseStream &Source)
{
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

int32_t BaseStream::CopyTo(BaseStream *Dest, int32_t Count)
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

void BaseStream::Finish()
{
    if (FinishDone)
        return;
    FinishDone = true;
    BeforeDestruction();
}

void BaseStream::FinishQuietly() noexcept
{
    try {
        Finish();
    } catch (...) {
    }
}

FilterStream::FilterStream(BaseStream *Stream) : Stream(Stream) {}

void FilterStream::SetStrict(bool Value)
{
    Strict = Value;
    Stream->SetStrict(Value);
}

int32_t FilterStream::Write(const void *Buffer, int32_t Count)
{
    return Stream->Write(Buffer, Count);
}

int32_t FilterStream::Read(void *Buffer, int32_t Count)
{
    return Stream->Read(Buffer, Count);
}

int32_t FilterStream::Available()
{
    return Stream->Available();
}

void FilterStream::FreeAll()
{
    std::exception_ptr failure;
    try {
        Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    BaseStream *inner = Stream;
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

void FreeAll(BaseStream *Stream)
{
    if (!Stream)
        return;
    if (auto *filter = dynamic_cast<FilterStream *>(Stream)) {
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
