// The channel between the watcher's thread and its consumer: order across
// threads, the end seen only after what was queued before it, and waits
// bounded by their timeout.
#include "platform/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ClosingKeepsWhatWasQueuedAndRefusesMore) {
    Channel<std::string> channel;
    EXPECT_TRUE(channel.send("a"));
    EXPECT_TRUE(channel.send("b"));
    channel.close();
    channel.close();
    EXPECT_FALSE(channel.send("c"));
    EXPECT_EQ(channel.receive(), "a");
    EXPECT_EQ(channel.receive_for(1h), "b");
    EXPECT_EQ(channel.receive(), std::nullopt);
    EXPECT_EQ(channel.receive_for(1h), std::nullopt);  // closed: no wait at all
}

TEST(Channel, ReceiveForWaitsItsTimeoutOnAnEmptyChannel) {
    Channel<int> channel;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel.receive_for(30ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    channel.send(7);
    EXPECT_EQ(channel.receive_for(0ms), 7);
}

TEST(ChannelThreads, ValuesArriveInOrderAndTheEndAfterThem) {
    Channel<int> channel;
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) channel.send(i);
        channel.close();
    });
    int expected = 0;
    // Alternating both kinds of wait, as the watch loop does.
    while (auto value = expected % 2 ? channel.receive() : channel.receive_for(10s)) {
        ASSERT_EQ(*value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kCount);
}

TEST(ChannelThreads, AWaitingReceiverWakesForAValueOrTheEnd) {
    Channel<int> channel;
    std::thread producer([&] {
        std::this_thread::sleep_for(20ms);
        channel.send(1);
        std::this_thread::sleep_for(20ms);
        channel.close();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel.receive_for(10s), 1);
    EXPECT_EQ(channel.receive_for(10s), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "woken by the close, not by the timeout";
    producer.join();
}

}  // namespace
}  // namespace vorn::platform
