/*
 * Checks observable values, the ConnectTo and ConnectAndSyncTo subscriptions, and four kinds of
 * toggle-button binding. Trace logs each observer firing together with the value read at that
 * moment, so tests can check the order of notifications. ToggleRig puts the four bindings behind
 * one interface, each over its own kind of storage. A parameterised fixture builds a fresh rig
 * from a factory and runs the same three tests on every kind.
 */
#include "core/Bindings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Logs what the observers of a value and its display see, in order.
struct Trace {
    std::vector<std::string> events;
    // Each owned connection is dropped with the Trace, and the lambdas capture this, so the Trace
    // must outlive every firing it logs.
    std::vector<std::unique_ptr<sp::ConnectTo>> observers;

    // Uses a plain ConnectTo, so nothing is logged when subscribing, only on later firings of the
    // action.
    void watch(const sp::Action& action, const std::string& name, const std::function<bool()>& read) {
        observers.push_back(std::make_unique<sp::ConnectTo>(
            action, [this, name, read] { events.push_back(name + (read() ? "=1" : "=0")); }));
    }
};

// The four toggle bindings behave alike; each case builds one over its own kind of flag.
struct ToggleRig {
    // Calling this action is a press of the button.
    sp::Action button{this};
    virtual ~ToggleRig() = default;
    // Each rig attaches the Trace observers before creating its binding, so the sync the binding
    // performs on construction gets logged.
    virtual void bind(Trace& trace) = 0;
    virtual void setValue(bool on) = 0;
    virtual void fireValue() = 0;
    virtual bool value() const = 0;
    virtual bool display() const = 0;
};

struct PlainRig : ToggleRig {
    sp::BoolValue v;
    sp::BoolValue d;
    std::unique_ptr<sp::Bind_ToggleButton> binding;
    void bind(Trace& trace) override {
        trace.watch(v.action, "value", [this] { return v.value; });
        trace.watch(d.action, "display", [this] { return d.value; });
        binding = std::make_unique<sp::Bind_ToggleButton>(button, v, d);
    }
    void setValue(bool on) override { v.value = on; }
    void fireValue() override { v.action(); }
    bool value() const override { return v.value; }
    bool display() const override { return d.value; }
};

struct AtomicRig : ToggleRig {
    sp::AtomicBoolValue v;
    sp::BoolValue d;
    std::unique_ptr<sp::Bind_ToggleButtonAtomic> binding;
    void bind(Trace& trace) override {
        trace.watch(v.action, "value", [this] { return v.value.load(); });
        trace.watch(d.action, "display", [this] { return d.value; });
        binding = std::make_unique<sp::Bind_ToggleButtonAtomic>(button, v, d);
    }
    void setValue(bool on) override { v.value = on; }
    void fireValue() override { v.action(); }
    bool value() const override { return v.value; }
    bool display() const override { return d.value; }
};

struct AtomicFlagsRig : ToggleRig {
    std::atomic<bool> flag{false};
    bool shown = false;
    int owner = 0;
    sp::Action flagAction{&owner};
    sp::Action shownAction{&shown};
    std::unique_ptr<sp::Bind_ToggleButton_AtomicValues> binding;
    void bind(Trace& trace) override {
        trace.watch(flagAction, "value", [this] { return flag.load(); });
        trace.watch(shownAction, "display", [this] { return shown; });
        binding = std::make_unique<sp::Bind_ToggleButton_AtomicValues>(button, flag, flagAction, shown,
                                                                       shownAction);
    }
    void setValue(bool on) override { flag = on; }
    void fireValue() override { flagAction(); }
    bool value() const override { return flag; }
    bool display() const override { return shown; }
};

struct PlainFlagsRig : ToggleRig {
    bool flag = false;
    bool shown = false;
    sp::Action flagAction{&flag};
    sp::Action shownAction{&shown};
    std::unique_ptr<sp::Bind_ToggleButton_Values> binding;
    void bind(Trace& trace) override {
        trace.watch(flagAction, "value", [this] { return flag; });
        trace.watch(shownAction, "display", [this] { return shown; });
        binding =
            std::make_unique<sp::Bind_ToggleButton_Values>(button, flag, flagAction, shown, shownAction);
    }
    void setValue(bool on) override { flag = on; }
    void fireValue() override { flagAction(); }
    bool value() const override { return flag; }
    bool display() const override { return shown; }
};

