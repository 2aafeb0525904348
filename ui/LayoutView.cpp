/*
 * Connects a view's sub-views to a layout process. The view owns the process and serves as its
 * delegate. It starts a pass in the last frame whenever sub-views are added or removed, and a pass
 * in the new frame when its own frame is set. The process calls back through the delegate methods,
 * which reach sub-views by index under the sub-view lock. The concrete views differ only in the
 * process they install.
 */
#include "ui/LayoutView.h"

namespace AbstractUI {

LayoutViewCommon::LayoutViewCommon() = default;

LayoutViewCommon::LayoutViewCommon(std::unique_ptr<sp::BaseLayoutProcess> process) {
    setLayoutProcess(std::move(process));
}

LayoutViewCommon::~LayoutViewCommon() = default;

void LayoutViewCommon::setLayoutProcess(std::unique_ptr<sp::BaseLayoutProcess> process) {
    _process = std::move(process);
    if (_process)
        _process->setDelegate(*this);
}

void LayoutViewCommon::addSubViewBase(ViewBase& view) {
    ViewBase::addSubViewBase(view);
    if (_process)
        _process->updateAgain();
}

void LayoutViewCommon::removeSubViewBase(ViewBase& view) {
    ViewBase::removeSubViewBase(view);
    if (_process)
        _process->updateAgain();
}

void LayoutViewCommon::removeAllSubviewBases() {
    ViewBase::removeAllSubviewBases();
    if (_process)
        _process->updateAgain();
}

void LayoutViewCommon::setFrame(const sp::Frame& frame) {
    ViewBase::setFrame(frame);
    if (_process)
        _process->updateForFrame(frame);
}

std::uint64_t LayoutViewCommon::getElementCount() {
    return getSubViewBases().size();
}

void LayoutViewCommon::setElementVisible(const std::uint64_t& index, const bool& visible) {
    {
        // The lock covers only the lookup and setVisible; subViewVisibilityChanged runs after it
        // is released.
        std::lock_guard<std::mutex> lock(getSubViewLock());
        subViewsLocked().at(index)->setVisible(visible);
    }
    subViewVisibilityChanged();
}

void LayoutViewCommon::setElementFrame(const std::uint64_t& index, const sp::Frame& frame) {
    std::lock_guard<std::mutex> lock(getSubViewLock());
    subViewsLocked().at(index)->setFrame(frame);
}

StackLayoutView::StackLayoutView() : StackLayoutView(std::make_unique<sp::StackLayoutProcess>()) {}

StackLayoutView::StackLayoutView(std::unique_ptr<sp::StackLayoutProcess> process)
    : LayoutViewCommon(std::move(process)) {}

sp::StackLayoutProcess& StackLayoutView::getStackLayoutProcess() const {
    // Only stack processes are ever installed in a stack view.
    return static_cast<sp::StackLayoutProcess&>(*getLayoutProcess());
}

HorizontalSizeSelectingStackView::HorizontalSizeSelectingStackView(std::vector<float> thresholds)
    : StackLayoutView(std::make_unique<sp::BaseSizeSelectingStackProcess<false>>(std::move(thresholds))) {}

RatioSelectingStackView::RatioSelectingStackView()
    : StackLayoutView(std::make_unique<sp::RatioSelectingStackProcess>()) {}

HorizontalLayoutView::HorizontalLayoutView()
    : LayoutViewCommon(std::make_unique<sp::HorizontalLayoutProcess>()) {}

VerticalLayoutView::VerticalLayoutView() : LayoutViewCommon(std::make_unique<sp::VerticalLayoutProcess>()) {}

AddSpacer::AddSpacer(LayoutViewCommon* layout, const sp::LayoutValue& size) {
    setParentViewBase(layout);
    // The base-class call adds the spacer without the pass the override would start. Its value is
    // then pushed onto the process's list, where values match sub-views by position; without a
    // process the spacer is added but no value is pushed.
    layout->ViewBase::addSubViewBase(*this);
    if (auto* process = layout->getLayoutProcess())
        process->pushLayoutValue(size);
}

} // namespace AbstractUI
