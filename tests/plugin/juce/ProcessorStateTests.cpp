#include "plugin/HostParameters.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/HostParameterValues.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace tessolvik::test {
namespace {

/// A state that differs from a new processor's: the capture paused, a longer capture.
std::string ChangedState() {
    CommonProcessor source;
    auto& model = source.controller().dataModel;
    model.project.currentElement.paused.value = true;
    model.project.currentElement.paused.action();
    model.setup.bufferSizeSeconds.value = 60;
    model.setup.bufferSizeSeconds.action();
    return StateOf(source);
}

TEST(ProcessorState, SavedStateRestoresIntoAnotherProcessorByteForByte) {
    const std::string saved = ChangedState();
    CommonProcessor target;
    ASSERT_NE(StateOf(target), saved);
    SetState(target, saved);
    PumpPendingMessages();
    EXPECT_TRUE(target.controller().dataModel.project.currentElement.paused.value.load());
    EXPECT_EQ(StateOf(target), saved);
}

// The host may save again before the message thread has loaded what it set: it gets what it
// set, never the state that was there before.
TEST(ProcessorState, StateSetButNotLoadedYetIsWhatASaveReturns) {
    const std::string saved = ChangedState();
    CommonProcessor target;
    SetState(target, saved);
    EXPECT_FALSE(target.controller().dataModel.project.currentElement.paused.value.load());
    EXPECT_EQ(StateOf(target), saved);
    PumpPendingMessages();
    EXPECT_EQ(StateOf(target), saved);
}

TEST(ProcessorState, LoadPostedForAProcessorThatIsGoneNeverRuns) {
    const std::string saved = ChangedState();
    for (int i = 0; i < 3; ++i) {
        auto processor = std::make_unique<CommonProcessor>();
        SetState(*processor, saved);
        processor.reset();
        PumpPendingMessages();
    }
    SUCCEED();
}

TEST(ProcessorState, BytesThatAreNoStateAreRefusedAndTheProcessorWorksOn) {
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    const std::string before = StateOf(processor);
    const std::string truncated = before.substr(0, before.size() / 2);
    juce::Random random(20261214);
    std::string noise(4096, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random.nextInt(256));
    for (const std::string& bytes : {std::string(), truncated, noise, std::string("\0\0\0", 3),
                                     std::string("[1, 2]"), std::string("42")}) {
        SetState(processor, bytes);
        EXPECT_EQ(StateOf(processor), before);
        PumpPendingMessages();
        EXPECT_EQ(StateOf(processor), before);
    }
    processor.setStateInformation(nullptr, 10);
    processor.setStateInformation(before.data(), -5);
    EXPECT_EQ(StateOf(processor), before);

    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    const std::uint8_t clock[] = {0xF8};
    midi.addEvent(clock, 1, 3);
    processor.processBlock(audio, midi);
    EXPECT_EQ(EventsOf(midi), (std::vector<HostEvent>{{3, {0xF8}}}));
}

// Saves on a host thread, loads on the message thread and blocks on an audio thread at once.
TEST(ProcessorState, SaveLoadAndBlocksRunAtOnce) {
    const std::string saved = ChangedState();
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, 128);
    const std::string initial = StateOf(processor);
    std::atomic<bool> stop{false};
    std::thread saver([&] {
        while (!stop.load()) {
            const auto text = StateOf(processor);
            EXPECT_FALSE(text.empty());
        }
    });
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        const std::uint8_t note[] = {0x90, 60, 1};
        while (!stop.load()) {
            midi.clear();
            midi.addEvent(note, 3, 7);
            processor.processBlock(buffer, midi);
            // Paced as a host plays (faster than real time): blocks back to back with no gap
            // would keep the capture's lock from the saver for as long as they run.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int i = 0; i < 200; ++i) {
        SetState(processor, i % 2 == 0 ? saved : initial);
        PumpPendingMessages();
    }
    stop = true;
    saver.join();
    audio.join();
}

std::vector<float> ParameterValues(juce::AudioProcessor& processor) {
    std::vector<float> values;
    for (const auto& info : HostParameters)
        values.push_back(ParameterNamed(processor, info.name).getValue());
    return values;
}

