#include "core/Notification.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// This program counts every operator new made while a thread asks for it, to show that a
// warm thread fires actions without allocating, and can make them fail, to show what runs
// when memory runs out.

namespace {

using testsupport::allocationCount;
using testsupport::countAllocations;
using testsupport::failAllocations;

struct Counting {
    Counting() {
        allocationCount = 0;
        countAllocations = true;
    }
    ~Counting() { countAllocations = false; }
};

TEST(FiringAllocations, AWarmThreadFiresWithoutAllocating) {
    {
        Counting counting;
        auto probe = std::make_unique<std::vector<int>>(4);
        ASSERT_EQ(allocationCount, 2u) << "the counting operator new is not in use";
    }
    int owner = 0;
    sp::Action outer(&owner);
    sp::Action inner(&owner);
    int runs = 0;
    std::vector<std::unique_ptr<sp::BasicSelector>> observers;
    for (int i = 0; i < 16; ++i) {
        observers.push_back(std::make_unique<sp::BasicSelector>([&] { ++runs; }));
        observers.back()->subscribeWithoutUpdateTo(outer);
        observers.back()->subscribeWithoutUpdateTo(inner);
    }
    sp::BasicSelector nesting([&] { inner(); });
    nesting.subscribeWithoutUpdateTo(outer);

    for (int i = 0; i < 3; ++i) {
        outer(); // warm-up: the thread's stacks grow to their size here
    }
    runs = 0;
    std::size_t allocations = 0;
    {
        Counting counting;
        for (int i = 0; i < 1000; ++i) {
            outer();
        }
        allocations = allocationCount;
    }
    EXPECT_EQ(runs, 1000 * 32);
    EXPECT_EQ(allocations, 0u);
}

struct OutOfMemory {
    OutOfMemory() { failAllocations = true; }
    ~OutOfMemory() { failAllocations = false; }
};

TEST(FiringAllocations, AnObserverGoesAwayCleanlyWhenMemoryRunsOut) {
    int owner = 0;
    sp::Action action(&owner);
    int runs = 0;
    sp::BasicSelector kept([&] { ++runs; });
    kept.subscribeWithoutUpdateTo(action);
    auto gone = std::make_unique<sp::BasicSelector>([&] { runs += 100; });
    gone->subscribeWithoutUpdateTo(action);
    {
        OutOfMemory outOfMemory;
        gone.reset(); // its destructor must neither throw nor leave its connection behind
    }
    action();
    EXPECT_EQ(runs, 1);
}

_sp_list* lastArguments = nullptr;
uint64_t lastArgumentLength = 99;
bool fillArguments = false;

void recordArguments(_sp_c_object*, _sp_list* arguments) {
    lastArguments = arguments;
    lastArgumentLength = sp_list_get_length(sp_list_obj{arguments});
    if (fillArguments) {
        sp_list_obj element = *sp_list_new_with_char("left behind");
        sp_list_obj list{arguments};
        sp_list_push_back_move(&list, &element);
    }
}

TEST(FiringAllocations, EachPerformGetsAnEmptyArgumentList) {
    int object = 0;
    int owner = 0;
    sp::Action action(&owner);
    sp::Selector selector(static_cast<void*>(&object), &recordArguments, sp::Signature());
    sp::CommonDispatchContext::instance().connect(action.v(), selector.v());

    action();
    _sp_list* first = lastArguments;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lastArgumentLength, 0u);
    action();
    EXPECT_EQ(lastArguments, first); // an untouched list is used again

    fillArguments = true;
    action(); // this one is filled, so it is deleted afterwards
    fillArguments = false;
    action();
    EXPECT_EQ(lastArgumentLength, 0u);
}

} // namespace
