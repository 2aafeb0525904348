/*
 * Tests that the grid bar, through its controller, writes user input into the GridSetup, follows
 * the host transport's tempo and turns taps into a tempo. The fixture builds a GridSetup, the
 * bar's view model and a HostTransport, then hands all three to the controller. Tests press
 * buttons, move or type into the tempo slider, publish host states and run audio blocks through
 * advanceBySamples. Counters on gridChanged and textsPending record how often each fires. Texts
 * changed by blocks on another thread appear only after refreshTexts runs on the test's own
 * thread, which the tests treat as the message thread.
 */
#include "core/Bindings.h"
#include "core/NumberText.h"
#include "pianoroll/GridSetupViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using sp::GridSetup;

// The grid bar as the product builds it (upper-case captions, "TAP" on the tap button),
// its controller, and the host transport that the processor publishes into.
class GridBar : public ::testing::Test {
protected:
    GridSetup grid;
    sp::ViewModel::PianoRollGridSetup bar;
    sp::HostTransport host;
    std::unique_ptr<sp::GridSetupViewController> controller;
    int gridChanges = 0;
    int textsPending = 0;
    // Declared after grid, so the connection is made once grid exists; it counts every gridChanged
    // for the fixture's whole life.
    sp::ConnectTo countGridChanges{grid.gridChanged, [this] { ++gridChanges; }};
    // Held by pointer because textsPending belongs to the controller, which exists only once the
    // constructor body has run.
    std::unique_ptr<sp::ConnectTo> countTextsPending;

    GridBar() {
        bar.upperCase = true;
        bar.tapButton.name = "TAP";
        // The upper-case flag and the TAP caption are set before the controller is made, so it
        // starts from the bar as the product builds it.
        controller = std::make_unique<sp::GridSetupViewController>(grid, bar, host);
        countTextsPending =
            std::make_unique<sp::ConnectTo>(controller->textsPending, [this] { ++textsPending; });
        // A fresh HostTransport is suspended and ignores every publish; clearing the flag lets
        // hostAt take effect.
        host.suspended.store(false);
    }

    static void press(sp::ViewModel::MButton& button) { button.hitDown.set(sp::Hit{}); }
    float sliderTempo() const { return bar.tempoSlider.value(); }
    std::string tempoText() const { return bar.tempoSlider.name; }
    /// The slider moved by the user to a tempo.
    void drag(float tempo) {
        // The slider spans 40 to 320 BPM over 0 to 1: a drag to 99.7 stores 59.7 / 280, about
        // 0.2132. changed() reports it as a user move.
        bar.tempoSlider.normalised.store((tempo - 40.0f) / 280.0f);
        bar.tempoSlider.changed();
    }
    /// A number typed into the slider's text field, as the field stores it.
    void type(float tempo) {
        bar.tempoSlider.normalised.store((tempo - 40.0f) / 280.0f);
        // update() instead of changed() is how the text field stores a typed value, and the round
        // trip through the position can leave 211 as about 210.99998.
        bar.tempoSlider.update();
    }
    void hostAt(double bpm) {
        sp::HostPlayHeadState state;
        state.bpm = bpm;
        // Only bpm is set, so the other parts of the play-head state stay empty.
        sp::PublishHostTransport(host, state);
    }
    /// Blocks of 0.01 s at 48 kHz on this thread.
    void blocks(int count) {
        // 480 samples at 48000 Hz make 0.01 s per block.
        for (int i = 0; i < count; ++i)
            controller->advanceBySamples(48000, 480);
    }
    /// The same on a thread of their own, as the host's audio thread runs them.
    void audioBlocks(int count) {
        // Joining before returning means every write made by the blocks is done when the test
        // checks it.
        std::thread audio([this, count] { blocks(count); });
        audio.join();
    }
};

