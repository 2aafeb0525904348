#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

/// Measures a tempo from taps, counted in audio blocks: a tap handed over (pending) is
/// seen at the next advance, so intervals have the resolution of the block length. The
/// tempo is the mean over every interval of the running sequence; a sequence ends when no
/// tap came for longer than the timeout. Audio thread only.
class TapTempoController {
public:
    TapTempoController(std::uint64_t maxShownCount, float timeout, const std::string& idleText, float bpm);

    /// One block of numSamples at sampleRate Hz; nothing when either is 0.
    void advanceBySamples(const unsigned long& sampleRate, const unsigned long& numSamples);
    /// A sequence runs.
    bool active() const { return count != 0; }

    /// What a button shows for a tap count: the idle text for 0, the count below
    /// maxShownCount, "*" from there on.
    static std::string DisplayText(std::uint64_t count, std::uint64_t maxShownCount,
                                   const std::string& idleText);

    /// Seconds between consecutive taps of the sequence.
    std::vector<float> intervals;
    /// Seconds since the last tap.
    float elapsed = 0.0f;
    std::uint64_t maxShownCount;
    float timeout;
    /// Taps in the sequence; 0 is none.
    std::uint64_t count = 0;
    /// A tap waiting for the next advance.
    bool pending = false;
    std::string idleText;
    /// The last measured tempo; kept after the sequence ends.
    float bpm;
    std::string displayText;

private:
    void countTap();
};

} // namespace sp
