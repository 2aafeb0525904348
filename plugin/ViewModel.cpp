/*
 * Sets up the default captions, icons, font sizes, colours and collapse states of the view models:
 * the setup panel and MIDI monitor in the sp namespace, and the whole OneView of tessolvik. Each
 * constructor only assigns fields after its member initialisers run; nothing is drawn here, and
 * the icon names must match images that the window registers later. The channel colour table is
 * built once and read by index while OneView is constructed.
 */
#include "plugin/ViewModel.h"

#include <utility>

namespace sp {
namespace ViewModel {

// Both option lists get size 16 for their option and title text in the body, because their
// initialisers pass only the title.
CommonSetup::CommonSetup()
    : closeButton("CLOSE SETUP", 16.0f), inputOptions("INPUT"), outputOptions("OUTPUT") {
    for (AbstractUI::ViewModel::IndexedOptionValue* list : {&inputOptions, &outputOptions}) {
        list->optionTextSize = 16;
        list->titleTextSize = 16;
    }
}

// The log placeholder text starts out centred on both axes, at size 16.
MIDIMonitor::MIDIMonitor()
    : label(tessolvik::ViewModel::Texts::LogPlaceholder, 16.0f, AbstractUI::ViewModel::Label::Centred,
            AbstractUI::ViewModel::Label::Centred, true) {}

} // namespace ViewModel
} // namespace sp

