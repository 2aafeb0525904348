/*
 * Computes the single content frame of a scroll view from the model's width and height values at
 * each pass.
 */
#include "ui/ScrollViewProcess.h"

namespace sp {

namespace {

float SingleExtent(const LayoutValue& value, float total) {
    // One value runs through calculate with overflow allowed, so a pixel width wider than the
    // frame stays as given.
    return FlatLayoutData{{value}}.calculate(total, true).front();
}

} // namespace

ScrollViewProcess::ScrollViewProcess(const LayoutValue* width, const LayoutValue* height)
    : _width(width), _height(height) {}

void ScrollViewProcess::updateForFrame(const sp::Frame& frame) {
    lastFrame.store(frame);
    if (delegate == nullptr || !(frame.w > 0.0f) || !(frame.h > 0.0f))
        return;
    const float w = SingleExtent(*_width, frame.w);
    const bool pixels = _height->type == LayoutValue::Type::Pixels;
    float h = pixels ? _height->value : SingleExtent(*_height, frame.h);
    if (pixels && _measured != nullptr)
        if (const std::optional<float> measured = _measured->contentHeightForWidth(w - ScrollBarRoom))
            h = *measured;
    delegate->setElementFrame(0, {0.0f, 0.0f, w - ScrollBarRoom, h});
}

} // namespace sp
