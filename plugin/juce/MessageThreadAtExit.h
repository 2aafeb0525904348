#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <mutex>

namespace tessolvik {

/// The thread that runs JUCE's messages in the plug-in while no host run loop does
/// (cmake/MendedVst3Client.cmake calls these from it). A host may end its process without
/// unloading the module: static destructors then free what that thread's messages still use
/// (JUCE's font names, our widgets' look), while it runs them. So the process's exit first ends
/// the thread, when it runs and the exit happens on another thread; a thread that does not end
/// within a few seconds is left as it was.
///
/// Exit handlers and static destructors run in the reverse of their registration, so every start
/// registers the end again, and so does the first editor: it then runs before the destructors of
/// every static made up to there. A static first made later (while the thread runs, no editor
/// made since) is not covered.
class MessageThreadAtExit {
public:
    static void Started(juce::Thread& thread) {
        {
            const std::lock_guard<std::mutex> lock(Mutex());
            Running() = &thread;
        }
        std::atexit(&End);
    }

    // Once, when the first editor has made the statics of JUCE's fonts and of our look: the
    // exit's end of the thread then runs before their destructors too.
    static void StaticsMade() {
        static const bool registered = std::atexit(&End) == 0;
        (void)registered;
    }

    static void Stopping(juce::Thread& thread) {
        const std::lock_guard<std::mutex> lock(Mutex());
        if (Running() == &thread)
            Running() = nullptr;
    }

private:
    static void End() {
        const std::lock_guard<std::mutex> lock(Mutex());
        juce::Thread* const thread = Running();
        if (thread == nullptr || thread->getThreadId() == juce::Thread::getCurrentThreadId())
            return;
        // Asked once: the later registrations find nothing to end and do not wait again.
        Running() = nullptr;
        thread->signalThreadShouldExit();
        thread->waitForThreadToExit(ExitWaitMs);
    }

    static constexpr int ExitWaitMs = 5000;

    // Neither has a destructor, so both outlast every exit handler.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }

    static juce::Thread*& Running() {
        static juce::Thread* running = nullptr;
        return running;
    }
};

} // namespace tessolvik
