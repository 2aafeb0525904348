// JUCE declares its X window system only to files that ask for Xlib's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/juce/WindowShownWatch.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tessolvik {

namespace {

/// The component and its parents visible, the top one in a window of its own.
bool VisibleUpToDesktop(const juce::Component& component) {
    for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent()) {
        if (!c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop() && c->getPeer() != nullptr;
    }
    return false;
}

} // namespace

#if JUCE_LINUX || JUCE_BSD

// One connection of the process's own to the X server, open while any watch follows a window.
// Its own, so that the events it selects on the host's windows reach it and nothing else, and
// so that its questions never take events off JUCE's connection. Message thread only.
struct WindowShownWatch::XWatch {
    static XWatch* instance;

    static XWatch& Use(WindowShownWatch& watch) {
        if (instance == nullptr)
            instance = new XWatch();
        instance->watches.push_back(&watch);
        return *instance;
    }

    static void Release(WindowShownWatch& watch) {
        if (instance == nullptr)
            return;
        auto& watches = instance->watches;
        watches.erase(std::remove(watches.begin(), watches.end(), &watch), watches.end());
        if (watches.empty()) {
            delete instance;
            instance = nullptr;
        }
    }

    XWatch() {
        const char* name = std::getenv("DISPLAY");
        display = x->xOpenDisplay(name != nullptr && *name != 0 ? name : ":0");
        if (display == nullptr)
            return;
        root = x->xRootWindow(display, x->xDefaultScreen(display));
        juce::LinuxEventLoop::registerFdCallback(x->xConnectionNumber(display), [this](int) { serve(); });
    }

    ~XWatch() {
        if (display == nullptr)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(x->xConnectionNumber(display));
        x->xCloseDisplay(display);
    }

    /// Errors of this connection's requests (a host window destroyed meanwhile) are expected
    /// and ignored; anyone else's go to the handler that was there.
    struct IgnoredErrors {
        explicit IgnoredErrors(::Display* d) {
            ours = d;
            previous = juce::X11Symbols::getInstance()->xSetErrorHandler(&Handle);
        }
        ~IgnoredErrors() {
            juce::X11Symbols::getInstance()->xSync(ours, False);
            juce::X11Symbols::getInstance()->xSetErrorHandler(previous);
            ours = nullptr;
        }
        static int Handle(::Display* d, XErrorEvent* error) {
            if (d == ours)
                return 0;
            return previous != nullptr ? previous(d, error) : 0;
        }
        static inline ::Display* ours = nullptr;
        static inline XErrorHandler previous = nullptr;
    };

    /// Map, unmap, reparenting and destruction of the window and every window above it come to
    /// this connection from now on.
    void select(::Window window) {
        if (display == nullptr || window == 0)
            return;
        const IgnoredErrors quiet(display);
        for (::Window w = window; w != 0 && w != root;) {
            x->xSelectInput(display, w, StructureNotifyMask);
            ::Window rootReturn = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (x->xQueryTree(display, w, &rootReturn, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                x->xFree(children);
            w = parent;
        }
    }

    /// The window and all that hold it are mapped. Without a connection, nothing says otherwise.
    bool viewable(::Window window) {
        if (display == nullptr)
            return true;
        if (window == 0)
            return false;
        XWindowAttributes attributes{};
        Status status = 0;
        {
            const IgnoredErrors quiet(display);
            status = x->xGetWindowAttributes(display, window, &attributes);
        }
        return status != 0 && attributes.map_state == IsViewable;
    }

    /// Takes every event waiting, and asks the watches again when a window was mapped or
    /// unmapped. Their questions may bring more events into Xlib's queue, where the
    /// descriptor no longer shows them: looked at again until none wait.
    void serve() {
        if (display == nullptr || serving)
            return;
        serving = true;
        for (;;) {
            bool changed = false;
            bool moved = false;
            while (x->xPending(display) > 0) {
                XEvent event{};
                x->xNextEvent(display, &event);
                switch (event.type) {
                case MapNotify:
                case UnmapNotify:
                    changed = true;
                    break;
                case ReparentNotify:
                case DestroyNotify:
                    changed = moved = true;
                    break;
                default:
                    break;
                }
            }
            if (!changed)
                break;
            const std::vector<WindowShownWatch*> now = watches;
            for (WindowShownWatch* watch : now) {
                if (std::find(watches.begin(), watches.end(), watch) == watches.end())
                    continue;
                if (moved)
                    select(reinterpret_cast<::Window>(watch->_window));
                watch->update();
            }
        }
        serving = false;
    }

    juce::X11Symbols* const x = juce::X11Symbols::getInstance();
    ::Display* display = nullptr;
    ::Window root = 0;
    std::vector<WindowShownWatch*> watches;
    bool serving = false;
};

WindowShownWatch::XWatch* WindowShownWatch::XWatch::instance = nullptr;

#else

struct WindowShownWatch::XWatch {};

#endif

WindowShownWatch::WindowShownWatch(juce::Component& component, std::function<void(bool)> changed)
    : juce::ComponentMovementWatcher(&component), _component(component), _changed(std::move(changed)) {
    auto* peer = component.getPeer();
    follow(peer != nullptr ? peer->getNativeHandle() : nullptr);
    _shown = ask();
}

WindowShownWatch::~WindowShownWatch() {
    follow(nullptr);
}

void WindowShownWatch::follow(void* window) {
#if JUCE_LINUX || JUCE_BSD
    if (window == _window)
        return;
    if (_window != nullptr)
        XWatch::Release(*this);
    _window = window;
    if (_window != nullptr)
        XWatch::Use(*this).select(reinterpret_cast<::Window>(_window));
#else
    _window = window;
#endif
}

bool WindowShownWatch::ask() {
    bool shown = VisibleUpToDesktop(_component);
#if JUCE_LINUX || JUCE_BSD
    if (shown && XWatch::instance != nullptr) {
        shown = XWatch::instance->viewable(reinterpret_cast<::Window>(_window));
        // What the question brought in is served now.
        XWatch::instance->serve();
    }
#endif
    return shown;
}

void WindowShownWatch::update() {
    const bool shown = ask();
    if (shown == _shown)
        return;
    _shown = shown;
    if (_changed)
        _changed(shown);
}

void WindowShownWatch::componentPeerChanged() {
    auto* peer = _component.getPeer();
    follow(peer != nullptr ? peer->getNativeHandle() : nullptr);
    update();
}

void WindowShownWatch::componentVisibilityChanged(juce::Component&) {
    update();
}

} // namespace tessolvik
