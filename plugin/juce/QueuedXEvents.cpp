// JUCE declares its X window system only to files that ask for Xlib's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/juce/QueuedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessolvik {

int XConnectionWithQueuedEvents() {
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return -1;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The queue's length as Xlib holds it: reading it sends the server nothing.
    return QLength(display) > 0 ? ConnectionNumber(display) : -1;
#else
    return -1;
#endif
}

} // namespace tessolvik
