#pragma once

#include "core/Notification.h"
#include "ui/DynamicViewModel.h"
#include "ui/LayoutValue.h"
#include "ui/LayoutView.h"
#include "ui/ScrollViewProcess.h"
#include "ui/ViewBase.h"
#include "ui/WidgetViewModels.h"

#include <memory>
#include <mutex>
#include <vector>

namespace sp {

// The common base of the dynamic view nodes.
class DynamicViewBase {};

namespace View {

class ScrollViewDynamic;

// A node of the dynamic view tree: it owns one inner view that covers it (a layout view or a
// leaf), its child nodes, which the inner layout view places, and a model with its kind, size
// and place in the parent. Built and changed on the message thread.
class DynamicV1 : public DynamicViewBase, public AbstractUI::ViewBase {
public:
    using Elements = std::vector<std::unique_ptr<DynamicV1>>;
    struct Implementations {
        std::unique_ptr<AbstractUI::StackLayoutView> stack;
        std::unique_ptr<AbstractUI::HorizontalLayoutView> horizontal;
        std::unique_ptr<AbstractUI::VerticalLayoutView> vertical;
        std::unique_ptr<AbstractUI::ViewBase> view;
        std::unique_ptr<ScrollViewDynamic> scroll;
        Elements elements;
        // Guards elements against readers on other threads.
        std::mutex mutex;
    };
    class Build;

    // A leaf node owning view; a null view gives an empty node.
    explicit DynamicV1(AbstractUI::ViewBase* view);
    ~DynamicV1() override;

    // The inner view always covers the node, at its origin.
    void setFrame(const sp::Frame& frame) override;
    // Takes the list over (children no longer in it are deleted), then hands every child to the
    // inner layout view in order with its size, re-applying the children's own lists.
    virtual void setElements(Elements elements);

    // The inner view by kind; a function-static empty view when there is none.
    AbstractUI::ViewBase& asView();
    // The inner view as a layout view; a function-static empty stack when the node has none.
    AbstractUI::LayoutViewCommon& asMutableLayoutView();

    ViewModel::Dynamic& getModel() const { return *_model; }
    // A copy of the child list's pointers, taken under the mutex.
    std::vector<DynamicV1*> getElements();
    std::size_t getElementCount();
    // The line that the node paints while debug painting is on.
    std::string debugText();

    void _setStack(std::unique_ptr<AbstractUI::StackLayoutView> view);
    void _setHorizontal(std::unique_ptr<AbstractUI::HorizontalLayoutView> view);
    void _setVertical(std::unique_ptr<AbstractUI::VerticalLayoutView> view);
    void _setScroll(std::unique_ptr<ScrollViewDynamic> view);
    void setDebugPaint(bool on) { _debugPaint = on; }

protected:
    // The list that End and get close the node with, taken out under the mutex.
    Elements takeElements();
    std::mutex& elementsMutex() { return _implementations.mutex; }
    // Only with elementsMutex held.
    const Elements& elementsLocked() const { return _implementations.elements; }

private:
    friend class ViewSequenceConverter;

    void updateFromSequence();
    // The current inner view, or null when its slot is empty.
    AbstractUI::ViewBase* innerView() const;
    AbstractUI::LayoutViewCommon* innerLayout() const;
    template <typename Install>
    void exchangeInnerView(std::uint8_t kind, Install install);
    void appendElement(std::unique_ptr<DynamicV1> element);

    std::unique_ptr<ViewModel::Dynamic> _model;
    Implementations _implementations;
    bool _debugPaint = false;
    // Set when the builder appends a child, cleared when the list is applied.
    bool _elementsPending = false;
    BasicSelector specialVisibilityFix;

public:
    // Rebuilds the children from the model's sequence text (ViewSequenceConverter, with the
    // makers of the calling thread's DefaultDynamicFactory). Nothing subscribes it; an owner
    // that describes a node by text subscribes it to the model's sequenceValue action, and
    // fires that on the message thread. Declared last, so it goes first.
    BasicSelector action_updateDataModel;
};

// Writes a tree of nodes as nested brackets: container steps open a node, leaf steps append to
// the open node, End closes it into its parent, get hands the root over.
class DynamicV1::Build {
public:
    Build();
    ~Build();
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;

    Build& Stack(const LayoutValue& size);
    // Shows the child whose index is the number of breakpoints the width exceeds.
    Build& WidthBreakpoints(const std::vector<float>& breakpoints, const LayoutValue& size);
    // Shows the second child while taller than wide, else the first.
    Build& RatioSelect(const LayoutValue& size);
    Build& Horizontal(const LayoutValue& size);
    Build& Vertical(const LayoutValue& size);
    // The only child is a container of two elements, a header and the section whose size the
    // model's flag opens and closes, animated.
    Build& Collapsible(ViewModel::CollapsibleView& model, const LayoutValue& size);
    // The one child is the scrolled content, sized from the model.
    Build& Scroll(ViewModel::ScrollViewDynamic& model, const LayoutValue& size);

    // Leaves take ownership of their views; with no open node the view is deleted.
    Build& Add(AbstractUI::ViewBase* view, const LayoutValue& size);
    Build& Spacer(const LayoutValue& size);
    // A horizontal line in a vertical node, a vertical line in a horizontal one, else empty space.
    Build& Line(const LayoutValue& size);
    // Applies the open node's children and closes it into its parent; the root stays open.
    Build& End();
    // Closes every open node and hands the root over (an empty node when nothing was built).
    DynamicV1* get();

private:
    Build& open(std::unique_ptr<DynamicV1> node, const LayoutValue& size);

    std::vector<std::unique_ptr<DynamicV1>> _stack;
};

} // namespace View
} // namespace sp
