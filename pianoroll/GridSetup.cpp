/*
 * Derives the grid's lines per bar and its time base over the shown length from the atomics of a
 * GridSetup, and snaps a fraction of the shown length to a grid of equal steps.
 */
#include "pianoroll/GridSetup.h"

#include <algorithm>
#include <cmath>

namespace sp {

GridSetup::GridSetup() : gridChanged(&gridChanged), modeChanged(&modeChanged), setupChanged(&setupChanged) {}

std::uint16_t GridSetup::getBeatCount() const {
    const std::uint8_t step = subdivision.load();
    if (step == 0)
        return 1;
    // Step 3 gives 2^2 * 2 = 8 lines per bar, or 2^2 * 3 = 12 with triplets.
    const double count = std::pow(2.0, static_cast<double>(step) - 1.0) * (triplet.load() ? 3.0 : 2.0);
    // A loaded state may hold any step; the count saturates instead of overflowing.
    return static_cast<std::uint16_t>(std::min(count, 65535.0));
}

GridSetup::TimeBase GridSetup::getTimeBase(float lengthSeconds) const {
    if (mode.load() == Mode::MusicTime)
        return {tempo.load() / 60.0f * lengthSeconds * 0.25f, static_cast<float>(getBeatCount())};
    const std::uint8_t division = baseGridDivision.load();
    if (division != 0)
        return {static_cast<float>(division), static_cast<float>(baseGridSubdivision.load())};
    return {lengthSeconds, 10.0f};
}

float SnapToGrid(float x, float steps) {
    if (!(steps > 0.0f) || !std::isfinite(steps))
        return x;
    return std::round(x * steps) / steps;
}

} // namespace sp
