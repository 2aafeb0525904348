/*
 * Checks the plug-in's boolean host parameters against the data model's switches: names, IDs,
 * order and defaults, binding in both directions, how host values map to on and off, gestures, and
 * changes from other threads. HostSets plays the host, while setting a switch's value and then
 * calling its action plays the window or the audio thread. HostSide listens as a host does and
 * records changes and gestures. Changes made off the message thread reach the host only once
 * settleParameters has run the message thread's pending work.
 */
#include "plugin/HostParameters.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/HostParameterNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>

namespace tessolvik::test {
namespace {

// Counts each firing of an action; the tests expect zero after subscribing, so subscribing must
// not itself fire. fired is declared before selector, whose lambda uses it.
struct Counter {
    int fired = 0;
    sp::BasicSelector selector{[this] { ++fired; }};
    explicit Counter(const sp::Action& action) { selector.subscribeWithoutUpdateTo(action); }
};

// Hosts store automation under these names and indices: they never change. Each starts at
// what its switch does: pause, wait and clear off, every kind and channel shown and passed on.
TEST(HostParameters, TwentyEightSwitchesInTheirOrderAtWhatTheyDo) {
    const std::vector<std::string>& expected = testsupport::HostParameterNames;
    CommonProcessor processor;
    auto& model = processor.controller().dataModel;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(expected.size()));
    std::set<std::string> ids;
    for (int i = 0; i < parameters.size(); ++i) {
        auto* parameter = dynamic_cast<juce::AudioParameterBool*>(parameters[i]);
        ASSERT_NE(parameter, nullptr) << i;
        // Value and default are read through the base class, as a host reads them, in the range 0
        // to 1.
        const juce::AudioProcessorParameter& base = *parameter;
        EXPECT_EQ(parameter->getParameterIndex(), i);
        EXPECT_EQ(parameter->getName(100).toStdString(), expected[static_cast<std::size_t>(i)]);
        EXPECT_EQ(parameter->getParameterID().toStdString(), expected[static_cast<std::size_t>(i)]);
        // Hosts key saved automation on ID and version hint, so both must stay fixed.
        EXPECT_EQ(parameter->getVersionHint(), 1);
        const HostParameterInfo& info = HostParameters[static_cast<std::size_t>(i)];
        // The first three switches (pause, wait, clear) have no show flag and start off; each
        // other one starts at what its show flag holds, 1.0 when shown.
        const std::atomic<bool>* shown = ShowFlag(model, info);
        const float does = shown != nullptr && shown->load() ? 1.0f : 0.0f;
        EXPECT_EQ(shown != nullptr, i >= 3) << expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(base.getValue(), does) << expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(base.getDefaultValue(), does);
        EXPECT_EQ(BoundValue(model, info).value.load(), does > 0.0f);
        EXPECT_TRUE(parameter->isAutomatable());
        ids.insert(parameter->getParameterID().toStdString());
    }
    // A set as large as the list proves no two parameters share an ID.
    EXPECT_EQ(ids.size(), expected.size());
}

// Each parameter drives its own switch and no other, in both directions.
TEST(HostParameters, EachDrivesItsOwnSwitchBothWays) {
    CommonProcessor processor;
    auto& model = processor.controller().dataModel;
    for (const auto& info : HostParameters) {
        // A clear is a command that the controller may take back at once.
        if (info.flag == HostFlag::clear)
            continue;
        SCOPED_TRACE(info.name);
        auto& value = BoundValue(model, info);
        auto& parameter = ParameterNamed(processor, info.name);

        // From the host side: 1.0 turns the switch on, 0.0 turns it off.
        HostSets(processor, info.name, 1.0f);
        EXPECT_TRUE(value.value.load());
        HostSets(processor, info.name, 0.0f);
        EXPECT_FALSE(value.value.load());

        // From the model side: the value is set, then its action pushes it to the parameter.
        value.value = true;
        value.action();
        EXPECT_EQ(parameter.getValue(), 1.0f);
        value.value = false;
        value.action();
        EXPECT_EQ(parameter.getValue(), 0.0f);
    }
}

TEST(HostParameters, HostChangeReachesTheFlagOnceAndNeverEchoes) {
    CommonProcessor processor;
    HostSide host;
    processor.addListener(&host);
    auto& model = processor.controller().dataModel;
    // Set without calling the action, so the switch starts off and the counter starts at zero.
    model.keepNote.value = false;
    Counter counter(model.keepNote.action);

    HostSets(processor, "Notes", 1.0f);
    EXPECT_TRUE(model.keepNote.value.load());
    EXPECT_EQ(counter.fired, 1);
    // Runs pending message-thread work; had the processor echoed the change back, a second change
    // or a gesture would show here.
    processor.settleParameters();
    // Only the host's own change, which JUCE reports to every listener; nothing sent back.
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].value, 1.0f);
    EXPECT_EQ(host.gestureBegins, 0);
    processor.removeListener(&host);
}

