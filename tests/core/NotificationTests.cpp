/*
 * Single-threaded tests of actions and selectors through the common dispatch context. They cover
 * firing order, the subscribe variants, connection changes made during a firing, destroyed and
 * unregistered observers, owner ids, moved selectors and the nesting limit on performs. Recorder
 * owns one action and builds selectors that append their name to its log, so each test checks the
 * order of the log. Messages from the core are caught with captureOutput and compared as exact
 * text.
 */
#include "core/Notification.h"
#include "support/CapturedOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

sp::DispatchContext& common() {
    return sp::CommonDispatchContext::instance();
}

using testsupport::capturedOutput;
using testsupport::captureOutput;

// Builds the exact line the core prints for a selector whose object id is not registered. The id
// is formatted with %p so that it matches the core's output.
std::string notAvailableLine(uint64_t id) {
    char line[128];
    std::snprintf(line, sizeof line, "sp_core: selector's managed object is not available: %p\n",
                  reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    return line;
}

// A model with one action, observed by selectors that log their name when they run.
struct Recorder {
    // The Recorder itself is the action's owner.
    sp::Action action{this};
    std::vector<std::string> log;

    // The callable captures name by value and the Recorder by pointer, so the Recorder must
    // outlive every selector it builds.
    std::unique_ptr<sp::BasicSelector> observer(const std::string& name) {
        return std::make_unique<sp::BasicSelector>([this, name] { log.push_back(name); });
    }
};

// Runs the function on a thread with a stack large enough for the deepest nesting.
void runWithLargeStack(const std::function<void()>& function) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 512 shifted left by 20 bits gives a 512 MiB stack for the deep recursion of the nesting
    // test.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{512} << 20), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // pthread_create takes a non-const void*, so the const is cast away. The body only calls the
    // function.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&function)), 0);
    // Joining before returning keeps the referenced function alive for the whole run of the
    // thread.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(Notification, FiresInConnectionOrderAndSubscribeToRunsEveryObserver) {
    Recorder model;
    auto a = model.observer("a");
    auto b = model.observer("b");
    auto c = model.observer("c");
    a->subscribeWithoutUpdateTo(model.action);
    b->subscribeWithoutUpdateTo(model.action);
    EXPECT_THAT(model.log, IsEmpty());

    model.action();
    EXPECT_THAT(model.log, ElementsAre("a", "b"));

    model.log.clear();
    // subscribeTo connects c and then fires the action, so every connected observer runs, not only
    // c.
    c->subscribeTo(model.action);
    EXPECT_THAT(model.log, ElementsAre("a", "b", "c"));

    model.log.clear();
    captureOutput();
    // A duplicate subscribe only warns, and the empty log shows that it fires nothing either.
    a->subscribeTo(model.action);
    EXPECT_EQ(capturedOutput(), "sp_core: warning: connection already exists\n");
    EXPECT_THAT(model.log, IsEmpty());
}

TEST(Notification, FiringAnActionWithoutConnectionsDoesNothing) {
    Recorder model;
    captureOutput();
    model.action();
    EXPECT_EQ(capturedOutput(), "");
    EXPECT_THAT(model.log, IsEmpty());
}

TEST(Notification, SubscribingToSeveralActionsFiresEachInTurn) {
    Recorder first;
    Recorder second;
    int runs = 0;
    sp::BasicSelector observer([&] { ++runs; });
    observer.subscribeTo({&first.action, &second.action});
    EXPECT_EQ(runs, 2);
    first.action();
    second.action();
    EXPECT_EQ(runs, 4);
}

TEST(Notification, AFiringPerformsTheConnectionsItBeganWith) {
    Recorder model;
    std::unique_ptr<sp::BasicSelector> late = model.observer("late");
    auto b = model.observer("b");
    sp::BasicSelector a([&] {
        model.log.push_back("a");
        a.unsubscribeFrom(model.action); // still performed by this firing
        late->subscribeWithoutUpdateTo(model.action);
    });
    a.subscribeWithoutUpdateTo(model.action);
    b->subscribeWithoutUpdateTo(model.action);

    // The first firing performs a and b, even though a disconnected itself during it. late,
    // connected during that firing, runs only in the next one.
    model.action();
    EXPECT_THAT(model.log, ElementsAre("a", "b"));
    model.log.clear();
    model.action();
    EXPECT_THAT(model.log, ElementsAre("b", "late"));
}

TEST(Notification, DestroyedObserverIsDisconnectedSilently) {
    Recorder model;
    auto a = model.observer("a");
    auto b = model.observer("b");
    a->subscribeWithoutUpdateTo(model.action);
    b->subscribeWithoutUpdateTo(model.action);
    // A copy of a's record outlives a, so its connection and object id can be checked after the
    // reset.
    sp_selector_obj aRecord = *sp_selector_copy(a->v().handle());
    const sp::Selector::Value aValue(aRecord.ptr);
    ASSERT_TRUE(common().hasConnection(model.action.v(), aValue));

    a.reset();
    captureOutput();
    model.action();
    model.action();
    EXPECT_EQ(capturedOutput(), "");
    EXPECT_THAT(model.log, ElementsAre("b", "b"));
    EXPECT_FALSE(common().hasConnection(model.action.v(), aValue));
    // The destroyed selector's id is no longer registered and its connection is gone, which is why
    // later firings print nothing for it.
    EXPECT_FALSE(common().v().objectExists(aRecord.ptr->objectId));
    sp_selector_delete(&aRecord);
}

