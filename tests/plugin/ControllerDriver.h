#pragma once

// Drives a controller as the processor does, block by block, with a message thread that is a
// queue the test drains.

#include "plugin/Controller.h"
#include "plugin/MessageThread.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

/// The message thread of a test: jobs wait in a queue (storage reserved, so that posting
/// allocates nothing) until drain() runs them on the test's thread.
class QueueMessageThread : public tessolvik::IMessageThread {
public:
    QueueMessageThread() { _jobs.reserve(64); }

    void post(std::weak_ptr<tessolvik::MessageThreadJob> job) override { _jobs.push_back(std::move(job)); }
    bool isMessageThread() const override { return std::this_thread::get_id() == _thread; }

    /// Runs the waiting jobs, and those they post, until none waits.
    void drain() {
        while (!_jobs.empty()) {
            std::vector<std::weak_ptr<tessolvik::MessageThreadJob>> jobs;
            jobs.swap(_jobs);
            _jobs.reserve(64);
            for (const auto& job : jobs)
                tessolvik::RunIfAlive(job);
        }
    }
    std::size_t waiting() const { return _jobs.size(); }

private:
    std::thread::id _thread = std::this_thread::get_id();
    std::vector<std::weak_ptr<tessolvik::MessageThreadJob>> _jobs;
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
        controller.setMessageThread(&messageThread);
        if (prepare)
            controller.prepare(Rate, BlockLength);
        messageThread.drain();
    }

    /// One block through the processor's calls; returns what it sends, at absolute times.
    Raw block(const std::vector<Event>& events = {}, std::uint64_t length = BlockLength) {
        input.clear();
        for (const Event& e : events)
            input.push_back({sp::MIDIRawData(e.bytes), {static_cast<std::int32_t>(elapsed) + e.offset}, 0});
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
