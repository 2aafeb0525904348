/*
 * Counts taps block by block and turns the intervals between them into a tempo. advanceBySamples
 * takes a pending tap only at the block after it was handed over, and countTap then refreshes the
 * button text and the mean tempo.
 */
#include "pianoroll/TapTempoController.h"

namespace sp {

namespace {

/// Intervals of a long sequence grow the list without allocating on the audio thread
/// until this many taps.
constexpr std::size_t ReservedIntervals = 256;

} // namespace

TapTempoController::TapTempoController(std::uint64_t maxShown, float timeoutSeconds, const std::string& idle,
                                       float initialBpm)
    : maxShownCount(maxShown), timeout(timeoutSeconds), idleText(idle), bpm(initialBpm), displayText(idle) {
    intervals.reserve(ReservedIntervals);
}

std::string TapTempoController::DisplayText(std::uint64_t tapCount, std::uint64_t maxShown,
                                            const std::string& idle) {
    if (tapCount == 0)
        return idle;
    // With maxShown 4, counts 1 to 3 show as numbers, and 4 and beyond as "*".
    return tapCount < maxShown ? std::to_string(tapCount) : std::string("*");
}

void TapTempoController::advanceBySamples(const unsigned long& sampleRate, const unsigned long& numSamples) {
    if (sampleRate == 0 || numSamples == 0)
        return;
    if (count > 0) {
        // The interval includes the block in which the tap is seen: at 48000 Hz with 480-sample
        // blocks, a tap seen 50 blocks after the last gives 0.5 seconds, 120 bpm.
        elapsed += static_cast<float>(numSamples) / static_cast<float>(sampleRate);
        if (pending) {
            ++count;
            pending = false;
            intervals.push_back(elapsed);
            elapsed = 0.0f;
            countTap();
        }
    } else if (pending) {
        // The first tap opens the sequence without an interval, so the tempo stays as it was.
        count = 1;
        pending = false;
        elapsed = 0.0f;
        countTap();
    }
    // Checked after a tap is taken, so an interval may exceed the timeout by up to one block.
    if (elapsed > timeout) {
        elapsed = 0.0f;
        count = 0;
        intervals.clear();
        displayText = idleText;
    }
}

void TapTempoController::countTap() {
    displayText = DisplayText(count, maxShownCount, idleText);
    if (intervals.empty())
        return;
    float sum = 0.0f;
    for (const float interval : intervals)
        sum = static_cast<float>(static_cast<double>(sum) + (interval > 0.0f ? 60.0 / interval : 0.0));
    bpm = sum / static_cast<float>(intervals.size());
}

} // namespace sp
