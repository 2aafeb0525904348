#pragma once

// Audio bus references: how an audio block is handed to the application.

#include <cstdint>

namespace sp {

/// One channel of a bus: its sample count and its first sample.
struct BusChannel {
    std::uint64_t sampleCount = 0;
    float* samples = nullptr;
};

/// A view of one audio bus; owns neither the channel table nor the samples. Every channel
/// is meant to have the same sample count (isValid).
struct BusReference {
    std::uint64_t channelCount = 0;
    BusChannel* channels = nullptr;

    bool isEmpty() const;
    /// At least one channel, the first with samples, and every channel as long as the first.
    bool isValid() const;
};

/// A bus reference that owns its channel table (not the samples): built for a channel
/// count with every entry empty, for the user to fill. Moves, never copies.
class TemporaryBus : public BusReference {
public:
    explicit TemporaryBus(const std::uint64_t& count);
    TemporaryBus(const TemporaryBus&) = delete;
    TemporaryBus& operator=(const TemporaryBus&) = delete;
    TemporaryBus(TemporaryBus&& other) noexcept;
    TemporaryBus& operator=(TemporaryBus&& other) noexcept;
    ~TemporaryBus();
};

/// Mixes every channel into the first (the sum times 1 / channel count); the others stay.
/// Reads every channel over the first one's length: the bus must be valid.
void BusReferenceMixdownToMono(BusReference& bus);

/// Copies the first channel into every other channel.
void BusReferenceOutputMonoToAllChannels(BusReference& bus);

} // namespace sp
