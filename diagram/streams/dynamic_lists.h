#pragma once
// Growable arrays of fixed-size items (TDynamicList, typed through
// TDynamicArray<T>) and lists of object pointers that own their objects by
// default (TDynamicObjectList<T>).
#include "diagram/streams/stream_class.h"
#include "diagram/streams/stream_errors.h"

#include <cstring>
#include <type_traits>

namespace diagram {

class TDynamicList : public TStreamClass
{
public:
    explicit TDynamicList(int32_t ItemSize);
    ~TDynamicList() override;
    TDynamicList(const TDynamicList &) = delete;
    TDynamicList &operator=(const TDynamicList &) = delete;

    const char *ClassName() const override { return "TDynamicList"; }

    void Assign(const TAssignObject &Source) override;
    // int32 count, then the raw item bytes.
    void SaveToStream(TBaseStream &Stream) override;
    void LoadFromStream(TBaseStream &Stream) override;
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
class TDynamicArray : public TDynamicList
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as raw bytes");

public:
    TDynamicArray() : TDynamicList(sizeof(T)) {}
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
class TDynamicObjectList : public TDynamicList
{
public:
    TDynamicObjectList() : TDynamicList(sizeof(T *)) {}
    ~TDynamicObjectList() override { TDynamicObjectList::Clear(); }

    const char *ClassName() const override { return "TDynamicObjectList"; }

    // Copies the references of another list of the same object type; a
    // list of other items cannot be assigned.
    void Assign(const TAssignObject &Source) override
    {
        if (dynamic_cast<const TDynamicObjectList<T> *>(&Source)) {
            TDynamicList::Assign(Source);
            return;
        }
        TStreamClass::Assign(Source);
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
        TDynamicList::Clear();
    }

    // Object references mean nothing in a file: the lists that store
    // objects write their own formats.
    void SaveToStream(TBaseStream &Stream) override { TStreamClass::SaveToStream(Stream); }
    void LoadFromStream(TBaseStream &Stream) override { TStreamClass::LoadFromStream(Stream); }

    bool OwnsObjects = true;
};

} // namespace diagram
