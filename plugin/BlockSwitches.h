#pragma once

namespace tessolvik {

/// The switches that decide what a block records, read once when the host's block is
/// processed. They travel with the block to the thread that records it, so that a switch set
/// between two blocks acts on the later one, however far behind that thread is.
struct BlockSwitches {
    /// A clear request, taken by this block.
    bool clear = false;
    /// The capture was paused when the block came.
    bool paused = false;
    /// Paused and waiting, and the block brought a message: it ends the wait and is recorded
    /// from its first event. Pause and wait were turned off when the block came.
    bool wakes = false;
    bool hostSync = false;
    /// The log area is open.
    bool logOpen = false;
    /// The capture's select switch.
    bool selecting = false;
    /// The display's selection mode, which decides between the log text and its placeholder.
    bool selectionMode = false;
    /// A log refresh request, taken by this block.
    bool logRefresh = false;
    /// A press of the grid's tap button, taken by this block: the tap lies at the block's time.
    bool tap = false;
};

} // namespace tessolvik
