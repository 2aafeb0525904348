/*
 * Builds the widget view models: each widget class adds its own values on top of shared contact
 * bookkeeping and observable state flags. Contacts are stored by id, with a second map from a
 * rising sequence number back to the id, so the order in which contacts went down can be
 * recovered.
 */
#include "ui/WidgetViewModels.h"

#include <tuple>

// Each action is its own owner, so that every owner id is unregistered exactly once.

namespace sp {

// All 128 points start at the origin, and the curve is not marked dirty.
AutomationVisualisationData::AutomationVisualisationData()
    : points(PointCount, {0.0f, 0.0f}), dirty(false), changed(&changed) {}

namespace ViewModel {

CommonWidgetInteraction::CommonWidgetInteraction()
    : pressed(false), hover(false), enabled(true), visible(true), ignoringHit(false), animation("") {
    hits.max_load_factor(1.0f);
    hitSequence.max_load_factor(1.0f);
}

std::uint64_t CommonWidgetInteraction::addHit(sp::Hit& hit) {
    // The counter is incremented first, so sequence numbers start at 1: contacts with ids 7 and 2
    // added in that order get sequences 1 and 2.
    ++hitCounter;
    hitSequence[hitCounter] = hit.id;
    hit.sequence = hitCounter;
    hits[hit.id] = hit;
    return hit.id;
}

sp::Hit& CommonWidgetInteraction::getMutableHit(const std::uint64_t& id) {
    const auto found = hits.find(id);
    if (found == hits.end())
        throw "AbstractUI Error: getMutableHit() bad call";
    return found->second;
}

bool CommonWidgetInteraction::hasHit(const std::uint64_t& id) const {
    return hits.count(id) != 0;
}

void CommonWidgetInteraction::removeHit(const std::uint64_t& id) {
    // The lookup through getMutableHit throws before anything is erased; the sequence entry is
    // removed while the reference is still valid, before the hit itself goes.
    const sp::Hit& hit = getMutableHit(id);
    hitSequence.erase(hit.sequence);
    hits.erase(id);
}

CommonWidgetClass::CommonWidgetClass(const std::string& widgetName, const CommonWidgetStyle& widgetStyle,
                                     bool isEnabled)
    : name(widgetName), style(widgetStyle) {
    enabled.value = isEnabled;
}

bool MButtonStyle::MapColor::operator<(const MapColor& other) const {
    // Lexicographic over all four fields, giving the strict ordering std::map needs for its keys.
    return std::tie(word, components, first, second) <
           std::tie(other.word, other.components, other.first, other.second);
}

MButtonStyle::MButtonStyle() {
    static const char* const names[] = {"on",        "off",      "on_off",     "off_on",    "hit_off",
                                        "hit_on",    "enter",    "exit",       "on_enter",  "on_exit",
                                        "off_enter", "off_exit", "enter_exit", "exit_enter"};
    // Each of the 14 state and transition names starts with an empty colour text.
    for (const char* n : names)
        colours.emplace(n, std::string());
}

MButton::MButton(const std::string& name, bool isToggle, const std::string& imageName)
    : MButton(name, isToggle, imageName, MButtonStyle()) {}

MButton::MButton(const std::string& name, bool isToggle, const std::string& imageName,
                 const MButtonStyle& style)
    : CommonWidgetClass(name, CommonWidgetStyle(), true),
      toggle(isToggle),
      image(imageName),
      value(false),
      buttonStyle(style) {}

MButton MButton::WithImage(const std::string& imageName, const MButtonStyle& style) {
    return MButton("", true, imageName, style);
}

LabelV2::LabelV2(const std::string& name, TextAlignment textAlignment, VerticalAlignment vertical)
    : CommonWidgetClass(name, CommonWidgetStyle(), true),
      alignment(textAlignment),
      verticalAlignment(vertical) {}

MButtonGroup::MButtonGroup(const std::vector<std::string>&)
    : CommonWidgetClass("", CommonWidgetStyle(), true), selected(0), highlighted(0) {}

SliderV3::SliderV3(const std::string& name, const Parameter& sliderParameter)
    : CommonWidgetClass(name, CommonWidgetStyle(), true), parameter(sliderParameter) {}

CollapsibleView::CollapsibleView() : changed(&changed) {}

} // namespace ViewModel
} // namespace sp
