#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessolvik {

/// The sleep of the thread that runs JUCE's messages in the plug-in while no host run loop does
/// (cmake/MendedVst3Client.cmake puts it in that thread's loop). JUCE's own loop there looks for
/// messages every millisecond, which costs a tenth of a core in every host process that shows no
/// window; this sleeps instead until one of JUCE's descriptors is readable (a message posted,
/// which every due timer is, or an X event), JUCE's set of descriptors changes, or the thread is
/// asked to end. Made and used on that thread only.
class MessageThreadWait {
public:
    explicit MessageThreadWait(juce::Thread& thread);
    ~MessageThreadWait();
    MessageThreadWait(const MessageThreadWait&) = delete;
    MessageThreadWait& operator=(const MessageThreadWait&) = delete;

    /// Call when JUCE found nothing to dispatch. Hands JUCE the X events waiting in Xlib's queue
    /// (plugin/juce/QueuedXEvents.h) without sleeping, else sleeps as above.
    void sleep();

private:
    class Waiting;
    std::unique_ptr<Waiting> _waiting;
};

} // namespace tessolvik
