#include "plugin/juce/MessageThreadWait.h"

#include "plugin/juce/QueuedXEvents.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>
#endif

namespace tessolvik {

#if JUCE_LINUX || JUCE_BSD

class MessageThreadWait::Waiting : private juce::Thread::Listener,
                                   private juce::LinuxEventLoopInternal::Listener {
public:
    explicit Waiting(juce::Thread& thread) : _thread(thread), _wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        _thread.addListener(this);
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
    }

    ~Waiting() override {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
        _thread.removeListener(this);
        if (_wake >= 0)
            close(_wake);
    }

    void sleep() {
        if (const int queued = XConnectionWithQueuedEvents(); queued >= 0) {
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(queued);
            return;
        }
        if (_wake < 0) {
            // No way to be woken: JUCE's own pace.
            juce::Thread::sleep(1);
            return;
        }
        if (_changed.exchange(false)) {
            _descriptors.clear();
            for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                _descriptors.push_back({fd, POLLIN, 0});
            _descriptors.push_back({_wake, POLLIN, 0});
        }
        // JUCE's own wait holds its run loop's lock while it sleeps; this one holds none, so
        // other threads may change the descriptors meanwhile, and wake it when they do.
        if (poll(_descriptors.data(), static_cast<nfds_t>(_descriptors.size()), -1) < 0 && errno != EINTR)
            juce::Thread::sleep(1);
        if (_descriptors.back().revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto taken = ::read(_wake, &count, sizeof(count));
        }
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(_wake, &one, sizeof(one));
    }

    // Any thread: the one that asks the thread to end.
    void exitSignalSent() override { wake(); }

    // Any thread that registers or removes a descriptor.
    void fdCallbacksChanged() override {
        _changed = true;
        wake();
    }

    juce::Thread& _thread;
    const int _wake;
    std::atomic<bool> _changed{true};
    std::vector<pollfd> _descriptors;
};

#else

class MessageThreadWait::Waiting {
public:
    explicit Waiting(juce::Thread&) {}
    void sleep() { juce::Thread::sleep(1); }
};

#endif

MessageThreadWait::MessageThreadWait(juce::Thread& thread) : _waiting(std::make_unique<Waiting>(thread)) {}

MessageThreadWait::~MessageThreadWait() = default;

void MessageThreadWait::sleep() {
    _waiting->sleep();
}

} // namespace tessolvik
