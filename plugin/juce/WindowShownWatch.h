#pragma once

// Whether a component's window can be seen, as the window system has it. A host that closes a
// plug-in's window often only hides it (unmaps its own X window, or the window manager does
// when it is minimised) and keeps the editor alive for the session; nothing in JUCE's
// components changes then. So the watch follows the X windows themselves: the component's own
// window and every window that holds it, up to the root, each mapped. It asks the X server
// only when one of them is mapped, unmapped, reparented or destroyed (events on a connection
// of its own, which the message thread's run loop serves), never on a timer.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessolvik {

class WindowShownWatch : private juce::ComponentMovementWatcher {
public:
    /// Message thread. changed is called on the message thread with the new answer whenever
    /// it changes; never from the constructor or the destructor. The component must outlive
    /// the watch.
    WindowShownWatch(juce::Component& component, std::function<void(bool)> changed);
    ~WindowShownWatch() override;
    WindowShownWatch(const WindowShownWatch&) = delete;
    WindowShownWatch& operator=(const WindowShownWatch&) = delete;

    /// Message thread. The component and its parents are visible, the top one has a window on
    /// the desktop, and that window and all that hold it are mapped.
    bool shown() const { return _shown; }

    /// Message thread. Asks again at once; for a caller that knows better than the events.
    void update();

private:
    struct XWatch;
    friend struct XWatch;

    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    void componentVisibilityChanged(juce::Component&) override;
    void componentMovedOrResized(bool, bool) override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;

    /// Whether the component can be seen now.
    bool ask();
    /// The native window the watch follows, 0 for none.
    void follow(void* window);

    juce::Component& _component;
    std::function<void(bool)> _changed;
    void* _window = nullptr;
    bool _shown = false;
};

} // namespace tessolvik
