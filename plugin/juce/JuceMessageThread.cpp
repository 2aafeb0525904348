/*
 * Lets any thread post work to the message thread. post claims a ring cell with a compare-and-swap
 * on the write position, and a 5 ms timer drains the ring in order. When the ring is full, the job
 * goes to JUCE's queue instead.
 */
#include "plugin/juce/JuceMessageThread.h"

namespace tessolvik {

namespace {
// Posted work waits at most this long; the piano roll polls at a like pace.
constexpr int DrainIntervalMs = 5;
} // namespace

JuceMessageThread::JuceMessageThread() {
    // Each cell starts free for the writer of its own index; for example, cell 3 has sequence 3.
    for (std::size_t i = 0; i < Capacity; ++i)
        _cells[i].sequence.store(i, std::memory_order_relaxed);
    startTimer(DrainIntervalMs);
}

JuceMessageThread::~JuceMessageThread() {
    stopTimer();
}

void JuceMessageThread::post(std::weak_ptr<MessageThreadJob> job) {
    std::size_t position = _writePosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = _cells[position % Capacity];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence == position) {
            // On failure, position holds the current write position and the loop tries again.
            if (_writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.job = std::move(job);
                // The release store publishes the job; sequence position + 1 tells the reader the
                // cell is ready.
                cell.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (sequence < position) {
            // Full: rare enough (each job waits at most once) to pay for JUCE's queue.
            juce::MessageManager::callAsync([job = std::move(job)] { RunIfAlive(job); });
            return;
        } else {
            // Another writer has already taken this position.
            position = _writePosition.load(std::memory_order_relaxed);
        }
    }
}

bool JuceMessageThread::isMessageThread() const {
    return juce::MessageManager::existsAndIsCurrentThread();
}

void JuceMessageThread::runQueued() {
    for (;;) {
        Cell& cell = _cells[_readPosition % Capacity];
        // Either the ring is empty, or a writer has claimed this cell and not yet published it.
        if (cell.sequence.load(std::memory_order_acquire) != _readPosition + 1)
            return;
        const std::weak_ptr<MessageThreadJob> job = std::move(cell.job);
        cell.job.reset();
        // Frees the cell for the next lap; for example, reader position 5 stores 261, which is the
        // writer position that maps to this cell next.
        cell.sequence.store(_readPosition + Capacity, std::memory_order_release);
        ++_readPosition;
        // The job runs after its cell is freed, so a job that posts again finds room.
        RunIfAlive(job);
    }
}

void JuceMessageThread::timerCallback() {
    runQueued();
}

} // namespace tessolvik
