/*
 * Drives a controller the way the processor does and presses the widgets of a product window built
 * over its view model, then checks the data model. Shown owns the driver and the window; its press
 * finds the single place the window shows a member's button, clicks its centre and drains the
 * driver's message thread, so each check sees the posted work done. Each PressCase runs in that
 * order, on a fresh Shown: its optional prepare, the press, then its effect, which returns an
 * empty string on success. Further tests click the log switch, the tempo slider and the drag-out
 * area by position, and compare pixels of a snapshot of the first view.
 */
#include "WindowTestSupport.h"

#include "plugin/Controller.h"
#include "plugin/ControllerDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Rect = juce::Rectangle<int>;

// A controller driven as the processor drives it, with the window built over its view model.
struct Shown {
    Shown(int width, int height) {
        tessolvik::ViewModel::OneView& v = driver.controller.viewModel;
        // Set before the window is made, since the window is built over this view model as it then
        // stands.
        for (sp::ViewModel::CollapsibleView* s : {&v.displayPlusSection, &v.logSection, &v.setupSection})
            s->expanded = true;
        window = std::make_unique<tessolvik::View::ProductWindow>(v);
        // The width decides which buttons show: at 250 only the narrow toolbar's pause and clear
        // are pressed.
        window->setSize(width, height);
        window->setVisible(true);
    }

    tessolvik::Controller& controller() { return driver.controller; }
    tessolvik::DataModel& data() { return driver.controller.dataModel; }
    sp::PianoRollData::Setup& show() { return data().project.displayData.setup; }
    sp::GridSetup& grid() { return data().project.gridSetup; }

    // A press and release where the window shows the member, then the posted work.
    void press(const std::string& member) {
        // A member must show exactly once: none means it is hidden at this width, two would leave
        // the press ambiguous.
        const auto areas = windowtest::ShownButtonAreas(
            *window, windowtest::MemberNamed(driver.controller.viewModel, member));
        ASSERT_EQ(areas.size(), 1u) << member;
        // A null hit means the click landed on no component, so the press did nothing.
        ASSERT_NE(windowtest::ClickAt(*window, areas[0].getCentre()), nullptr);
        // Work the click posts waits on the driver's message thread until this drain runs it.
        driver.messageThread.drain();
    }

    // Declared before the window, so the driver is built first and destroyed last, outliving the
    // window built over its view model.
    testsupport::ControllerDriver driver;
    std::unique_ptr<tessolvik::View::ProductWindow> window;
};

struct PressCase {
    std::string member;
    // The window's width: 932 shows everything but the narrow toolbar's two buttons.
    int width;
    // Empty for most cases; otherwise it runs before the press, to give the press something to
    // change.
    std::function<void(Shown&)> prepare;
    // Empty when the press did what it should; else what went wrong.
    std::function<std::string(Shown&)> effect;
};

// Builds an effect's result: an empty string when the condition holds, else the given message.
std::string Expect(bool holds, const std::string& what) {
    return holds ? std::string() : what;
}

// A note played, then a press and an empty block: the capture is empty.
std::string Cleared(Shown& s) {
    // The empty block lets the processing road act on the clear before the capture is read.
    s.driver.block();
    return Expect(s.driver.captured().stream.filteredStream.empty() &&
                      s.driver.captured().stream.activeNotes.empty(),
                  "the capture is not empty");
}

void PlayANote(Shown& s) {
    // A note on at offset 0 and its note off at 100, so the capture holds one finished note.
    s.driver.block({{{0x90, 60, 100}, 0}, {{0x80, 60, 0}, 100}});
    // An assertion in a void helper only leaves the helper; the case still presses and checks.
    ASSERT_FALSE(s.driver.captured().stream.filteredStream.empty());
}

