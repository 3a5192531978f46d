#pragma once
// Growable arrays of fixed-size items (DynamicList, typed through
// DynamicArray<T>) and lists of object pointers that own their objects by
// default (DynamicObjectList<T>).
#include "codecs/streams/stream_class.h"
#include "codecs/streams/stream_errors.h"

#include <cstring>
#include <type_traits>

namespace diagram {

class DynamicList : public StreamClass
{
public:
    explicit DynamicList(int32_t ItemSize);
    ~DynamicList() override;
    DynamicList(const DynamicList &) = delete;
    DynamicList &operator=(const DynamicList &) = delete;

    const char *ClassName() const override { return "TDynamicList"; }

    void Assign(const AssignObject &Source) override;
    // int32 count, then the raw item bytes.
    void SaveToStream(BaseStream &Stream) override;
    void LoadFromStream(BaseStream &Stream) override;
    virtual void Clear();

    void SetCapacity(int32_t NewCapacity);
    void SetCount(int32_t NewCount);
    // One more item at the end (uninitialised); grows to 16, then doubles.
    void AddItem();
    void DeleteItem(int32_t Index);
    void MoveItem(int32_t From, int32_t To);

    int32_t Capacity = 0;
    const int32_t ItemSize;
    void *Items = nullptr;
    int32_t Count = 0;

protected:
    unsigned char *ItemAddress(int32_t Index) const
    {
        return static_cast<unsigned char *>(Items) + static_cast<size_t>(Index) * static_cast<size_t>(ItemSize);
    }
};

// The typed view an owner uses to index the items directly.
template <class T>
class DynamicArray : public DynamicList
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as raw bytes");

public:
    DynamicArray() : DynamicList(sizeof(T)) {}
    T *Data() const { return static_cast<T *>(Items); }
    T &operator[](int32_t Index) const { return Data()[Index]; }
    // AddItem and store Value in the new last item; returns its index.
    int32_t Add(const T &Value)
    {
        AddItem();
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

    const char *ClassName() const override { return "TDynamicObjectList"; }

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

    T **Data() const { return static_cast<T **>(Items); }
    T *operator[](int32_t Index) const { return Data()[Index]; }

    int32_t Add(T *Obj)
    {
        AddItem();
        Data()[Count - 1] = Obj;
        return Count - 1;
    }

    void Insert(int32_t Index, T *Obj)
    {
        DIAGRAM_ASSERT(Index >= 0 && Index <= Count, "DynamicLists");
        AddItem();
        std::memmove(Data() + Index + 1, Data() + Index, sizeof(T *) * static_cast<size_t>(Count - 1 - Index));
        Data()[Index] = Obj;
    }

    void Delete(int32_t Index)
    {
        DIAGRAM_ASSERT(Index >= 0 && Index < Count, "DynamicLists");
        T *obj = Data()[Index];
        DeleteItem(Index);
        if (OwnsObjects)
            delete obj;
    }

    virtual int32_t IndexOf(const T *Obj) const
    {
        for (int32_t i = 0; i < Count; ++i)
            if (Data()[i] == Obj)
                return i;
        return -1;
    }

    void Clear() override
    {
        if (OwnsObjects) {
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
    void SaveToStream(BaseStream &Stream) override { StreamClass::SaveToStream(Stream); }
    void LoadFromStream(BaseStream &Stream) override { StreamClass::LoadFromStream(Stream); }

    bool OwnsObjects = true;
};

} // namespace diagram