/// A changed state with notes, channel 10 and SysEx hidden.
nlohmann::json FilteredState() {
    nlohmann::json document = nlohmann::json::parse(ChangedState());
    auto& shown = document["project"]["displayData"]["setup"];
    shown["showNotes"] = false;
    shown["showChannel"][9] = false;
    shown["showSX"] = false;
    return document;
}

// A host reads the parameters as soon as the state is set, before the message thread loads it:
// they give the state's pause and show flags, and still do once it is loaded, with every switch
// behind them agreeing.
TEST(ProcessorState, ParametersGiveTheSetStateAtOnce) {
    const nlohmann::json document = FilteredState();
    const std::vector<float> expected = testsupport::HostParameterValuesOf(document);
    ASSERT_EQ(expected[0], 1.0f);
    CommonProcessor target;
    SetState(target, document.dump());
    EXPECT_EQ(ParameterValues(target), expected);
    PumpPendingMessages();
    EXPECT_EQ(ParameterValues(target), expected);
    auto& model = target.controller().dataModel;
    for (const auto& info : HostParameters) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(BoundValue(model, info).value.load(), expected[info.index] > 0.0f);
        if (const std::atomic<bool>* shown = ShowFlag(model, info)) {
            EXPECT_EQ(shown->load(), expected[info.index] > 0.0f);
        }
    }
}

// States whose load stops early: the host reads at once what the load will leave, and reads
// the same once it has run, with every switch behind the parameters agreeing. The pause and the
// show flags that the load does not reach stay as they were, whatever the text says.
TEST(ProcessorState, AStateThatStopsEarlyShowsAtOnceWhatItsLoadLeaves) {
    const struct {
        const char* name;
        void (*edit)(nlohmann::json&);
        bool notesShown;
        bool sysExShown;
    } cases[] = {
        {"in the capture, after the show flags",
         [](nlohmann::json& d) { d["project"]["currentElement"]["elementBuffer"]["rawDataStream"] = "x"; },
         false, false},
        {"in the display setup, after notes and before SysEx",
         [](nlohmann::json& d) { d["project"]["displayData"]["setup"].erase("showPB"); }, false, true},
        {"before the project", [](nlohmann::json& d) { d.erase("project"); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json document = FilteredState();
        c.edit(document);
        CommonProcessor target;
        SetState(target, document.dump());
        const std::vector<float> shown = ParameterValues(target);
        EXPECT_EQ(shown[0], 0.0f) << "the load never reaches the pause";
        EXPECT_EQ(ParameterNamed(target, "Notes").getValue(), c.notesShown ? 1.0f : 0.0f);
        EXPECT_EQ(ParameterNamed(target, "SysEx Messages").getValue(), c.sysExShown ? 1.0f : 0.0f);
        PumpPendingMessages();
        EXPECT_EQ(ParameterValues(target), shown);
        auto& model = target.controller().dataModel;
        for (const auto& info : HostParameters) {
            SCOPED_TRACE(info.name);
            EXPECT_EQ(BoundValue(model, info).value.load(), shown[info.index] > 0.0f);
        }
    }
}

// What the pre-check lets through is what loads: one reading decides.
TEST(ProcessorState, WrappedStatesLoadAsTheyRead) {
    const std::string saved = ChangedState();
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"a trailing null", saved + std::string(1, '\0'), true},
        {"a byte-order mark", "\xEF\xBB\xBF" + saved, true},
        {"a number beyond double under an unknown key", "{\"unknown\":1e999," + saved.substr(1), true},
        {"a null, then text", saved + std::string(1, '\0') + "x", false},
        {"a deep nest of arrays", std::string(1 << 20, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommonProcessor target;
        const std::string before = StateOf(target);
        SetState(target, c.bytes);
        EXPECT_EQ(ParameterNamed(target, "Pause").getValue(), c.loads ? 1.0f : 0.0f);
        PumpPendingMessages();
        EXPECT_EQ(target.controller().dataModel.project.currentElement.paused.value.load(), c.loads);
        EXPECT_EQ(StateOf(target), c.loads ? saved : before);
    }
}

} // namespace
} // namespace tessolvik::test
