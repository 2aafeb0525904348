/*
 * Implements the bus checks, the channel-table ownership of TemporaryBus and two in-place channel
 * transforms. A TemporaryBus allocates its table with every entry zeroed and frees it with
 * delete[]; a move hands the table over and leaves the source empty, so only one of the two frees
 * it.
 */
#include "plugin/AudioData.h"

#include <algorithm>
#include <utility>

namespace sp {

bool BusReference::isEmpty() const {
    return channelCount == 0;
}

bool BusReference::isValid() const {
    // Channel 0 is checked here so that all_of can compare against it; with one channel, all_of
    // sees an empty range and answers true.
    if (channelCount == 0 || channels == nullptr || channels[0].sampleCount == 0)
        return false;
    return std::all_of(channels + 1, channels + channelCount,
                       [this](const BusChannel& c) { return c.sampleCount == channels[0].sampleCount; });
}

TemporaryBus::TemporaryBus(const std::uint64_t& count) {
    channelCount = count;
    channels = count == 0 ? nullptr : new BusChannel[count]{};
}

TemporaryBus::TemporaryBus(TemporaryBus&& other) noexcept {
    channelCount = std::exchange(other.channelCount, 0);
    channels = std::exchange(other.channels, nullptr);
}

TemporaryBus& TemporaryBus::operator=(TemporaryBus&& other) noexcept {
    if (this != &other) {
        // The self-move guard keeps this from freeing the table it is about to take.
        delete[] channels;
        channelCount = std::exchange(other.channelCount, 0);
        channels = std::exchange(other.channels, nullptr);
    }
    return *this;
}

TemporaryBus::~TemporaryBus() {
    delete[] channels;
}

void BusReferenceMixdownToMono(BusReference& bus) {
    const std::uint64_t n = bus.channelCount;
    if (n == 0 || bus.channels == nullptr)
        return;
    const std::uint64_t length = bus.channels[0].sampleCount;
    if (length == 0)
        return;
    // Example: three channels holding 0.3, 0.6 and 0.9 at a sample leave 0.6 in the first.
    const float factor = 1.0f / static_cast<float>(n);
    float* first = bus.channels[0].samples;
    for (std::uint64_t i = 0; i < length; ++i) {
        float sum = first[i];
        for (std::uint64_t c = 1; c < n; ++c)
            sum += bus.channels[c].samples[i];
        first[i] = sum * factor;
    }
}

void BusReferenceOutputMonoToAllChannels(BusReference& bus) {
    if (bus.channelCount < 2 || bus.channels == nullptr || bus.channels[0].sampleCount == 0)
        return;
    const BusChannel& first = bus.channels[0];
    for (std::uint64_t c = 1; c < bus.channelCount; ++c)
        std::copy(first.samples, first.samples + first.sampleCount, bus.channels[c].samples);
}

} // namespace sp
