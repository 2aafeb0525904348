/*
 * Checks the default state of a freshly built OneView: the caption, icon, shape, font size and
 * colours of every button, the upper-case grid bar, and the starting state of sections, log
 * switch, setup lists, monitor and about text. Each test builds its own view and only reads its
 * members, so no call order is needed beyond construction. Button checks run through one helper
 * over tables of pointers-to-member, and a last test shows that changing one view leaves another
 * untouched.
 */
#include "plugin/ViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sp::ViewModel::MButton;
using sp::ViewModel::MButtonStyle;

// One table row: the member's name for failure traces, which MButton of a OneView to read, and the
// expected fields; an empty string means no caption, icon or colour is expected.
struct ButtonCase {
    const char* member;
    // Pointer-to-data-member, applied as view.*c.button, so one table can pick out each button of
    // the same view.
    MButton tessolvik::ViewModel::OneView::*button;
    std::string caption;
    std::string image;
    std::uint8_t shape;
    float fontSize;
    std::string fill, on, off;
};

// Shared expectations: System fill with Light on and off text belongs only to the system common,
// realtime and SysEx rows.
constexpr std::uint8_t Rounded = MButtonStyle::RoundedRectangle;
// Compared as strings, so case matters: the view must spell Light in upper-case hex while channel
// captions below use lower case.
const std::string System = "0xffa000ff", Light = "0xFFE0E0E0";

// Checks every given field, then the conditions every button must meet in a fresh view; member
// labels any failure so a table row can be found.
void ExpectButton(const MButton& b, const std::string& member, const std::string& caption,
                  const std::string& image, std::uint8_t shape, float fontSize, const std::string& fill,
                  const std::string& on, const std::string& off) {
    SCOPED_TRACE(member);
    EXPECT_EQ(b.name, caption);
    EXPECT_EQ(b.image, image);
    EXPECT_EQ(b.buttonStyle.shape, shape);
    // Exact float equality works because every expected size is a whole number such as 16, 14 or
    // 0.
    EXPECT_EQ(b.style.fontSize, fontSize);
    EXPECT_EQ(b.style.colour, fill);
    EXPECT_EQ(b.style.onTextColour, on);
    EXPECT_EQ(b.style.offTextColour, off);
    // Colour mode and the controller's bindings decide what shows; nothing is on or custom yet.
    EXPECT_FALSE(b.style.useCustomColours);
    // value.value is the pressed state and enabled.value the enabled state; a fresh button is
    // enabled and not pressed.
    EXPECT_FALSE(b.value.value);
    EXPECT_TRUE(b.enabled.value);
    // A button draws either its icon or its caption.
    EXPECT_TRUE(b.image.empty() != b.name.empty());
}

