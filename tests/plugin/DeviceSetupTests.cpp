/*
 * Tests sp::AudioSetupHandler and sp::CommonMIDISetup through fakes. FakeManager plays the audio
 * device manager and records every setup it is asked to apply; FakePort plays a MIDI port that
 * only accepts names it lists. The audio tests check the answers given with no manager, with a
 * current device and after the device is gone, and which setups reach the manager. The MIDI tests
 * drive the setup panel as its UI would: they set shown and fire its action, or they set a list's
 * selected index and call selectionMade, then read back the saved names and the ports' choices.
 */
#include "plugin/DataModel.h"
#include "plugin/DeviceSetup.h"
#include "tests/support/CapturedOutput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The index that every index getter below returns when its value is not among the options or there
// is nothing to ask.
constexpr std::uint64_t None = sp::IAudioSetupHandler::NoIndex;
using Strings = std::vector<std::string>;

TEST(AudioSetupHandler, WithoutDeviceManagerAnswersEmptyNoneAndZero) {
    sp::AudioSetupHandler handler;
    // printedBy collects what the calls write; without a manager the setters must print nothing.
    const std::string printed = testsupport::printedBy([&] {
        handler.setAudioOutput("Speakers");
        handler.setAudioInput("Microphone");
        handler.setBufferSize(256);
        handler.setSampleRate(48000);
    });
    EXPECT_EQ(printed, "");

    EXPECT_EQ(handler.getAudioOutputOptions(), Strings{});
    EXPECT_EQ(handler.getAudioInputOptions(), Strings{});
    EXPECT_EQ(handler.getSampleRateOptions(), Strings{});
    // The buffer size choices are a fixed list even with no manager, so index 2 means 256 in the
    // next test.
    EXPECT_EQ(handler.getBufferSizeOptions(), (Strings{"64", "128", "256", "512", "1024"}));
    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_EQ(handler.getAudioInput(), "");
    for (std::uint64_t index : {handler.getAudioOutputIndex(), handler.getAudioInputIndex(),
                                handler.getBufferSizeIndex(), handler.getSampleRateIndex()})
        EXPECT_EQ(index, None);
    for (std::uint64_t number : {handler.getBufferSize(), handler.getSampleRate(),
                                 handler.getInputChannelCount(), handler.getOutputChannelCount()})
        EXPECT_EQ(number, 0u);
}

// A manager with one open device, recording what it was asked to apply.
struct FakeManager : sp::IAudioDeviceManager {
    Strings outputs{"Speakers", "Headphones"};
    Strings inputs{"Microphone"};
    // The test expects the handler's rate options to leave 22050 out and to show 96000.5 as 96000.
    std::optional<Device> device =
        Device{"Headphones", 256, 48000.0, {22050.0, 44100.0, 48000.0, 96000.5}, 1, 2};
    // The setup the manager reports back; each setter starts from it, so each applied entry shows
    // which field that call changed.
    Setup setup{"Headphones", "Microphone", 48000.0, 256};
    std::vector<Setup> applied;

    Strings getDeviceNames(bool input) const override { return input ? inputs : outputs; }
    std::optional<Device> getCurrentDevice() const override { return device; }
    Setup getAudioDeviceSetup() const override { return setup; }
    // This only records: setup itself never changes, so every later call starts from the same
    // base.
    void setAudioDeviceSetup(const Setup& s) override { applied.push_back(s); }
};

