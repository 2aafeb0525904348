#include "ControllerDriver.h"

#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using testsupport::ControllerDriver;

/// A capture of 10 s at 48000 Hz recorded in blocks of 0.1 s: a note on channel 1 from 0.0 s
/// to 0.1 s, a controller at 0.05 s, a program change on channel 2 at 0.15 s, a note on
/// channel 3 still sounding from 0.2 s, a song select and a clock. With the record position
/// at 0.3 s, every time shows 9.7 s later: the oldest sample of the capture is 0.
struct KnownCapture : ControllerDriver {
    static constexpr std::uint64_t Block = 4800;

    KnownCapture() {
        block({{{0x90, 60, 100}, 0}, {{0xB0, 7, 64}, 2400}}, Block);
        block({{{0x80, 60, 0}, 0}, {{0xF3, 3}, 100}, {{0xC1, 5}, 2400}}, Block);
        block({{{0x92, 64, 90}, 0}, {{0xF8}, 200}}, Block);
        tessolvik::Controller& c = controller;
        press(c.viewModel.selectButton);
        press(c.viewModel.logButton);
        select(0.96f, 1.0f);
    }
    void select(float start, float end) {
        sp::PianoRollData::Setup& show = controller.dataModel.project.displayData.setup;
        show.selectionFractionStart = start;
        show.selectionFractionEnd = end;
        refresh();
    }
    /// What a change of the grid does: a refresh at the next block, here one of no length.
    void refresh() {
        controller.dataModel.project.gridSetup.setupChanged();
        show();
    }
    void show() {
        block({}, 0);
        messageThread.drain();
    }
    std::string text() const { return controller.viewModel.midiMonitor.label.text; }
};