TEST_F(GridBar, AfterConstruction) {
    EXPECT_EQ(bar.subdivisionLabel.text, "1/4");
    EXPECT_FLOAT_EQ(sliderTempo(), 120.0f);
    EXPECT_EQ(tempoText(), "120.00 BPM");
    EXPECT_TRUE(bar.timeModeButton.value.value);
    EXPECT_FALSE(bar.beatsModeButton.value.value);
    EXPECT_FALSE(bar.tripletButton.value.value);
    EXPECT_EQ(bar.tapButton.name, "TAP");
    EXPECT_TRUE(bar.tempoSlider.enabled);
    EXPECT_TRUE(bar.tapButton.enabled.value);
    // A NaN value formats as an empty number followed by the unit.
    EXPECT_EQ(bar.tempoSlider.fnStringValue(std::numeric_limits<float>::quiet_NaN()), " BPM");
}

TEST_F(GridBar, SubdivisionAndTripletButtonsStayInRangeAndTheLabelFollows) {
    struct Step {
        sp::ViewModel::MButton& button;
        int presses;
        const char* label;
    };
    // Starting at 1/4, four pluses reach 1/64 and three more stop at 1/128. The triplet turns
    // 1/128 into 1/192, nine minuses end at 1/1, and one plus then shows 1/3 with the triplet
    // still on.
    const std::vector<Step> steps = {
        {bar.subdivisionPlusButton, 4, "1/64"}, {bar.subdivisionPlusButton, 3, "1/128"},
        {bar.tripletButton, 1, "1/192"},        {bar.subdivisionMinusButton, 9, "1/1"},
        {bar.subdivisionPlusButton, 1, "1/3"},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.presses; ++i)
            press(step.button);
        EXPECT_EQ(bar.subdivisionLabel.text, step.label);
        // However often plus is pressed, the subdivision index never passes 7.
        EXPECT_LE(grid.subdivision.load(), 7);
    }
    EXPECT_TRUE(bar.tripletButton.value.value);
}

TEST_F(GridBar, ModeButtonsSelectTheModeAndShowIt) {
    press(bar.beatsModeButton);
    EXPECT_EQ(grid.mode.load(), GridSetup::Mode::MusicTime);
    EXPECT_FALSE(bar.timeModeButton.value.value);
    EXPECT_TRUE(bar.beatsModeButton.value.value);
    press(bar.timeModeButton);
    EXPECT_EQ(grid.mode.load(), GridSetup::Mode::Seconds);
    EXPECT_TRUE(bar.timeModeButton.value.value);
}

TEST_F(GridBar, SwitchButtonsToggleTheirFlagAndShowIt) {
    // Each button is paired with the GridSetup flag it toggles; two presses must turn the flag and
    // the button's lit state on and then off again.
    const std::vector<std::pair<sp::ViewModel::MButton*, sp::AtomicBoolValue*>> switches = {
        {&bar.snapGridButton, &grid.snapGrid},
        {&bar.snapObjectsButton, &grid.snapObjects},
        {&bar.hostSyncButton, &grid.hostSync},
        {&bar.hostTempoButton, &grid.hostTempo},
    };
    for (const auto& [button, flag] : switches) {
        press(*button);
        EXPECT_TRUE(flag->value.load());
        EXPECT_TRUE(button->value.value);
        press(*button);
        EXPECT_FALSE(flag->value.load());
        EXPECT_FALSE(button->value.value);
    }
}

TEST_F(GridBar, TheSliderMovesInWholeBeatsPerMinute) {
    // 99.7 lands on 99, not 100: a dragged tempo drops its fraction, and both the local and the
    // current tempo take it while host tempo is off.
    drag(99.7f);
    EXPECT_EQ(grid.localTempo.load(), 99.0f);
    EXPECT_EQ(grid.tempo.load(), 99.0f);
    EXPECT_FLOAT_EQ(sliderTempo(), 99.0f);
    EXPECT_EQ(tempoText(), "99.00 BPM");
}

