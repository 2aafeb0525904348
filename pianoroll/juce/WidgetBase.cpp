/*
 * Turns each mouse callback into a Hit on the shared interaction model: hitAt scales both the
 * current and the press positions by the component's size and tags the hit with its mouse source,
 * and press and release also flip the pressed flag.
 */
#include "pianoroll/juce/WidgetBase.h"

namespace sp::View {

WidgetBase::WidgetBase(ViewModel::CommonWidgetInteraction& interaction) : _interaction(interaction) {}

Hit WidgetBase::hitAt(const juce::MouseEvent& event) const {
    Hit hit;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    // Example: x 50 on a 200-wide component gives 0.25; a zero size gives 0 rather than a division
    // by zero.
    hit.x = width > 0.0f ? event.position.x / width : 0.0f;
    hit.y = height > 0.0f ? event.position.y / height : 0.0f;
    // The source index plus one, so the first source, index 0, gets id 1.
    hit.id = static_cast<std::uint64_t>(event.source.getIndex()) + 1;
    const juce::Point<float> press = event.mouseDownPosition;
    hit.pressX = width > 0.0f ? press.x / width : 0.0f;
    hit.pressY = height > 0.0f ? press.y / height : 0.0f;
    return hit;
}

void WidgetBase::setPressed(bool pressed) {
    _interaction.pressed.value = pressed;
    _interaction.pressed.action();
}

void WidgetBase::mouseDown(const juce::MouseEvent& event) {
    setPressed(true);
    _interaction.hitDown.set(hitAt(event));
}

void WidgetBase::mouseDrag(const juce::MouseEvent& event) {
    _interaction.hitChange.set(hitAt(event));
}

void WidgetBase::mouseUp(const juce::MouseEvent& event) {
    setPressed(false);
    _interaction.hitUp.set(hitAt(event));
}

void WidgetBase::mouseDoubleClick(const juce::MouseEvent& event) {
    _interaction.hitDouble.set(hitAt(event));
}

} // namespace sp::View
