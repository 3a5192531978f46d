// Dynamic item lists, object lists and string lists.
#include "codecs/streams/dynamic_lists.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/string_lists.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// Writes its Id to a shared log when destroyed, so the tests can see which objects were freed, how
// often and in what order. The log has to outlive each object that points to it.
struct Tracked
{
    explicit Tracked(std::vector<int> *log, int id) : log(log), Id(id) {}
    ~Tracked() { log->push_back(Id); }
    std::vector<int> *log;
    int Id;
};

// Turns the items into characters, so that an expected order can be written as a short string.
std::vector<char> letters(const DynamicArray<int32_t> &list)
{
    std::vector<char> out;
    for (int i = 0; i < list.Count; ++i)
        out.push_back(char(list[i]));
    return out;
}

} // namespace

TEST(DynamicList, GrowsTo16ThenDoublesAndTypedViewFollows)
{
    DynamicArray<int32_t> list;
    list.Add(1);
    EXPECT_EQ(list.capacity, 16);
    for (int i = 2; i <= 16; ++i)
        list.Add(i);
    EXPECT_EQ(list.capacity, 16);
    // The 17th item no longer fits, so the capacity doubles. The loop below then checks that all
    // items came along and that list[i] reads the new storage.
    list.Add(17);
    EXPECT_EQ(list.capacity, 32);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(list[i], i + 1);
    // Deleting moves the later items down but keeps the capacity. With 16 items left, 16 is the
    // first index that is out of range.
    list.deleteItem(0);
    EXPECT_EQ(list.Count, 16);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list.capacity, 32);
    EXPECT_THROW(list.deleteItem(16), EAssertionFailed);
}

TEST(DynamicList, MoveItemTable)
{
    struct Case
    {
        int from, to;
        const char *expected;
    };
    // The item is taken out first and then put in at the target index: moving 0 to 2 in "abcd"
    // leaves "bcd" and gives "bcad". Equal indexes change nothing.
    for (const Case &c : {Case{0, 2, "bcad"}, Case{3, 1, "adbc"}, Case{1, 1, "abcd"}, Case{0, 3, "bcda"}}) {
        DynamicArray<int32_t> list;
        for (char ch : {'a', 'b', 'c', 'd'})
            list.Add(ch);
        list.moveItem(c.from, c.to);
        const std::vector<char> got = letters(list);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.expected) << c.from << "->" << c.to;
    }
    // Moving is refused for 16-bit items, even though both indexes are valid.
    DynamicArray<int16_t> narrow;
    narrow.Add(1);
    narrow.Add(2);
    try {
        narrow.moveItem(0, 1);
        FAIL();
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message.contains("TDynamicList: Not implemented"));
    }
}

TEST(DynamicList, StreamFormAssignAndHostileCount)
{
    DynamicArray<int32_t> empty;
    MemoryStream s;
    empty.saveToStream(s);
    // An empty list is stored as its 4-byte count alone.
    EXPECT_EQ(s.getSize(), 4);
    DynamicArray<int32_t> list;
    for (int i = 0; i < 100; ++i)
        list.Add(i * i);
    list.saveToStream(s);
    // Skips that count and starts at the second list in the same stream.
    s.setPosition(4);
    DynamicArray<int32_t> back;
    // Loading has to replace this item, not add to it, so the count afterwards is 100 and not 101.
    back.Add(99);
    back.loadFromStream(s);
    ASSERT_EQ(back.Count, 100);
    EXPECT_EQ(back[99], 99 * 99);

    DynamicArray<int32_t> copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Count, 100);
    // Assign takes exactly the room it needs, while Add grows in steps.
    EXPECT_EQ(copy.capacity, 100);
    EXPECT_EQ(copy[50], 2500);
    DynamicArray<int16_t> other;
    // The lists have items of different sizes, so their bytes cannot be taken over.
    EXPECT_THROW(other.Assign(list), EAssertionFailed);

    MemoryStream bad;
    // 268435456 items of 4 bytes would be 1 GiB, but only 8 bytes follow the count.
    const int32_t hugeCount = 0x10000000;
    bad.Write(&hugeCount, 4);
    bad.Write("abcdefgh", 8);
    bad.setPosition(0);
    EXPECT_THROW(back.loadFromStream(bad), Exception); // data ends long before the count
    MemoryStream negative;
    const int32_t minus = -1;
    negative.Write(&minus, 4);
    negative.setPosition(0);
    EXPECT_THROW(back.loadFromStream(negative), EInOutError);
}

