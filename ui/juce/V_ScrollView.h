#pragma once

#include "core/Notification.h"
#include "ui/LayoutView.h"
#include "ui/ScrollViewProcess.h"
#include "ui/juce/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sp {
namespace View {

// Shows one content view inside a viewport, sized by a ScrollViewProcess from the model's two
// values. The content's component lives in the viewport, not among this view's sub-views.
// JUCE work runs on the message thread.
class ScrollViewDynamic : public AbstractUI::LayoutViewCommon, private IContentHeight {
public:
    // The model must outlive the view.
    explicit ScrollViewDynamic(ViewModel::ScrollViewDynamic& model);
    ~ScrollViewDynamic() override;

    // Makes view the content (a bridge of it goes into the viewport), then lays out again.
    void addSubViewBase(AbstractUI::ViewBase& view) override;
    // The content no longer measures itself for the layout; the viewport keeps showing it.
    void removeSubViewBase(AbstractUI::ViewBase& view) override;
    void removeAllSubviewBases() override;
    std::uint64_t getElementCount() override { return 1; }
    // Shows or hides the viewport, whatever the index.
    void setElementVisible(const std::uint64_t& index, const bool& visible) override;
    // The viewport covers this view; the content takes the frame's size where the reader left it.
    void setElementFrame(const std::uint64_t& index, const sp::Frame& frame) override;

    juce::Viewport& getViewport() { return _viewport; }
    AbstractUI::ViewBase* getContent() const { return _content; }

private:
    // The content's own height while this view shows; copies of an arrangement that does not
    // show keep the model's, since measuring a long text that wraps costs a full layout.
    std::optional<float> contentHeightForWidth(float width) override;

    ViewModel::ScrollViewDynamic& _scrollModel;
    IContentHeight* _measured = nullptr;
    juce::Viewport _viewport;
    AbstractUI::ViewBase* _content = nullptr;
    // Whether the reader was at the end when the content last was taller than the view.
    bool _followsEnd = false;
    AbstractUI::CoalescedHop _relayout;
    BasicSelector action_contentsResized;
};

} // namespace View
} // namespace sp
