#pragma once

#include "core/Values.h"
#include "ui/WidgetViewModels.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Models of the basic widgets. The application owns them; their views only reference them.
namespace AbstractUI {
namespace ViewModel {

struct Label {
    enum Alignment : std::int32_t { Start = 0, Centred = 1, End = 2 };

    explicit Label(const std::string& labelText = "", float labelFontSize = 14.0f,
                   std::int32_t horizontal = Centred, std::int32_t vertical = Centred, bool mono = false);

    std::string text;
    float fontSize;
    // 0 left, 1 centre, 2 right.
    std::int32_t horizontalAlignment;
    // 0 top, 1 centre, 2 bottom.
    std::int32_t verticalAlignment;
    // Draw with the colour scheme's monospaced typeface when it is set.
    bool monospaced;
    // Writers fire it after a change; the view repaints.
    sp::Action changed;
};

struct FloatInput {
    FloatInput();

    float value = 0.0f;
    // The text the field shows for a value; when empty, the value with six decimals.
    std::function<std::string(float)> fnText;
    // Fired after the user confirmed a typed number, which is already in value.
    sp::Action entered;
    // Fired after the user abandoned typing.
    sp::Action cancelled;
    // Fired by the owner after it wrote value.
    sp::Action update;
};

struct Slider {
    Slider();

    // The value at normalised position p is minimum + (maximum - minimum) * p.
    float value() const { return minimum + (maximum - minimum) * normalised.load(); }

    float minimum = 0.0f;
    float maximum = 1.0f;
    // Restored by a double click.
    float defaultValue = 0.0f;
    std::string name;
    // Hit positions are divided by 0.85, so 85 % of the slider covers the whole range.
    bool compressHits = false;
    std::uint64_t textSize = 12;
    // The position from 0 to 1; written by the slider view, readable from any thread.
    std::atomic<float> normalised{0.0f};
    bool useCustomColour = false;
    std::string colour;
    std::function<std::string(float)> fnStringValue = [](float v) { return std::to_string(v); };
    bool dim = false;
    bool bipolar = false;
    // Fired after a double click restored the default.
    sp::Action reset;
    // Fired after a hit or a double click moved normalised.
    sp::Action changed;
    // Fired after a typed number moved normalised.
    sp::Action update;
    bool enabled = true;
    sp::Action repaint;
    // Cleared (and its action fired) when a contact is released.
    sp::AtomicBoolValue held;
    sp::AtomicBoolValue showAutomation;
    sp::AutomationVisualisationData automation;
};

// A row of mutually exclusive segments. The switch never writes value; its owner does and
// fires valueChanged.
struct NSwitch {
    explicit NSwitch(const std::vector<std::string>& optionTexts = {}, float segmentTextSize = 14.0f);

    std::vector<std::string> options;
    float textSize;
    // The highlighted segment.
    std::uint64_t value = 0;
    bool doubleOutline = false;
    bool enabled = true;
    sp::Action enabledChanged;
    sp::Action valueChanged;
    // Fired after a press stored its segment in hitIndex.
    sp::Action hitDown;
    // Fired after a release stored its segment in hitIndex.
    sp::Action hitUp;
    sp::Action hitDouble;
    std::uint64_t hitIndex = 0;
};

// A titled, scrollable list with one selected entry.
struct IndexedOptionValue {
    static constexpr std::uint64_t NoSelection = ~std::uint64_t(0);

    explicit IndexedOptionValue(const std::string& titleText = "");

    // Selects the first entry equal to text and fires valueChanged; changes nothing when no
    // entry is equal.
    void setByValue(const std::string& text);

    std::string title;
    std::vector<std::string> options;
    std::uint64_t selected = NoSelection;
    std::uint64_t optionTextSize = 14;
    std::uint64_t titleTextSize = 14;
    std::uint64_t headerHeight = 18;
    std::uint64_t rowHeight = 36;
    // Fired by the owner after the options changed.
    sp::Action optionsChanged;
    sp::Action valueChanged;
    // Fired after the user picked an entry.
    sp::Action selectionMade;
};

// A text button that the application draws with a view of its own.
struct Button {
    explicit Button(const std::string& buttonText = "", float buttonFontSize = 18.0f);

    std::string text;
    float fontSize;
    sp::Action pressed;
    sp::Action released;
    sp::Action triggered;
    sp::BoolValue value;
};

} // namespace ViewModel
} // namespace AbstractUI
