// The processing road as a host drives it, through the processor and its parameters: what
// the filters let through, pause, wait and clear.

#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessolvik::test {
namespace {

std::size_t CapturedCount(CommonProcessor& processor) {
    const auto copy =
        processor.controller().dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy();
    return copy.stream.filteredStream.size() + copy.stream.activeNotes.size() +
           copy.other.systemCommon.size() + copy.other.realtime.size() + copy.other.rawSysEx.size();
}

const std::vector<HostEvent> EveryKind{
    {0, {0x90, 60, 100}}, {2, {0x80, 60, 0}}, {4, {0xB0, 7, 90}},       {6, {0xD0, 64}},
    {8, {0xA0, 61, 33}},  {10, {0xC0, 12}},   {12, {0xE0, 0x00, 0x50}}, {14, {0x91, 62, 1}},
    {16, {0x81, 62, 0}},  {18, {0xF8}},       {20, {0xF2, 0x10, 0x02}}, {22, {0xF0, 0x7D, 0x01, 0xF7}},
};

std::vector<HostEvent> Without(const std::vector<HostEvent>& events, const std::vector<int>& offsets) {
    std::vector<HostEvent> kept;
    for (const auto& event : events)
        if (std::find(offsets.begin(), offsets.end(), event.offset) == offsets.end())
            kept.push_back(event);
    return kept;
}

// Each filter parameter turned off removes its kind from the output and nothing else.
TEST(ProcessorRoad, EachFilterParameterRemovesItsKind) {
    const struct {
        const char* parameter;
        std::vector<int> removed;
    } cases[] = {
        {"Notes", {0, 2, 14, 16}},      {"Control Change", {4}},     {"Aftertouch", {6}},
        {"Polyphonic Aftertouch", {8}}, {"Program Change", {10}},    {"Pitch Bend", {12}},
        {"Channel 2", {14, 16}},        {"Realtime Messages", {18}}, {"Common Messages", {20}},
        {"SysEx Messages", {22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        ProcessorRig rig;
        EXPECT_EQ(rig.block(EveryKind), EveryKind);
        HostSets(*rig.processor, c.parameter, 0.0f);
        EXPECT_EQ(rig.block(EveryKind), Without(EveryKind, c.removed));
        HostSets(*rig.processor, c.parameter, 1.0f);
        EXPECT_EQ(rig.block(EveryKind), EveryKind);
    }
}

TEST(ProcessorRoad, PauseRecordsNothingAndStillPassesTheMIDI) {
    ProcessorRig rig;
    rig.block({{1, {0x90, 60, 1}}, {9, {0x80, 60, 0}}});
    const auto recorded = CapturedCount(*rig.processor);
    EXPECT_GT(recorded, 0u);
    HostSets(*rig.processor, "Pause", 1.0f);
    EXPECT_EQ(rig.block({{3, {0xB0, 1, 2}}}), (std::vector<HostEvent>{{3, {0xB0, 1, 2}}}));
    EXPECT_EQ(CapturedCount(*rig.processor), recorded);
    HostSets(*rig.processor, "Pause", 0.0f);
    rig.block({{3, {0xB0, 1, 3}}});
    EXPECT_GT(CapturedCount(*rig.processor), recorded);
}

// Waiting starts a new capture at the first event and tells the host that pause and wait ended.
TEST(ProcessorRoad, WaitEndsAtTheFirstEventWhichStartsTheCapture) {
    ProcessorRig rig;
    auto& element = rig.processor->controller().dataModel.project.currentElement;
    rig.block({{1, {0xB0, 1, 1}}, {2, {0xB0, 1, 2}}});
    HostSets(*rig.processor, "Wait", 1.0f);
    EXPECT_TRUE(element.paused.value.load());
    rig.block({});
    EXPECT_TRUE(element.wait.value.load());
    rig.block({{40, {0xB0, 1, 3}}});
    EXPECT_FALSE(element.wait.value.load());
    EXPECT_FALSE(element.paused.value.load());
    EXPECT_EQ(CapturedCount(*rig.processor), 1u);
    // The switches' actions fire on the message thread, which then tells the host.
    auto& wait = ParameterNamed(*rig.processor, "Wait");
    auto& pause = ParameterNamed(*rig.processor, "Pause");
    EXPECT_TRUE(PumpMessagesUntil([&] {
        rig.processor->settleParameters();
        return wait.getValue() == 0.0f && pause.getValue() == 0.0f;
    }));
}

TEST(ProcessorRoad, ClearEmptiesTheCapture) {
    ProcessorRig rig;
    rig.block({{1, {0xB0, 1, 1}}, {2, {0xB0, 1, 2}}});
    ASSERT_GT(CapturedCount(*rig.processor), 0u);
    HostSets(*rig.processor, "Clear", 1.0f);
    rig.block({});
    PumpPendingMessages();
    EXPECT_EQ(CapturedCount(*rig.processor), 0u);
}

// A host's call with events and no samples: they are recorded at the start of the next
// block, before its own, and kept there once it is recorded.
TEST(ProcessorRoad, EventsOfACallWithoutSamplesAreCapturedAtItsStart) {
    ProcessorRig rig;
    rig.block({{5, {0xB0, 1, 1}}});
    rig.block({{0, {0xB0, 1, 2}}, {3, {0xB0, 1, 3}}}, 0);
    rig.block({{0, {0xB0, 1, 4}}, {9, {0xB0, 1, 5}}});
    const auto copy =
        rig.processor->controller().dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy();
    std::vector<std::pair<int, int>> captured;
    for (const auto& e : copy.stream.filteredStream)
        captured.push_back(
            {e.message.get<sp::ControlChange>().value, e.time.sampleIndex - copy.lengthInSamples});
    EXPECT_EQ(captured, (std::vector<std::pair<int, int>>{
                            {1, -1024 + 5}, {2, -512}, {3, -512}, {4, -512}, {5, -512 + 9}}));
}

} // namespace
} // namespace tessolvik::test
