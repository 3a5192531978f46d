/*
 * Exercises a command bus that delivers messages to QObjects which also implement
 * ChildCommandReceiver. A send runs the receiver's childCommand before it returns, while a post
 * waits in the Qt event queue until processEvents runs. Receiver records the messages it gets, so
 * a test can check the record before and after that call. Both paths return false for a null
 * target or a plain QObject.
 */
#include "platform/command_bus.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zorvo;

namespace {

class Receiver : public QObject, public ChildCommandReceiver
{
public:
    std::vector<ChildMessage> received;
    std::function<void(const ChildMessage &)> onCommand;
    // Points at a counter owned by the test, which can still be read after this object is deleted;
    // received dies with it.
    int *deliveries = nullptr;

    void childCommand(const ChildMessage &m) override
    {
        // Recorded before the callback runs, so a nested reply already finds this message in the
        // list.
        received.push_back(m);
        if (deliveries)
            ++*deliveries;
        if (onCommand)
            onCommand(m);
    }
};

} // namespace

TEST(CommandBus, MessageNumbers)
{
    EXPECT_EQ(WM_CHILDCOMMAND, 1134);
    EXPECT_EQ(WM_SETALPHA, 1137);
    ChildMessage m;
    m.code = 264;
    m.arg = 5;
    EXPECT_EQ(m.packed(), 65536 * 5 + 264);
    m.code = 26;
    m.arg = 1;
    EXPECT_EQ(m.packed(), 65562);
    m.arg = 100000; // beyond 16 bits: no wrap
    // 100000 * 65536 + 26 needs more than 32 bits, so packed() has to compute in a 64-bit type.
    EXPECT_EQ(m.packed(), Q_INT64_C(6553600026));
}

TEST(CommandBus, SendIsSynchronousAndCarriesFullInts)
{
    Receiver main;
    Receiver child;
    // The receiver answers back into the sender before the send returns.
    main.onCommand = [&](const ChildMessage &m) {
        EXPECT_TRUE(sendChildCommand(m.sender, 1003, 0, &main));
    };
    EXPECT_TRUE(sendChildCommand(&main, 1002, 123456, &child));
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_EQ(main.received[0].msg, WM_CHILDCOMMAND);
    EXPECT_EQ(main.received[0].code, 1002);
    EXPECT_EQ(main.received[0].arg, 123456);
    EXPECT_EQ(main.received[0].sender, &child);
    ASSERT_EQ(child.received.size(), 1u);
    EXPECT_EQ(child.received[0].code, 1003);
    EXPECT_EQ(child.received[0].sender, &main);

}

TEST(CommandBus, TransparencyIsPostedWithItsOwnMessage)
{
    Receiver drop;
    EXPECT_TRUE(postSetAlpha(&drop, 200));
    EXPECT_TRUE(drop.received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(drop.received.size(), 1u);
    EXPECT_EQ(drop.received[0].msg, WM_SETALPHA);
    EXPECT_EQ(drop.received[0].code, 200);
}

TEST(CommandBus, ObjectsThatTakeNoCommandsAreRefused)
{
    QObject plain;
    EXPECT_FALSE(sendChildCommand(&plain, 13, 0, nullptr));
    EXPECT_FALSE(postChildCommand(&plain, 13, 0, nullptr));
    EXPECT_FALSE(sendChildCommand(nullptr, 13, 0, nullptr));
    EXPECT_FALSE(postChildCommand(nullptr, 13, 0, nullptr));
}

TEST(CommandBus, PostIsQueuedInOrder)
{
    Receiver main;
    Receiver child;
    EXPECT_TRUE(postChildCommand(&main, 13, 0, &child));
    EXPECT_TRUE(postChildCommand(&main, 257, 7, &child));
    EXPECT_TRUE(main.received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(main.received.size(), 2u);
    EXPECT_EQ(main.received[0].code, 13);
    EXPECT_EQ(main.received[1].code, 257);
    EXPECT_EQ(main.received[1].arg, 7);
}

TEST(CommandBus, SenderThatDiedIsSeenAsNull)
{
    Receiver main;
    auto *child = new Receiver;
    postChildCommand(&main, 1005, 0, child);
    delete child;
    // The queued message outlives its sender, so it must refer to it through a pointer that clears
    // itself on deletion, not through a bare address.
    QCoreApplication::processEvents();
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_TRUE(main.received[0].sender.isNull());
}

TEST(CommandBus, PostToReceiverThatDiedIsDropped)
{
    int deliveries = 0;
    auto *child = new Receiver;
    child->deliveries = &deliveries;
    postChildCommand(child, 99, 0, nullptr);
    delete child;
    // Qt drops events still queued for a destroyed object, so the count stays 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0);
}