TEST(AudioSetupHandler, AnswersFromTheCurrentDevice) {
    FakeManager manager;
    sp::AudioSetupHandler handler(&manager);
    EXPECT_EQ(handler.getAudioOutputOptions(), manager.outputs);
    EXPECT_EQ(handler.getAudioOutput(), "Headphones");
    // Headphones is second in outputs, so its index is 1.
    EXPECT_EQ(handler.getAudioOutputIndex(), 1u);
    EXPECT_EQ(handler.getAudioInput(), "Microphone");
    EXPECT_EQ(handler.getAudioInputIndex(), 0u);
    EXPECT_EQ(handler.getSampleRateOptions(), (Strings{"44100", "48000", "96000"}));
    EXPECT_EQ(handler.getSampleRate(), 48000u);
    // 48000 is the second entry of the shown list 44100, 48000, 96000.
    EXPECT_EQ(handler.getSampleRateIndex(), 1u);
    EXPECT_EQ(handler.getBufferSize(), 256u);
    // 256 is the third of the fixed buffer options, so its index is 2.
    EXPECT_EQ(handler.getBufferSizeIndex(), 2u);
    EXPECT_EQ(handler.getInputChannelCount(), 1u);
    EXPECT_EQ(handler.getOutputChannelCount(), 2u);

    // Numbers that no option spells, and no device at all.
    manager.device->bufferSize = 100;
    manager.device->sampleRate = 32000.0;
    // Neither 100 nor 32000 is in its list, so both indices fall back to NoIndex rather than to a
    // nearest entry.
    EXPECT_EQ(handler.getBufferSizeIndex(), None);
    EXPECT_EQ(handler.getSampleRateIndex(), None);
    // With no current device the getters read empty or zero, as they do without a manager.
    manager.device.reset();
    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_EQ(handler.getAudioInput(), "");
    EXPECT_EQ(handler.getSampleRateOptions(), Strings{});
    EXPECT_EQ(handler.getBufferSize(), 0u);
}

TEST(AudioSetupHandler, SetsOnlyListedDevicesAndKeepsTheRestOfTheSetup) {
    FakeManager manager;
    sp::AudioSetupHandler handler(&manager);
    std::string printed = testsupport::printedBy([&] {
        handler.setAudioOutput("Speakers");
        handler.setAudioInput("Microphone");
        handler.setBufferSize(512);
        handler.setSampleRate(44100);
        // The empty name is not an output, yet it is dropped silently: it prints nothing and adds
        // no fifth setup.
        handler.setAudioOutput("");
    });
    EXPECT_EQ(printed, "");
    ASSERT_EQ(manager.applied.size(), 4u);
    EXPECT_EQ(manager.applied[0].outputDeviceName, "Speakers");
    EXPECT_EQ(manager.applied[0].inputDeviceName, "Microphone");
    // The input setter kept the manager's own output, not the Speakers applied just before,
    // because the fake's setup never changes.
    EXPECT_EQ(manager.applied[1].outputDeviceName, "Headphones");
    EXPECT_EQ(manager.applied[2].bufferSize, 512);
    // Only the buffer size changed; the sample rate stays at the manager's 48000.
    EXPECT_EQ(manager.applied[2].sampleRate, 48000.0);
    EXPECT_EQ(manager.applied[3].sampleRate, 44100.0);
    EXPECT_EQ(manager.applied[3].bufferSize, 256);

    printed = testsupport::printedBy([&] {
        handler.setAudioOutput("Nowhere");
        // Speakers is only an output name, so as an input it is refused like an unknown name.
        handler.setAudioInput("Speakers");
    });
    EXPECT_EQ(printed, "couldn't set output port: 'Nowhere'\ncouldn't set input port: 'Speakers'\n");
    // Refused names print a message and apply nothing.
    EXPECT_EQ(manager.applied.size(), 4u);
}

// A port that chooses only names it offers, and counts the choices it was asked for.
struct FakePort : sp::IMIDIStreamPort {
    explicit FakePort(Strings names, std::string chosen)
        : options(std::move(names)), current(std::move(chosen)) {}

    Strings getPortOptions() override { return options; }
    std::string getPort(const std::uint64_t&) override { return current; }
    // Returns the position of current in options, or NoIndex when current is not offered.
    std::uint64_t getPortIndex(const std::uint64_t&) override {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i] == current)
                return i;
        return sp::IAudioSetupHandler::NoIndex;
    }
    // Every request is recorded, but current changes only to an offered name; the fake expects
    // port 0 on every call.
    void setPort(const std::uint64_t& port, const std::string& name) override {
        EXPECT_EQ(port, 0u);
        requested.push_back(name);
        for (const std::string& option : options)
            if (option == name)
                current = name;
    }

    Strings options;
    std::string current;
    Strings requested;
};

// panel is the UI's view model and names holds the saved port names; setup is declared last so
// that both exist when it is built from them.
struct MIDISetupFixture : ::testing::Test {
    sp::ViewModel::CommonSetup panel;
    sp::IOSetup names;
    sp::CommonMIDISetup setup{panel, names};

