#include "plugin/HostParameters.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tessolvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CommonProcessor, AnswersWhatAHostAsksOfAMidiEffect) {
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    EXPECT_EQ(processor->getName(), "tessolvik");
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_TRUE(processor->producesMidi());
    EXPECT_TRUE(processor->isMidiEffect());
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(3), "");
    processor->setCurrentProgram(3);
    EXPECT_EQ(processor->getCurrentProgram(), 0);

    EXPECT_EQ(processor->getBusCount(true), 0);
    ASSERT_EQ(processor->getBusCount(false), 1);
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Stereo Out");
    EXPECT_EQ(processor->getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor->getBus(false, 0)->isEnabledByDefault());
}

// Every kind of message, each at its own offset, comes out at the same offset.
TEST(CommonProcessor, PassesEveryKindOfMessageAtItsOffset) {
    ProcessorRig rig;
    const std::vector<HostEvent> input{
        {0, {0x90, 60, 100}},                       // note on
        {3, {0x80, 60, 0}},                         // note off
        {7, {0xB1, 7, 90}},                         // controller
        {11, {0xE2, 0x00, 0x50}},                   // pitch bend
        {13, {0xC3, 12}},                           // program change
        {17, {0xD4, 64}},                           // channel pressure
        {19, {0xA5, 61, 33}},                       // polyphonic pressure
        {23, {0xF8}},                               // clock
        {29, {0xFA}},                               // start
        {31, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}}, // SysEx
        {37, {0xF2, 0x10, 0x02}},                   // song position
        {511, {0x91, 72, 1}},                       // last sample of the block
    };
    const auto output = rig.block(input);
    EXPECT_EQ(output, input);
}

TEST(CommonProcessor, ElapsedCountGrowsByEachBlockAndOffsetsStayInTheirBlock) {
    ProcessorRig rig;
    EXPECT_EQ(rig.processor->elapsedSamples(), 0u);
    rig.block({});
    EXPECT_EQ(rig.processor->elapsedSamples(), 512u);
    rig.block({{100, {0x90, 60, 1}}});
    EXPECT_EQ(rig.processor->elapsedSamples(), 1024u);
    EXPECT_EQ(rig.block({{5, {0x90, 61, 1}}}), (std::vector<HostEvent>{{5, {0x90, 61, 1}}}));
    EXPECT_EQ(rig.processor->elapsedSamples(), 1536u);
}

// The audio output is always silent, whatever the host hands in and however many channels.
TEST(CommonProcessor, LeavesEveryChannelSilent) {
    ProcessorRig rig;
    for (const int channels : {0, 1, 2, 8}) {
        bool silent = false;
        rig.block({{1, {0x90, 60, 1}}}, 256, channels, &silent);
        EXPECT_TRUE(silent) << channels << " channels";
    }
}

TEST(CommonProcessor, BlockOfNoSamplesHoldsItsEventsForTheNext) {
    ProcessorRig rig;
    rig.block({});
    EXPECT_TRUE(rig.block({{0, {0x90, 60, 1}}}, 0).empty());
    EXPECT_EQ(rig.processor->elapsedSamples(), 512u);
    EXPECT_EQ(rig.block({{4, {0x80, 60, 0}}}),
              (std::vector<HostEvent>{{0, {0x90, 60, 1}}, {4, {0x80, 60, 0}}}));
}

// The largest SysEx a MidiBuffer carries: JUCE's event count and its insertion step sum each
// event's size with its header in 16 bits, which wraps from 65,530 bytes on. Between a note-on
// and a note-off, every size from just below that up to the largest passes whole, in order, and
// the capture keeps all three.
TEST(CommonProcessor, LargestSysExPassesWholeBetweenTheNotesAndIsCaptured) {
    for (std::size_t size = 65529; size <= 65535; ++size) {
        SCOPED_TRACE(size);
        ProcessorRig rig;
        std::vector<std::uint8_t> sysEx(size, 0x55);
        sysEx.front() = 0xF0;
        sysEx.back() = 0xF7;
        const std::vector<HostEvent> input{{10, {0x90, 60, 100}}, {20, sysEx}, {30, {0x80, 60, 0}}};
        // Added last to first, so that JUCE's insertion never steps over the SysEx.
        juce::MidiBuffer midi;
        for (auto event = input.rbegin(); event != input.rend(); ++event)
            midi.addEvent(event->bytes.data(), static_cast<int>(event->bytes.size()), event->offset);
        ASSERT_EQ(EventsOf(midi), input);
        juce::AudioBuffer<float> audio(2, 512);
        rig.processor->processBlock(audio, midi);
        rig.processor->catchUp();
        EXPECT_EQ(EventsOf(midi), input);

        const auto copy =
            rig.processor->controller().dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy();
        ASSERT_EQ(copy.other.rawSysEx.size(), 1u);
        // The capture keeps a SysEx without its first and last bytes.
        EXPECT_EQ(static_cast<const std::vector<std::uint8_t>&>(copy.other.rawSysEx[0].message),
                  std::vector<std::uint8_t>(sysEx.begin() + 1, sysEx.end() - 1));
        ASSERT_EQ(copy.stream.filteredStream.size(), 1u);
        EXPECT_TRUE(copy.stream.filteredStream[0].message.holds<sp::FullNote>());
        EXPECT_EQ(copy.stream.filteredStream[0].length, 20);
        // The next block passes as ever.
        EXPECT_EQ(rig.block({{1, {0xF8}}}), (std::vector<HostEvent>{{1, {0xF8}}}));
    }
}