TEST(OneView, ButtonsHoldTheirCaptionsIconsAndColours) {
    using V = tessolvik::ViewModel::OneView;
    // Icon buttons (setup, log, delete, file, new buffer) carry an image and an empty caption; log
    // and colour mode expect font size 0.
    const ButtonCase cases[] = {
        {"displayPlusButton", &V::displayPlusButton, "+", "", Rounded, 16, "", "", ""},
        {"notesButton", &V::notesButton, "N", "", Rounded, 16, "", "", ""},
        {"controlChangeButton", &V::controlChangeButton, "CC", "", Rounded, 16, "", "", ""},
        {"polyAftertouchButton", &V::polyAftertouchButton, "P/AT", "", Rounded, 16, "", "", ""},
        {"programChangeButton", &V::programChangeButton, "PC", "", Rounded, 16, "", "", ""},
        {"aftertouchButton", &V::aftertouchButton, "AT", "", Rounded, 16, "", "", ""},
        {"pitchBendButton", &V::pitchBendButton, "PB", "", Rounded, 16, "", "", ""},
        {"systemCommonButton", &V::systemCommonButton, "SC", "", Rounded, 16, System, Light, Light},
        {"realtimeButton", &V::realtimeButton, "RT", "", Rounded, 16, System, Light, Light},
        {"sysExButton", &V::sysExButton, "SX", "", Rounded, 16, System, Light, Light},
        {"allFiltersButton", &V::allFiltersButton, "*", "", Rounded, 16, "", "", ""},
        {"allChannelsButton", &V::allChannelsButton, "*CH", "", Rounded, 16, "", "", ""},
        {"setupButton", &V::setupButton, "", "settings", MButtonStyle::Ellipse, 16, "", "", ""},
        {"selectButton", &V::selectButton, "SELECT", "", Rounded, 16, "", "", ""},
        {"clearButton", &V::clearButton, "CLEAR", "", Rounded, 16, "", "", ""},
        {"pauseButton", &V::pauseButton, "PAUSE", "", Rounded, 16, "", "", ""},
        {"waitButton", &V::waitButton, "WAIT", "", Rounded, 16, "", "", ""},
        {"pauseSmallButton", &V::pauseSmallButton, "II", "", Rounded, 16, "", "", ""},
        {"clearSmallButton", &V::clearSmallButton, "X", "", Rounded, 16, "", "", ""},
        {"logButton", &V::logButton, "", "main_midi_log", MButtonStyle::Ellipse, 0, "", "", ""},
        {"deleteBufferButton", &V::deleteBufferButton, "", "node_delete", MButtonStyle::NoShape, 16, "", "",
         ""},
        {"fileButton", &V::fileButton, "", "main_file", MButtonStyle::NoShape, 16, "", "", ""},
        {"newBufferButton", &V::newBufferButton, "", "node_insert", MButtonStyle::NoShape, 16, "", "", ""},
        {"bufferLength10Button", &V::bufferLength10Button, "10 S", "", Rounded, 16, "", "", ""},
        {"bufferLength60Button", &V::bufferLength60Button, "1 M", "", Rounded, 16, "", "", ""},
        {"bufferLength600Button", &V::bufferLength600Button, "10 M", "", Rounded, 16, "", "", ""},
        {"colorModeButton", &V::colorModeButton, "COLOR", "", Rounded, 0, "", "", ""},
        {"resizeNotesButton", &V::resizeNotesButton, "resize notes", "", Rounded, 16, "", "", ""},
        {"openManualButton", &V::openManualButton, "OPEN MANUAL", "", Rounded, 16, "", "", ""},
        {"morvButton", &V::morvButton, "MORVALINE", "", Rounded, 16, "", "", ""},
    };
    // Only the default constructor runs; nothing else sets up the view.
    const V view;
    for (const ButtonCase& c : cases)
        ExpectButton(view.*c.button, c.member, c.caption, c.image, c.shape, c.fontSize, c.fill, c.on, c.off);

    struct Channel {
        std::string colour, caption;
    };
    // Sixteen channels; each row gives the fill and the caption text colour.
    const Channel channels[] = {
        {"0xffe51616", "0xffe0e0e0"}, {"0xffe56416", "0xffe0e0e0"}, {"0xffe5b116", "0xff202020"},
        {"0xffcbe516", "0xff202020"}, {"0xff7ee516", "0xff202020"}, {"0xff30e516", "0xff202020"},
        {"0xff16e54a", "0xff202020"}, {"0xff16e598", "0xff202020"}, {"0xff16e5e5", "0xff202020"},
        {"0xff1698e5", "0xff202020"}, {"0xff164ae5", "0xffe0e0e0"}, {"0xff3016e5", "0xffe0e0e0"},
        {"0xff7e16e5", "0xffe0e0e0"}, {"0xffcb16e5", "0xffe0e0e0"}, {"0xffe516b1", "0xffe0e0e0"},
        {"0xffe51664", "0xffe0e0e0"},
    };
    // ASSERT ends the test on a count mismatch, so the loop below never indexes past the channels
    // table.
    ASSERT_EQ(std::size(channels), view.channelButtons.size());
    // Captions are one-based: index 0 expects "1", index 15 expects "16"; the fill is expected as
    // both colour and off-text colour.
    for (std::size_t i = 0; i < view.channelButtons.size(); ++i)
        ExpectButton(view.channelButtons[i], "channel " + std::to_string(i + 1), std::to_string(i + 1), "",
                     Rounded, 16, channels[i].colour, channels[i].caption, channels[i].colour);
}

TEST(OneView, GridBarIsCaptionedInUpperCase) {
    const tessolvik::ViewModel::OneView view;
    // A reference into view, valid only while view lives in this test.
    const sp::ViewModel::PianoRollGridSetup& bar = view.gridSetup;
    // References rather than copies, so the checks read the bar's own buttons.
    struct Case {
        const MButton& button;
        std::string caption;
        float fontSize;
    };
    // Only the tempo set button expects font size 0; the rest expect 16.
    const Case buttons[] = {
        {bar.timeModeButton, "TIME", 16},     {bar.beatsModeButton, "BEATS", 16},
        {bar.hostSyncButton, "SYNC", 16},     {bar.hostTempoButton, "TEMPO", 16},
        {bar.tempoSetButton, "SET", 0},       {bar.tapButton, "TAP", 16},
        {bar.tripletButton, "TRI", 16},       {bar.subdivisionMinusButton, "-", 16},
        {bar.subdivisionPlusButton, "+", 16}, {bar.snapGridButton, "GRID", 16},
        {bar.snapObjectsButton, "OBJ", 16},
    };
    for (const Case& c : buttons) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button.name, c.caption);
        EXPECT_EQ(c.button.style.fontSize, c.fontSize);
    }
    struct LabelCase {
        const AbstractUI::ViewModel::Label& label;
        std::string text;
        float fontSize;
    };
    // The braced list holds temporaries whose references bind to the bar's labels; hostLabel alone
    // expects size 14.
    for (const LabelCase& c : {LabelCase{bar.gridLabel, "GRID:", 16}, LabelCase{bar.hostLabel, "HOST:", 14},
                               LabelCase{bar.snapLabel, "SNAP:", 16}}) {
        EXPECT_EQ(c.label.text, c.text);
        EXPECT_EQ(c.label.fontSize, c.fontSize);
    }
    // Only the subdivision label's size is checked, not its text.
    EXPECT_EQ(bar.subdivisionLabel.fontSize, 16.0f);
    EXPECT_EQ(bar.tempoSlider.name, "TEMPO");
    EXPECT_EQ(bar.tempoSlider.textSize, 16u);
    // The flag that tells the bar to show its text in upper case.
    EXPECT_TRUE(bar.upperCase);
}

