/*
 * Lays out a view's elements. Each process turns a frame into element frames and hands them, with
 * visibility, to its delegate. Horizontal and vertical processes split the inner frame along one
 * axis, using sizes the layout data calculates. Stack processes give every element the whole inner
 * frame; the selecting stacks first show one element chosen from the frame's size or proportions.
 * Each pass stores its frame in lastFrame, so setDelegate, updateAgain, setLayoutValue and
 * setLayout can repeat it.
 */
#include "ui/LayoutProcess.h"

#include <algorithm>

namespace sp {

void BaseLayoutProcess::setDelegate(ILayoutProcessDelegate& d) {
    delegate = &d;
    updateForFrame(lastFrame.load());
}

void BaseLayoutProcess::updateAgain() {
    updateForFrame(lastFrame.load());
}

void BaseLayoutProcess::setMargins(const sp::Margins& m) {
    margins = m;
}

// Unlike setLayoutValue and setLayout, adding or clearing values does not run the layout again;
// call updateAgain afterwards.
void BaseLayoutProcess::pushLayoutValue(const sp::LayoutValue& value) {
    layout.acquireWriteSlot().values.push_back(value);
    layout.publish();
}

void BaseLayoutProcess::setLayoutValue(unsigned long index, const sp::LayoutValue& value) {
    auto& values = layout.acquireWriteSlot().values;
    // An index past the end changes nothing, though the layout still runs again.
    if (index < values.size())
        values[index] = value;
    layout.publish();
    updateForFrame(lastFrame.load());
}

void BaseLayoutProcess::clearLayout() {
    layout.acquireWriteSlot().values.clear();
    layout.publish();
}

void BaseLayoutProcess::setLayout(const sp::FlatLayoutData& data) {
    layout.store(data);
    updateForFrame(lastFrame.load());
}

sp::FlatLayoutData BaseLayoutProcess::getLayoutValues() {
    sp::FlatLayoutData copy = layout.acquireWriteSlot();
    layout.publish();
    return copy;
}

sp::Frame BaseLayoutProcess::innerFrame(const sp::Frame& frame) const {
    // The origin is the margins, not frame.x and frame.y, because element frames are relative to
    // this view. A 100-wide frame with margins 10 left and 5 right gives x 10, w 85.
    return {margins.left, margins.top, frame.w - margins.left - margins.right,
            frame.h - margins.top - margins.bottom};
}

void BaseLayoutProcess::layOutInLine(const sp::Frame& frame, const bool& horizontal) {
    if (delegate) {
        const sp::Frame inner = innerFrame(frame);
        const std::vector<float> sizes =
            layout.acquireWriteSlot().calculate(horizontal ? inner.w : inner.h, true);
        layout.publish();
        // Elements beyond the calculated sizes, or sizes beyond the elements, are skipped.
        const std::uint64_t count = std::min<std::uint64_t>(sizes.size(), delegate->getElementCount());
        float position = horizontal ? inner.x : inner.y;
        for (std::uint64_t i = 0; i < count; ++i) {
            sp::Frame element = inner;
            (horizontal ? element.x : element.y) = position;
            (horizontal ? element.w : element.h) = sizes[i];
            delegate->setElementFrame(i, element);
            // Elements follow each other without gaps: sizes 20 and 30 from x 10 place them at 10
            // and 30.
            position += sizes[i];
        }
    }
    lastFrame.store(frame);
}

void HorizontalLayoutProcess::updateForFrame(const sp::Frame& frame) {
    layOutInLine(frame, true);
}

void VerticalLayoutProcess::updateForFrame(const sp::Frame& frame) {
    layOutInLine(frame, false);
}

void StackLayoutProcess::updateForFrame(const sp::Frame& frame) {
    frameAllElements(frame);
    lastFrame.store(frame);
}

void StackLayoutProcess::frameAllElements(const sp::Frame& frame) {
    if (!delegate)
        return;
    const sp::Frame inner = innerFrame(frame);
    const std::uint64_t count = delegate->getElementCount();
    for (std::uint64_t i = 0; i < count; ++i)
        delegate->setElementFrame(i, inner);
}

void StackLayoutProcess::showOnly(std::uint64_t chosen) {
    if (!delegate)
        return;
    const std::uint64_t count = delegate->getElementCount();
    if (count == 0)
        return;
    // An index past the end shows the last element.
    chosen = std::min(chosen, count - 1);
    for (std::uint64_t j = 0; j < count; ++j)
        delegate->setElementVisible(j, j == chosen);
}

void StackLayoutProcess::displaySubviewAt(const std::size_t& i) {
    // Unlike showOnly, an index out of range here changes nothing.
    if (!delegate || i >= delegate->getElementCount())
        return;
    showOnly(i);
}

void StackLayoutProcess::displayAllSubviews() {
    if (!delegate)
        return;
    const std::uint64_t count = delegate->getElementCount();
    for (std::uint64_t j = 0; j < count; ++j)
        delegate->setElementVisible(j, true);
}

// The selecting stacks show their choice before framing: a hidden view ignores frames, so a
// newly chosen element would otherwise keep its old frame until the next pass.
template <bool byHeight>
void BaseSizeSelectingStackProcess<byHeight>::updateForFrame(const sp::Frame& frame) {
    const float extent = byHeight ? frame.h : frame.w;
    std::uint64_t k = 0;
    // k becomes one past the last threshold below the extent. Thresholds {300, 600} give element 0
    // up to 300, element 1 for 450 or 600, and element 2 for 700.
    for (std::size_t i = 0; i < thresholds.size(); ++i)
        if (extent > thresholds[i])
            k = i + 1;
    showOnly(k);
    frameAllElements(frame);
    lastFrame.store(frame);
}

template class BaseSizeSelectingStackProcess<false>;
template class BaseSizeSelectingStackProcess<true>;

void RatioSelectingStackProcess::updateForFrame(const sp::Frame& frame) {
    // With ratio 1, a frame 200 wide and 300 high shows element 1, and a frame 300 wide and 200
    // high shows element 0.
    showOnly(frame.h * ratio > frame.w ? 1 : 0);
    frameAllElements(frame);
    lastFrame.store(frame);
}

} // namespace sp