using RigFactory = std::unique_ptr<ToggleRig> (*)();

class ToggleBindings : public ::testing::TestWithParam<std::pair<const char*, RigFactory>> {
protected:
    // Each test gets a new rig from its factory. rig is declared before trace, so trace and its
    // connections are destroyed first, while the actions still exist.
    std::unique_ptr<ToggleRig> rig = GetParam().second();
    Trace trace;
};

TEST_P(ToggleBindings, ConstructionMirrorsTheCurrentValueOnce) {
    rig->setValue(true);
    rig->bind(trace);
    EXPECT_TRUE(rig->display());
    // The mirror's subscription fires the value's action, whose observers run too.
    EXPECT_THAT(trace.events, ElementsAre("value=1", "display=1"));
}

TEST_P(ToggleBindings, EachPressTogglesTheValueThenTheDisplay) {
    rig->bind(trace);
    trace.events.clear();

    // A press flips the value and fires its action, and the binding's observer on that action then
    // copies the value to the display.
    rig->button();
    EXPECT_TRUE(rig->value());
    EXPECT_TRUE(rig->display());
    rig->button();
    EXPECT_FALSE(rig->value());
    EXPECT_FALSE(rig->display());
    EXPECT_THAT(trace.events, ElementsAre("value=1", "display=1", "value=0", "display=0"));
}

// The value changes without a press; firing its action alone must carry the change to the display.
TEST_P(ToggleBindings, AWriterElsewhereUpdatesTheDisplayWithoutAPress) {
    rig->bind(trace);
    rig->setValue(true);
    rig->fireValue();
    EXPECT_TRUE(rig->display());
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, ToggleBindings,
    ::testing::Values(
        std::make_pair(
            "Plain", +[]() -> std::unique_ptr<ToggleRig> { return std::make_unique<PlainRig>(); }),
        std::make_pair(
            "Atomic", +[]() -> std::unique_ptr<ToggleRig> { return std::make_unique<AtomicRig>(); }),
        std::make_pair(
            "AtomicValues",
            +[]() -> std::unique_ptr<ToggleRig> { return std::make_unique<AtomicFlagsRig>(); }),
        std::make_pair(
            "Values", +[]() -> std::unique_ptr<ToggleRig> { return std::make_unique<PlainFlagsRig>(); })),
    [](const auto& info) { return std::string(info.param.first); });

TEST(ConnectTo, RunsAtEachLaterFiringOnly) {
    sp::SizeTValue count;
    int runs = 0;
    // ConnectTo does not run at construction, only at the two later firings.
    sp::ConnectTo connection(count.action, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    count.value = 3;
    count.action();
    count.action();
    EXPECT_EQ(runs, 2);
}

TEST(ConnectAndSyncTo, RunsEveryObserverOnceWithTheNewOneLast) {
    sp::StdStringValue text("abc");
    std::vector<std::string> log;
    sp::ConnectTo first(text.action, [&] { log.push_back("first"); });
    sp::ConnectTo second(text.action, [&] { log.push_back("second"); });
    // ConnectAndSyncTo fires the whole action on construction, so the earlier observers run too,
    // in order, with the new one last.
    sp::ConnectAndSyncTo synced(text.action, [&] { log.push_back("synced " + text.value); });
    EXPECT_THAT(log, ElementsAre("first", "second", "synced abc"));
}

TEST(ConnectTo, DestroyedConnectionStopsSilentlyAndOthersRun) {
    sp::BoolValue flag;
    int kept = 0;
    int dropped = 0;
    sp::ConnectTo keep(flag.action, [&] { ++kept; });
    {
        sp::ConnectTo gone(flag.action, [&] { ++dropped; });
        flag.action();
    }
    ::testing::internal::CaptureStdout();
    flag.action();
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(dropped, 1);
}

TEST(Values, HoldTheirInitialValues) {
    EXPECT_FALSE(sp::BoolValue().value);
    EXPECT_TRUE(sp::BoolValue(true).value);
    EXPECT_FALSE(sp::AtomicBoolValue().value.load());
    EXPECT_EQ(sp::SizeTValue().value, 0u);
    EXPECT_EQ(sp::StdStringValue("text").value, "text");
}

} // namespace
