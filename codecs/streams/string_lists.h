#pragma once
// String lists of 8-bit strings with an object pointer per item.
// OpenStringList: sorted lookups compare bytes (case-sensitive, no locale);
// no change notifications. StringObjectList<T>: owns (deletes) the objects.
#include "codecs/streams/stream_errors.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <functional>
#include <vector>

namespace diagram {

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Byte-wise comparison of two 8-bit strings (<0, 0, >0).
inline int CompareStringsOrdinal(const QByteArray &A, const QByteArray &B)
{
    const qsizetype n = std::min(A.size(), B.size());
    const int c = n ? std::memcmp(A.constData(), B.constData(), static_cast<size_t>(n)) : 0;
    if (c != 0)
        return c;
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

template <class T = void>
class OpenStringList
{
public:
    struct TStringItem
    {
        QByteArray FString;
        T *FObject = nullptr;
    };
    using TStringListSortCompare = std::function<int(OpenStringList &List, int32_t Index1, int32_t Index2)>;

    OpenStringList() = default;
    virtual ~OpenStringList() { List.clear(); }
    OpenStringList(const OpenStringList &) = delete;
    OpenStringList &operator=(const OpenStringList &) = delete;

    virtual QByteArray Get(int32_t Index) const
    {
        checkIndex(Index, Count);
        return List[Index].FString;
    }
    virtual int32_t GetCapacity() const { return Capacity; }
    virtual int32_t GetCount() const { return Count; }
    virtual T *GetObject(int32_t Index) const
    {
        checkIndex(Index, Count);
        return List[Index].FObject;
    }
    virtual void Put(int32_t Index, const QByteArray &S)
    {
        checkUnsorted();
        checkIndex(Index, Count);
        List[Index].FString = S;
    }
    virtual void PutObject(int32_t Index, T *Obj)
    {
        checkIndex(Index, Count);
        List[Index].FObject = Obj;
    }
    virtual void SetCapacity(int32_t NewCapacity)
    {
        if (NewCapacity < Count)
            listError(QStringLiteral("List capacity out of bounds (%1)"), NewCapacity);
        Capacity = NewCapacity;
        List.resize(static_cast<size_t>(Capacity));
        List.shrink_to_fit();
    }
    virtual int32_t Add(const QByteArray &S)
    {
        int32_t index;
        if (!Sorted) {
            index = Count;
        } else if (Find(S, index)) {
            if (Duplicates == dupIgnore)
                return index;
            if (Duplicates == dupError)
                throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        }
        insertItem(index, S);
        return index;
    }
    // Add, then attach Obj to the item (the found one when a duplicate is ignored).
    virtual int32_t AddObject(const QByteArray &S, T *Obj)
    {
        const int32_t index = Add(S);
        PutObject(index, Obj);
        return index;
    }
    virtual void Clear()
    {
        for (int32_t i = 0; i < Count; ++i)
            List[i] = TStringItem();
        Count = 0;
        SetCapacity(0);
    }
    virtual void Delete(int32_t Index)
    {
        checkIndex(Index, Count);
        for (int32_t i = Index; i < Count - 1; ++i)
            List[i] = std::move(List[i + 1]);
        --Count;
        List[Count] = TStringItem();
    }
    virtual void Exchange(int32_t Index1, int32_t Index2)
    {
        checkIndex(Index1, Count);
        checkIndex(Index2, Count);
        exchangeItems(Index1, Index2);
    }
    virtual int32_t IndexOf(const QByteArray &S) const
    {
        if (Sorted) {
            int32_t index;
            return Find(S, index) ? index : -1;
        }
        // Unsorted lists search like any text list: case-insensitive.
        const QString wanted = QString::fromLatin1(S);
        for (int32_t i = 0; i < Count; ++i)
            if (QString::fromLatin1(List[i].FString).compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    virtual int32_t IndexOfObject(const T *Obj) const
    {
        for (int32_t i = 0; i < Count; ++i)
            if (List[i].FObject == Obj)
                return i;
        return -1;
    }
    virtual void Insert(int32_t Index, const QByteArray &S)
    {
        checkUnsorted();
        checkIndex(Index, Count + 1);
        insertItem(Index, S);
    }
    virtual void InsertObject(int32_t Index, const QByteArray &S, T *Obj)
    {
        Insert(Index, S);
        PutObject(Index, Obj);
    }

    virtual void SetCount(int32_t NewCount)
    {
        if (NewCount < 0)
            listError(QStringLiteral("List count out of bounds (%1)"), NewCount);
        if (NewCount > Capacity)
            SetCapacity(NewCount);
        while (Count < NewCount)
            List[Count++] = TStringItem();
        while (Count > NewCount)
            Delete(Count - 1);
    }
    // Binary search with byte-wise comparison. Index: the found item (the
    // first equal one when duplicates are accepted) or where S would go.
    virtual bool Find(const QByteArray &S, int32_t &Index) const
    {
        bool found = false;
        int32_t l = 0;
        int32_t h = Count - 1;
        while (l <= h) {
            const int32_t i = (l + h) >> 1;
            const int c = CompareStringsOrdinal(List[i].FString, S);
            if (c < 0) {
                l = i + 1;
            } else {
                h = i - 1;
                if (c == 0) {
                    found = true;
                    if (Duplicates != dupAccept)
                        l = i;
                }
            }
        }
        Index = l;
        return found;
    }
    virtual void Sort()
    {
        CustomSort([](OpenStringList &list, int32_t a, int32_t b) {
            return CompareStringsOrdinal(list.List[a].FString, list.List[b].FString);
        });
    }
    virtual void CustomSort(const TStringListSortCompare &Compare)
    {
        if (!Sorted && Count > 1)
            quickSort(0, Count - 1, Compare);
    }

    void SetSorted(bool Value)
    {
        if (Sorted != Value) {
            if (Value)
                Sort();
            Sorted = Value;
        }
    }

    QByteArray Strings(int32_t Index) const { return Get(Index); }
    T *Objects(int32_t Index) const { return GetObject(Index); }

    std::vector<TStringItem> List; // List.size() == Capacity
    int32_t Count = 0;
    int32_t Capacity = 0;
    bool Sorted = false;
    TDuplicates Duplicates = dupIgnore;

protected:
    [[noreturn]] static void listError(const QString &format, int32_t value)
    {
        throw EStringListError(format.arg(value));
    }
    static void checkIndex(int32_t Index, int32_t Limit)
    {
        if (Index < 0 || Index >= Limit)
            listError(QStringLiteral("List index out of bounds (%1)"), Index);
    }
    void checkUnsorted() const
    {
        if (Sorted)
            throw EStringListError(QStringLiteral("Operation not allowed on sorted string list"));
    }
    void grow()
    {
        const int32_t delta = Capacity > 64 ? Capacity / 4 : (Capacity > 8 ? 16 : 4);
        SetCapacity(Capacity + delta);
    }
    void insertItem(int32_t Index, const QByteArray &S)
    {
        if (Count == Capacity)
            grow();
        for (int32_t i = Count; i > Index; --i)
            List[i] = std::move(List[i - 1]);
        List[Index] = TStringItem{S, nullptr};
        ++Count;
    }
    void exchangeItems(int32_t Index1, int32_t Index2) { std::swap(List[Index1], List[Index2]); }
    void quickSort(int32_t L, int32_t R, const TStringListSortCompare &Compare)
    {
        int32_t i, j, p;
        do {
            i = L;
            j = R;
            p = (L + R) >> 1;
            do {
                while (Compare(*this, i, p) < 0)
                    ++i;
                while (Compare(*this, j, p) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        exchangeItems(i, j);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (L < j)
                quickSort(L, j, Compare);
            L = i;
        } while (i < R);
    }
};

// A string list that owns the objects attached to its items.
template <class T>
class StringObjectList : public OpenStringList<T>
{
    using Base = OpenStringList<T>;

public:
    ~StringObjectList() override { StringObjectList::Clear(); }

    void Clear() override
    {
        for (int32_t i = 0; i < this->Count; ++i) {
            T *obj = this->List[i].FObject;
            this->List[i].FObject = nullptr;
            delete obj;
        }
        Base::Clear();
    }
    void Delete(int32_t Index) override
    {
        T *obj = this->GetObject(Index);
        this->List[Index].FObject = nullptr;
        delete obj;
        Base::Delete(Index);
    }
};

} // namespace diagram
