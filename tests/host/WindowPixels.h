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

} // namespace tessolvik::test