namespace tessolvik {
namespace ViewModel {

namespace {

using sp::ViewModel::MButton;
using sp::ViewModel::MButtonStyle;

// The common caption size, shared by the buttons, the grid setup controls and the log display
// switch.
constexpr float ButtonFontSize = 16.0f;
constexpr const char* White = "0xffe0e0e0";
constexpr const char* Dark = "0xff202020";
// System messages share one colour, apart from the channels'.
constexpr const char* SystemFill = "0xffa000ff";
constexpr const char* SystemCaption = "0xFFE0E0E0";

// One entry gives a channel button its fill and its caption colour; the fill is also reused as the
// caption colour when the button is off.
struct ChannelColour {
    const char* fill;
    const char* caption;
};

// Hue steps of 22.5 degrees at one saturation and brightness, red first; the caption is dark
// where the fill is light.
const std::vector<ChannelColour>& ChannelColours() {
    // Sixteen entries, indexed by channel from 0. It is built once on the first call. The OneView
    // constructor reads indexes 0 to ChannelCount - 1, so the table must hold at least
    // ChannelCount entries.
    static const std::vector<ChannelColour> colours = {
        {"0xffe51616", White}, {"0xffe56416", White}, {"0xffe5b116", Dark},  {"0xffcbe516", Dark},
        {"0xff7ee516", Dark},  {"0xff30e516", Dark},  {"0xff16e54a", Dark},  {"0xff16e598", Dark},
        {"0xff16e5e5", Dark},  {"0xff1698e5", Dark},  {"0xff164ae5", White}, {"0xff3016e5", White},
        {"0xff7e16e5", White}, {"0xffcb16e5", White}, {"0xffe516b1", White}, {"0xffe51664", White},
    };
    return colours;
}

// A text-only button; the false and the empty string are passed as they stand.
MButton Captioned(const char* caption) {
    return MButton(caption, false, "");
}

// An image button whose style takes the given shape; the other style fields keep their defaults.
MButton Icon(const char* image, std::uint8_t shape) {
    MButtonStyle style;
    style.shape = shape;
    return MButton::WithImage(image, style);
}

// Expands to one button per index, captioned from 1: index_sequence<0, 1, 2> gives "1", "2", "3".
template <std::size_t... I>
std::array<MButton, sizeof...(I)> ChannelButtons(std::index_sequence<I...>) {
    return {{MButton(std::to_string(I + 1), false, "")...}};
}

// The fill sets the background, and the two text colours set the caption for the on and off
// states.
void SetColours(MButton& button, const char* fill, const char* on, const char* off) {
    button.style.colour = fill;
    button.style.onTextColour = on;
    button.style.offTextColour = off;
}

// The version string, then the author's line on a second line.
std::string AboutText() {
    return std::string("tessolvik ") + Texts::Version + "\nby Orlen Kastavy";
}

} // namespace

OneView::OneView()
    : displayPlusButton(Captioned("+")),
      notesButton(Captioned("N")),
      controlChangeButton(Captioned("CC")),
      polyAftertouchButton(Captioned("P/AT")),
      programChangeButton(Captioned("PC")),
      aftertouchButton(Captioned("AT")),
      pitchBendButton(Captioned("PB")),
      systemCommonButton(Captioned("SC")),
      realtimeButton(Captioned("RT")),
      sysExButton(Captioned("SX")),
      allFiltersButton(Captioned("*")),
      allChannelsButton(Captioned("*CH")),
      channelButtons(ChannelButtons(std::make_index_sequence<ChannelCount>())),
      setupButton(Icon("settings", MButtonStyle::Ellipse)),
      selectButton(Captioned("SELECT")),
      clearButton(Captioned("CLEAR")),
      pauseButton(Captioned("PAUSE")),
      waitButton(Captioned("WAIT")),
      pauseSmallButton(Captioned("II")),
      clearSmallButton(Captioned("X")),
      logDisplaySwitch({"EVENT", "MESSAGE", "HEX"}, ButtonFontSize),
      logButton(Icon("main_midi_log", MButtonStyle::Ellipse)),
      deleteBufferButton(Icon("node_delete", MButtonStyle::NoShape)),
      fileButton(Icon("main_file", MButtonStyle::NoShape)),
      newBufferButton(Icon("node_insert", MButtonStyle::NoShape)),
      bufferLength10Button(Captioned("10 S")),
      bufferLength60Button(Captioned("1 M")),
      bufferLength600Button(Captioned("10 M")),
      colorModeButton(Captioned("COLOR")),
      resizeNotesButton(Captioned("resize notes")),
      aboutLabel(AboutText(), 18.0f),
      openManualButton(Captioned("OPEN MANUAL")),
      morvButton(Captioned("MORVALINE")) {
    // The icons are registered by the window, which needs JUCE to draw them; every image name
    // above is one of the embedded ones.

    for (MButton* button : {&displayPlusButton,
                            &notesButton,
                            &controlChangeButton,
                            &polyAftertouchButton,
                            &programChangeButton,
                            &aftertouchButton,
                            &pitchBendButton,
                            &systemCommonButton,
                            &realtimeButton,
                            &sysExButton,
                            &allFiltersButton,
                            &allChannelsButton,
                            &setupButton,
                            &selectButton,
                            &clearButton,
                            &pauseButton,
                            &waitButton,
                            &pauseSmallButton,
                            &clearSmallButton,
                            &deleteBufferButton,
                            &fileButton,
                            &newBufferButton,
                            &bufferLength10Button,
                            &bufferLength60Button,
                            &bufferLength600Button,
                            &resizeNotesButton,
                            &openManualButton,
                            &morvButton})
        button->style.fontSize = ButtonFontSize;

    // The three system-message filters share one fill, and their caption keeps the same colour
    // whether on or off.
    for (MButton* button : {&systemCommonButton, &realtimeButton, &sysExButton})
        SetColours(*button, SystemFill, SystemCaption, SystemCaption);
    // The channel buttons are not in the font loop above, so they get their size here. Example:
    // channel 1 takes entry 0, with fill "0xffe51616", on caption White and off caption the fill
    // itself.
    for (std::size_t i = 0; i < ChannelCount; ++i) {
        channelButtons[i].style.fontSize = ButtonFontSize;
        const ChannelColour& colour = ChannelColours()[i];
        SetColours(channelButtons[i], colour.fill, colour.caption, colour.fill);
    }

    // These three sections start collapsed.
    for (sp::ViewModel::CollapsibleView* section : {&displayPlusSection, &setupSection, &logSection})
        section->expanded = false;

    // Holds a reference, so each assignment in the loop writes into the gridSetup member itself.
    struct Caption {
        MButton& button;
        const char* text;
    };
    // Ten grid buttons get a caption and the common font size; tempoSetButton is named separately
    // below.
    for (const Caption& c :
         {Caption{gridSetup.timeModeButton, "TIME"}, Caption{gridSetup.beatsModeButton, "BEATS"},
          Caption{gridSetup.hostSyncButton, "SYNC"}, Caption{gridSetup.hostTempoButton, "TEMPO"},
          Caption{gridSetup.tapButton, "TAP"}, Caption{gridSetup.tripletButton, "TRI"},
          Caption{gridSetup.subdivisionMinusButton, "-"}, Caption{gridSetup.subdivisionPlusButton, "+"},
          Caption{gridSetup.snapGridButton, "GRID"}, Caption{gridSetup.snapObjectsButton, "OBJ"}}) {
        c.button.name = c.text;
        c.button.style.fontSize = ButtonFontSize;
    }
    // Its font stays the scheme's.
    gridSetup.tempoSetButton.name = "SET";
    // The host label keeps its default font. The subdivision label gets only a size here and no
    // text.
    gridSetup.gridLabel.text = "GRID:";
    gridSetup.gridLabel.fontSize = ButtonFontSize;
    gridSetup.hostLabel.text = "HOST:";
    gridSetup.subdivisionLabel.fontSize = ButtonFontSize;
    gridSetup.snapLabel.text = "SNAP:";
    gridSetup.snapLabel.fontSize = ButtonFontSize;
    gridSetup.tempoSlider.name = "TEMPO";
    gridSetup.tempoSlider.textSize = 16;
    // Asks the grid setup to show its text in upper case.
    gridSetup.upperCase = true;
}

} // namespace ViewModel
} // namespace tessolvik