TEST(CommonProcessor, BlockLongerThanPreparedPassesWhole) {
    ProcessorRig rig(48000.0, 64);
    std::vector<HostEvent> input;
    for (int offset = 0; offset < 8192; offset += 97)
        input.push_back({offset, {0xB0, 1, static_cast<std::uint8_t>(offset & 0x7F)}});
    bool silent = false;
    EXPECT_EQ(rig.block(input, 8192, 2, &silent), input);
    EXPECT_TRUE(silent);
    EXPECT_EQ(rig.processor->elapsedSamples(), 8192u);
}

// More events than the storage reserved at prepare: the block grows it and loses nothing.
TEST(CommonProcessor, BusierBlockThanReservedLosesNothing) {
    ProcessorRig rig;
    std::vector<HostEvent> input;
    for (int i = 0; i < 5000; ++i)
        input.push_back(
            {i % 512, {0xB0, static_cast<std::uint8_t>(i % 120), static_cast<std::uint8_t>(i & 0x7F)}});
    const auto sorted = EventsOf(BufferOf(input));
    EXPECT_EQ(rig.block(input), sorted);
    EXPECT_EQ(rig.block({{1, {0xF8}}}), (std::vector<HostEvent>{{1, {0xF8}}}));
}

// Sample times are 32 bits and wrap after 2^32 samples (a day at 48 kHz); the offsets a host
// sees never notice. Blocks without channels cost nothing, so they can be long.
TEST(CommonProcessor, OffsetsSurviveTheSampleClockWrapping) {
    ProcessorRig rig;
    const int length = 1 << 29;
    for (int i = 0; i < 10; ++i) {
        const std::vector<HostEvent> input{{i, {0x90, 60, 1}}, {length - 1 - i, {0x80, 60, 0}}};
        juce::AudioBuffer<float> audio(0, length);
        auto midi = BufferOf(input);
        rig.processor->processBlock(audio, midi);
        EXPECT_EQ(EventsOf(midi), input) << "block " << i;
    }
    EXPECT_EQ(rig.processor->elapsedSamples(), 10ull << 29);
}

TEST(CommonProcessor, PlayHeadIsOptionalAndSoIsEachOfItsFields) {
    ProcessorRig rig;
    auto& transport = rig.processor->controller().getMutableHostTransport();
    FakePlayHead head;
    rig.processor->setPlayHead(nullptr);
    EXPECT_EQ(rig.block({{2, {0xF8}}}).size(), 1u);

    rig.processor->setPlayHead(&head);
    EXPECT_EQ(rig.block({{2, {0xF8}}}).size(), 1u); // a play head with no position
    head.position = juce::AudioPlayHead::PositionInfo{};
    EXPECT_EQ(rig.block({{2, {0xF8}}}).size(), 1u); // a position with every field missing
    EXPECT_EQ(transport.time.load().bpm, 0.0f);
    EXPECT_FALSE(transport.isPlaying.value.load());
    EXPECT_EQ(transport.position.load(), 0u);
    rig.processor->setPlayHead(nullptr);
}

TEST(CommonProcessor, PublishesTheHostTransportOncePerChange) {
    ProcessorRig rig;
    auto& transport = rig.processor->controller().getMutableHostTransport();
    int playing = 0;
    int tempo = 0;
    sp::BasicSelector onPlaying([&] { ++playing; });
    sp::BasicSelector onTempo([&] { ++tempo; });
    onPlaying.subscribeWithoutUpdateTo(transport.isPlaying.action);
    onTempo.subscribeWithoutUpdateTo(transport.tempoChanged);

    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setIsPlaying(true);
    info.setPpqPosition(8.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    head.position = info;
    rig.processor->setPlayHead(&head);
    rig.block({});
    rig.block({});
    rig.processor->setPlayHead(nullptr);

    EXPECT_EQ(transport.time.load().bpm, 120.0f);
    EXPECT_TRUE(transport.isPlaying.value.load());
    const auto position = sp::HostTransport::Position::FromWord(transport.position.load());
    EXPECT_EQ(position.barCount, 0u);
    EXPECT_EQ(position.barPosition, 2.0f);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(tempo, 1);
}

TEST(CommonProcessor, SampleRateGoesToTheCaptureAtEachPrepare) {
    ProcessorRig rig(44100.0, 512);
    rig.block({{1, {0x90, 60, 1}}});
    for (const double rate : {96000.0, 48000.0, 44100.9}) {
        rig.processor->prepareToPlay(rate, 256);
        auto& capture = rig.processor->controller().dataModel.project.currentElement.elementBuffer;
        EXPECT_EQ(capture.par.timeSetup.sampleRate, static_cast<std::uint64_t>(rate));
        EXPECT_EQ(capture.conversionTimeSetup.sampleRate, static_cast<std::uint64_t>(rate));
        EXPECT_EQ(rig.block({{1, {0x80, 60, 0}}}, 256).size(), 1u);
    }
}

// A host may open and close the editor while its audio thread runs blocks.
TEST(CommonProcessor, EditorComesAndGoesWhileBlocksRun) {
    ProcessorRig rig;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        const std::uint8_t note[] = {0x90, 60, 1};
        while (!stop.load()) {
            midi.clear();
            midi.addEvent(note, 3, 7);
            rig.processor->processBlock(buffer, midi);
            ++blocks;
        }
    });
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<juce::AudioProcessorEditor> editor(rig.processor->createEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_GT(editor->getWidth(), 0);
        PumpPendingMessages();
    }
    PumpMessagesUntil([&] { return blocks.load() > 10; });
    stop = true;
    audio.join();
}

} // namespace
} // namespace tessolvik::test