TEST(DynamicObjectList, OwnershipInsertDeleteIndexOf)
{
    std::vector<int> freed;
    {
        // The list frees its objects when it goes out of scope, so the log is complete only after
        // the block.
        DynamicObjectList<Tracked> list;
        auto *a = new Tracked(&freed, 1);
        auto *b = new Tracked(&freed, 2);
        auto *c = new Tracked(&freed, 3);
        EXPECT_EQ(list.Add(a), 0);
        EXPECT_EQ(list.Add(c), 1);
        list.Insert(1, b);
        EXPECT_EQ(list.indexOf(b), 1);
        EXPECT_EQ(list.indexOf(c), 2);
        EXPECT_EQ(list.indexOf(nullptr), -1);
        // 4 lies beyond the end of a list of 3.
        EXPECT_THROW(list.Insert(4, nullptr), EAssertionFailed);
        list.Delete(0);
        EXPECT_EQ(freed, std::vector<int>{1});
        EXPECT_EQ(list[0], b);
    }
    // One object was freed by Delete and the other two with the list, each exactly once.
    EXPECT_EQ(freed.size(), 3u);

    {
        // Copies share the objects: only one of the lists may own them.
        DynamicObjectList<Tracked> owner;
        owner.Add(new Tracked(&freed, 5));
        DynamicObjectList<Tracked> view;
        // Ownership is turned off before the copy is made. Otherwise both lists would delete the
        // same object at the end of the block.
        view.ownsObjects = false;
        view.Assign(owner);
        EXPECT_EQ(view[0], owner[0]);
        // Assign works only between object lists of the same item type: neither a list of another
        // class nor a plain pointer list is accepted.
        DynamicObjectList<int> otherKind;
        EXPECT_THROW(otherKind.Assign(owner), Exception);
        DynamicArray<void *> raw;
        EXPECT_THROW(view.Assign(raw), Exception);
    }
    // Drops the entry that the owner in the block above left behind.
    freed.clear();
    // This object lives on the stack, so a list that deleted it would corrupt memory. Both ways of
    // freeing are tried: Delete and the end of the list.
    Tracked keep(&freed, 9);
    {
        DynamicObjectList<Tracked> list;
        list.ownsObjects = false;
        list.Add(&keep);
        list.Delete(0);
        list.Add(&keep);
    }
    // Checked while keep is still alive, since its own destructor adds an entry to the log later.
    EXPECT_TRUE(freed.empty());
}

TEST(StringList, SortedFindIsCaseSensitiveUnsortedIndexOfIsNot)
{
    OpenStringList<> sorted;
    sorted.setSorted(true);
    sorted.Add("Beta");
    int32_t index = -1;
    EXPECT_TRUE(sorted.Find("Beta", index));
    // The sorted list tells "beta" from "Beta", while the unsorted one below finds it.
    EXPECT_EQ(sorted.indexOf("beta"), -1);

    OpenStringList<> unsorted;
    unsorted.Add("Beta");
    EXPECT_EQ(unsorted.indexOf("beta"), 0);
}

TEST(StringList, DuplicatesAndErrors)
{
    OpenStringList<> list;
    list.setSorted(true);
    EXPECT_EQ(list.Add("x"), 0);
    // By default a sorted list does not store an equal string again and returns the index of the
    // one it has.
    EXPECT_EQ(list.Add("x"), 0);
    EXPECT_EQ(list.getCount(), 1);
    list.duplicates = dupError;
    try {
        list.Add("x");
        FAIL();
    } catch (const EStringListError &e) {
        EXPECT_EQ(e.Message, "String list does not allow duplicates");
    }
    // From here on equal strings are stored, and the list becomes a, x, x, x.
    list.duplicates = dupAccept;
    list.Add("a");
    list.Add("x");
    list.Add("x");
    int32_t index = -1;
    EXPECT_TRUE(list.Find("x", index));
    EXPECT_EQ(index, 1); // the first of the equal items
    // In a sorted list the order decides where an item goes, so placing one at a chosen index
    // raises an error.
    EXPECT_THROW(list.Insert(0, "b"), EStringListError);
    EXPECT_THROW(list.put(0, "b"), EStringListError);
    try {
        list.get(9);
        FAIL();
    } catch (const EStringListError &e) {
        EXPECT_EQ(e.Message, "List index out of bounds (9)");
    }
}

