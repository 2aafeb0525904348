#include "ui/juce/V_ScrollView.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/MessageThread.h"

namespace sp {
namespace View {

ScrollViewDynamic::ScrollViewDynamic(ViewModel::ScrollViewDynamic& model)
    : _scrollModel(model),
      _relayout([this] {
          call(onViewImplementationResized);
          if (auto* process = getLayoutProcess())
              process->updateForFrame(getFrame());
      }),
      action_contentsResized([this] { _relayout.request(); }) {
    setLayoutProcess(std::make_unique<ScrollViewProcess>(&_scrollModel.width, &_scrollModel.height));
    AbstractUI::JUCEImplementation implementation;
    implementation.fnInit = [this](juce::Component& parent) {
        _viewport.setVisible(true);
        parent.addChildComponent(_viewport, -1);
        _viewport.setLookAndFeel(&AbstractUI::DefaultCommonLookAndFeel());
    };
    setImplementationContext(implementation);
    action_contentsResized.subscribeTo(_scrollModel.changed);
}

ScrollViewDynamic::~ScrollViewDynamic() {
    _viewport.setLookAndFeel(nullptr);
}

void ScrollViewDynamic::addSubViewBase(AbstractUI::ViewBase& view) {
    _content = &view;
    _viewport.setViewedComponent(new AbstractUI::AbstractUIComponent(&view), true);
    view.notifyDataChanged();
    if (auto* process = getLayoutProcess()) {
        _measured = dynamic_cast<IContentHeight*>(&view);
        if (auto* scroll = dynamic_cast<ScrollViewProcess*>(process))
            scroll->setMeasuredContent(_measured != nullptr ? this : nullptr);
        process->updateAgain();
    }
}

void ScrollViewDynamic::removeSubViewBase(AbstractUI::ViewBase& view) {
    if (&view == _content)
        removeAllSubviewBases();
}

void ScrollViewDynamic::removeAllSubviewBases() {
    _measured = nullptr;
    if (auto* scroll = dynamic_cast<ScrollViewProcess*>(getLayoutProcess()))
        scroll->setMeasuredContent(nullptr);
    LayoutViewCommon::removeAllSubviewBases();
}

std::optional<float> ScrollViewDynamic::contentHeightForWidth(float width) {
    for (const AbstractUI::ViewBase* view = this; view != nullptr; view = view->getParentViewBase())
        if (!view->isVisible())
            return std::nullopt;
    return _measured != nullptr ? _measured->contentHeightForWidth(width) : std::nullopt;
}

void ScrollViewDynamic::setElementVisible(const std::uint64_t&, const bool& visible) {
    _viewport.setVisible(visible);
}

void ScrollViewDynamic::setElementFrame(const std::uint64_t&, const sp::Frame& frame) {
    juce::Component* content = _viewport.getViewedComponent();
    // The content's place in the viewport is where the reader scrolled to: a new size keeps it,
    // and a reader at the end of a content taller than the view stays at the end. A content that
    // fits cannot be scrolled, so the reader's place before it still holds: one who followed the
    // end follows it again once a cleared text has grown past the view.
    const int viewHeight = _viewport.getViewHeight();
    if (content != nullptr && content->getHeight() > viewHeight)
        _followsEnd = _viewport.getViewPositionY() + viewHeight >= content->getHeight();
    const sp::Frame own = getFrame();
    if (const auto bounds = AbstractUI::TruncatedBounds({0.0f, 0.0f, own.w, own.h}))
        _viewport.setBounds(*bounds);
    if (content == nullptr)
        return;
    if (const auto bounds = AbstractUI::TruncatedBounds({0.0f, 0.0f, frame.w, frame.h}))
        content->setSize(bounds->getWidth(), bounds->getHeight());
    if (_followsEnd && content->getHeight() > _viewport.getViewHeight())
        _viewport.setViewPosition(_viewport.getViewPositionX(), content->getHeight());
}

} // namespace View
} // namespace sp