TEST(ControllerLog, ShowsTheSelectionInEachOfItsThreeForms) {
    struct Case {
        std::int32_t form;
        const char* text;
    };
    const Case cases[] = {
        {0, "9.700s NOTE: [CH: 1] 60 VEL: 100/0 [LEN: 0.100s]\n"
            "9.750s CONTROL CHANGE: [CH: 1] 7 VALUE: 64\n"
            "9.850s PROGRAM CHANGE: [CH: 2] 5\n"
            "9.802s SONG SELECT 3\n"
            "9.904s REALTIME TIMING CLOCK\n"},
        {1, "9.700s : NOTE ON: [CH: 1] 60 100\n"
            "9.750s : CONTROL CHANGE: [CH: 1] 7 VALUE: 64\n"
            "9.800s : NOTE OFF: [CH: 1] 60 VEL:0\n"
            "9.850s : PROGRAM CHANGE: [CH: 2] 5\n"
            "9.900s : NOTE ON: [CH: 3] 64 90\n"
            "9.802s : SONG SELECT 3\n"
            "9.904s : REALTIME TIMING CLOCK\n"},
        {2, "9.700s : 90 3C 64\n"
            "9.750s : B0 07 40\n"
            "9.800s : 80 3C 00\n"
            "9.850s : C1 05\n"
            "9.900s : 92 40 5A\n"
            "9.802s : F3 03\n"
            "9.904s : F8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        KnownCapture d;
        d.controller.viewModel.logDisplaySwitch.hitIndex = static_cast<std::uint64_t>(c.form);
        d.controller.viewModel.logDisplaySwitch.hitDown();
        d.show();
        EXPECT_EQ(d.text(), c.text);
        const sp::ViewModel::MIDIMonitor& monitor = d.controller.viewModel.midiMonitor;
        // Seven selected elements (the capture's live stream has a note-on at the start of the
        // finished note, and the sounding note counts): eight lines of 20 points.
        EXPECT_EQ(monitor.scroll.height.type, sp::LayoutValue::Type::Pixels);
        EXPECT_EQ(monitor.scroll.height.value, 160.0f);
        EXPECT_EQ(monitor.label.horizontalAlignment, 0);
        EXPECT_EQ(monitor.label.verticalAlignment, 0);
    }
}

TEST(ControllerLog, KeepsToTheSelectedRangeAndTheFilters) {
    KnownCapture d;
    d.select(0.9725f, 0.98f);
    EXPECT_EQ(d.text(), "9.750s CONTROL CHANGE: [CH: 1] 7 VALUE: 64\n");
    d.press(d.controller.viewModel.controlChangeButton);
    d.show();
    EXPECT_EQ(d.text(), "SELECT MIDI EVENTS");
}

TEST(ControllerLog, WritesMusicTimeWithAUsableTempo) {
    for (const float tempo : {120.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -5.0f}) {
        SCOPED_TRACE(tempo);
        KnownCapture d;
        sp::GridSetup& grid = d.controller.dataModel.project.gridSetup;
        grid.mode = sp::GridSetup::Mode::MusicTime;
        grid.tempo = tempo;
        grid.modeChanged();
        d.show();
        // 9.7 s at 120 beats per minute: bar 4, beat 3 and 0.4 of a beat (383.99 pulses), from 0.
        EXPECT_EQ(d.text().substr(0, d.text().find(" NOTE")), "4:3:383");
    }
}

TEST(ControllerLog, ShowsThePlaceholderOnceWhenNothingIsSelected) {
    KnownCapture d;
    int repaints = 0;
    sp::ConnectTo counting(d.controller.viewModel.midiMonitor.label.changed, [&] { ++repaints; });
    d.press(d.controller.viewModel.selectButton);
    d.show();
    const sp::ViewModel::MIDIMonitor& monitor = d.controller.viewModel.midiMonitor;
    EXPECT_EQ(d.text(), "SELECT MIDI EVENTS");
    EXPECT_EQ(monitor.label.fontSize, 14.0f);
    EXPECT_EQ(monitor.label.horizontalAlignment, 1);
    EXPECT_EQ(monitor.label.verticalAlignment, 1);
    EXPECT_EQ(monitor.scroll.height.type, sp::LayoutValue::Type::Fill);
    const int shown = repaints;
    for (int b = 0; b < 5; ++b)
        d.block({{{0xB0, 1, 1}, 0}});
    d.messageThread.drain();
    EXPECT_EQ(repaints, shown);

    // An empty selection shows it too.
    d.press(d.controller.viewModel.selectButton);
    d.select(0.5f, 0.5f);
    EXPECT_EQ(d.text(), "SELECT MIDI EVENTS");
}

TEST(ControllerLog, TheSelectionModeOffShowsThePlaceholderEvenWithTheLogClosed) {
    KnownCapture d;
    d.press(d.controller.viewModel.logButton);
    d.press(d.controller.viewModel.selectButton);
    d.show();
    EXPECT_EQ(d.text(), "SELECT MIDI EVENTS");
}

TEST(ControllerLog, FormatsNothingWhileClosedAndPostsOneJobWhateverTheBlocks) {
    KnownCapture d;
    d.press(d.controller.viewModel.logButton);
    d.select(0.9725f, 0.98f);
    EXPECT_NE(d.text(), "9.750s CONTROL CHANGE: [CH: 1] 7 VALUE: 64\n");

    d.press(d.controller.viewModel.logButton);
    for (int b = 0; b < 50; ++b)
        d.block({{{0xB0, 1, 1}, 0}});
    EXPECT_EQ(d.messageThread.waiting(), 1u);
    d.messageThread.drain();
}

// A long log is built at a pace that keeps its share of the message thread small: a text asked
// for before its turn waits for it, and is built then, with what the capture holds then.
TEST(ControllerLog, ATextHeldBackForItsTurnIsBuiltWhenItComes) {
    KnownCapture d;
    // The label repaints when its text is set (as the scroll view changes), not once more for
    // each block of events.
    int repaints = 0;
    int textsSet = 0;
    sp::ConnectTo countingRepaints(d.controller.viewModel.midiMonitor.label.changed, [&] { ++repaints; });
    sp::ConnectTo countingTexts(d.controller.viewModel.midiMonitor.scroll.changed, [&] { ++textsSet; });
    int heldBack = 0;
    for (std::uint8_t round = 1; round <= 20; ++round) {
        std::vector<testsupport::Event> events;
        for (std::int32_t k = 0; k < 100; ++k)
            events.push_back({{0xB0, 7, round}, k * 48});
        d.block(events, KnownCapture::Block);
        d.messageThread.drainNow();
        const std::string newest = "VALUE: " + std::to_string(round) + "\n";
        if (d.text().find(newest) == std::string::npos) {
            ++heldBack;
            EXPECT_NE(d.messageThread.delayed(), 0u) << "a run is asked for its turn, round " << int(round);
        }
    }
    EXPECT_GT(heldBack, 0) << "a build of hundreds of lines follows another at once";
    d.messageThread.drain();
    EXPECT_NE(d.text().find("VALUE: 20\n"), std::string::npos);
    EXPECT_EQ(d.messageThread.delayed(), 0u);
    EXPECT_GT(textsSet, 0);
    EXPECT_EQ(repaints, textsSet);

    // The placeholder asked for meanwhile is not held back behind the text.
    d.block({{{0xB0, 7, 21}, 0}}, KnownCapture::Block);
    d.press(d.controller.viewModel.selectButton);
    d.show();
    EXPECT_EQ(d.text(), "SELECT MIDI EVENTS");
}

} // namespace
