/*
 * Keeps strings with an attached pointer in one array, of which the first Count slots are in use
 * and the rest are spare. Insertions go through insertItem, which grows the array when it is full
 * and shifts the later items up. Once the sorted flag is set, Add takes its position from the
 * binary search in Find, and the calls that could break the order raise an error. The owning
 * variant deletes attached objects in its own Clear and Delete, which the base also reaches
 * through virtual calls.
 */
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

namespace zorvo {

namespace diagram {

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Byte-wise comparison of two 8-bit strings (<0, 0, >0).
inline int compareStringsOrdinal(const QByteArray &A, const QByteArray &B)
{
    // The common length decides first and the sizes break a tie, so "ab" comes before "abc"; an
    // empty string skips memcmp and comes before all longer ones.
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
        QByteArray fString;
        T *fObject = nullptr;
    };
    using TStringListSortCompare = std::function<int(OpenStringList &List, int32_t index1, int32_t index2)>;

    OpenStringList() = default;
    virtual ~OpenStringList() { List.clear(); }
    // A copy would share the object pointers, and two owning lists would then delete the same
    // objects.
    OpenStringList(const OpenStringList &) = delete;
    OpenStringList &operator=(const OpenStringList &) = delete;

    virtual QByteArray get(int32_t index) const
    {
        checkIndex(index, Count);
        return List[index].fString;
    }
    virtual int32_t getCapacity() const { return capacity; }
    virtual int32_t getCount() const { return Count; }
    virtual T *getObject(int32_t index) const
    {
        checkIndex(index, Count);
        return List[index].fObject;
    }
    virtual void put(int32_t index, const QByteArray &S)
    {
        // A new text at a fixed place could break the order that Find relies on.
        checkUnsorted();
        checkIndex(index, Count);
        List[index].fString = S;
    }
    virtual void putObject(int32_t index, T *obj)
    {
        checkIndex(index, Count);
        List[index].fObject = obj;
    }
    virtual void setCapacity(int32_t newCapacity)
    {
        // Shrinking below Count would cut off items in use; Clear therefore sets Count to 0 before
        // it asks for capacity 0.
        if (newCapacity < Count)
            listError(QStringLiteral("List capacity out of bounds (%1)"), newCapacity);
        capacity = newCapacity;
        List.resize(static_cast<size_t>(capacity));
        List.shrink_to_fit();
    }
    virtual int32_t Add(const QByteArray &S)
    {
        int32_t index;
        if (!sorted) {
            index = Count;
        } else if (Find(S, index)) {
            // Find has already set index. An ignored duplicate returns the existing item, while an
            // accepted one is inserted in front of its equals.
            if (duplicates == dupIgnore)
                return index;
            if (duplicates == dupError)
                throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        }
        insertItem(index, S);
        return index;
    }
    // Add, then attach Obj to the item (the found one when a duplicate is ignored).
    virtual int32_t addObject(const QByteArray &S, T *obj)
    {
        const int32_t index = Add(S);
        putObject(index, obj);
        return index;
    }
    virtual void Clear()
    {
        for (int32_t i = 0; i < Count; ++i)
            List[i] = TStringItem();
        Count = 0;
        setCapacity(0);
    }
    virtual void Delete(int32_t index)
    {
        checkIndex(index, Count);
        // Closes the gap by moving the later items down one place, which costs time in proportion
        // to their number.
        for (int32_t i = index; i < Count - 1; ++i)
            List[i] = std::move(List[i + 1]);
        --Count;
        // Blanks the slot that fell free, so that no string or pointer stays behind past Count.
        List[Count] = TStringItem();
    }
    virtual void exchange(int32_t index1, int32_t index2)
    {
        checkIndex(index1, Count);
        checkIndex(index2, Count);
        exchangeItems(index1, index2);
    }
    virtual int32_t indexOf(const QByteArray &S) const
    {
        if (sorted) {
            int32_t index;
            return Find(S, index) ? index : -1;
        }
        // Unsorted lists search like any text list: case-insensitive.
        const QString wanted = QString::fromLatin1(S);
        for (int32_t i = 0; i < Count; ++i)
            if (QString::fromLatin1(List[i].fString).compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    virtual int32_t indexOfObject(const T *obj) const
    {
        for (int32_t i = 0; i < Count; ++i)
            if (List[i].fObject == obj)
                return i;
        return -1;
    }
    virtual void Insert(int32_t index, const QByteArray &S)
    {
        checkUnsorted();
        // Count itself is a valid place here and means appending, hence the limit of Count + 1.
        checkIndex(index, Count + 1);
        insertItem(index, S);
    }
    virtual void insertObject(int32_t index, const QByteArray &S, T *obj)
    {
        Insert(index, S);
        putObject(index, obj);
    }

    virtual void setCount(int32_t newCount)
    {
        if (newCount < 0)
            listError(QStringLiteral("List count out of bounds (%1)"), newCount);
        if (newCount > capacity)
            setCapacity(newCount);
        while (Count < newCount)
            List[Count++] = TStringItem();
        // Shrinks through the virtual Delete, from the end, so an owning list also deletes the
        // objects of the items it drops.
        while (Count > newCount)
            Delete(Count - 1);
    }
    // Binary search with byte-wise comparison. Index: the found item (the
    // first equal one when duplicates are accepted) or where S would go.
    virtual bool Find(const QByteArray &S, int32_t &index) const
    {
        // The items must already be in byte order. Looking for "bb" in a, b, c ends with index 2,
        // the place where it would be inserted.
        bool found = false;
        int32_t l = 0;
        int32_t h = Count - 1;
        while (l <= h) {
            const int32_t i = (l + h) >> 1;
            const int c = compareStringsOrdinal(List[i].fString, S);
            if (c < 0) {
                l = i + 1;
            } else {
                h = i - 1;
                if (c == 0) {
                    found = true;
                    // Without accepted duplicates one hit is enough: l = i with h = i - 1 ends the
                    // loop. Otherwise the search goes on to the left; in a, b, b, c a search for b
                    // hits item 1, then rejects item 0 and returns 1.
                    if (duplicates != dupAccept)
                        l = i;
                }
            }
        }
        index = l;
        return found;
    }
    virtual void sort()
    {
        customSort([](OpenStringList &list, int32_t a, int32_t b) {
            return compareStringsOrdinal(list.List[a].fString, list.List[b].fString);
        });
    }
    virtual void customSort(const TStringListSortCompare &compare)
    {
        // A list marked as sorted is left alone, since another order would make Find miss items.
        if (!sorted && Count > 1)
            quickSort(0, Count - 1, compare);
    }

    void setSorted(bool Value)
    {
        if (sorted != Value) {
            // Has to run before the flag is set, because customSort does nothing on a list already
            // marked as sorted.
            if (Value)
                sort();
            sorted = Value;
        }
    }

    QByteArray Strings(int32_t index) const { return get(index); }
    T *objects(int32_t index) const { return getObject(index); }

    std::vector<TStringItem> List; // List.size() == Capacity
    int32_t Count = 0;
    int32_t capacity = 0;
    bool sorted = false;
    TDuplicates duplicates = dupIgnore;

protected:
    [[noreturn]] static void listError(const QString &format, int32_t value)
    {
        throw EStringListError(format.arg(value));
    }
    static void checkIndex(int32_t index, int32_t limit)
    {
        if (index < 0 || index >= limit)
            listError(QStringLiteral("List index out of bounds (%1)"), index);
    }
    void checkUnsorted() const
    {
        if (sorted)
            throw EStringListError(QStringLiteral("Operation not allowed on sorted string list"));
    }
    void grow()
    {
        // Small lists grow in fixed steps and large ones by a quarter: 0, 4, 8, 12, 28, 44, 60,
        // 76, 95.
        const int32_t delta = capacity > 64 ? capacity / 4 : (capacity > 8 ? 16 : 4);
        setCapacity(capacity + delta);
    }
    void insertItem(int32_t index, const QByteArray &S)
    {
        if (Count == capacity)
            grow();
        // Runs from the end downwards, so that each item is moved before its slot is overwritten.
        for (int32_t i = Count; i > index; --i)
            List[i] = std::move(List[i - 1]);
        List[index] = TStringItem{S, nullptr};
        ++Count;
    }
    void exchangeItems(int32_t index1, int32_t index2) { std::swap(List[index1], List[index2]); }
    void quickSort(int32_t L, int32_t R, const TStringListSortCompare &compare)
    {
        int32_t i, j, p;
        do {
            i = L;
            j = R;
            // The pivot is kept as an index because compare takes positions, not values.
            p = (L + R) >> 1;
            do {
                while (compare(*this, i, p) < 0)
                    ++i;
                while (compare(*this, j, p) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        exchangeItems(i, j);
                    // The exchange may have moved the pivot item itself; p follows it, so the
                    // later comparisons still use the same item.
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            // The left part is sorted by recursion and the right part by the outer loop, which
            // saves one of the two recursive calls.
            if (L < j)
                quickSort(L, j, compare);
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
    // The objects have to be deleted here: when the base destructor runs, this class's overrides
    // are no longer in effect.
    ~StringObjectList() override { StringObjectList::Clear(); }

    void Clear() override
    {
        for (int32_t i = 0; i < this->Count; ++i) {
            T *obj = this->List[i].fObject;
            // The pointer leaves the list before the object is deleted, so a destructor that looks
            // at the list does not find a dying object.
            this->List[i].fObject = nullptr;
            delete obj;
        }
        Base::Clear();
    }
    void Delete(int32_t index) override
    {
        // getObject checks the index, so a bad one raises before anything is deleted.
        T *obj = this->getObject(index);
        this->List[index].fObject = nullptr;
        delete obj;
        Base::Delete(index);
    }
};

} // namespace diagram

} // namespace zorvo
