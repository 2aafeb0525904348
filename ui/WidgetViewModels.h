#pragma once

#include "core/Values.h"
#include "ui/Hit.h"
#include "ui/WidgetValues.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sp {

// A curve drawn over a slider: 128 points of normalised time and value. Readers copy the
// points under the mutex.
struct AutomationVisualisationData {
    static constexpr std::size_t PointCount = 128;

    AutomationVisualisationData();

    std::mutex mutex;
    std::vector<std::pair<float, float>> points;
    std::atomic<bool> dirty;
    sp::Action changed;
};

namespace ViewModel {

// What a widget of the second generation reports of its pointer contacts and follows of its
// state. Written by the widget on the message thread; no lock.
class CommonWidgetInteraction {
public:
    CommonWidgetInteraction();
    CommonWidgetInteraction(const CommonWidgetInteraction&) = delete;
    CommonWidgetInteraction& operator=(const CommonWidgetInteraction&) = delete;

    // Numbers the caller's hit with the next sequence number and stores it under its id
    // (replacing a held hit with that id); returns the id.
    std::uint64_t addHit(sp::Hit& hit);
    // Throws "AbstractUI Error: getMutableHit() bad call" when id is not held.
    sp::Hit& getMutableHit(const std::uint64_t& id);
    bool hasHit(const std::uint64_t& id) const;
    // Throws as getMutableHit when id is not held, changing nothing.
    void removeHit(const std::uint64_t& id);

    std::unordered_map<std::uint64_t, sp::Hit> hits;
    // Sequence number to contact id: the order in which the held contacts went down.
    std::unordered_map<std::uint64_t, std::uint64_t> hitSequence;
    std::uint64_t hitCounter = 0;

    sp::BoolValue pressed;
    sp::BoolValue hover;
    sp::HitValue hitDown;
    sp::HitValue hitChange;
    sp::HitValue hitUp;
    sp::HitValue hitDouble;
    sp::BoolValue enabled;
    sp::BoolValue visible;
    sp::BoolValue ignoringHit;
    // The widget's timed-automaton text.
    sp::StdStringValue animation;
};

// Text and colours of a widget. Colours are hexadecimal ARGB texts.
struct CommonWidgetStyle {
    // 0 means the colour scheme's font size.
    float fontSize = 0.0f;
    // When set, the three colour texts replace the colour scheme's colours.
    bool useCustomColours = false;
    std::string colour;
    std::string onTextColour;
    std::string offTextColour;
    // Draw an outline while the value is off.
    bool outline = true;
};

class CommonWidgetClass : public CommonWidgetInteraction {
public:
    // enabled is assigned without firing its action.
    CommonWidgetClass(const std::string& widgetName, const CommonWidgetStyle& widgetStyle, bool isEnabled);

    std::string name;
    CommonWidgetStyle style;
};

struct MButtonStyle {
    enum Shape : std::uint8_t { NoShape = 0, RoundedRectangle = 1, Ellipse = 2 };

    struct MapColor {
        std::uint32_t word = 0;
        std::array<std::uint8_t, 4> components{};
        std::string first;
        std::string second;

        bool operator<(const MapColor& other) const;
    };

    MButtonStyle();

    // Colour per automaton state and transition name.
    std::unordered_map<std::string, std::string> colours;
    std::map<MapColor, MapColor> mapColors;
    std::uint8_t shape = RoundedRectangle;
    // While false the button is opaque and fills its background.
    bool transparent = false;
};

// The model of the automaton-driven button. The button itself never changes `value`; the
// application binds the hit actions to it.
class MButton : public CommonWidgetClass {
public:
    MButton(const std::string& name, bool toggle, const std::string& image);
    // A button that shows the embedded icon imageName, with a copy of style.
    static MButton WithImage(const std::string& imageName, const MButtonStyle& style);

    bool toggle;
    // Name of an embedded icon; empty for none.
    std::string image;
    sp::BoolValue value;
    MButtonStyle buttonStyle;

private:
    MButton(const std::string& name, bool toggle, const std::string& image, const MButtonStyle& style);
};

class LabelV2 : public CommonWidgetClass {
public:
    enum class TextAlignment : std::int32_t { Left = 0, Centred = 1, Right = 2 };
    enum class VerticalAlignment : std::int32_t { Top = 0, Centred = 1, Bottom = 2 };

    LabelV2(const std::string& name, TextAlignment textAlignment, VerticalAlignment vertical);

    TextAlignment alignment;
    VerticalAlignment verticalAlignment;
};

class MButtonGroup : public CommonWidgetClass {
public:
    explicit MButtonGroup(const std::vector<std::string>& names);

    sp::SizeTValue selected;
    sp::SizeTValue highlighted;
};

class SliderV3 : public CommonWidgetClass {
public:
    struct Parameter {
        float minimum = 0.0f;
        float maximum = 1.0f;
        float defaultValue = 0.0f;
        bool bipolar = false;
        std::string (*toText)(float) = nullptr;
    };

    SliderV3(const std::string& name, const Parameter& sliderParameter);

    sp::FloatValue value;
    Parameter parameter;
    AutomationVisualisationData automation;
    CommonWidgetInteraction thumb;
};

// A section that a collapsible view shows (expanded) or hides, animated.
struct CollapsibleView {
    CollapsibleView();

    std::string easing = "Linear";
    bool expanded = true;
    sp::Action changed;
};

// A widget from which the user drags a file out of the window.
class DraggableFile : public CommonWidgetInteraction {
public:
    // Path of the file to drag out, asked for when a drag starts (message thread).
    std::function<std::string()> prepareFile = [] { return std::string(); };
};

} // namespace ViewModel
} // namespace sp
