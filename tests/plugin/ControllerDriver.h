#pragma once

// Drives a controller as the processor does, block by block, with a message thread that is a
// queue the test drains.

#include "plugin/Controller.h"
#include "plugin/MessageThread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

/// The message thread of a test: hops wait in a queue (storage reserved, so that a request
/// allocates nothing) until drain() runs them on the test's thread.
class QueueMessageThread : public tessolvik::IMessageThread {
public:
    QueueMessageThread() { _waiting.reserve(64); }

    std::unique_ptr<tessolvik::IMessageThreadHop> makeHop(std::function<void()> work) override {
        return std::make_unique<Hop>(*this, std::move(work));
    }
    bool isMessageThread() const override { return std::this_thread::get_id() == _thread; }

    /// Runs the waiting hops, and those they ask for, until none waits; hops asked for after
    /// a delay wait for it first, as on a real message thread.
    void drain() {
        for (;;) {
            drainNow();
            if (_delayed.empty())
                return;
            const auto due =
                std::min_element(_delayed.begin(), _delayed.end(),
                                 [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
            std::this_thread::sleep_until(due->due);
            if (const std::shared_ptr<State> state = due->hop.lock())
                Hop::Request(*this, state);
            _delayed.erase(due);
        }
    }
    /// Runs the waiting hops, and those they ask for, until none waits; delayed ones stay.
    void drainNow() {
        while (!_waiting.empty()) {
            std::vector<std::weak_ptr<State>> waiting;
            waiting.swap(_waiting);
            _waiting.reserve(64);
            for (const std::weak_ptr<State>& hop : waiting) {
                if (const std::shared_ptr<State> state = hop.lock()) {
                    state->pending = false;
                    state->work();
                }
            }
        }
    }
    std::size_t waiting() const { return _waiting.size(); }
    /// Hops asked for after a delay that has not been served.
    std::size_t delayed() const { return _delayed.size(); }

private:
    struct State {
        std::function<void()> work;
        bool pending = false;
    };
    class Hop : public tessolvik::IMessageThreadHop {
    public:
        Hop(QueueMessageThread& queue, std::function<void()> work)
            : _queue(queue), _state(std::make_shared<State>(State{std::move(work), false})) {}
        void request() override { Request(_queue, _state); }
        void requestAfter(std::chrono::steady_clock::duration delay) override {
            auto& delayed = _queue._delayed;
            delayed.erase(std::remove_if(delayed.begin(), delayed.end(),
                                         [this](const Delayed& d) { return d.hop.lock() == _state; }),
                          delayed.end());
            delayed.push_back({_state, std::chrono::steady_clock::now() + delay});
        }
        static void Request(QueueMessageThread& queue, const std::shared_ptr<State>& state) {
            if (state->pending)
                return;
            state->pending = true;
            queue._waiting.push_back(state);
        }

    private:
        QueueMessageThread& _queue;
        std::shared_ptr<State> _state;
    };

    struct Delayed {
        std::weak_ptr<State> hop;
        std::chrono::steady_clock::time_point due;
    };

    std::thread::id _thread = std::this_thread::get_id();
    std::vector<std::weak_ptr<State>> _waiting;
    std::vector<Delayed> _delayed;
};

using Raw = std::vector<sp::MIDI::RawDataElement>;

/// One message at an offset into the block that the driver gives it.
struct Event {
    std::vector<std::uint8_t> bytes;
    std::int32_t offset = 0;
};

/// A controller at 48000 Hz fed blocks of 512 samples.
struct ControllerDriver {
    static constexpr std::uint64_t Rate = 48000;
    static constexpr std::uint64_t BlockLength = 512;

    explicit ControllerDriver(bool prepare = true) {
        // No other thread holds the capture while a test records, so every block is
        // recorded in the call that brings it; tests publish pictures themselves.
        controller.getPianoRollViewController().stopPublishingThread();
        controller.setMessageThread(&messageThread);
        if (prepare)
            controller.prepare(Rate, BlockLength);
        messageThread.drain();
    }

    /// One block through the processor's calls; returns what it sends, at absolute times.
    Raw block(const std::vector<Event>& events = {}, std::uint64_t length = BlockLength) {
        input.clear();
        // As the processor reads a host's call: one of no samples puts its events at its only sample.
        for (const Event& e : events)
            input.push_back({sp::MIDIRawData(e.bytes),
                             {static_cast<std::int32_t>(elapsed) + (length > 0 ? e.offset : 0)},
                             0});
        controller.setElapsedTime(elapsed);
        controller.setMIDIFrameSize(length);
        controller.processMIDIInputStream(input);
        controller.processMIDIOutputStream(output);
        elapsed += length;
        return output;
    }
    /// Empty blocks for about the given seconds.
    void silence(double seconds) {
        const auto blocks = static_cast<std::uint64_t>(seconds * Rate / BlockLength);
        for (std::uint64_t b = 0; b < blocks; ++b)
            block();
    }
    void press(sp::ViewModel::MButton& button) {
        button.hitDown.action();
        button.hitUp.action();
    }
    sp::ElementBuffer& capture() { return controller.dataModel.project.currentElement.elementBuffer; }
    /// The capture as recorded, oldest first.
    sp::ElementBuffer::TimeOrderedCopy captured() { return capture().getTimeOrderedCopy(); }

    QueueMessageThread messageThread;
    tessolvik::Controller controller{false};
    std::uint64_t elapsed = 0;
    Raw input;
    Raw output;
};

} // namespace testsupport
