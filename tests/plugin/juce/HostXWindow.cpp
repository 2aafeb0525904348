// Apart from JUCE's headers: Xlib's macros (None, Bool, Status) clash with them.
#include "HostXWindow.h"

#include <X11/Xlib.h>

namespace tessolvik::test {

// Impl keeps the Xlib types out of the header. display stays null when no X server could be
// opened, and each method below checks it first.
struct HostXWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
};

HostXWindow::HostXWindow() : _impl(std::make_unique<Impl>()) {
    _impl->display = XOpenDisplay(nullptr);
    // On failure window stays 0, so handle() returns nullptr.
    if (_impl->display == nullptr)
        return;
    const int screen = DefaultScreen(_impl->display);
    _impl->window =
        XCreateSimpleWindow(_impl->display, RootWindow(_impl->display, screen), 0, 0, 932, 430, 0,
                            BlackPixel(_impl->display, screen), BlackPixel(_impl->display, screen));
    map();
}

HostXWindow::~HostXWindow() {
    if (_impl->display == nullptr)
        return;
    // The window is destroyed before its connection closes, since XDestroyWindow needs the open
    // display.
    XDestroyWindow(_impl->display, _impl->window);
    XCloseDisplay(_impl->display);
}

void* HostXWindow::handle() const {
    // Window is an integer XID; 0 becomes a null pointer.
    return reinterpret_cast<void*>(_impl->window);
}

void HostXWindow::map() {
    if (_impl->display == nullptr)
        return;
    XMapWindow(_impl->display, _impl->window);
    // XSync waits until the server has handled the request, keeping queued events (False).
    XSync(_impl->display, False);
}

void HostXWindow::unmap() {
    if (_impl->display == nullptr)
        return;
    XUnmapWindow(_impl->display, _impl->window);
    XSync(_impl->display, False);
}

} // namespace tessolvik::test