// Each press of the window's widgets, through its hit, changes the data model as the controller
// binds it.
TEST(ProductWindowOverController, EveryPressChangesTheDataModel) {
    // Shared by the two link cases: each one's prepare installs an openURL that writes the link
    // here.
    std::string opened;
    const PressCase cases[] = {
        {"displayPlus",
         932,
         {},
         [](Shown& s) { return Expect(s.data().displayPlus.value, "plus section not on"); }},
        {"setup", 932, {}, [](Shown& s) { return Expect(s.data().displaySetup.value, "setup not on"); }},
        {"log", 932, {}, [](Shown& s) { return Expect(s.data().log.value.load(), "log not on"); }},
        {"notes", 932, {}, [](Shown& s) { return Expect(!s.show().showNotes.load(), "notes still shown"); }},
        {"controlChange",
         932,
         {},
         [](Shown& s) { return Expect(!s.show().showCC.load(), "CC still shown"); }},
        {"polyAftertouch",
         932,
         {},
         [](Shown& s) { return Expect(!s.show().showPolyAT.load(), "P/AT still shown"); }},
        {"programChange",
         932,
         {},
         [](Shown& s) { return Expect(!s.show().showPC.load(), "PC still shown"); }},
        {"aftertouch", 932, {}, [](Shown& s) { return Expect(!s.show().showAT.load(), "AT still shown"); }},
        {"pitchBend", 932, {}, [](Shown& s) { return Expect(!s.show().showPB.load(), "PB still shown"); }},
        {"systemCommon", 932, {}, [](Shown& s) { return Expect(!s.show().showSC.load(), "SC still shown"); }},
        {"realtime", 932, {}, [](Shown& s) { return Expect(!s.show().showRT.load(), "RT still shown"); }},
        {"sysEx", 932, {}, [](Shown& s) { return Expect(!s.show().showSX.load(), "SX still shown"); }},
        {"allFilters",
         932,
         {},
         [](Shown& s) {
             const auto& f = s.show();
             // All six were shown, so the press hides them all.
             const bool none =
                 !f.showNotes && !f.showCC && !f.showPolyAT && !f.showPC && !f.showAT && !f.showPB;
             // The all-filters button must end off as well, matching the six hidden kinds.
             return Expect(none && !s.controller().viewModel.allFiltersButton.value.value,
                           "the six kinds did not follow");
         }},
        {"channel1",
         932,
         {},
         [](Shown& s) { return Expect(!s.show().showChannel[0].load(), "channel 1 still shown"); }},
        {"channel16",
         932,
         {},
         [](Shown& s) { return Expect(!s.show().showChannel[15].load(), "channel 16 still shown"); }},
        {"allChannels",
         932,
         {},
         [](Shown& s) {
             // Whatever state the button ends in, every one of the sixteen channel flags must
             // equal it.
             const bool on = s.controller().viewModel.allChannelsButton.value.value;
             for (const auto& channel : s.show().showChannel)
                 if (channel.load() != on)
                     return std::string("a channel did not follow");
             return std::string();
         }},
        {"select",
         932,
         {},
         [](Shown& s) {
             // Select is checked in the data model's current element, not in the view model.
             return Expect(s.data().project.currentElement.selectEnabled.value.load(), "not selecting");
         }},
        {"pause",
         932,
         {},
         [](Shown& s) { return Expect(s.data().project.currentElement.paused.value.load(), "not paused"); }},
        {"wait",
         932,
         {},
         [](Shown& s) { return Expect(s.data().project.currentElement.wait.value.load(), "not waiting"); }},
        {"clear", 932, PlayANote, Cleared},
        {"pauseSmall",
         250,
         {},
         [](Shown& s) { return Expect(s.data().project.currentElement.paused.value.load(), "not paused"); }},
        {"clearSmall", 250, PlayANote, Cleared},
        {"bufferLength60",
         932,
         {},
         [](Shown& s) { return Expect(s.data().setup.bufferSizeSeconds.value == 60, "not 60 s"); }},
        {"bufferLength600",
         932,
         {},
         [](Shown& s) { return Expect(s.data().setup.bufferSizeSeconds.value == 600, "not 600 s"); }},
        {"bufferLength10", 932,
         [](Shown& s) {
             // Starts at 60 s and runs the action, so pressing the 10 s button is a real change.
             s.data().setup.bufferSizeSeconds.value = 60;
             s.data().setup.bufferSizeSeconds.action();
         },
         [](Shown& s) { return Expect(s.data().setup.bufferSizeSeconds.value == 10, "not 10 s"); }},
        {"colorMode",
         932,
         {},
         [](Shown& s) {
             // Colour mode must reach both the display flag and the first channel button's style.
             return Expect(s.show().colorMode.load() &&
                               s.controller().viewModel.channelButtons[0].style.useCustomColours,
                           "colour mode not on");
         }},
        {"openManual", 932,
         [&opened](Shown& s) {
             s.controller().openURL = [&opened](const std::string& url) { opened = url; };
         },
         [&opened](Shown&) {
             // The failure message is the link that was opened, empty if no link opened.
             return Expect(opened.find("/apps/tessolvik/tessolvik%20User%20Guide.pdf") != std::string::npos,
                           opened);
         }},
        {"morv", 932,
         [&opened](Shown& s) {
             s.controller().openURL = [&opened](const std::string& url) { opened = url; };
         },
         [&opened](Shown&) { return Expect(juce::String(opened).endsWith("/apps/"), opened); }},
        {"grid.beats",
         932,
         {},
         [](Shown& s) {
             // A new grid is expected to leave music time off, so the press switches it on.
             return Expect(s.grid().mode.load() == sp::GridSetup::Mode::MusicTime, "not music time");
         }},
        {"grid.time", 932, [](Shown& s) { s.grid().mode.store(sp::GridSetup::Mode::MusicTime); },
         [](Shown& s) {
             // Prepared in music time, so the press must move the grid to seconds.
             return Expect(s.grid().mode.load() == sp::GridSetup::Mode::Seconds, "not seconds");
         }},
        {"grid.hostSync",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().hostSync.value.load(), "no host sync"); }},
        {"grid.hostTempo",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().hostTempo.value.load(), "no host tempo"); }},
        {"grid.tap",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().tapRequest.value.load(), "no tap waiting"); }},
        {"grid.triplet", 932, {}, [](Shown& s) { return Expect(s.grid().triplet.load(), "no triplets"); }},
        {"grid.minus",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().subdivision.load() == 1, "subdivision not 1"); }},
        {"grid.plus",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().subdivision.load() == 3, "subdivision not 3"); }},
        {"grid.snapGrid",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().snapGrid.value.load(), "no grid snap"); }},
        {"grid.snapObjects",
         932,
         {},
         [](Shown& s) { return Expect(s.grid().snapObjects.value.load(), "no object snap"); }},
    };
    // A fresh Shown per case keeps one case's press from changing another's starting state.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.member);
        // 430 high for every case; only the width varies.
        Shown s(c.width, 430);
        if (c.prepare)
            c.prepare(s);
        s.press(c.member);
        EXPECT_EQ(c.effect(s), "");
    }
}

