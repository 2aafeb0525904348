/*
 * Builds and maintains the dynamic view tree. Each DynamicV1 node owns one inner view, chosen by
 * the model's kind, which covers its frame. It also owns a list of child nodes whose inner views
 * the inner layout places in list order with their sizes. appendElement only marks that list
 * pending, and setElements applies it when End, get or the sequence converter call it. Build keeps
 * a stack of open nodes: containers are pushed, leaves go to the top node, and End applies the top
 * node and appends it to the node below; updateFromSequence rebuilds a node's children from its
 * model's text instead.
 */
#include "ui/juce/V_DynamicView.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/Lines.h"
#include "ui/juce/V_DynamicCollapsibleView.h"
#include "ui/juce/V_DynamicViewFactory.h"
#include "ui/juce/V_ScrollView.h"

namespace sp {
namespace View {

namespace {

// Shared by every node with no inner view, so asView can return a reference instead of null.
AbstractUI::ViewBase& DummyView() {
    static AbstractUI::ViewBase dummy;
    return dummy;
}

} // namespace

DynamicV1::DynamicV1(AbstractUI::ViewBase* view)
    : _model(std::make_unique<ViewModel::Dynamic>()),
      specialVisibilityFix([this] {
          // Forwards visibility changes of the inner view to this node; the check skips the
          // forward if the inner view is ever the node itself.
          if (innerView() != this)
              subViewVisibilityChanged();
      }),
      action_updateDataModel([this] { updateFromSequence(); }) {
    // Every node starts as kind View with view in that slot; with a null view innerView stays
    // null, so nothing is attached and no frame is set.
    exchangeInnerView(ViewModel::Dynamic::View, [&] { _implementations.view.reset(view); });
    AbstractUI::JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        // Draws only while debug painting is on; otherwise the component paints nothing of its
        // own.
        if (!_debugPaint)
            return;
        g.fillAll(juce::Colours::orange);
        g.setColour(juce::Colours::white);
        g.setFont(18.0f);
        g.drawText(debugText(), c.getLocalBounds(), juce::Justification::centred, true);
    };
    setImplementationContext(implementation);
}

DynamicV1::~DynamicV1() = default;

AbstractUI::ViewBase* DynamicV1::innerView() const {
    switch (_model->kind) {
    case ViewModel::Dynamic::View:
        return _implementations.view.get();
    case ViewModel::Dynamic::Stack:
        return _implementations.stack.get();
    case ViewModel::Dynamic::Horizontal:
        return _implementations.horizontal.get();
    case ViewModel::Dynamic::Vertical:
        return _implementations.vertical.get();
    case ViewModel::Dynamic::Scroll:
        return _implementations.scroll.get();
    // A kind outside these five gives null, which asView, innerLayout and exchangeInnerView all
    // treat as having no inner view.
    default:
        return nullptr;
    }
}

AbstractUI::LayoutViewCommon* DynamicV1::innerLayout() const {
    // Kinds below Stack have no layout; the cast below relies on every slot for Stack, Horizontal,
    // Vertical and Scroll holding a LayoutViewCommon subclass.
    if (_model->kind < ViewModel::Dynamic::Stack)
        return nullptr;
    return static_cast<AbstractUI::LayoutViewCommon*>(innerView());
}

AbstractUI::ViewBase& DynamicV1::asView() {
    AbstractUI::ViewBase* inner = innerView();
    return inner != nullptr ? *inner : DummyView();
}

AbstractUI::LayoutViewCommon& DynamicV1::asMutableLayoutView() {
    // One empty stack shared by every node without a layout, so changes made through it land on
    // that shared object.
    static AbstractUI::StackLayoutView dummy;
    AbstractUI::LayoutViewCommon* layout = innerLayout();
    return layout != nullptr ? *layout : dummy;
}

// The empty node has no inner view at all, rather than a shared dummy: a view shared between
// trees would be framed, shown and bridged by all of them.
template <typename Install>
void DynamicV1::exchangeInnerView(std::uint8_t kind, Install install) {
    // The old view is detached and unsubscribed but stays owned by its slot; only a later install
    // into that same slot deletes it.
    if (AbstractUI::ViewBase* old = innerView()) {
        specialVisibilityFix.unsubscribeFrom(old->visibilityChanged);
        removeSubViewBase(*old);
    }
    install();
    // The kind changes only after install, so innerView above still found the old view and below
    // finds the new one.
    _model->kind = kind;
    if (AbstractUI::ViewBase* inner = innerView()) {
        addSubViewBase(*inner);
        const sp::Frame frame = getFrame();
        // The new inner view takes the node's current size at the origin, so a node framed before
        // its kind was set is covered at once.
        inner->setFrame({0.0f, 0.0f, frame.w, frame.h});
        specialVisibilityFix.subscribeWithoutUpdateTo(inner->visibilityChanged);
    }
}

void DynamicV1::_setStack(std::unique_ptr<AbstractUI::StackLayoutView> view) {
    exchangeInnerView(ViewModel::Dynamic::Stack, [&] { _implementations.stack = std::move(view); });
}

void DynamicV1::_setHorizontal(std::unique_ptr<AbstractUI::HorizontalLayoutView> view) {
    exchangeInnerView(ViewModel::Dynamic::Horizontal, [&] { _implementations.horizontal = std::move(view); });
}

void DynamicV1::_setVertical(std::unique_ptr<AbstractUI::VerticalLayoutView> view) {
    exchangeInnerView(ViewModel::Dynamic::Vertical, [&] { _implementations.vertical = std::move(view); });
}

void DynamicV1::_setScroll(std::unique_ptr<ScrollViewDynamic> view) {
    exchangeInnerView(ViewModel::Dynamic::Scroll, [&] { _implementations.scroll = std::move(view); });
}

void DynamicV1::setFrame(const sp::Frame& frame) {
    AbstractUI::ViewBase::setFrame(frame);
    if (AbstractUI::ViewBase* inner = innerView())
        inner->setFrame({0.0f, 0.0f, frame.w, frame.h});
}

void DynamicV1::setElements(Elements elements) {
    AbstractUI::LayoutViewCommon* layout = innerLayout();
    if (layout != nullptr) {
        // The layout drops the old children's views and sizes before the list swap below can
        // delete those children.
        layout->removeAllSubviewBases();
        if (auto* process = layout->getLayoutProcess())
            process->clearLayout();
    }
    Elements previous;
    {
        std::lock_guard<std::mutex> lock(_implementations.mutex);
        previous = std::move(_implementations.elements);
        _implementations.elements = std::move(elements);
    }
    // Children not carried into the new list are deleted here, outside the lock.
    previous.clear();
    _elementsPending = false;

    const Elements& children = _implementations.elements;
    for (std::size_t i = 0; i < children.size(); ++i) {
        DynamicV1& child = *children[i];
        child._model->parent = _model.get();
        // The layout process gets sizes in the same order as the views, one per child that has an
        // inner view; a child without one gets neither a place nor a size.
        child._model->index = i;
        // A node without a layout keeps its children but shows none of them.
        if (layout != nullptr) {
            if (AbstractUI::ViewBase* childView = child.innerView()) {
                layout->addSubViewBase(*childView);
                if (auto* process = layout->getLayoutProcess())
                    process->pushLayoutValue(child._model->size);
            }
        }
        // An applied list stays stored, so a child applied earlier is applied again: taking its
        // list leaves it empty, setElements deletes nothing and re-adds the same views to the
        // child's layout, recursing down the tree.
        if (child.getElementCount() > 0)
            child.setElements(child.takeElements());
    }
}

// The inner view leaves the node while its children are replaced and comes back afterwards, so
// that a bridge mirrors the new subtree afresh.
void DynamicV1::updateFromSequence() {
    AbstractUI::ViewBase* inner = innerView();
    if (inner != nullptr) {
        specialVisibilityFix.unsubscribeFrom(inner->visibilityChanged);
        removeSubViewBase(*inner);
    }
    DynamicViewSequence sequence;
    // A fresh converter starts at position 0 of the parsed text and replaces this node's children;
    // an unknown name leaves the node with none.
    sequence.fromString(_model->sequenceValue.value);
    ViewSequenceConverter converter;
    converter._process(*this, sequence);
    if (inner != nullptr) {
        addSubViewBase(*inner);
        const sp::Frame frame = getFrame();
        // Re-attached with the node's current size, as exchangeInnerView does.
        inner->setFrame({0.0f, 0.0f, frame.w, frame.h});
        specialVisibilityFix.subscribeWithoutUpdateTo(inner->visibilityChanged);
    }
}

DynamicV1::Elements DynamicV1::takeElements() {
    std::lock_guard<std::mutex> lock(_implementations.mutex);
    // Moving out leaves the stored list empty, so getElementCount gives 0 until children are set
    // or appended again.
    return std::move(_implementations.elements);
}

void DynamicV1::appendElement(std::unique_ptr<DynamicV1> element) {
    std::lock_guard<std::mutex> lock(_implementations.mutex);
    _implementations.elements.push_back(std::move(element));
    // Marks the list as unapplied; only get checks this flag, and only on the root.
    _elementsPending = true;
}

std::vector<DynamicV1*> DynamicV1::getElements() {
    std::lock_guard<std::mutex> lock(_implementations.mutex);
    // The pointers stay valid only while the nodes remain in this node's list.
    std::vector<DynamicV1*> result;
    result.reserve(_implementations.elements.size());
    for (const auto& element : _implementations.elements)
        result.push_back(element.get());
    return result;
}

std::size_t DynamicV1::getElementCount() {
    std::lock_guard<std::mutex> lock(_implementations.mutex);
    return _implementations.elements.size();
}

std::string DynamicV1::debugText() {
    return ViewModel::DynamicDebugText(_model.get(), getElementCount(), getSubViewBases().size());
}

DynamicV1::Build::Build() = default;

DynamicV1::Build::~Build() = default;

DynamicV1::Build& DynamicV1::Build::open(std::unique_ptr<DynamicV1> node, const LayoutValue& size) {
    node->_model->size = size;
    // The container is only pushed here; it joins the node below when End closes it. For example,
    // Stack(a).Vertical(b) leaves two open nodes, and End appends the vertical node to the stack
    // node.
    _stack.push_back(std::move(node));
    return *this;
}

DynamicV1::Build& DynamicV1::Build::Stack(const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setStack(std::make_unique<AbstractUI::StackLayoutView>());
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::WidthBreakpoints(const std::vector<float>& breakpoints,
                                                     const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setStack(std::make_unique<AbstractUI::HorizontalSizeSelectingStackView>(breakpoints));
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::RatioSelect(const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setStack(std::make_unique<AbstractUI::RatioSelectingStackView>());
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::Horizontal(const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setHorizontal(std::make_unique<AbstractUI::HorizontalLayoutView>());
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::Vertical(const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setVertical(std::make_unique<AbstractUI::VerticalLayoutView>());
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::Collapsible(ViewModel::CollapsibleView& model, const LayoutValue& size) {
    auto node = std::make_unique<DynamicCollapsibleView>(model);
    node->_setStack(std::make_unique<AbstractUI::StackLayoutView>());
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::Scroll(ViewModel::ScrollViewDynamic& model, const LayoutValue& size) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    node->_setScroll(std::make_unique<ScrollViewDynamic>(model));
    return open(std::move(node), size);
}

DynamicV1::Build& DynamicV1::Build::Add(AbstractUI::ViewBase* view, const LayoutValue& size) {
    // Ownership is taken first, so a view added with no open node is deleted when owned goes out
    // of scope.
    std::unique_ptr<AbstractUI::ViewBase> owned(view);
    if (_stack.empty())
        return *this;
    if (owned == nullptr)
        owned = std::make_unique<AbstractUI::ViewBase>();
    auto node = std::make_unique<DynamicV1>(owned.release());
    node->_model->size = size;
    // The leaf joins the open node's pending list and shows only once End or get applies that
    // list.
    _stack.back()->appendElement(std::move(node));
    return *this;
}

DynamicV1::Build& DynamicV1::Build::Spacer(const LayoutValue& size) {
    return Add(new AbstractUI::ViewBase(), size);
}

DynamicV1::Build& DynamicV1::Build::Line(const LayoutValue& size) {
    if (_stack.empty())
        return *this;
    // Chosen by the open node's kind, so a Line inside a Stack or Scroll is blank space.
    switch (_stack.back()->_model->kind) {
    case ViewModel::Dynamic::Vertical:
        return Add(new AbstractUI::View::HLine(), size);
    case ViewModel::Dynamic::Horizontal:
        return Add(new AbstractUI::View::VLine(), size);
    default:
        return Add(new AbstractUI::ViewBase(), size);
    }
}

DynamicV1::Build& DynamicV1::Build::End() {
    if (_stack.empty())
        return *this;
    DynamicV1& node = *_stack.back();
    // The open node's list is applied first, so its children are laid out before it enters its
    // parent's list.
    node.setElements(node.takeElements());
    // With one node left it is the root: it stays on the stack, applied, for get to hand over.
    if (_stack.size() >= 2) {
        std::unique_ptr<DynamicV1> closed = std::move(_stack.back());
        _stack.pop_back();
        _stack.back()->appendElement(std::move(closed));
    }
    return *this;
}

DynamicV1* DynamicV1::Build::get() {
    // With nothing built, an empty node becomes the root.
    if (_stack.empty())
        _stack.push_back(std::make_unique<DynamicV1>(nullptr));
    while (_stack.size() > 1)
        End();
    DynamicV1& root = *_stack.back();
    // Applies leaves added to the root after its last End, or a root never closed, as in
    // Vertical(s).Add(a, x).get().
    if (root._elementsPending)
        root.setElements(root.takeElements());
    // The caller owns the returned root; the builder is left empty, so a further get yields a new
    // empty node.
    DynamicV1* result = _stack.back().release();
    _stack.clear();
    return result;
}

} // namespace View
} // namespace sp
