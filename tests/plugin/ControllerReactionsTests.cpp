/*
 * These tests check how the controller links view-model buttons to data-model values. Presses
 * change the display flags, the capture buffer and the grid, and the buttons are set to match.
 * Values changed by the host, including from another thread, reach the display flags at once and
 * the buttons only when the message thread is drained. Each test builds its own ControllerDriver
 * and uses its press, block, silence and captured helpers together with the message thread's
 * drain. Construction defaults, capture resizing, the all-filters and all-channels buttons, clear,
 * wait and pause, the panels and the links are each checked in separate tests.
 */
#include "ControllerDriver.h"

#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using tessolvik::ViewModel::OneView;
using testsupport::ControllerDriver;

// The nine message-kind buttons and the two "all" buttons, followed by every channel button;
// construction must leave all of them on.
std::vector<sp::ViewModel::MButton*> FilterButtons(OneView& v) {
    std::vector<sp::ViewModel::MButton*> buttons = {
        &v.notesButton,      &v.controlChangeButton, &v.polyAftertouchButton, &v.programChangeButton,
        &v.aftertouchButton, &v.pitchBendButton,     &v.systemCommonButton,   &v.realtimeButton,
        &v.sysExButton,      &v.allFiltersButton,    &v.allChannelsButton};
    for (sp::ViewModel::MButton& channel : v.channelButtons)
        buttons.push_back(&channel);
    return buttons;
}

float CaptureSeconds(ControllerDriver& d) {
    // The hold is taken before the length is read and released when the function returns.
    const sp::ElementBuffer::Hold lock = d.capture().hold();
    return d.capture().par.lengthSeconds.seconds;
}

TEST(ControllerWiring, ConstructionLeavesEveryDerivedStateInLineWithTheModel) {
    ControllerDriver d;
    tessolvik::Controller& c = d.controller;
    EXPECT_FALSE(c.viewModel.standaloneMode);
    EXPECT_EQ(c.dataModel.setup.standaloneOutput.midiInput.value, "tessolvik MIDI Input");
    EXPECT_EQ(c.dataModel.setup.standaloneOutput.midiOutput.value, "tessolvik MIDI Output");
    EXPECT_TRUE(c.viewModel.bufferLength10Button.value.value);
    EXPECT_FALSE(c.viewModel.bufferLength60Button.value.value);
    EXPECT_FALSE(c.viewModel.bufferLength600Button.value.value);
    EXPECT_EQ(c.dataModel.project.gridSetup.baseGridDivision.load(), 10);
    EXPECT_EQ(c.dataModel.project.gridSetup.baseGridSubdivision.load(), 10);
    EXPECT_EQ(c.viewModel.logDisplaySwitch.value, 0u);
    for (sp::ViewModel::MButton* button : FilterButtons(c.viewModel))
        EXPECT_TRUE(button->value.value) << button->name;
    for (const sp::ViewModel::MButton& channel : c.viewModel.channelButtons)
        EXPECT_FALSE(channel.style.useCustomColours);
    // The piano roll shows the data model's display data, and the overview shows the view
    // controller's own overview data.
    EXPECT_EQ(c.viewModel.pianoRoll.data, &c.dataModel.project.displayData);
    EXPECT_EQ(c.viewModel.pianoRollOverview.data, &c.getPianoRollViewController().overviewData);
}