TEST(OneView, PanelsLogAndSectionsStartAsTheWindowOpensFirst) {
    const tessolvik::ViewModel::OneView view;
    // All three sections are reached through their common CollapsibleView base and must start
    // collapsed.
    for (const sp::ViewModel::CollapsibleView* section :
         {&view.displayPlusSection, &view.setupSection, &view.logSection})
        EXPECT_FALSE(section->expanded);

    const AbstractUI::ViewModel::NSwitch& log = view.logDisplaySwitch;
    // Option order matters: value 0 below selects the first, "EVENT".
    EXPECT_EQ(log.options, (std::vector<std::string>{"EVENT", "MESSAGE", "HEX"}));
    EXPECT_EQ(log.textSize, 16.0f);
    EXPECT_EQ(log.value, 0u);
    EXPECT_TRUE(log.enabled);

    // Setup starts hidden, with empty input and output lists.
    const sp::ViewModel::CommonSetup& setup = view.commonSetup;
    EXPECT_FALSE(setup.shown.value);
    EXPECT_EQ(setup.closeButton.text, "CLOSE SETUP");
    EXPECT_EQ(setup.closeButton.fontSize, 16.0f);
    struct ListCase {
        const AbstractUI::ViewModel::IndexedOptionValue& list;
        std::string title;
    };
    for (const ListCase& c :
         {ListCase{setup.inputOptions, "INPUT"}, ListCase{setup.outputOptions, "OUTPUT"}}) {
        EXPECT_EQ(c.list.title, c.title);
        EXPECT_TRUE(c.list.options.empty());
        // With no options there is nothing to select, so the selection must be NoSelection rather
        // than index 0.
        EXPECT_EQ(c.list.selected, AbstractUI::ViewModel::IndexedOptionValue::NoSelection);
        EXPECT_EQ(c.list.optionTextSize, 16u);
        EXPECT_EQ(c.list.titleTextSize, 16u);
        EXPECT_EQ(c.list.headerHeight, 18u);
        EXPECT_EQ(c.list.rowHeight, 36u);
    }

    const AbstractUI::ViewModel::Label& monitor = view.midiMonitor.label;
    EXPECT_EQ(monitor.text, "Select time range to display MIDI data");
    EXPECT_EQ(monitor.fontSize, 16.0f);
    EXPECT_TRUE(monitor.monospaced);
    EXPECT_EQ(monitor.horizontalAlignment, AbstractUI::ViewModel::Label::Centred);
    EXPECT_EQ(monitor.verticalAlignment, AbstractUI::ViewModel::Label::Centred);
    // The monitor's scroll area fills the height it is given.
    EXPECT_EQ(view.midiMonitor.scroll.height, sp::LayoutValue::Fill());

    const AbstractUI::ViewModel::Label& about = view.aboutLabel;
    // rfind with position 0 returns 0 only when the text starts with the given first line; the
    // full text is streamed on failure.
    EXPECT_EQ(about.text.rfind("tessolvik v1.0.2 build 23\n", 0), 0u) << about.text;
    // Exactly one newline, so the about text has two lines.
    EXPECT_EQ(std::count(about.text.begin(), about.text.end(), '\n'), 1);
    // The size passes the index just after the newline only if the second line is not empty.
    EXPECT_GT(about.text.size(), about.text.find('\n') + 1);
    EXPECT_EQ(about.fontSize, 18.0f);
    EXPECT_FALSE(about.monospaced);

    EXPECT_TRUE(view.standaloneMode);
    // A fresh view has no file to drag, so prepareFile gives an empty string.
    EXPECT_EQ(view.dragFile.prepareFile(), "");
}

// Changes made to the first view must not show in a second built after them.
TEST(OneView, TwoViewsAreIndependent) {
    tessolvik::ViewModel::OneView first;
    first.channelButtons[0].style.colour = "0xff000000";
    first.logSection.expanded = true;
    const tessolvik::ViewModel::OneView second;
    // The second view still holds channel 1's default fill from the table above.
    EXPECT_EQ(second.channelButtons[0].style.colour, "0xffe51616");
    EXPECT_FALSE(second.logSection.expanded);
}

} // namespace
