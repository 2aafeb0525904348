#include "plugin/RecordingThread.h"

#include <utility>

namespace tessolvik {

RecordingThread::RecordingThread(std::chrono::milliseconds period, int idlePeriods,
                                 std::function<Found()> work)
    : _period(period),
      _idlePeriods(idlePeriods),
      _work(std::move(work)),
      _signal(std::make_unique<sp::WakeSignal>()) {}

RecordingThread::~RecordingThread() {
    stop();
}

void RecordingThread::start() {
    if (_thread.joinable())
        return;
    _running.store(true);
    _thread = std::thread([this] { _loop(); });
}

void RecordingThread::stop() {
    if (!_thread.joinable())
        return;
    _running.store(false);
    _signal->post();
    _thread.join();
    _sleeping.store(false);
}

void RecordingThread::wake() {
    // Both sides exchange the flag: whichever comes second sees the other. Either this finds the
    // thread asleep and posts, or the thread's exchange reads this one's, after which it sees what
    // was handed over before it.
    if (_sleeping.exchange(false))
        _signal->post();
}

RecordingThread::Found RecordingThread::_pass() {
    _passes.fetch_add(1, std::memory_order_relaxed);
    return _work();
}

void RecordingThread::_loop() {
    while (_running.load()) {
        // What woke it, or what was there when it started; while work streams in, what came in
        // the period since.
        if (_pass() == Found::Stream) {
            for (int idle = 0; idle < _idlePeriods && _running.load();) {
                std::this_thread::sleep_for(_period);
                idle = _pass() == Found::Nothing ? idle + 1 : 0;
            }
        }
        _sleeping.exchange(true);
        // Work handed over before the flag was seen is found here; after it, wake posts.
        if (_pass() != Found::Nothing || !_running.load()) {
            // A post made meanwhile only brings one more look later.
            _sleeping.store(false);
            continue;
        }
        _signal->wait();
        // Woken by a hand-over, which cleared the flag, or by a post left over from one that met
        // the thread on its way to sleep: awake either way.
        _sleeping.store(false);
    }
}

} // namespace tessolvik