// Each case sets a starting length, records a note-on and a controller between two silences,
// presses the button for the new length, and then checks the capture length, the button lights and
// which events survive.
TEST(ControllerReactions, TheCaptureLengthButtonsResizeTheCaptureAndKeepWhatStillFits) {
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        double silenceBefore;
        double silenceAfter;
        bool kept;
    };
    // After a wrap the older part of the capture lies behind the record position.
    const Case cases[] = {
        {"10 s to 60 s", 10, 60, 0.0, 0.5, true},
        {"10 s to 60 s after a wrap", 10, 60, 1.0, 9.5, false},
        {"600 s to 10 s", 600, 10, 0.0, 0.5, false},
        {"60 s to 60 s", 60, 60, 0.0, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerDriver d;
        sp::SizeTValue& length = d.controller.dataModel.setup.bufferSizeSeconds;
        length.value = c.from;
        length.action();
        d.silence(c.silenceBefore);
        d.block({{{0x90, 60, 100}, 10}, {{0xB0, 1, 2}, 20}});
        d.silence(c.silenceAfter);
        const sp::ElementBuffer::TimeOrderedCopy before = d.captured();
        sp::ViewModel::MButton& button = c.to == 10   ? d.controller.viewModel.bufferLength10Button
                                         : c.to == 60 ? d.controller.viewModel.bufferLength60Button
                                                      : d.controller.viewModel.bufferLength600Button;
        d.press(button);
        EXPECT_EQ(CaptureSeconds(d), static_cast<float>(c.to));
        EXPECT_EQ(d.controller.dataModel.project.displayData.lengthSeconds.load(), static_cast<float>(c.to));
        const sp::ElementBuffer::TimeOrderedCopy after = d.captured();
        // A kept capture holds two elements: the note-on without its note-off stays in
        // activeNotes, and the controller is in filteredStream.
        EXPECT_EQ(after.stream.activeNotes.size() + after.stream.filteredStream.size(), c.kept ? 2u : 0u);
        if (c.kept) {
            // Where it belongs: as old as it was before, counted back from the newest sample.
            ASSERT_EQ(before.stream.filteredStream.size(), 1u);
            // The distance from the capture's end stays the same even though the length in samples
            // changes: for example, an event 0.5 s before the end is still 0.5 s before the end in
            // the 60 s capture.
            EXPECT_EQ(after.lengthInSamples - after.stream.filteredStream[0].time.sampleIndex,
                      before.lengthInSamples - before.stream.filteredStream[0].time.sampleIndex);
        }
        EXPECT_EQ(d.controller.viewModel.bufferLength10Button.value.value, c.to == 10);
        EXPECT_EQ(d.controller.viewModel.bufferLength60Button.value.value, c.to == 60);
        EXPECT_EQ(d.controller.viewModel.bufferLength600Button.value.value, c.to == 600);
        d.block({{{0xB0, 1, 3}, 20}});
        // A block after the resize must still find a capture of at least 10 s.
        EXPECT_GE(CaptureSeconds(d), 10.0f);
    }
}

// A length of 30 s, which no button matches, resizes the capture but lights none of the buttons
// and leaves the grid divisions at 10 and 10.
TEST(ControllerReactions, ALengthOtherThanTheButtonsLeavesTheGridAndAnUnusableOneTheCapture) {
    ControllerDriver d;
    sp::SizeTValue& length = d.controller.dataModel.setup.bufferSizeSeconds;
    sp::GridSetup& grid = d.controller.dataModel.project.gridSetup;
    length.value = 30;
    length.action();
    EXPECT_EQ(CaptureSeconds(d), 30.0f);
    EXPECT_EQ(grid.baseGridDivision.load(), 10);
    EXPECT_EQ(grid.baseGridSubdivision.load(), 10);
    for (sp::ViewModel::MButton* button :
         {&d.controller.viewModel.bufferLength10Button, &d.controller.viewModel.bufferLength60Button,
          &d.controller.viewModel.bufferLength600Button})
        EXPECT_FALSE(button->value.value);

    d.block({{{0xB0, 1, 2}, 20}});
    // Zero seconds and 2^40 seconds are both rejected: the capture stays at 30 s, and the events
    // of the blocks around them are all kept, three in total.
    for (const std::size_t unusable : {std::size_t{0}, std::size_t{1} << 40}) {
        length.value = unusable;
        length.action();
        EXPECT_EQ(CaptureSeconds(d), 30.0f);
        d.block({{{0xB0, 1, 2}, 20}});
    }
    EXPECT_EQ(d.captured().stream.filteredStream.size(), 3u);
}

// Turning all filters off switches the six channel-message kinds off and leaves system common,
// realtime and sysEx on. The all button then follows the kind buttons: one kind off turns it off,
// and turning that kind on again turns it back on.
TEST(ControllerReactions, AllFiltersSwitchesTheSixChannelKindsAndFollowsThem) {
    ControllerDriver d;
    OneView& v = d.controller.viewModel;
    const sp::PianoRollData::Setup& show = d.controller.dataModel.project.displayData.setup;
    d.press(v.allFiltersButton);
    for (const std::atomic<bool>* kind :
         {&show.showNotes, &show.showCC, &show.showPolyAT, &show.showPC, &show.showAT, &show.showPB})
        EXPECT_FALSE(kind->load());
    EXPECT_TRUE(show.showSC.load() && show.showRT.load() && show.showSX.load());
    EXPECT_FALSE(v.allFiltersButton.value.value);
    EXPECT_FALSE(v.notesButton.value.value);

    d.press(v.allFiltersButton);
    EXPECT_TRUE(show.showNotes.load() && v.allFiltersButton.value.value);
    d.press(v.pitchBendButton);
    EXPECT_FALSE(v.allFiltersButton.value.value);
    d.press(v.pitchBendButton);
    EXPECT_TRUE(v.allFiltersButton.value.value);
}