    // Acts as the panel being shown: it sets the flag and then fires its action, which the setup
    // answers.
    void open() {
        panel.shown.value = true;
        panel.shown.action();
    }
    // Acts as a pick in a list: the selection is set first, then the notification that reads it is
    // fired.
    static void pick(AbstractUI::ViewModel::IndexedOptionValue& list, std::uint64_t index) {
        list.selected = index;
        list.selectionMade();
    }
};

TEST_F(MIDISetupFixture, WithoutPortsOpeningAndPickingChangeNothing) {
    // Options set by hand stay after opening, since no port exists to refill them.
    panel.inputOptions.options = {"a", "b"};
    open();
    pick(panel.inputOptions, 1);
    pick(panel.outputOptions, 0);
    EXPECT_EQ(panel.inputOptions.options, (Strings{"a", "b"}));
    EXPECT_TRUE(panel.outputOptions.options.empty());
    EXPECT_EQ(names.midiInput.value, "");
    EXPECT_EQ(names.midiOutput.value, "");

    // Releasing the close button hides the panel even with no ports set.
    panel.closeButton.released();
    EXPECT_FALSE(panel.shown.value);
}

TEST_F(MIDISetupFixture, OpeningFillsTheListsAndChoosesTheSavedNameAgain) {
    FakePort input({"Keys", "Pads"}, "Keys");
    FakePort output({"Synth"}, "Synth");
    // The saved input name differs from the port's current one, so opening must ask the port for
    // Pads.
    names.midiInput.value = "Pads";
    setup.setInputPort(&input);
    setup.setOutputPort(&output);
    open();
    EXPECT_EQ(panel.inputOptions.options, input.options);
    // The list's selection follows the port after the saved name was applied: Pads is index 1.
    EXPECT_EQ(panel.inputOptions.selected, 1u);
    EXPECT_EQ(input.current, "Pads");
    EXPECT_EQ(panel.outputOptions.options, output.options);
    EXPECT_EQ(panel.outputOptions.selected, 0u);
    // The output had no saved name; the port refuses the empty one and keeps its own.
    EXPECT_EQ(output.requested, Strings{""});
    EXPECT_EQ(output.current, "Synth");

    // A saved name the port already has asks for nothing.
    names.midiInput.action();
    EXPECT_EQ(input.requested, Strings{"Pads"});
}

TEST_F(MIDISetupFixture, PickInTheOutputListChoosesThatPort) {
    FakePort output({"Synth", "Drums"}, "Synth");
    names.midiOutput.value = "Synth";
    setup.setOutputPort(&output);
    // Fills the panel lists without opening it, so the pick below indexes into the port's two
    // options.
    setup.updateOptions();
    int announced = 0;
    // Counts each outputPortAnnounced signal.
    sp::ConnectTo count(setup.outputPortAnnounced, [&] { ++announced; });

    // Picking Drums must announce once, save the name and ask the port for it.
    pick(panel.outputOptions, 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(names.midiOutput.value, "Drums");
    EXPECT_EQ(output.current, "Drums");
    EXPECT_EQ(output.requested, Strings{"Drums"});

    // A pick outside the list and a pick in the portless input list store nothing.
    pick(panel.outputOptions, 2);
    panel.inputOptions.options = {"x"};
    pick(panel.inputOptions, 0);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(names.midiOutput.value, "Drums");
    EXPECT_EQ(names.midiInput.value, "");
}

} // namespace

namespace {

// Every action unregisters its owner's id when it goes; two actions sharing an owner would
// report the second time.
TEST(DeviceSetupDestruction, PrintsNothing) {
    // Capture starts before the objects are built, so whatever their destructors print at the
    // closing brace is caught.
    testsupport::captureOutput();
    {
        tessolvik::DataModel model;
        sp::ViewModel::CommonSetup panel;
        sp::CommonMIDISetup setup{panel, model.setup.standaloneOutput};
        // Distinct owner ids are the condition under which unregistering both actions prints
        // nothing.
        EXPECT_NE(setup.inputPortAnnounced.ownerId(), setup.outputPortAnnounced.ownerId());
    }
    EXPECT_EQ(testsupport::capturedOutput(), "");
}

} // namespace
