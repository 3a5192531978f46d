#pragma once
// Growable arrays of fixed-size items (DynamicList, typed through
// DynamicArray<T>) and lists of object pointers that own their objects by
// default (DynamicObjectList<T>).
#include "codecs/streams/stream_class.h"
#include "codecs/streams/stream_errors.h"

#include <cstring>
#include <type_traits>

namespace zorvo {

namespace diagram {

class DynamicList : public StreamClass
{
public:
    explicit DynamicList(int32_t ItemSize);
    ~DynamicList() override;
    DynamicList(const DynamicList &) = delete;
    DynamicList &operator=(const DynamicList &) = delete;

    const char *className() const override { return "TDynamicList"; }

    void Assign(const AssignObject &Source) override;
    // int32 count, then the raw item bytes.
    void saveToStream(BaseStream &stream) override;
    void loadFromStream(BaseStream &stream) override;
    virtual void Clear();

    void setCapacity(int32_t newCapacity);
    void setCount(int32_t newCount);
    // One more item at the end (uninitialised); grows to 16, then doubles.
    void addItem();
    void deleteItem(int32_t index);
    void moveItem(int32_t From, int32_t to);

    int32_t capacity = 0;
    const int32_t ItemSize;
    void *items = nullptr;
    int32_t Count = 0;

protected:
    unsigned char *itemAddress(int32_t index) const
    {
        return static_cast<unsigned char *>(items) + static_cast<size_t>(index) * static_cast<size_t>(ItemSize);
    }
};

// The typed view an owner uses to index the items directly.
template <class T>
class DynamicArray : public DynamicList
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as raw bytes");

public:
    DynamicArray() : DynamicList(sizeof(T)) {}
    T *Data() const { return static_cast<T *>(items); }
    T &operator[](int32_t index) const { return Data()[index]; }
    // addItem and store Value in the new last item; returns its index.
    int32_t Add(const T &Value)
    {
        addItem();
        Data()[Count - 1] = Value;
        return Count - 1;
    }
};

template <class T>
class DynamicObjectList : public DynamicList
{
public:
    DynamicObjectList() : DynamicList(sizeof(T *)) {}
    ~DynamicObjectList() override { DynamicObjectList::Clear(); }

    const char *className() const override { return "TDynamicObjectList"; }

    // Copies the references of another list of the same object type; a
    // list of other items cannot be assigned.
    void Assign(const AssignObject &Source) override
    {
        if (dynamic_cast<const DynamicObjectList<T> *>(&Source)) {
            DynamicList::Assign(Source);
            return;
        }
        StreamClass::Assign(Source);
    }

    T **Data() const { return static_cast<T **>(items); }
    T *operator[](int32_t index) const { return Data()[index]; }

    int32_t Add(T *obj)
    {
        addItem();
        Data()[Count - 1] = obj;
        return Count - 1;
    }

    void Insert(int32_t index, T *obj)
    {
        DIAGRAM_ASSERT(index >= 0 && index <= Count, "DynamicLists");
        addItem();
        std::memmove(Data() + index + 1, Data() + index, sizeof(T *) * static_cast<size_t>(Count - 1 - index));
        Data()[index] = obj;
    }

    void Delete(int32_t index)
    {
        DIAGRAM_ASSERT(index >= 0 && index < Count, "DynamicLists");
        T *obj = Data()[index];
        deleteItem(index);
        if (ownsObjects)
            delete obj;
    }

    virtual int32_t indexOf(const T *obj) const
    {
        for (int32_t i = 0; i < Count; ++i)
            if (Data()[i] == obj)
                return i;
        return -1;
    }

    void Clear() override
    {
        if (ownsObjects) {
            // Detach each object before freeing it, so a destructor that looks
            // at this list never meets a freed entry.
            for (int32_t i = Count - 1; i >= 0; --i) {
                T *obj = Data()[i];
                Data()[i] = nullptr;
                delete obj;
            }
        }
        DynamicList::Clear();
    }

    // Object references mean nothing in a file: the lists that store
    // objects write their own formats.
    void saveToStream(BaseStream &stream) override { StreamClass::saveToStream(stream); }
    void loadFromStream(BaseStream &stream) override { StreamClass::loadFromStream(stream); }

    bool ownsObjects = true;
};

} // namespace diagram

} // namespace zorvo
