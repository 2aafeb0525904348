#pragma once

#include "ui/Frame.h"
#include "ui/LayoutValue.h"
#include "ui/ValueWithRate.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace sp {

// What a layout process needs of the view whose elements it places.
class ILayoutProcessDelegate {
public:
    virtual ~ILayoutProcessDelegate() = default;
    virtual std::uint64_t getElementCount() = 0;
    virtual void setElementVisible(const std::uint64_t& index, const bool& visible) = 0;
    virtual void setElementFrame(const std::uint64_t& index, const sp::Frame& frame) = 0;
};

// Turns a frame and a list of layout values into one frame per element. Elements are placed
// relative to the laid-out view, inside its margins.
class BaseLayoutProcess {
public:
    BaseLayoutProcess() = default;
    BaseLayoutProcess(const BaseLayoutProcess&) = delete;
    BaseLayoutProcess& operator=(const BaseLayoutProcess&) = delete;
    virtual ~BaseLayoutProcess() = default;

    // Lays the elements out in frame and remembers it as the last frame.
    virtual void updateForFrame(const sp::Frame& frame) = 0;

    // Attaches the delegate and lays out in the last frame.
    void setDelegate(ILayoutProcessDelegate& d);
    void updateAgain();
    // Takes effect at the next pass.
    void setMargins(const sp::Margins& m);

    void pushLayoutValue(const sp::LayoutValue& value);
    // Replaces entry index when it exists, then lays out again in any case.
    void setLayoutValue(unsigned long index, const sp::LayoutValue& value);
    void clearLayout();
    // Hands the whole list over without waiting (it may be dropped), then lays out again.
    void setLayout(const sp::FlatLayoutData& data);

    ILayoutProcessDelegate* getDelegate() const { return delegate; }
    sp::Margins getMargins() const { return margins; }
    sp::Frame getLastFrame() const { return lastFrame.load(); }
    sp::FlatLayoutData getLayoutValues();

protected:
    sp::Frame innerFrame(const sp::Frame& frame) const;
    // Sizes the elements one after another along x (horizontal) or y by their layout values,
    // each taking the whole inner extent across.
    void layOutInLine(const sp::Frame& frame, const bool& horizontal);

    ILayoutProcessDelegate* delegate = nullptr;
    // Nothing takes from this hand-over: its state serves as a short lock around the list,
    // which lives in the write slot.
    sp::ValueWithRate<sp::FlatLayoutData> layout{3};
    sp::Margins margins;
    std::atomic<sp::Frame> lastFrame{sp::Frame{}};
};

// Elements side by side from left to right, sized by their layout values.
class HorizontalLayoutProcess : public BaseLayoutProcess {
public:
    void updateForFrame(const sp::Frame& frame) override;
};

// Elements from top to bottom, sized by their layout values.
class VerticalLayoutProcess : public BaseLayoutProcess {
public:
    void updateForFrame(const sp::Frame& frame) override;
};

// Every element gets the whole inner frame; the owner chooses which ones show.
class StackLayoutProcess : public BaseLayoutProcess {
public:
    void updateForFrame(const sp::Frame& frame) override;

    // Shows element i alone; nothing happens when i is not an element.
    void displaySubviewAt(const std::size_t& i);
    void displayAllSubviews();

protected:
    void frameAllElements(const sp::Frame& frame);
    // Shows element `chosen` alone, clamped to the last element.
    void showOnly(std::uint64_t chosen);
};

// A stack that shows one element chosen by the frame's width (or, with byHeight, its height):
// the element whose index is the number of thresholds exceeded, clamped to the last element.
template <bool byHeight>
class BaseSizeSelectingStackProcess : public StackLayoutProcess {
public:
    explicit BaseSizeSelectingStackProcess(std::vector<float> thresholdList)
        : thresholds(std::move(thresholdList)) {}

    void updateForFrame(const sp::Frame& frame) override;

    const std::vector<float> thresholds;
};

extern template class BaseSizeSelectingStackProcess<false>;
extern template class BaseSizeSelectingStackProcess<true>;

// A stack that shows its second element when the frame is taller than `ratio` allows
// (height * ratio > width), else its first.
class RatioSelectingStackProcess : public StackLayoutProcess {
public:
    void updateForFrame(const sp::Frame& frame) override;

    float ratio = 1.0f;
};

} // namespace sp
