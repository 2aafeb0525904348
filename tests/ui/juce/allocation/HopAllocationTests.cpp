#include "core/Bindings.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/V2_Widgets.h"

#include "support/AllocationCounting.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using tessolvik::test::PumpPendingMessages;

// Counts the allocations of f on a thread of its own, as the audio thread would run it.
template <typename F>
std::size_t AllocationsElsewhere(F&& f) {
    std::size_t allocations = 0;
    std::thread([&] {
        testsupport::CountingAllocations counting;
        f();
        allocations = testsupport::allocationCount;
    }).join();
    return allocations;
}

TEST(HopAllocations, RequestsFromAnotherThreadAllocateNothing) {
    int runs = 0;
    AbstractUI::CoalescedHop hop([&] { ++runs; });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(AllocationsElsewhere([&] {
                      hop.request();
                      hop.request();
                  }),
                  0u);
        PumpPendingMessages();
    }
    EXPECT_EQ(runs, 3);
}

// A host parameter bound to a button as the product binds it, changed again and again on one
// thread standing for the audio thread, warmed by its first change.
TEST(HopAllocations, AHostParameterReachesItsButtonWithoutAllocating) {
    sp::ViewModel::MButton model("", true, "");
    sp::AtomicBoolValue parameter;
    sp::Bind_ToggleButtonAtomic binding(model.hitUp.action, parameter, model.value);
    sp::View::MButton button(model);

    const bool values[] = {true, false, true, false};
    constexpr int steps = 4;
    std::atomic<int> asked{-1};
    std::atomic<int> finished{-1};
    std::size_t allocations[steps] = {};
    std::thread audio([&] {
        for (int step = 0; step < steps; ++step) {
            while (asked < step)
                std::this_thread::yield();
            testsupport::CountingAllocations counting;
            parameter.value = values[step];
            parameter.action();
            allocations[step] = testsupport::allocationCount;
            finished = step;
        }
    });
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        asked = step;
        ASSERT_TRUE(tessolvik::test::PumpMessagesUntil(
            [&] { return finished == step && button.currentStateName() == (values[step] ? "on" : "off"); }));
        if (step > 0) {
            EXPECT_EQ(allocations[step], 0u);
        }
    }
    audio.join();
}

} // namespace