TEST(StringList, SortIsByteOrderAndGrowthSteps)
{
    OpenStringList<> list;
    const char *words[] = {"pear", "Apple", "apple", "\xe9t\xe9", "Zoo", "banana", "", "pear"};
    for (const char *w : words)
        list.Add(w);
    EXPECT_EQ(list.getCapacity(), 8);
    // Turning sorting on also sorts the items already there. Bytes are compared as unsigned
    // values: capitals come before small letters, and \xe9 comes after all of them. Both copies of
    // "pear" stay.
    list.setSorted(true);
    std::vector<QByteArray> got;
    for (int i = 0; i < list.getCount(); ++i)
        got.push_back(list.get(i));
    EXPECT_EQ(got, (std::vector<QByteArray>{"", "Apple", "Zoo", "apple", "banana", "pear", "pear", "\xe9t\xe9"}));
    list.Add("q");
    EXPECT_EQ(list.getCapacity(), 12); // 8 is not above 8: grows by 4

    OpenStringList<> big;
    for (int i = 0; i < 65; ++i)
        big.Add(QByteArray::number(i));
    // The full row is 4, 8, 12, 28, 44, 60, 76, so the 65th item causes the last step.
    EXPECT_EQ(big.getCapacity(), 76); // 4, 8, 12, then +16 steps

    for (int i = 65; i < 77; ++i)
        big.Add(QByteArray::number(i));
    // The 77th item no longer fits into 76, and 76 + 76 / 4 = 95.
    EXPECT_EQ(big.getCapacity(), 95); // above 64: grows by a quarter
}

TEST(StringList, CustomSortWithManyEqualKeysKeepsAllItems)
{
    OpenStringList<> list;
    // 7919 leaves 2 when divided by 13, so the values run through all of 0 to 12, and each occurs
    // 38 or 39 times.
    for (int i = 0; i < 500; ++i)
        list.Add(QByteArray::number((i * 7919) % 13));
    // The compare function gets two indexes, not strings, and reads the items through the list
    // while it is being sorted.
    list.customSort([](OpenStringList<> &l, int32_t a, int32_t b) {
        return l.get(a).toInt() - l.get(b).toInt();
    });
    for (int i = 1; i < list.getCount(); ++i)
        EXPECT_LE(list.get(i - 1).toInt(), list.get(i).toInt());
    // An exchange that overwrites an item could still leave the list in order, so the count is
    // checked as well.
    EXPECT_EQ(list.getCount(), 500);
}

TEST(StringObjectList, FreesObjectsOnDeleteSetCountAndClear)
{
    std::vector<int> freed;
    StringObjectList<Tracked> list;
    for (int i = 1; i <= 3; ++i)
        list.addObject(QByteArray::number(i), new Tracked(&freed, i));
    // Shrinking the list frees the objects from the last to the first.
    list.setCount(0);
    EXPECT_EQ(freed, (std::vector<int>{3, 2, 1}));
    freed.clear();
    list.addObject("a", new Tracked(&freed, 10));
    list.addObject("b", new Tracked(&freed, 11));
    // Only the object of the deleted item is freed, and the remaining one moves to index 0.
    list.Delete(0);
    EXPECT_EQ(freed, std::vector<int>{10});
    EXPECT_EQ(list.objects(0)->Id, 11);
    list.Clear();
    // Clear adds just 11, as 10 was already freed by Delete.
    EXPECT_EQ(freed, (std::vector<int>{10, 11}));
    EXPECT_THROW(list.Delete(0), EStringListError);
}
