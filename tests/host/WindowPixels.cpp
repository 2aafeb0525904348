// Kept apart from the host's main file: Xlib's macros (None, Bool, Status) clash with JUCE's.
// The hosted editor's content is a window of the plug-in's own, embedded into ours, so the
// host's renderer cannot draw it: what it shows is read back from the X server, and it is
// clicked through the server too, with events sent to it or with the server's own pointer.
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace tessolvik::test {
namespace {

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

} // namespace

std::vector<WindowBox> WindowChain(unsigned long window) {
    std::vector<WindowBox> chain;
    Connection x;
    if (x.display == nullptr)
        return chain;
    XSync(x.display, False);
    for (Window w = window; w != 0;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.display, w, &attributes) == 0)
            break;
        chain.push_back({w, attributes.width, attributes.height, attributes.map_state == IsViewable});
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x.display, w, &root, &parent, &children, &count) == 0)
            break;
        // Beside the content, JUCE keeps a 1x1 window for keyboard focus: follow the largest.
        w = 0;
        long largest = -1;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes child{};
            if (XGetWindowAttributes(x.display, children[i], &child) != 0 &&
                static_cast<long>(child.width) * child.height > largest) {
                largest = static_cast<long>(child.width) * child.height;
                w = children[i];
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    return chain;
}

Pixels ReadWindow(unsigned long window) {
    Pixels pixels;
    Connection x;
    if (x.display == nullptr)
        return pixels;
    XSync(x.display, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return pixels;
    // Only the part on the screen has contents to read.
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(x.display, window, attributes.root, 0, 0, &left, &top, &child);
    const int width = std::min(attributes.width, WidthOfScreen(attributes.screen) - left);
    const int height = std::min(attributes.height, HeightOfScreen(attributes.screen) - top);
    if (width <= 0 || height <= 0 || left < 0 || top < 0)
        return pixels;
    XImage* image = XGetImage(x.display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x2 = 0; x2 < width; ++x2)
            pixels.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x2)] =
                static_cast<std::uint32_t>(XGetPixel(image, x2, y) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

bool Click(unsigned long window, int x, int y) {
    const auto chain = WindowChain(window);
    if (chain.empty())
        return false;
    Connection x11;
    if (x11.display == nullptr)
        return false;
    const Window target = chain.back().window;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x11.display, target, &attributes) == 0)
        return false;
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(x11.display, target, attributes.root, x, y, &rootX, &rootY, &child);
    XEvent event{};
    XButtonEvent& button = event.xbutton;
    button.display = x11.display;
    button.window = target;
    button.root = attributes.root;
    button.x = x;
    button.y = y;
    button.x_root = rootX;
    button.y_root = rootY;
    button.button = Button1;
    button.same_screen = True;
    button.type = ButtonPress;
    XSendEvent(x11.display, target, True, ButtonPressMask, &event);
    button.type = ButtonRelease;
    button.state = Button1Mask;
    XSendEvent(x11.display, target, True, ButtonReleaseMask, &event);
    XSync(x11.display, False);
    return true;
}

bool HasRealPointer() {
    Connection x;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return x.display != nullptr && XTestQueryExtension(x.display, &eventBase, &errorBase, &major, &minor);
}

unsigned long DeepestWindow(unsigned long window) {
    const auto chain = WindowChain(window);
    return chain.empty() ? 0 : chain.back().window;
}

bool ScreenPointOf(unsigned long window, int x, int y, ScreenPoint& point) {
    const Window deepest = DeepestWindow(window);
    Connection x11;
    if (deepest == 0 || x11.display == nullptr)
        return false;
    Window child = 0;
    return XTranslateCoordinates(x11.display, deepest, DefaultRootWindow(x11.display), x, y, &point.x,
                                 &point.y, &child) != 0;
}

unsigned long WindowAt(ScreenPoint point) {
    Connection x;
    if (x.display == nullptr)
        return 0;
    Window at = DefaultRootWindow(x.display);
    int localX = point.x;
    int localY = point.y;
    // Down from the root, one mapped child at a time, to the deepest that holds the point.
    for (;;) {
        Window child = 0;
        if (XTranslateCoordinates(x.display, DefaultRootWindow(x.display), at, point.x, point.y, &localX,
                                  &localY, &child) == 0 ||
            child == 0)
            return at;
        at = child;
    }
}

ScreenPoint PointerPosition() {
    ScreenPoint point;
    Connection x;
    if (x.display == nullptr)
        return point;
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &point.x, &point.y, &windowX,
                  &windowY, &mask);
    return point;
}

void MovePointer(ScreenPoint point) {
    Connection x;
    if (x.display == nullptr)
        return;
    XTestFakeMotionEvent(x.display, -1, point.x, point.y, CurrentTime);
    XSync(x.display, False);
}

void ClickPointerAt(ScreenPoint point) {
    Connection x;
    if (x.display == nullptr)
        return;
    // Each sent on its own, as the hand's come: the crossing events first, the press right after.
    XTestFakeMotionEvent(x.display, -1, point.x, point.y, CurrentTime);
    XFlush(x.display);
    XTestFakeButtonEvent(x.display, Button1, True, CurrentTime);
    XFlush(x.display);
    XTestFakeButtonEvent(x.display, Button1, False, CurrentTime);
    XSync(x.display, False);
}

} // namespace tessolvik::test