TEST_F(GridBar, ATypedTempoReachesTheGridRounded) {
    gridChanges = 0;
    type(211.0f); // through the slider's position: 210.99998 or so
    // A typed value is rounded, so the 210.99998 that came back from the slider's position becomes
    // 211.
    EXPECT_EQ(grid.localTempo.load(), 211.0f);
    EXPECT_EQ(grid.tempo.load(), 211.0f);
    EXPECT_GE(gridChanges, 1);
    EXPECT_EQ(tempoText(), "211.00 BPM");

    // Nothing that is no tempo is taken; the slider goes back to the tempo.
    for (float nonsense : {0.0f, -5.0f}) {
        // Zero and negative tempos are rejected, and the slider is put back to the last valid
        // tempo.
        type(nonsense);
        EXPECT_EQ(grid.localTempo.load(), 211.0f);
        EXPECT_FLOAT_EQ(sliderTempo(), 211.0f);
    }
}

TEST_F(GridBar, ATypedTempoIsIgnoredWhileTheHostTempoIsFollowed) {
    press(bar.hostTempoButton);
    type(150.0f);
    EXPECT_EQ(grid.localTempo.load(), 120.0f);
}

TEST_F(GridBar, HostTempoIsFollowedWhileSwitchedOn) {
    hostAt(100.0);
    blocks(1);
    // The host reports 100, but with host tempo off the block leaves the grid at its own 120.
    EXPECT_EQ(grid.tempo.load(), 120.0f) << "host tempo off: the grid keeps its own";

    press(bar.hostTempoButton);
    // Following the host disables every control that would set a local tempo: the slider, the set
    // button and tap.
    EXPECT_FALSE(bar.tempoSlider.enabled);
    EXPECT_FALSE(bar.tempoSetButton.enabled.value);
    EXPECT_FALSE(bar.tapButton.enabled.value);
    for (const double bpm : {350.0, 140.0}) {
        hostAt(bpm);
        // The slider follows the published tempo before any block runs, clamped to its top of 320,
        // while the grid below takes the full 350.
        EXPECT_FLOAT_EQ(sliderTempo(), std::min(bpm, 320.0)) << "the slider shows the host in its range";
        gridChanges = 0;
        blocks(1);
        EXPECT_EQ(grid.tempo.load(), static_cast<float>(bpm));
        // A changed host tempo costs exactly one gridChanged, in the block that takes it.
        EXPECT_EQ(gridChanges, 1);
        EXPECT_EQ(tempoText(), sp::NumberText::Fixed(bpm, 2) + " BPM");
        blocks(1);
        EXPECT_EQ(gridChanges, 1) << "an unchanged host tempo changes nothing";
    }
    // Following the host never writes the local tempo, so switching back can restore it.
    EXPECT_EQ(grid.localTempo.load(), 120.0f);

    press(bar.hostTempoButton);
    EXPECT_TRUE(bar.tempoSlider.enabled);
    EXPECT_EQ(grid.tempo.load(), 120.0f);
    EXPECT_EQ(tempoText(), "120.00 BPM");
}

TEST_F(GridBar, HostTempoBeforeAnyHostReportedOneIsZero) {
    press(bar.hostTempoButton);
    blocks(1);
    // A fresh transport's bpm is 0, and the grid takes that as it stands.
    EXPECT_EQ(grid.tempo.load(), 0.0f);
}

