/*
 * Wake signal over a dispatch semaphore on Apple platforms and a POSIX unnamed semaphore
 * elsewhere, each starting at count zero so a first wait sleeps until a post. The public class
 * forwards to an Impl allocated in its constructor.
 */
#include "core/WakeSignal.h"

#if defined(__APPLE__)
#include <dispatch/dispatch.h>
#else
#include <cerrno>
#include <semaphore.h>
#include <system_error>
#endif

namespace sp {

#if defined(__APPLE__)
struct WakeSignal::Impl {
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
    ~Impl() { dispatch_release(semaphore); }
    void post() { dispatch_semaphore_signal(semaphore); }
    void wait() { dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER); }
};
#else
struct WakeSignal::Impl {
    sem_t semaphore;
    Impl() {
        // Without it the sleeping thread would never wake, or wake at once for good.
        if (sem_init(&semaphore, 0, 0) != 0)
            throw std::system_error(errno, std::generic_category(), "sem_init");
    }
    ~Impl() { sem_destroy(&semaphore); }
    void post() { sem_post(&semaphore); }
    void wait() {
        // A signal can interrupt sem_wait with EINTR; the loop then waits again, and stops on
        // success or any other error.
        while (sem_wait(&semaphore) != 0 && errno == EINTR) {
        }
    }
};
#endif

WakeSignal::WakeSignal() : _impl(new Impl()) {}

WakeSignal::~WakeSignal() {
    delete _impl;
}

void WakeSignal::post() {
    _impl->post();
}

void WakeSignal::wait() {
    _impl->wait();
}

} // namespace sp
