#pragma once

#include "core/Notification.h"
#include "ui/LayoutProcess.h"
#include "ui/LayoutValue.h"

#include <optional>

namespace sp {
namespace ViewModel {

// The content size of a scroll view. Its owner fires `changed` after changing a size.
struct ScrollViewDynamic {
    ScrollViewDynamic() : changed(&changed) {}
    ScrollViewDynamic(const ScrollViewDynamic&) = delete;
    ScrollViewDynamic& operator=(const ScrollViewDynamic&) = delete;

    LayoutValue width = LayoutValue::Fill();
    // A pixel height is the content's height whatever the frame; other kinds share the frame's.
    LayoutValue height = LayoutValue::Fill();
    Action changed;
};

} // namespace ViewModel

// A scrolled content whose height follows from its width, as a text that wraps does.
class IContentHeight {
public:
    virtual ~IContentHeight() = default;
    // The height the content needs at this width; none leaves the model's height.
    virtual std::optional<float> contentHeightForWidth(float width) = 0;
};

// Sizes the one content element of a scroll view from the model's two values, read at every
// pass. The content is 10 points narrower than computed, leaving room for the scroll bar. A
// content that measures itself replaces a pixel height with its own, so that the scroll range
// ends where the content does at every width.
class ScrollViewProcess : public BaseLayoutProcess {
public:
    static constexpr float ScrollBarRoom = 10.0f;

    ScrollViewProcess(const LayoutValue* width, const LayoutValue* height);

    // The content that measures itself, or null; it must outlive the process or be replaced.
    void setMeasuredContent(IContentHeight* content) { _measured = content; }

    // Frames nothing without a delegate or in a frame without area.
    void updateForFrame(const sp::Frame& frame) override;

private:
    const LayoutValue* const _width;
    const LayoutValue* const _height;
    IContentHeight* _measured = nullptr;
};

} // namespace sp