TEST(ProductWindowOverController, LogSwitchSliderAndDragOutReachTheController) {
    Shown s(932, 430);
    // The log switch at the right end of the log's last row: HEX is its third segment.
    const int switchLeft = 5 + 271 + 271 - 210;
    ASSERT_NE(windowtest::ClickAt(*s.window, {switchLeft + 175, 381 - 18}), nullptr);
    // The third segment reads as mode 2, counting from zero.
    EXPECT_EQ(s.data().setup.logDisplayMode, 2);

    // Three quarters along the tempo slider, after the SET button.
    const auto set =
        windowtest::ShownButtonAreas(*s.window, s.controller().viewModel.gridSetup.tempoSetButton);
    ASSERT_EQ(set.size(), 1u);
    // 75 pixels right of the SET button's right edge, on its centre line, is three quarters along
    // the slider.
    ASSERT_NE(windowtest::ClickAt(*s.window, {set[0].getRight() + 75, set[0].getCentreY()}), nullptr);
    // The slider's change reaches the grid only once the posted work has run.
    s.driver.messageThread.drain();
    // A band rather than one value, so small layout shifts along the slider still pass.
    EXPECT_GT(s.grid().localTempo.load(), 200.0f);
    EXPECT_LT(s.grid().localTempo.load(), 320.0f);

    // The capture must hold an event, or the file maker below gives no file.
    PlayANote(s);
    // The file the drag-out area offers comes from the controller's file maker.
    s.controller().dragOutFileMaker = [](const sp::ElementBuffer::TimeOrderedCopy& capture,
                                         const tessolvik::DragOutSetup&) {
        // An empty capture yields an empty path; otherwise a fixed path the test can compare.
        return capture.stream.filteredStream.empty() ? std::string() : std::string("/tmp/drag.mid");
    };
    juce::StringArray dragged;
    // Each draggable area gets a drag start that records the offered files instead of starting a
    // drag.
    windowtest::ForEachComponent(*s.window, [&](juce::Component& c) {
        if (auto* area = dynamic_cast<sp::View::DraggableFile*>(&c))
            area->fnStartDrag = [&](const juce::StringArray& files) { dragged = files; };
    });
    // A click inside the drag-out area at the lower left starts the drag through fnStartDrag.
    ASSERT_NE(windowtest::ClickAt(*s.window, {5 + 18, 389 + 18}), nullptr);
    // Exactly the one path the file maker returned is offered.
    EXPECT_EQ(dragged, juce::StringArray("/tmp/drag.mid"));
}

} // namespace

namespace {

// The window as the plug-in first opens it: the controller's state on every widget.
TEST(ProductWindowOverController, PictureShowsTheControllersState) {
    Shown s(932, 430);
    // The window is rendered without any press, so the picture shows the controller's initial
    // state.
    const juce::Image picture = tessolvik::test::Snapshot(*s.window);
    // Saved under a name that records the size, for looking at by hand.
    windowtest::Save(picture, "window_932x430_controller");
    const tessolvik::ViewModel::OneView& v = s.controller().viewModel;
    // Every kind shown at first, so the kind buttons are on; the channels follow their switches.
    EXPECT_TRUE(v.notesButton.value.value);
    // Sampled where the notes button draws, in its on colour.
    EXPECT_EQ(picture.getPixelAt(100, 10).getARGB(), 0xFF00A0FFu) << "notes on";
    EXPECT_EQ(picture.getPixelAt(640, 230).getARGB(), 0xFF00A0FFu) << "10 s chosen";
    // The 1 min choice is sampled to show in the not-chosen colour, unlike 10 s beside it.
    EXPECT_EQ(picture.getPixelAt(692, 230).getARGB(), 0xFF202020u) << "1 min not chosen";
    // The subdivision label must already carry text before any grid change.
    EXPECT_FALSE(v.gridSetup.subdivisionLabel.text.empty());
}

} // namespace
