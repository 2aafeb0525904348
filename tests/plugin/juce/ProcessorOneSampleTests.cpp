// Messages that share one sample, as a host's calls bring them: calls of no samples ahead of a
// block, strikes of one key at one time, and the wake of a waiting capture. The processor runs
// as a host runs it, its recording thread and the display's publishing thread included; each
// check first has the capture catch up with what was handed over.

#include "midi/MIDIBytesTestSupport.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessolvik::test {
namespace {

using Lines = std::vector<std::string>;

struct HostedProcessor {
    std::unique_ptr<CommonProcessor> processor{new CommonProcessor()};

    HostedProcessor() { processor->prepareToPlay(48000.0, 512); }

    /// One call as the host's audio thread makes it.
    void call(const std::vector<HostEvent>& input, int length = 512) {
        juce::AudioBuffer<float> audio(2, length);
        audio.clear();
        auto midi = BufferOf(input);
        processor->processBlock(audio, midi);
    }

    sp::ElementBuffer& capture() {
        return processor->controller().dataModel.project.currentElement.elementBuffer;
    }

    /// The capture in time order, each element at its distance from the window's end (the newest
    /// sample is -1): the stored channel messages, then the sounding notes.
    Lines stored() {
        processor->catchUp();
        const auto copy = capture().getTimeOrderedCopy();
        Lines lines;
        for (auto element : copy.stream.filteredStream) {
            element.time.sampleIndex -= copy.lengthInSamples;
            lines.push_back(midibytes::describe(element));
        }
        for (const auto& note : copy.stream.activeNotes)
            lines.push_back("sounding " + midibytes::describe(midibytes::mixed(
                                              note.message, note.time.sampleIndex - copy.lengthInSamples)));
        return lines;
    }
};

// Strikes of one key at one time end first in, first out, also when a call of no samples brought
// the first of them behind another message of that time: a stray release or a controller.
TEST(ProcessorOneSample, StrikesOfOneKeyAtOneTimeEndInTheOrderTheyCame) {
    for (const std::vector<std::uint8_t>& ahead :
         {std::vector<std::uint8_t>{0x91, 0x3C, 0x00}, std::vector<std::uint8_t>{0xB0, 0x07, 0x09}}) {
        SCOPED_TRACE(midibytes::n(ahead[0]));
        HostedProcessor host;
        host.call({{0, ahead}, {0, {0x90, 0x3C, 0x7B}}}, 0);
        host.call({{0, {0x90, 0x3C, 0x6B}}, {4, {0x80, 0x3C, 0x15}}, {9, {0x80, 0x3C, 0x1D}}}, 56);
        Lines notes;
        for (const std::string& line : host.stored())
            if (line.rfind("note", 0) == 0)
                notes.push_back(line);
        EXPECT_EQ(notes, (Lines{"note 1 60 123/21 @-56+4", "note 1 60 107/29 @-56+9"}));
    }
}

/// What a reader of the capture reads at its newest sample, sounding notes among the rest.
Lines Newest(HostedProcessor& host) {
    host.processor->catchUp();
    const auto copy = host.capture().getTimeOrderedCopy();
    Lines lines;
    for (const auto& element : sp::StreamConvert::FromLiveStreamTuple(copy.stream))
        if (element.time.sampleIndex == copy.lengthInSamples - 1)
            lines.push_back(midibytes::describe(element));
    return lines;
}

// What a call of no samples brings was played after what the block before it ended with, and a
// note it strikes and holds reads out so too, though both lie at the newest sample.
TEST(ProcessorOneSample, ANoteHeldFromACallOfNoSamplesReadsOutAfterTheMessagesBeforeIt) {
    HostedProcessor host;
    host.call({{511, {0xC0, 0x05}}});
    host.call({{0, {0x90, 0x3C, 0x64}}, {0, {0x90, 0x3E, 0x64}}}, 0);
    EXPECT_EQ(Newest(host), (Lines{"prog 1 5 @479999", "on 1 60 100 @479999", "on 1 62 100 @479999"}));
    host.call({{0, {0xB0, 0x07, 0x09}}, {0, {0x90, 0x40, 0x64}}}, 0);
    EXPECT_EQ(Newest(host), (Lines{"prog 1 5 @479999", "on 1 60 100 @479999", "on 1 62 100 @479999",
                                   "cc 1 7 9 @479999", "on 1 64 100 @479999"}));
}

// A call of no samples has one sample, whatever offsets the host gives its events: a note it
// strikes at any of them ends at the release the next block brings at its start, in the capture
// and in what passes on.
TEST(ProcessorOneSample, ANoteStruckPastTheStartOfACallOfNoSamplesEndsAtItsRelease) {
    for (const int offset : {0, 1, 3, 700}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        HostedProcessor host;
        host.call({{5, {0xB0, 0x07, 0x01}}});
        host.call({{offset, {0x90, 0x3C, 0x64}}}, 0);
        juce::AudioBuffer<float> audio(2, 512);
        auto midi = BufferOf({{0, {0x80, 0x3C, 0x40}}, {9, {0xB0, 0x07, 0x02}}});
        host.processor->processBlock(audio, midi);
        EXPECT_EQ(EventsOf(midi),
                  (std::vector<HostEvent>{
                      {0, {0x90, 0x3C, 0x64}}, {0, {0x80, 0x3C, 0x40}}, {9, {0xB0, 0x07, 0x02}}}));
        EXPECT_EQ(host.stored(), (Lines{"cc 1 7 1 @-1019", "note 1 60 100/64 @-512+0", "cc 1 7 2 @-503"}));
    }
}

// A note struck by a call of no samples lies at the sample where the next block starts: when that
// block pauses the capture, the note ends there, released in the block or still held; a note the
// pausing block strikes itself is never recorded.
TEST(ProcessorOneSample, ANoteStruckByACallOfNoSamplesEndsWhereTheNextBlockPauses) {
    struct Case {
        const char* name;
        std::vector<HostEvent> call;
        std::vector<HostEvent> pausing;
        Lines stored;
    };
    const std::vector<Case> cases = {
        {"released in the pausing block",
         {{2, {0x90, 0x3C, 0x64}}},
         {{0, {0x80, 0x3C, 0x40}}},
         {"cc 1 7 1 @-1019", "note 1 60 100/64 @-512+0"}},
        {"held through it",
         {{0, {0x90, 0x3C, 0x64}}},
         {{7, {0xB0, 0x07, 0x02}}},
         {"cc 1 7 1 @-1019", "note 1 60 100/255 @-512+0"}},
        {"struck by the pausing block itself",
         {},
         {{0, {0x90, 0x3C, 0x64}}, {4, {0x80, 0x3C, 0x40}}},
         {"cc 1 7 1 @-1019"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor host;
        host.call({{5, {0xB0, 0x07, 0x01}}});
        if (!c.call.empty())
            host.call(c.call, 0);
        HostSets(*host.processor, "Pause", 1.0f);
        host.call(c.pausing);
        host.call({});
        EXPECT_EQ(host.stored(), c.stored);
    }
}

// A state saved after a call of no samples and loaded back before the next block keeps what the
// call brought, as that block does: the call was played before it.
TEST(ProcessorOneSample, AStateLoadedAfterACallOfNoSamplesKeepsWhatItBrought) {
    HostedProcessor host;
    host.call({{5, {0xC0, 0x05}}});
    host.call({{0, {0xB0, 0x07, 0x09}}}, 0);
    juce::MemoryBlock state;
    host.processor->getStateInformation(state);
    host.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The load runs on the message thread, posted before this.
    PumpPendingMessages();
    EXPECT_EQ(host.stored(), (Lines{"prog 1 5 @-507", "cc 1 7 9 @-1"}));
    host.call({{3, {0xB0, 0x07, 0x0A}}});
    EXPECT_EQ(host.stored(), (Lines{"prog 1 5 @-1019", "cc 1 7 9 @-512", "cc 1 7 10 @-509"}));
}

// A waiting capture wakes at the first message that is more than a release and restarts at the
// first element it records: not at a note struck during the pause, whose release the waking block
// brings (it is not recorded).
TEST(ProcessorOneSample, AWakeStartsTheCaptureAtTheFirstElementItRecords) {
    struct Case {
        const char* name;
        std::vector<HostEvent> paused;
        std::vector<HostEvent> waking;
        /// The stored elements at their places in the circle.
        Lines circle;
    };
    const std::vector<Case> cases{
        {"release of a note struck while paused",
         {{10, {0x90, 0x3C, 0x64}}},
         {{5, {0x80, 0x3C, 0x00}}, {100, {0xB0, 0x07, 0x09}}},
         {"cc 1 7 9 @0"}},
        {"a strike during the pause and another after it",
         {{10, {0x90, 0x3C, 0x64}}},
         {{5, {0x80, 0x3C, 0x00}}, {20, {0x90, 0x3E, 0x50}}, {30, {0x80, 0x3E, 0x00}}, {40, {0xF8}}},
         {"note 1 62 80/0 @0+10", "20: F8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedProcessor host;
        HostSets(*host.processor, "Realtime Messages", 1.0f);
        auto& element = host.processor->controller().dataModel.project.currentElement;
        HostSets(*host.processor, "Pause", 1.0f);
        host.call({});
        host.call(c.paused);
        HostSets(*host.processor, "Wait", 1.0f);
        host.call(c.waking);
        EXPECT_FALSE(element.wait.value.load());
        host.processor->catchUp();
        Lines circle;
        for (const auto& stored : host.capture().getStreamTuple().filteredStream)
            circle.push_back(midibytes::describe(stored));
        const auto other = host.capture().getNonChannelMessageTuple();
        sp::MIDI::AllMessageTuple others;
        others.realtime = other.realtime;
        sp::StreamIO io;
        for (const std::string& line : midibytes::lines(io.convertAllOutputStream(others)))
            circle.push_back(line);
        EXPECT_EQ(circle, c.circle);
    }
}

} // namespace
} // namespace tessolvik::test