TEST(HostParameters, HostValuesAboveZeroTurnASwitchOn) {
    CommonProcessor processor;
    auto& flag = processor.controller().dataModel.keepCC.value;
    const struct {
        float value;
        bool on;
    } cases[] = {{1.0f, true},   {0.5f, true},   {0.0f, false},
                 {0.001f, true}, {-1.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        HostSets(processor, "Control Change", c.value);
        EXPECT_EQ(flag.load(), c.on) << c.value;
    }
}

TEST(HostParameters, WindowPressGivesOneGestureAndOneChange) {
    CommonProcessor processor;
    HostSide host;
    processor.addListener(&host);
    auto& paused = processor.controller().dataModel.project.currentElement.paused;

    // A press in the window, on the message thread, reaches the host at once as one change wrapped
    // in one gesture; index 0 is pause.
    paused.value = true;
    paused.action();
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].index, 0);
    EXPECT_EQ(host.changes[0].value, 1.0f);
    EXPECT_EQ(host.gestureBegins, 1);
    EXPECT_EQ(host.gestureEnds, 1);
    EXPECT_TRUE(paused.value.load());

    // The same value again tells the host nothing new.
    paused.action();
    EXPECT_EQ(host.changes.size(), 1u);
    processor.removeListener(&host);
}

TEST(HostParameters, HostGestureChangesNothing) {
    CommonProcessor processor;
    auto& model = processor.controller().dataModel;
    Counter counter(model.keepAT.action);
    auto& parameter = ParameterNamed(processor, "Aftertouch");
    // A gesture with no value change fires nothing and leaves Aftertouch at its default, on.
    parameter.beginChangeGesture();
    parameter.endChangeGesture();
    EXPECT_EQ(counter.fired, 0);
    EXPECT_TRUE(model.keepAT.value.load());
}

// A change made on another thread (the audio thread waking the capture) reaches the host from
// the message thread, inside a gesture.
TEST(HostParameters, ChangeOffTheMessageThreadReachesTheHostFromIt) {
    CommonProcessor processor;
    // Turned on first, so that the other thread's false is a real change.
    HostSets(processor, "Channel 5", 1.0f);
    HostSide host;
    processor.addListener(&host);
    // The fifth channel's switch, host parameter index 13.
    auto& channel = processor.controller().dataModel.keepChannel[4];
    std::thread other([&] {
        channel.value = false;
        channel.action();
    });
    other.join();
    // Nothing reaches the host from the other thread itself; the change waits for the message
    // thread.
    EXPECT_TRUE(host.changes.empty());
    processor.settleParameters();
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].index, 13);
    EXPECT_EQ(host.changes[0].value, 0.0f);
    EXPECT_EQ(host.gestureBegins, 1);
    EXPECT_EQ(ParameterNamed(processor, "Channel 5").getValue(), 0.0f);
    processor.removeListener(&host);
}

// Host changes on one thread and model changes on another, at once: once both stop and the
// message thread has settled, every parameter and its switch agree.
TEST(HostParameters, ParameterAndSwitchNeverDriftApart) {
    CommonProcessor processor;
    auto& model = processor.controller().dataModel;
    const std::vector<std::string> names{"Realtime Messages", "Common Messages", "Channel 3"};
    std::atomic<bool> go{false};
    std::thread host([&] {
        std::mt19937 random(7);
        // Both threads spin until go, so that they start together and their changes overlap as
        // much as possible.
        while (!go.load()) {
        }
        for (int i = 0; i < 20000; ++i)
            HostSets(processor, names[random() % names.size()], static_cast<float>(random() % 2));
    });
    std::thread audio([&] {
        std::mt19937 random(11);
        while (!go.load()) {
        }
        for (int i = 0; i < 20000; ++i) {
            // The model side picks HostParameters entries 25 or 26 at random.
            auto& value = BoundValue(model, HostParameters[25 + random() % 2]);
            value.value = random() % 2 == 0;
            value.action();
        }
    });
    go = true;
    host.join();
    audio.join();
    // After settling, each named parameter's value above zero must match its switch.
    processor.settleParameters();
    for (const auto& info : HostParameters) {
        if (std::find(names.begin(), names.end(), info.name) == names.end())
            continue;
        EXPECT_EQ(ParameterNamed(processor, info.name).getValue() > 0.0f,
                  BoundValue(model, info).value.load())
            << info.name;
    }
}

} // namespace
} // namespace tessolvik::test
