/*
 * Tests the C dispatch interface on a fixture that owns one dispatch context and one void
 * signature, and keeps every selector and action it creates so its destructor can delete them
 * before the signature and context. registerObject wraps a raw pointer in a non-owned holder,
 * registers it and deletes the holder at once, so the tests depend on the context keeping a holder
 * of its own. Named and Requeue supply operations that write to a log or a counter, which lets the
 * tests see the order of performs. The last test uses sp::Action and sp::BasicSelector directly to
 * check that an exception thrown by a callable reaches the code that fires the action.
 */
#include "core/DispatchCore.h"
#include "core/Notification.h"
#include "support/CapturedOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// The exported interface of the notification core, on a context of its own.

namespace {

using ::testing::ElementsAre;

using testsupport::capturedOutput;

struct Fixture : ::testing::Test {
    // Each constructor returns a pointer to a slot, and dereferencing it copies the handle into
    // the fixture, which then owns what it points to.
    sp_dispatch_context_obj context = *sp_dispatch_context_new();
    sp_signature_obj signature = *sp_signature_void();
    std::vector<sp_selector_obj> selectors;
    std::vector<sp_action_obj> actions;

    // Selectors and actions are deleted first because they were created against the signature and
    // context, which are deleted last.
    ~Fixture() override {
        for (auto& selector : selectors) {
            sp_selector_delete(&selector);
        }
        for (auto& action : actions) {
            sp_action_delete(&action);
        }
        sp_signature_delete(&signature);
        sp_dispatch_context_delete(&context);
    }

