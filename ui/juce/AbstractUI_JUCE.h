#pragma once

#include "core/Bindings.h"
#include "ui/Liveness.h"
#include "ui/ViewBase.h"
#include "ui/juce/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace AbstractUI {

// How the JUCE bridge draws a view; a view keeps it in its implementation context. A view
// without one is drawn as nothing and its component only hosts its children.
struct JUCEImplementation {
    // Called once with the view's component when the bridge is built, e.g. to add a JUCE
    // component of the view's own as a child.
    std::function<void(juce::Component&)> fnInit = [](juce::Component&) {};
    std::function<void(juce::Component&, juce::Graphics&)> fnPaint = [](juce::Component&, juce::Graphics&) {};
};

// A float truncated toward zero; not-a-number gives 0 and values beyond ±2^21 are limited to it,
// so the conversion is always defined and JUCE's sums of such values stay within int.
int TruncateToInt(double value);

// A frame as whole-pixel bounds, each value truncated toward zero; none when a value is not
// finite.
std::optional<juce::Rectangle<int>> TruncatedBounds(const sp::Frame& frame);

// The JUCE side of one view: a component that takes its bounds, visibility and mouse
// interception from the view, draws through the view's JUCEImplementation, turns mouse events
// into hits and mirrors the view's sub-views as child components, one bridge each.
//
// All JUCE work runs on the message thread: the callbacks the bridge installs in its view post
// themselves there when called elsewhere. Once the bridge is destroyed they do nothing, and
// neither does work they posted; the bridge in turn leaves its view alone once the view is gone.
class AbstractUIComponent : public juce::Component {
public:
    // Throws std::invalid_argument for a null view.
    explicit AbstractUIComponent(ViewBase* view);
    ~AbstractUIComponent() override;

    // The view this component mirrors.
    ViewBase& getView() const { return *_view; }

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void attach(std::unique_lock<std::mutex> dataLock);
    void applyGeometry(bool notifyData);
    void addSubView(ViewBase& subView);
    void removeSubView(ViewBase& subView);
    void followVisibility();
    void followSubViewVisibility();
    void removeSubViewComponents();
    // Runs work on the message thread while both this bridge and its view exist.
    void onMessageThread(std::function<void()> work);
    sp::Hit hitAt(const juce::MouseEvent& event) const;
    // Moves the event's contact, when the view holds it, and tells the view; the contact's id
    // while the view still holds it afterwards.
    std::optional<std::uint64_t> moveHeldHit(const juce::MouseEvent& event);
    bool viewAlive() const { return _viewToken.alive(); }

    ViewBase* const _view;
    const Liveness::Token _viewToken;
    JUCEImplementation _implementation;
    // Mirrors of the sub-views, by sub-view; message thread only.
    std::unordered_map<const ViewBase*, std::unique_ptr<AbstractUIComponent>> _children;
    Liveness _liveness;
    // Requests from other threads, one waiting post each at most. The view's callbacks share the
    // first two and may outlive the bridge, so their work asks the bridge's liveness first.
    const std::shared_ptr<CoalescedHop> _repaint;
    const std::shared_ptr<CoalescedHop> _geometry;
    CoalescedHop _followVisibility;
    CoalescedHop _removeSubViewComponents;
    CoalescedHop _followSubViewVisibility;
    sp::ConnectTo action_VisibilityChanged;
    sp::ConnectTo action_All;
    sp::ConnectTo action_SubViewVisibilityChanged;
};

} // namespace AbstractUI
