#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace sp {

// Two-slot hand-over of a value from one writer thread to one reader thread. The reader owns
// the slot at `index`, the writer the other one; `state` says who may touch the write slot.
// While a published value waits untaken, the writer holds back `rate` - 1 further values and
// then replaces the waiting one with each new value, so a slow reader gets a value at most
// rate - 1 publications old.
template <typename T>
class ValueWithRate {
public:
    enum State : std::uint8_t { Free = 0, Writing = 1, Ready = 2, Taking = 4 };

    explicit ValueWithRate(unsigned long long rateValue) : rate(rateValue) {}

    ValueWithRate(const ValueWithRate&) = delete;
    ValueWithRate& operator=(const ValueWithRate&) = delete;

    // Never waits: the value is dropped when the slot is held back or busy.
    void store(const T& value) {
        if (T* slot = tryAcquireWriteSlot()) {
            *slot = value;
            publish();
        }
    }

    // Grants the write slot as store does, or gives up at once with null (a published value
    // still held back, another writer, or the reader switching). Every call counts as one
    // write attempt. On success the caller fills the slot and calls publish().
    T* tryAcquireWriteSlot() {
        const std::uint8_t current = state.load(std::memory_order_acquire);
        const bool heldBack = current == Ready && counter.load(std::memory_order_relaxed) < rateLimit();
        // Acquire from the state just seen only, so a value another writer published meanwhile
        // is not replaced before the rate allows it.
        const bool granted = !heldBack && (current == Free || current == Ready) && acquireFrom(current);
        countAttempt();
        return granted ? &writeSlot() : nullptr;
    }

    // Waits until the write slot is granted; for writers that edit the slot in place.
    T& acquireWriteSlot() {
        for (;;) {
            if (T* slot = tryAcquireWriteSlot())
                return *slot;
        }
    }

    // Hands the filled write slot to the reader.
    void publish() { state.store(Ready, std::memory_order_release); }

    // Reader side: switches to the published value when there is one.
    bool take() {
        std::uint8_t expected = Ready;
        if (!state.compare_exchange_strong(expected, Taking, std::memory_order_acq_rel))
            return false;
        counter.store(0, std::memory_order_relaxed);
        index.store(static_cast<std::uint8_t>(1 - index.load(std::memory_order_relaxed)),
                    std::memory_order_relaxed);
        state.store(Free, std::memory_order_release);
        return true;
    }

    // Reader side, for a second consumer on the reader's thread: calls use with the value
    // published and not yet taken, else with the reader's slot, and returns what it returns.
    // Nothing is switched, so the next take still gets that value; writers give up meanwhile,
    // as during a take.
    template <typename Use>
    auto peek(Use&& use) {
        std::uint8_t expected = Ready;
        if (!state.compare_exchange_strong(expected, Taking, std::memory_order_acq_rel))
            return use(static_cast<const T&>(readSlot()));
        struct Republish {
            std::atomic<std::uint8_t>& state;
            ~Republish() { state.store(Ready, std::memory_order_release); }
        } republish{state};
        return use(static_cast<const T&>(writeSlot()));
    }

    // The reader's slot: the last value taken. No writer touches it until the next take.
    T& readSlot() { return slots[index.load(std::memory_order_acquire)]; }
    const T& readSlot() const { return slots[index.load(std::memory_order_acquire)]; }

    std::atomic<std::uint8_t> state{Free};
    const std::uint64_t rate;
    T slots[2]{};
    std::atomic<std::uint8_t> index{0};
    // Written by the writer (attempts) and the reader (reset on take), hence atomic.
    std::atomic<std::uint8_t> counter{0};

private:
    std::uint8_t rateLimit() const { return static_cast<std::uint8_t>(std::min<std::uint64_t>(rate, 255)); }

    bool acquireFrom(std::uint8_t from) {
        std::uint8_t expected = from;
        return state.compare_exchange_strong(expected, Writing, std::memory_order_acquire);
    }

    // Saturating increment that never undoes a concurrent reset by the reader.
    void countAttempt() {
        const std::uint8_t limit = rateLimit();
        std::uint8_t current = counter.load(std::memory_order_relaxed);
        while (current < limit &&
               !counter.compare_exchange_weak(current, static_cast<std::uint8_t>(current + 1),
                                              std::memory_order_relaxed)) {
        }
    }

    T& writeSlot() { return slots[1 - index.load(std::memory_order_relaxed)]; }
};

} // namespace sp