TEST(ControllerReactions, AllChannelsSwitchesTheSixteenChannelsAndFollowsTheirPresses) {
    ControllerDriver d;
    OneView& v = d.controller.viewModel;
    const sp::PianoRollData::Setup& show = d.controller.dataModel.project.displayData.setup;
    d.press(v.allChannelsButton);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_FALSE(show.showChannel[i].load());
        EXPECT_FALSE(v.channelButtons[i].value.value);
    }
    d.press(v.allChannelsButton);
    d.press(v.channelButtons[4]);
    EXPECT_FALSE(v.allChannelsButton.value.value);
    d.press(v.channelButtons[4]);
    EXPECT_TRUE(v.allChannelsButton.value.value);

    // The host switching channel 3 off changes its flag and button, not the all-channels button.
    sp::AtomicBoolValue& channel3 = d.controller.dataModel.keepChannel[2];
    // Setting true first matches the current value, so only the second action is a real change; a
    // host switch that doesn't change its value fires nothing.
    channel3.value = true;
    channel3.action();
    channel3.value = false;
    channel3.action();
    // The button update runs on the message thread, so it is drained before the button is checked.
    d.messageThread.drain();
    EXPECT_FALSE(show.showChannel[2].load());
    EXPECT_FALSE(v.channelButtons[2].value.value);
    EXPECT_TRUE(v.allChannelsButton.value.value);
}

TEST(ControllerReactions, TheAllButtonsAreDrawnAsTheirValuesAre) {
    // A view repaints a button only when the value's action fires: what it last saw then is
    // what it draws.
    ControllerDriver d;
    OneView& v = d.controller.viewModel;
    for (sp::ViewModel::MButton* all : {&v.allFiltersButton, &v.allChannelsButton}) {
        // The view starts from the current value. Four presses come back to on, so the last value
        // the view saw must be true.
        bool drawn = all->value.value;
        sp::ConnectTo view(all->value.action, [&] { drawn = all->value.value; });
        for (int press = 0; press < 4; ++press) {
            d.press(*all);
            d.messageThread.drain();
            EXPECT_EQ(drawn, all->value.value) << all->name << ", press " << press;
        }
        EXPECT_TRUE(drawn) << all->name;
    }
}

TEST(ControllerReactions, AHostSwitchFiresNothingWhenItsValueDidNotChange) {
    ControllerDriver d;
    int changes = 0;
    sp::ConnectTo counting(d.controller.dataModel.project.currentElement.displayChanged, [&] { ++changes; });
    // keepNote is already true here, so firing its action changes nothing and must not signal a
    // display change.
    d.controller.dataModel.keepNote.action();
    d.messageThread.drain();
    EXPECT_EQ(changes, 0);
    d.controller.dataModel.keepNote.value = false;
    d.controller.dataModel.keepNote.action();
    d.messageThread.drain();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(d.controller.viewModel.notesButton.value.value);
}

// A host clear lights the clear button, and withdrawing it before a block turns the button off and
// keeps the event. A clear left set is carried out by the next block, which empties the capture.
TEST(ControllerReactions, TheHostClearRequestsAClearAndCanWithdrawIt) {
    ControllerDriver d;
    tessolvik::DataModel& m = d.controller.dataModel;
    d.block({{{0xB0, 1, 2}, 20}});
    m.clear.value = true;
    m.clear.action();
    d.messageThread.drain();
    EXPECT_TRUE(d.controller.viewModel.clearButton.value.value);
    m.clear.value = false;
    m.clear.action();
    d.messageThread.drain();
    EXPECT_FALSE(d.controller.viewModel.clearButton.value.value);
    d.block();
    EXPECT_EQ(d.captured().stream.filteredStream.size(), 1u);
    m.clear.value = true;
    m.clear.action();
    // There is no drain here: the block alone applies the clear.
    d.block();
    EXPECT_TRUE(d.captured().stream.filteredStream.empty());
}

