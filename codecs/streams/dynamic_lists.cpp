/*
 * Keeps fixed-size items in one realloc'ed block and copies, shifts and streams them as raw bytes,
 * so no item constructor or destructor runs here. Every change of block size goes through
 * setCapacity, which keeps Count within capacity and leaves items null when capacity is 0. Growth
 * may move the block, so item addresses must be fetched again afterwards.
 */
#include "codecs/streams/dynamic_lists.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zorvo {

namespace diagram {

DynamicList::DynamicList(int32_t ItemSize) : ItemSize(ItemSize)
{
    DIAGRAM_ASSERT(ItemSize > 0, "DynamicLists");
}

DynamicList::~DynamicList()
{
    // A derived part is already destroyed here, so a list that owns objects must release them in
    // its own destructor.
    DynamicList::Clear();
}

void DynamicList::Clear()
{
    setCapacity(0);
}

void DynamicList::setCapacity(int32_t newCapacity)
{
    DIAGRAM_ASSERT(capacity >= Count, "DynamicLists");
    // The upper bound keeps the byte size within int32_t: 8-byte items allow at most 268435455.
    DIAGRAM_ASSERT(newCapacity >= 0 && newCapacity <= INT32_MAX / ItemSize, "DynamicLists");
    if (newCapacity == capacity)
        return;
    if (newCapacity == 0) {
        std::free(items);
        items = nullptr;
    } else {
        void *p = std::realloc(items, static_cast<size_t>(newCapacity) * static_cast<size_t>(ItemSize));
        // A failed realloc leaves the old block valid, and throwing before any field changes keeps
        // the list intact.
        if (!p)
            throw std::bad_alloc();
        items = p;
    }
    capacity = newCapacity;
    if (Count > newCapacity)
        Count = newCapacity;
}

void DynamicList::setCount(int32_t newCount)
{
    DIAGRAM_ASSERT(newCount >= 0, "DynamicLists");
    // Grows to exactly newCount, without doubling; a smaller count keeps the block.
    if (newCount > capacity)
        setCapacity(newCount);
    Count = newCount;
}

void DynamicList::addItem()
{
    if (Count >= capacity)
        setCapacity(capacity == 0 ? 16 : capacity * 2);
    ++Count;
}

void DynamicList::deleteItem(int32_t index)
{
    DIAGRAM_ASSERT(index >= 0 && index < Count, "DynamicLists");
    std::memmove(itemAddress(index), itemAddress(index + 1), static_cast<size_t>(Count - 1 - index) * ItemSize);
    --Count;
}

void DynamicList::moveItem(int32_t From, int32_t to)
{
    DIAGRAM_ASSERT(From >= 0 && From < Count, "DynamicLists");
    DIAGRAM_ASSERT(to >= 0 && to < Count, "DynamicLists");
    if (From == to)
        return;
    if (ItemSize != 4 && ItemSize != static_cast<int32_t>(sizeof(void *)))
        assertionFailure((QByteArray(className()) + ": Not implemented").constData(), "DynamicLists");
    unsigned char item[sizeof(void *) > 4 ? sizeof(void *) : 4];
    std::memcpy(item, itemAddress(From), ItemSize);
    // Moving 1 to 3 in A B C D shifts C and D down, then stores B last: A C D B.
    if (From < to)
        std::memmove(itemAddress(From), itemAddress(From + 1), static_cast<size_t>(to - From) * ItemSize);
    else
        std::memmove(itemAddress(to + 1), itemAddress(to), static_cast<size_t>(From - to) * ItemSize);
    std::memcpy(itemAddress(to), item, ItemSize);
}

void DynamicList::Assign(const AssignObject &Source)
{
    const auto *source = dynamic_cast<const DynamicList *>(&Source);
    if (!source) {
        StreamClass::Assign(Source);
        return;
    }
    // Clear would otherwise destroy the very items about to be copied.
    if (source == this)
        return;
    DIAGRAM_ASSERT(source->ItemSize == ItemSize, "DynamicLists");
    // Virtual, so an owning list deletes its objects before their pointers are overwritten.
    Clear();
    setCapacity(source->Count);
    Count = capacity;
    if (Count > 0)
        std::memcpy(items, source->items, static_cast<size_t>(Count) * ItemSize);
}

void DynamicList::saveToStream(BaseStream &stream)
{
    const int32_t count = Count;
    stream.Write(&count, 4);
    if (count > 0)
        stream.Write(items, count * ItemSize);
}

void DynamicList::loadFromStream(BaseStream &stream)
{
    setCapacity(0);
    int32_t count = 0;
    stream.Read(&count, 4);
    if (count < 0 || count > INT32_MAX / ItemSize)
        throw EInOutError(QStringLiteral("Invalid item count %1").arg(count));
    // Grow with the data that actually arrives, so that a damaged count
    // cannot make us allocate far more than the stream holds.
    const int32_t piece = std::max(1, (1 << 20) / ItemSize);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = std::min(piece, count - done);
        setCount(done + n);
        const int32_t got = stream.Read(itemAddress(done), n * ItemSize);
        if (got < n * ItemSize) {
            // A short read keeps only whole items: 20 bytes of 8-byte items add 2, and loading
            // ends without an error.
            setCount(done + std::max(got, 0) / ItemSize);
            return;
        }
        done += n;
    }
}

} // namespace diagram

} // namespace zorvo
