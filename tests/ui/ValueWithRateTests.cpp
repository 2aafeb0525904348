/*
 * Tests ValueWithRate, a two-slot handover between a writer and a reader. The writer stores a
 * value, or fills a slot in place and publishes it, and the reader takes the newest published
 * value into its own slot. An atomic state (Free, Writing, Ready, Taking) tells who holds the
 * shared slot. A counter of stores since the last take, compared with the rate, decides whether a
 * waiting value may be replaced. peek lets the reader's thread look at the newest value without
 * taking it. The last test runs the two sides on separate threads.
 */
#include "ui/ValueWithRate.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Handover = sp::ValueWithRate<int>;

TEST(ValueWithRate, StartsFreeWithTwoDefaultSlots) {
    Handover h(3);
    EXPECT_EQ(h.state.load(), Handover::Free);
    EXPECT_EQ(h.counter.load(), 0);
    EXPECT_EQ(h.index.load(), 0);
    EXPECT_EQ(h.readSlot(), 0);
    // Nothing has been published, so take fails and the reader's slot keeps its default.
    EXPECT_FALSE(h.take());
}

TEST(ValueWithRate, ReaderKeepsItsValueUntilTheNextTake) {
    Handover h(3);
    h.store(5);
    EXPECT_EQ(h.state.load(), Handover::Ready);
    EXPECT_EQ(h.readSlot(), 0) << "nothing taken yet";
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 5);
    EXPECT_EQ(h.counter.load(), 0);
    EXPECT_FALSE(h.take());
    EXPECT_EQ(h.readSlot(), 5);
    h.store(6);
    // The reader's slot changes only on take, so a store made after a take is not seen until the
    // next take.
    EXPECT_EQ(h.readSlot(), 5) << "the writer never touches the reader's slot";
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 6);
}

// With rate 3 an untaken value holds back the next two stores; from then on every store
// replaces it. A take starts the count again.
TEST(ValueWithRate, HoldsBackRateMinusOneStoresWhileAValueWaits) {
    struct Case {
        unsigned long long rate;
        std::vector<int> stores;
        int taken;
        int counterAfterStores;
    };
    // Worked case for rate 3: store 1 is published with counter 1, stores 2 and 3 are held back
    // with counter 2 and 3, and store 4 replaces the waiting 1. The counter then stays at 3. With
    // rate 1 or 0, the second store already replaces the first.
    const Case cases[] = {
        {3, {1}, 1, 1},          {3, {1, 2}, 1, 2},          {3, {1, 2, 3}, 1, 3},
        {3, {1, 2, 3, 4}, 4, 3}, {3, {1, 2, 3, 4, 5}, 5, 3}, {1, {1, 2}, 2, 1},
        {0, {1, 2}, 2, 0},
    };
    for (const auto& c : cases) {
        Handover h(c.rate);
        for (int v : c.stores)
            h.store(v);
        EXPECT_EQ(h.counter.load(), c.counterAfterStores)
            << "rate " << c.rate << ", stores " << c.stores.size();
        ASSERT_TRUE(h.take());
        EXPECT_EQ(h.readSlot(), c.taken) << "rate " << c.rate << ", stores " << c.stores.size();
        h.store(100);
        ASSERT_TRUE(h.take()) << "the first store after a take is published";
        EXPECT_EQ(h.readSlot(), 100);
    }
}

TEST(ValueWithRate, WriterCanFillTheSlotInPlace) {
    Handover h(3);
    // Assigning through the returned slot leaves the state Writing until publish is called.
    h.acquireWriteSlot() = 7;
    EXPECT_EQ(h.state.load(), Handover::Writing);
    EXPECT_FALSE(h.take()) << "nothing is published while the writer holds the slot";
    h.publish();
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 7);
}

TEST(ValueWithRate, TryAcquireGivesUpWhileTheSlotIsBusy) {
    Handover h(3);
    h.acquireWriteSlot() = 1;
    const auto counterBefore = h.counter.load();
    EXPECT_EQ(h.tryAcquireWriteSlot(), nullptr) << "another writer holds the slot";
    // A refused attempt still counts toward the rate, so busy periods advance the count as stores
    // do.
    EXPECT_EQ(h.counter.load(), counterBefore + 1) << "a failed attempt still counts";
    h.store(2);
    EXPECT_EQ(h.state.load(), Handover::Writing) << "store gives up too";
    h.publish();

    // Setting the state by hand stands for a reader in the middle of a take, when writers must
    // also give up.
    h.state.store(Handover::Taking); // the reader in the middle of a take
    EXPECT_EQ(h.tryAcquireWriteSlot(), nullptr);
    h.state.store(Handover::Ready);
    ASSERT_TRUE(h.take());
    // Store 2 was refused while the slot was held, so the take gets 1.
    EXPECT_EQ(h.readSlot(), 1);
}

