#include "codecs/streams/dynamic_lists.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace diagram {

DynamicList::DynamicList(int32_t ItemSize) : ItemSize(ItemSize)
{
    DIAGRAM_ASSERT(ItemSize > 0, "DynamicLists");
}

DynamicList::~DynamicList()
{
    DynamicList::Clear();
}

void DynamicList::Clear()
{
    SetCapacity(0);
}

void DynamicList::SetCapacity(int32_t NewCapacity)
{
    DIAGRAM_ASSERT(Capacity >= Count, "DynamicLists");
    DIAGRAM_ASSERT(NewCapacity >= 0 && NewCapacity <= INT32_MAX / ItemSize, "DynamicLists");
    if (NewCapacity == Capacity)
        return;
    if (NewCapacity == 0) {
        std::free(Items);
        Items = nullptr;
    } else {
        void *p = std::realloc(Items, static_cast<size_t>(NewCapacity) * static_cast<size_t>(ItemSize));
        if (!p)
            throw std::bad_alloc();
        Items = p;
    }
    Capacity = NewCapacity;
    if (Count > NewCapacity)
        Count = NewCapacity;
}

void DynamicList::SetCount(int32_t NewCount)
{
    DIAGRAM_ASSERT(NewCount >= 0, "DynamicLists");
    if (NewCount > Capacity)
        SetCapacity(NewCount);
    Count = NewCount;
}

void DynamicList::AddItem()
{
    if (Count >= Capacity)
        SetCapacity(Capacity == 0 ? 16 : Capacity * 2);
    ++Count;
}

void DynamicList::DeleteItem(int32_t Index)
{
    DIAGRAM_ASSERT(Index >= 0 && Index < Count, "DynamicLists");
    std::memmove(ItemAddress(Index), ItemAddress(Index + 1), static_cast<size_t>(Count - 1 - Index) * ItemSize);
    --Count;
}

void DynamicList::MoveItem(int32_t From, int32_t To)
{
    DIAGRAM_ASSERT(From >= 0 && From < Count, "DynamicLists");
    DIAGRAM_ASSERT(To >= 0 && To < Count, "DynamicLists");
    if (From == To)
        return;
    if (ItemSize != 4 && ItemSize != static_cast<int32_t>(sizeof(void *)))
        assertionFailure((QByteArray(ClassName()) + ": Not implemented").constData(), "DynamicLists");
    unsigned char item[sizeof(void *) > 4 ? sizeof(void *) : 4];
    std::memcpy(item, ItemAddress(From), ItemSize);
    if (From < To)
        std::memmove(ItemAddress(From), ItemAddress(From + 1), static_cast<size_t>(To - From) * ItemSize);
    else
        std::memmove(ItemAddress(To + 1), ItemAddress(To), static_cast<size_t>(From - To) * ItemSize);
    std::memcpy(ItemAddress(To), item, ItemSize);
}

void DynamicList::Assign(const AssignObject &Source)
{
    const auto *source = dynamic_cast<const DynamicList *>(&Source);
    if (!source) {
        StreamClass::Assign(Source);
        return;
    }
    if (source == this)
        return;
    DIAGRAM_ASSERT(source->ItemSize == ItemSize, "DynamicLists");
    Clear();
    SetCapacity(source->Count);
    Count = Capacity;
    if (Count > 0)
        std::memcpy(Items, source->Items, static_cast<size_t>(Count) * ItemSize);
}

void DynamicList::SaveToStream(BaseStream &Stream)
{
    const int32_t count = Count;
    Stream.Write(&count, 4);
    if (count > 0)
        Stream.Write(Items, count * ItemSize);
}

void DynamicList::LoadFromStream(BaseStream &Stream)
{
    SetCapacity(0);
    int32_t count = 0;
    Stream.Read(&count, 4);
    if (count < 0 || count > INT32_MAX / ItemSize)
        throw EInOutError(QStringLiteral("Invalid item count %1").arg(count));
    // Grow with the data that actually arrives, so that a damaged count
    // cannot make us allocate far more than the stream holds.
    const int32_t piece = std::max(1, (1 << 20) / ItemSize);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = std::min(piece, count - done);
        SetCount(done + n);
        const int32_t got = Stream.Read(ItemAddress(done), n * ItemSize);
        if (got < n * ItemSize) {
            SetCount(done + std::max(got, 0) / ItemSize);
            return;
        }
        done += n;
    }
}

} // namespace diagram