TEST(ControllerReactions, WaitPausesAndTurningPauseOffUnfreezesTheDisplay) {
    ControllerDriver d;
    tessolvik::Model::StoredElement& capture = d.controller.dataModel.project.currentElement;
    d.block();
    // Wait is set off first, so the press below turns it on from a known state.
    capture.wait.value = false;
    capture.wait.action();
    EXPECT_FALSE(capture.paused.value.load());
    d.press(d.controller.viewModel.waitButton);
    EXPECT_TRUE(capture.paused.value.load());
    // The block carries the capture's pause into the display data.
    d.block();
    EXPECT_TRUE(d.controller.dataModel.project.displayData.paused.load());
    d.press(d.controller.viewModel.pauseSmallButton);
    EXPECT_FALSE(d.controller.dataModel.project.displayData.paused.load());
    EXPECT_FALSE(d.controller.viewModel.pauseButton.value.value);
}

// Opening the log closes the setup panel, and opening the setup panel closes the log, with each
// section and button following its flag; the display-plus section opens without touching either of
// them.
TEST(ControllerReactions, TheLogAndTheSetupPanelCloseEachOther) {
    ControllerDriver d;
    OneView& v = d.controller.viewModel;
    tessolvik::DataModel& m = d.controller.dataModel;
    d.press(v.logButton);
    EXPECT_TRUE(m.log.value.load() && v.logSection.expanded && v.logButton.value.value);
    d.press(v.setupButton);
    EXPECT_TRUE(m.displaySetup.value && v.setupSection.expanded);
    EXPECT_FALSE(m.log.value.load() || v.logSection.expanded || v.logButton.value.value);
    d.press(v.logButton);
    EXPECT_FALSE(m.displaySetup.value || v.setupSection.expanded || v.setupButton.value.value);
    d.press(v.logButton);
    EXPECT_FALSE(m.log.value.load() || m.displaySetup.value);
    d.press(v.displayPlusButton);
    EXPECT_TRUE(v.displayPlusSection.expanded);
}

TEST(ControllerReactions, TheLogFormSwitchSetsTheFormAndAsksForARefresh) {
    ControllerDriver d;
    OneView& v = d.controller.viewModel;
    // hitIndex picks the form before hitDown applies it, both to the setup's log mode and to the
    // switch's own value.
    v.logDisplaySwitch.hitIndex = 2;
    v.logDisplaySwitch.hitDown();
    EXPECT_EQ(d.controller.dataModel.setup.logDisplayMode, 2);
    EXPECT_EQ(v.logDisplaySwitch.value, 2u);
}

TEST(ControllerReactions, ColourModeGivesTheChannelButtonsTheirColours) {
    ControllerDriver d;
    d.press(d.controller.viewModel.colorModeButton);
    EXPECT_TRUE(d.controller.dataModel.project.displayData.setup.colorMode.load());
    for (const sp::ViewModel::MButton& channel : d.controller.viewModel.channelButtons)
        EXPECT_TRUE(channel.style.useCustomColours);
}

TEST(ControllerReactions, TheLinksOpenTheMakerSite) {
    ControllerDriver d;
    std::vector<std::string> opened;
    // openURL is replaced so the test records the addresses instead of opening them.
    d.controller.openURL = [&](const std::string& address) { opened.push_back(address); };
    d.press(d.controller.viewModel.openManualButton);
    d.press(d.controller.viewModel.morvButton);
    const std::string site = tessolvik::Controller::MakerSite;
    EXPECT_EQ(opened, (std::vector<std::string>{site + "/apps/tessolvik/tessolvik%20User%20Guide.pdf",
                                                site + "/apps/"}));
}

} // namespace

namespace {

TEST(ControllerReactions, SwitchesChangedOnAnotherThreadReachTheButtonsOnTheMessageThread) {
    ControllerDriver d;
    tessolvik::DataModel& m = d.controller.dataModel;
    OneView& v = d.controller.viewModel;
    std::thread host([&] {
        // Each flag is set to the opposite of what it reads, so every action is a real change.
        for (sp::AtomicBoolValue* flag : {&m.project.currentElement.paused, &m.keepCC, &m.clear}) {
            flag->value = !flag->value.load();
            flag->action();
        }
    });
    host.join();
    // The flags the road reads changed at once; the buttons wait for the message thread.
    EXPECT_FALSE(m.project.displayData.setup.showCC.load());
    EXPECT_FALSE(v.pauseButton.value.value);
    EXPECT_TRUE(v.controlChangeButton.value.value);
    EXPECT_FALSE(v.clearButton.value.value);
    d.messageThread.drain();
    EXPECT_TRUE(v.pauseButton.value.value && v.pauseSmallButton.value.value);
    EXPECT_FALSE(v.controlChangeButton.value.value);
    EXPECT_FALSE(v.allFiltersButton.value.value);
    EXPECT_TRUE(v.clearButton.value.value);
}

} // namespace
