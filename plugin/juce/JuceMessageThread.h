#pragma once

// Where the controller's message-thread work goes in the plug-in. Posting is a lock-free
// push into a fixed ring that a timer on the message thread drains, so the audio thread
// neither allocates nor waits for the message queue's lock when it posts.

#include "plugin/MessageThread.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace tessolvik {

class JuceMessageThread : public IMessageThread, private juce::Timer {
public:
    /// Message thread.
    JuceMessageThread();
    /// Message thread. Jobs still queued are dropped.
    ~JuceMessageThread() override;

    /// Any thread. Lock-free and, while the ring has room, allocation-free; a full ring hands
    /// the job to JUCE's message queue instead, so no job is ever lost.
    void post(std::weak_ptr<MessageThreadJob> job) override;
    /// Any thread.
    bool isMessageThread() const override;

    /// Message thread. Runs every job queued so far, as the timer does.
    void runQueued();

private:
    void timerCallback() override;

    // A bounded queue for many producers and one consumer: each cell's sequence says whether
    // it waits for a writer (== its position) or for the reader (== position + 1).
    static constexpr std::size_t Capacity = 256;
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        std::weak_ptr<MessageThreadJob> job;
    };
    std::array<Cell, Capacity> _cells;
    std::atomic<std::size_t> _writePosition{0};
    std::size_t _readPosition = 0;
};

} // namespace tessolvik