    uint64_t registerObject(void* object) {
        // The holder does not own the object, so deleting it right after registering leaves the
        // caller's object alive and registered.
        sp_c_object_obj holder = *sp_c_object_new_from_pointer_non_owned(object, sp::TypeId<void>::value());
        const uint64_t id = sp_managed_object_register(&context, holder);
        sp_c_object_delete(&holder);
        return id;
    }
    sp_selector_obj selector(void* object, sp_selector_op op) {
        selectors.push_back(*sp_selector_new(registerObject(object), op, signature));
        // The vector keeps the owning copy of the handle for the destructor, so callers must not
        // delete the copy returned here.
        return selectors.back();
    }
    sp_action_obj action() {
        // Every action made here has owner 0; test SignaturesAndIds shows that each one still gets
        // the next action id.
        actions.push_back(*sp_action_new(0, signature));
        return actions.back();
    }
};

// Objects that log their name when performed.
struct Named {
    std::string name;
    std::vector<std::string>* log;
    // The raw pointer is the one passed to registerObject, so the cast back to Named holds only
    // for selectors made on a Named.
    static void op(_sp_c_object* object, _sp_list*) {
        auto* self = static_cast<Named*>(object->raw);
        self->log->push_back(self->name);
    }
};

using DispatchInterface = Fixture;

TEST_F(DispatchInterface, RegistrationIsByPointer) {
    int object = 0;
    const uint64_t id = registerObject(&object);
    EXPECT_NE(id, 0u);
    // Registering the same pointer again returns the existing id instead of adding a second entry.
    EXPECT_EQ(registerObject(&object), id);
    EXPECT_TRUE(sp_managed_object_exists(context, id));
    EXPECT_TRUE(sp_managed_object_exists_ptr(context, &object));
    EXPECT_FALSE(sp_managed_object_exists(context, 0));
    EXPECT_EQ(sp_managed_object_get(context, id)->raw, &object);

    sp_c_object_obj holder = *sp_c_object_new_from_pointer_non_owned(&object, sp::TypeId<void>::value());
    ::testing::internal::CaptureStdout();
    // Only the first unregister succeeds and prints "deleting registered object"; each later
    // attempt, by holder, by id or with id 0, fails and prints the not-registered message.
    EXPECT_TRUE(sp_managed_object_unregister(&context, holder));
    EXPECT_FALSE(sp_managed_object_unregister(&context, holder));
    EXPECT_FALSE(sp_managed_object_unregister_by_id(&context, id));
    EXPECT_FALSE(sp_managed_object_unregister_by_id(&context, 0));
    EXPECT_EQ(capturedOutput(), "deleting registered object\n"
                                "sp_core: object was not registered\n"
                                "sp_core: object was not registered\n"
                                "sp_core: object was not registered\n");
    EXPECT_EQ(sp_managed_object_get(context, id), nullptr);
    sp_c_object_delete(&holder);
}

TEST_F(DispatchInterface, RegisteringLeavesTheCallersHolderInItsSlot) {
    // The caller registers straight from the slot and deletes its holder through it.
    std::vector<std::string> log;
    Named named{"named", &log};
    sp_c_object_obj* slot = sp_c_object_new_from_pointer_non_owned(&named, sp::TypeId<void>::value());
    _sp_c_object* callers = slot->ptr;
    const uint64_t id = sp_managed_object_register(&context, *slot);
    EXPECT_EQ(slot->ptr, callers);
    sp_c_object_delete(slot);

    // The registered holder is the context's own and still serves performs.
    ASSERT_NE(sp_managed_object_get(context, id), nullptr);
    EXPECT_EQ(sp_managed_object_get(context, id)->raw, &named);
    // Built from the id directly rather than through selector(), which would register the object
    // again; it is still pushed into selectors so that the fixture frees it.
    selectors.push_back(*sp_selector_new(id, &Named::op, signature));
    sp_perform_selector_sync(&context, selectors.back());
    EXPECT_THAT(log, ElementsAre("named"));
}

TEST_F(DispatchInterface, SignaturesAndIds) {
    sp_signature_obj copy = *sp_signature_copy(signature);
    EXPECT_TRUE(sp_signature_eq(signature, copy));
    EXPECT_EQ(sp_signature_get_size(copy), 0u);
    sp_signature_delete(&copy);
    EXPECT_EQ(copy.ptr, nullptr);

    int object = 0;
    const sp_action_obj first = action();
    const sp_action_obj second = action();
    EXPECT_EQ(second.ptr->actionId, first.ptr->actionId + 1);
    const sp_selector_obj performer = selector(&object, &sp::Selector::_defaultOp);
    // Both ends were made with the same void signature, so the connection checks out.
    EXPECT_TRUE(sp_verify_connection(first, performer));

    // A copy keeps the action id of its source but takes the new owner id, here 42.
    actions.push_back(*sp_action_copy(first, 42));
    EXPECT_EQ(actions.back().ptr->actionId, first.ptr->actionId);
    EXPECT_EQ(actions.back().ptr->ownerId, 42u);

    const uint64_t id = sp_managed_object_id_new_from_ptr(nullptr);
    // Two calls with the same null pointer give consecutive ids, so the id comes from a counter
    // and not from the pointer value.
    EXPECT_EQ(sp_managed_object_id_new_from_ptr(nullptr), id + 1);
}

TEST_F(DispatchInterface, ConnectingDisconnectingAndMoving) {
    std::vector<std::string> log;
    Named a{"a", &log}, b{"b", &log}, c{"c", &log};
    const sp_action_obj fired = action();
    const sp_selector_obj sa = selector(&a, &Named::op);
    const sp_selector_obj sb = selector(&b, &Named::op);
    const sp_selector_obj sc = selector(&c, &Named::op);

    EXPECT_TRUE(sp_connect(&context, fired, sa));
    EXPECT_TRUE(sp_connect(&context, fired, sb));
    EXPECT_TRUE(sp_connect_with_update(&context, fired, sc));
    // Plain sp_connect performs nothing, as the queue test shows, so all three entries come from
    // sp_connect_with_update firing the whole action in connection order.
    EXPECT_THAT(log, ElementsAre("a", "b", "c"));

    // The moved connection goes to the end.
    EXPECT_TRUE(sp_connection_move(&context, sa, sc));
    EXPECT_FALSE(sp_has_connection(&context, fired, sa));
    log.clear();
    sp_perform_action_sync(&context, fired);
    EXPECT_THAT(log, ElementsAre("b", "c", "c"));

    EXPECT_TRUE(sp_disconnect(&context, fired, sc));
    // The second disconnect also succeeds because sc is connected twice; a third has nothing left
    // to remove.
    EXPECT_TRUE(sp_disconnect(&context, fired, sc));
    EXPECT_FALSE(sp_disconnect(&context, fired, sc));
    // sa lost its connection in the earlier move, so there is nothing to move.
    EXPECT_FALSE(sp_connection_move(&context, sa, sc));
    log.clear();
    sp_perform_action_sync(&context, fired);
    EXPECT_THAT(log, ElementsAre("b"));
}

// A selector that queues itself again each time it runs.
struct Requeue {
    sp_dispatch_context_obj* context;
    sp_queue_obj* queue;
    sp_selector_obj self;
    int runs = 0;
    // Each run queues the selector again, so a queue that ran everything, including new entries,
    // would never empty.
    static void op(_sp_c_object* object, _sp_list*) {
        auto* requeue = static_cast<Requeue*>(object->raw);
        ++requeue->runs;
        sp_perform_selector_on_queue(requeue->context, requeue->queue, requeue->self);
    }
};

TEST_F(DispatchInterface, QueuesPerformWhatWasQueuedBeforeTheCall) {
    sp_queue_obj queue = *sp_queue_new();
    // self starts as a null handle because the selector can only be made once requeue has an
    // address.
    Requeue requeue{&context, &queue, {nullptr}};
    requeue.self = selector(&requeue, &Requeue::op);
    sp_perform_selector_on_queue(&context, &queue, requeue.self);
    // Only entries queued before the call run, so each call runs Requeue once and leaves its new
    // copy for the next call.
    sp_queue_perform_available(&context, &queue);
    EXPECT_EQ(requeue.runs, 1);
    sp_queue_perform_available(&context, &queue);
    EXPECT_EQ(requeue.runs, 2);

    std::vector<std::string> log;
    Named a{"a", &log}, b{"b", &log};
    const sp_action_obj fired = action();
    sp_connect(&context, fired, selector(&a, &Named::op));
    sp_connect(&context, fired, selector(&b, &Named::op));
    sp_perform_action_on_queue(&context, &queue, fired);
    EXPECT_TRUE(log.empty());
    sp_queue_perform_available(&context, &queue);
    EXPECT_THAT(log, ElementsAre("a", "b"));
    // The third run is the copy queued during the second call, and it runs in the same pass as the
    // action.
    EXPECT_EQ(requeue.runs, 3);

    sp_queue_perform_available(); // the untyped export does nothing
    sp_queue_delete(&queue);      // frees the copy still queued
    EXPECT_EQ(queue.ptr, nullptr);
}

TEST_F(DispatchInterface, SelectorWithoutOperationIsReported) {
    int object = 0;
    const sp_action_obj fired = action();
    // A null operation is accepted when the selector is created and connected, and is reported
    // only when it is performed.
    sp_connect(&context, fired, selector(&object, nullptr));
    ::testing::internal::CaptureStdout();
    sp_perform_action_sync(&context, fired);
    EXPECT_EQ(capturedOutput(), "sp_core: empty op!\n");
}

TEST(NotificationExceptions, ACallablesExceptionReachesTheFiringCode) {
    int owner = 0;
    sp::Action action(&owner);
    int after = 0;
    bool fail = true;
    sp::BasicSelector thrower([&] {
        if (fail) {
            throw std::runtime_error("observer failed");
        }
    });
    sp::BasicSelector later([&] { ++after; });
    thrower.subscribeWithoutUpdateTo(action);
    later.subscribeWithoutUpdateTo(action);

    EXPECT_THROW(action(), std::runtime_error);
    // thrower was subscribed first, so its exception stops the perform before later runs.
    EXPECT_EQ(after, 0);
    fail = false;
    // After a throw the action can still be fired, and every selector runs once nothing throws.
    action();
    EXPECT_EQ(after, 1);

    sp::BasicSelector empty(nullptr);
    empty.subscribeWithoutUpdateTo(action);
    // A selector built from nullptr throws std::bad_function_call when performed instead of being
    // skipped.
    EXPECT_THROW(action(), std::bad_function_call);
    // Had a perform that threw left its running count behind, destroying these selectors
    // here would wait for it forever.
}

} // namespace
