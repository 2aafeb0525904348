#pragma once

#include <cstdint>
#include <vector>

namespace tessolvik::test {

struct WindowBox {
    unsigned long window = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

/// The window and, one level down each time, its largest child: for a hosted editor, the
/// host's window, the embedding window and the plug-in's own window.
std::vector<WindowBox> WindowChain(unsigned long window);

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row
};

/// A left click at (x, y) of the window, sent to the deepest window of its chain (the plug-in's
/// own) as press and release events, as the X server delivers a pointer's. False if there is no
/// such window.
bool Click(unsigned long window, int x, int y);

/// What the window shows on the screen now, children included; empty if it is not showing.
Pixels ReadWindow(unsigned long window);

/// The X server's own pointer, moved and pressed through its XTEST extension: the server then
/// sends every window the crossing, motion and button events a user's hand would, to the
/// window on top at the pointer, and no window gets an event sent to it alone.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

/// False without a display or without the extension.
bool HasRealPointer();

/// Where (x, y) of the deepest window of the window's chain (a hosted editor's: the plug-in's
/// own window) lies on the screen.
bool ScreenPointOf(unsigned long window, int x, int y, ScreenPoint& point);

/// The deepest window of the window's chain, as WindowChain follows it.
unsigned long DeepestWindow(unsigned long window);

/// The deepest window on top at the screen point, whichever program it belongs to.
unsigned long WindowAt(ScreenPoint point);

ScreenPoint PointerPosition();
void MovePointer(ScreenPoint point);
/// The pointer moved to the point and its left button pressed and released there at once, each
/// sent as soon as the one before, as a quick hand clicks on arriving.
void ClickPointerAt(ScreenPoint point);

} // namespace tessolvik::test
