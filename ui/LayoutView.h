#pragma once

#include "ui/LayoutProcess.h"
#include "ui/LayoutValue.h"
#include "ui/ViewBase.h"

#include <memory>
#include <vector>

namespace AbstractUI {

// A view that lets its layout process place and show its sub-views (the process's elements,
// matched with its layout values by position).
class LayoutViewCommon : public ViewBase, private sp::ILayoutProcessDelegate {
public:
    ~LayoutViewCommon() override;

    // The tree operation, then a new pass in the last frame.
    void addSubViewBase(ViewBase& view) override;
    void removeSubViewBase(ViewBase& view) override;
    void removeAllSubviewBases() override;
    // Lays the sub-views out in frame even while this view is hidden (its own frame then keeps
    // its old value).
    void setFrame(const sp::Frame& frame) override;

    std::uint64_t getElementCount() override;
    // Both throw std::out_of_range for an index that is not a sub-view.
    void setElementVisible(const std::uint64_t& index, const bool& visible) override;
    void setElementFrame(const std::uint64_t& index, const sp::Frame& frame) override;

    sp::BaseLayoutProcess* getLayoutProcess() const { return _process.get(); }

protected:
    // A view without a process until setLayoutProcess is called.
    LayoutViewCommon();
    explicit LayoutViewCommon(std::unique_ptr<sp::BaseLayoutProcess> process);

    // Owns the process and attaches it, which lays out in its last frame.
    void setLayoutProcess(std::unique_ptr<sp::BaseLayoutProcess> process);

private:
    std::unique_ptr<sp::BaseLayoutProcess> _process;
};

// Every sub-view gets the whole frame less the margins; the owner chooses which ones show.
class StackLayoutView : public LayoutViewCommon {
public:
    StackLayoutView();

    sp::StackLayoutProcess& getStackLayoutProcess() const;

protected:
    explicit StackLayoutView(std::unique_ptr<sp::StackLayoutProcess> process);
};

// A stack that shows the sub-view whose index is the number of width thresholds exceeded.
class HorizontalSizeSelectingStackView : public StackLayoutView {
public:
    explicit HorizontalSizeSelectingStackView(std::vector<float> thresholds);
};

// A stack that shows its second sub-view when taller than wide, else its first.
class RatioSelectingStackView : public StackLayoutView {
public:
    RatioSelectingStackView();
};

class HorizontalLayoutView : public LayoutViewCommon {
public:
    HorizontalLayoutView();
};

class VerticalLayoutView : public LayoutViewCommon {
public:
    VerticalLayoutView();
};

// An empty sub-view that takes `size` of a layout view's space.
class AddSpacer : private ViewBase {
public:
    AddSpacer(LayoutViewCommon* layout, const sp::LayoutValue& size);
};

} // namespace AbstractUI