TEST_F(GridBar, TapsSetTheLocalTempoAndTheCaptionCountsThem) {
    std::vector<std::string> captions;
    for (int tap = 0; tap < 3; ++tap) {
        press(bar.tapButton);
        EXPECT_TRUE(grid.tapRequest.value.load());
        EXPECT_TRUE(bar.tapButton.value.value);
        // These blocks run on the test's own thread, so the caption and the lit state follow at
        // once without refreshTexts.
        blocks(1);
        EXPECT_FALSE(grid.tapRequest.value.load());
        EXPECT_FALSE(bar.tapButton.value.value);
        captions.push_back(bar.tapButton.name);
        // The tap's own block plus 39 more make 40 blocks, or 0.4 s between taps, which is 60 /
        // 0.4 = 150 BPM.
        blocks(39); // 0.4 s between taps: 150 BPM
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_NEAR(grid.localTempo.load(), 150.0f, 0.01f);
    EXPECT_EQ(grid.tempo.load(), grid.localTempo.load());
    EXPECT_NEAR(sliderTempo(), 150.0f, 0.01f);

    // 1.5 s without a tap ends the sequence: the caption goes back to TAP.
    blocks(150);
    EXPECT_EQ(bar.tapButton.name, "TAP");
    EXPECT_NEAR(grid.localTempo.load(), 150.0f, 0.01f) << "the tapped tempo stays";
}

TEST_F(GridBar, TheFirstTapKeepsTheLocalTempo) {
    drag(99.0f);
    press(bar.tapButton);
    blocks(1);
    EXPECT_EQ(bar.tapButton.name, "1");
    // The first tap only starts the count; the tempo from the earlier drag stays.
    EXPECT_EQ(grid.localTempo.load(), 99.0f) << "no interval yet, so no tempo";
}

// On the audio thread only numbers change; the texts are formed on the message thread.
TEST_F(GridBar, TextsAreFormedOnTheMessageThreadOnly) {
    press(bar.hostTempoButton);
    press(bar.tapButton);
    hostAt(140.0);
    const std::string tempoBefore = tempoText();
    textsPending = 0;

    audioBlocks(1);
    EXPECT_EQ(grid.tempo.load(), 140.0f);
    EXPECT_EQ(tempoText(), tempoBefore);
    EXPECT_EQ(bar.tapButton.name, "TAP");
    // The tempo text and the tap caption both changed in the block, yet textsPending fired only
    // once.
    EXPECT_EQ(textsPending, 1) << "one hop asked for, however many texts changed";
    EXPECT_TRUE(controller->textsArePending());

    controller->refreshTexts();
    EXPECT_EQ(tempoText(), "140.00 BPM");
    EXPECT_EQ(bar.tapButton.name, "1");

    // 200 blocks of 0.01 s make 2 s, long enough for the tap sequence to end, but its caption
    // waits for the next refresh.
    audioBlocks(200); // the tap sequence times out
    EXPECT_EQ(bar.tapButton.name, "1");
    controller->refreshTexts();
    EXPECT_EQ(bar.tapButton.name, "TAP");
}

// The tap button's value is read by its view on the message thread: the audio thread that takes
// the tap leaves it lit until the message thread follows, and never writes it, while the user
// keeps tapping as blocks run.
TEST_F(GridBar, TheTapButtonsValueChangesOnTheMessageThreadOnly) {
    // The view counts action firings on any thread other than this one.
    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<int> firedElsewhere{0};
    bool shown = false;
    // As a button's view: it reads the value when its action fires.
    sp::ConnectTo view(bar.tapButton.value.action, [&] {
        if (std::this_thread::get_id() != messageThread)
            ++firedElsewhere;
        shown = bar.tapButton.value.value;
    });

    press(bar.tapButton);
    EXPECT_TRUE(shown);
    audioBlocks(1);
    EXPECT_FALSE(grid.tapRequest.value.load()) << "the block took the tap";
    EXPECT_TRUE(bar.tapButton.value.value) << "lit until the message thread follows";
    EXPECT_TRUE(controller->textsArePending());
    controller->refreshTexts();
    EXPECT_FALSE(bar.tapButton.value.value);
    EXPECT_FALSE(shown);
    EXPECT_EQ(bar.tapButton.name, "1");

    std::atomic<bool> stop{false};
    // This thread runs blocks without pause while the loop below presses tap every 20 turns and
    // refreshes texts whenever they are pending.
    std::thread audio([&] {
        while (!stop.load())
            controller->advanceBySamples(48000, 480);
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 20 == 0)
            press(bar.tapButton);
        if (controller->textsArePending())
            controller->refreshTexts();
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    controller->refreshTexts();
    // After the join and a last refresh, the button is lit exactly while a tap still waits for a
    // block.
    EXPECT_EQ(bar.tapButton.value.value, grid.tapRequest.value.load());
    EXPECT_EQ(firedElsewhere.load(), 0);
}

} // namespace