TEST(Notification, ObserverDestroyedEarlierInTheSameFiringIsSkippedSilently) {
    Recorder model;
    auto victim = model.observer("victim");
    sp::BasicSelector killer([&] {
        model.log.push_back("killer");
        victim.reset();
    });
    killer.subscribeWithoutUpdateTo(model.action);
    victim->subscribeWithoutUpdateTo(model.action);
    captureOutput();
    model.action();
    EXPECT_EQ(capturedOutput(), "");
    EXPECT_THAT(model.log, ElementsAre("killer"));
}

TEST(Notification, ConnectionToAnIdThatIsNotRegisteredIsReportedAtEachFiring) {
    Recorder model;
    auto b = model.observer("b");
    // The test relies on an id made from a null pointer not being registered. Performing this
    // selector then finds no object, and the core prints the not-available line.
    const uint64_t unknownId = sp_managed_object_id_new_from_ptr(nullptr);
    sp_selector_obj stale =
        *sp_selector_new(unknownId, &sp::Selector::_defaultOp, sp::Signature().v().handle());
    ASSERT_TRUE(common().connect(model.action.v(), sp::Selector::Value(stale.ptr)));
    b->subscribeWithoutUpdateTo(model.action);

    captureOutput();
    model.action();
    model.action();
    // The connection is not removed by the failure, so the message repeats at each firing while b
    // still runs.
    EXPECT_EQ(capturedOutput(), notAvailableLine(unknownId) + notAvailableLine(unknownId));
    EXPECT_THAT(model.log, ElementsAre("b", "b"));
    // The stale connection is removed by hand before its record is freed.
    common().disconnect(model.action.v(), sp::Selector::Value(stale.ptr));
    sp_selector_delete(&stale);
}

TEST(Notification, ActionsOfOneOwnerShareItsIdAndUnregisterItOnce) {
    int owner = 0;
    captureOutput();
    {
        sp::Action first(&owner);
        sp::Action second(&owner);
        EXPECT_EQ(first.ownerId(), second.ownerId());
        // Both actions report the same owner id but have distinct action ids.
        EXPECT_NE(first.v().actionId(), second.v().actionId());
        EXPECT_TRUE(common().v().objectExists(static_cast<void*>(&owner)));
    }
    // Destroying both actions prints exactly one "object was not registered" line, and the owner
    // ends up unregistered.
    EXPECT_EQ(capturedOutput(), "sp_core: object was not registered\n");
    EXPECT_FALSE(common().v().objectExists(static_cast<void*>(&owner)));
}

TEST(Notification, MovedSelectorKeepsItsPlaceAndCallable) {
    Recorder model;
    auto first = model.observer("first");
    auto last = model.observer("last");
    first->subscribeWithoutUpdateTo(model.action);
    last->subscribeWithoutUpdateTo(model.action);

    sp::BasicSelector moved(std::move(*first));
    // The moved-to selector gets its own object id. Its connection is expected at the end of the
    // list, and the moved-from selector's connection ends when first is destroyed.
    EXPECT_NE(moved.objectId(), first->objectId());
    first.reset();
    model.action();
    // The moved connection goes to the end of the list.
    EXPECT_THAT(model.log, ElementsAre("last", "first"));

    model.log.clear();
    sp::BasicSelector assigned;
    // Move assignment into a default selector keeps the same firing order.
    assigned = std::move(moved);
    model.action();
    EXPECT_THAT(model.log, ElementsAre("last", "first"));
}

TEST(Notification, NestingIsCutAtTheLimitAndTheCountRecovers) {
    runWithLargeStack([] {
        int owner = 0;
        sp::Action action(&owner);
        int runs = 0;
        // echo fires its own action from inside its perform, recursing until the core cuts it at
        // MaxNestedPerforms runs with one message.
        sp::BasicSelector echo([&] {
            ++runs;
            action();
        });
        echo.subscribeWithoutUpdateTo(action);

        // The second round passes only if the nesting count went back to zero after the first
        // round unwound.
        for (int round = 0; round < 2; ++round) {
            runs = 0;
            captureOutput();
            action();
            EXPECT_EQ(capturedOutput(), "sp_core: max recursion reached\n") << "round " << round;
            EXPECT_EQ(runs, sp::MaxNestedPerforms) << "round " << round;
        }
    });
}

TEST(Notification, SkippedPerformsLeaveTheNestingCountAsItWas) {
    sp_selector_obj stale = *sp_selector_new(sp_managed_object_id_new_from_ptr(nullptr),
                                             &sp::Selector::_defaultOp, sp::Signature().v().handle());
    bool liveRan = false;
    sp::BasicSelector live([&] { liveRan = true; });
    bool outerResult = false;
    bool nestedResult = true;
    sp::BasicSelector outer([&] {
        // Each perform of the stale selector prints a not-available line but leaves the nesting
        // count as it was. After MaxNestedPerforms + 8 of them, live still runs.
        for (int i = 0; i < sp::MaxNestedPerforms + 8; ++i) {
            common().performSelectorSync(sp::Selector::Value(stale.ptr));
        }
        nestedResult = common().performSelectorSync(live.v());
    });

    captureOutput();
    outerResult = common().performSelectorSync(outer.v());
    const std::string output = capturedOutput();
    EXPECT_TRUE(liveRan);
    EXPECT_TRUE(outerResult);   // the outermost perform answers true
    EXPECT_FALSE(nestedResult); // a nested one false
    EXPECT_EQ(output.find("max recursion"), std::string::npos);
    // One line per stale perform, MaxNestedPerforms + 8 in all, and none about recursion.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), sp::MaxNestedPerforms + 8);
    sp_selector_delete(&stale);
}

} // namespace