TEST(ValueWithRate, TryAcquireFollowsTheRateLikeStore) {
    Handover h(3);
    int* slot = h.tryAcquireWriteSlot();
    ASSERT_NE(slot, nullptr);
    *slot = 1;
    h.publish();
    EXPECT_EQ(h.tryAcquireWriteSlot(), nullptr) << "held back";
    EXPECT_EQ(h.tryAcquireWriteSlot(), nullptr) << "held back";
    slot = h.tryAcquireWriteSlot();
    ASSERT_NE(slot, nullptr) << "the rate is reached: the waiting value is replaced";
    // The slot handed to the writer is never the reader's slot, so the reader's value stays whole
    // while the writer fills.
    EXPECT_NE(slot, &h.readSlot());
    *slot = 4;
    h.publish();
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 4);
}

// A second consumer on the reader's thread sees the newest value without taking it, so the
// reader's next take still gets it; writers give up while it looks.
TEST(ValueWithRate, PeekSeesTheNewestValueAndLeavesItForTheTake) {
    Handover h(3);
    // peek passes the newest value to the callback and returns what the callback returns.
    const auto peeked = [&h] { return h.peek([](const int& v) { return v; }); };
    EXPECT_EQ(peeked(), 0) << "nothing published: the reader's slot";
    h.store(5);
    EXPECT_EQ(peeked(), 5);
    EXPECT_EQ(h.state.load(), Handover::Ready);
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 5);
    EXPECT_EQ(peeked(), 5) << "nothing waiting: the value taken";

    h.store(6);
    h.peek([&h](const int& v) {
        EXPECT_EQ(v, 6);
        EXPECT_EQ(h.tryAcquireWriteSlot(), nullptr);
        // While peek runs, the writer gets no slot and a store is dropped, not queued.
        h.store(7);
        return 0;
    });
    ASSERT_TRUE(h.take());
    EXPECT_EQ(h.readSlot(), 6) << "stores while peeking are dropped";
    // Once the waiting value is taken, the state is back to Free.
    EXPECT_EQ(h.state.load(), Handover::Free);
}

// A writer thread hands numbered records to a reader thread. Every record the reader takes
// must be whole (no field from another record) and newer than or equal to the one before.
struct Record {
    std::uint64_t sequence = 0;
    // Every copy holds the sequence number, so a record mixing two writes shows a mismatched copy.
    std::array<std::uint64_t, 64> copies{};
};

void fill(Record& r, std::uint64_t sequence) {
    r.sequence = sequence;
    r.copies.fill(sequence);
}

TEST(ValueWithRate, HandsRecordsFromOneThreadToAnother) {
    constexpr std::uint64_t last = 20000;
    constexpr std::uint64_t attemptLimit = 50'000'000;
    sp::ValueWithRate<Record> h(3);
    std::atomic<bool> readerDone{false};

    std::thread writer([&] {
        std::uint64_t attempts = 0;
        // The attempt limit ends the writer even if the reader never finishes, so a hang shows as
        // a failure.
        for (std::uint64_t next = 1; !readerDone.load() && attempts < attemptLimit; ++attempts) {
            // After the last number, the writer keeps sending it, so the newest record still
            // reaches the reader after earlier ones were held back.
            const std::uint64_t sequence = next <= last ? next++ : last;
            // Attempts alternate between store and filling a slot in place, so both write paths
            // race with the reader.
            if (attempts % 2 == 0) {
                Record r;
                fill(r, sequence);
                h.store(r);
            } else if (Record* slot = h.tryAcquireWriteSlot()) {
                fill(*slot, sequence);
                h.publish();
            }
        }
    });

    std::uint64_t seen = 0;
    std::uint64_t takes = 0;
    bool whole = true;
    bool ordered = true;
    for (std::uint64_t polls = 0; seen < last && polls < attemptLimit; ++polls) {
        // An empty take yields the thread and polls again, up to the same limit.
        if (!h.take()) {
            std::this_thread::yield();
            continue;
        }
        ++takes;
        const Record& r = h.readSlot();
        for (auto c : r.copies)
            whole = whole && c == r.sequence;
        // Records may be skipped, since held-back stores are lost, but a take must never go back
        // to an older sequence.
        ordered = ordered && r.sequence >= seen;
        seen = r.sequence;
    }
    readerDone.store(true);
    writer.join();

    EXPECT_TRUE(whole) << "a taken record was torn";
    EXPECT_TRUE(ordered) << "a take went back to an older record";
    EXPECT_EQ(seen, last) << "the newest record reaches the reader";
    EXPECT_GT(takes, 0u);
}

} // namespace
