/*
 * Checks GridSetup's starting values, the beat count given by its subdivision step and triplet
 * flag, the time base given by mode, tempo, base division and capture length, and the free
 * function SnapToGrid. Each case stores the atomics directly and reads the result through the
 * getters.
 */
#include "pianoroll/GridSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using sp::GridSetup;

TEST(GridSetup, NewSetup) {
    GridSetup grid;
    EXPECT_EQ(grid.tempo.load(), 120.0f);
    EXPECT_EQ(grid.localTempo.load(), 120.0f);
    EXPECT_EQ(grid.getBeatCount(), 4);
    EXPECT_EQ(grid.mode.load(), GridSetup::Mode::Seconds);
    EXPECT_EQ(grid.transportMode.load(), GridSetup::TransportMode::Local);
    for (const sp::AtomicBoolValue* flag :
         {&grid.snapGrid, &grid.snapObjects, &grid.hostSync, &grid.hostTempo, &grid.tapRequest})
        EXPECT_FALSE(flag->value.load());
    // A 10-second capture shows 100 steps of 0.1 s.
    EXPECT_EQ(grid.getTimeBase(10.0f).steps(), 100.0f);
}

// Without triplets the count is 2 to the power of the step. With triplets it is three times 2 to
// the step minus one, with step 0 staying 1.
TEST(GridSetup, BeatCountPerSubdivisionWithAndWithoutTriplets) {
    const int plain[] = {1, 2, 4, 8, 16, 32, 64, 128};
    const int triplets[] = {1, 3, 6, 12, 24, 48, 96, 192};
    GridSetup grid;
    for (std::uint8_t step = 0; step < 8; ++step) {
        grid.subdivision.store(step);
        grid.triplet.store(false);
        EXPECT_EQ(grid.getBeatCount(), plain[step]) << int(step);
        grid.triplet.store(true);
        EXPECT_EQ(grid.getBeatCount(), triplets[step]) << int(step);
    }
    // A loaded state may hold any step: the count saturates.
    grid.subdivision.store(200);
    EXPECT_EQ(grid.getBeatCount(), 65535);
}

TEST(GridSetup, TimeBasePerMode) {
    struct Case {
        GridSetup::Mode mode;
        float tempo;
        std::uint8_t division, subdivision;
        float length;
        float majors, subdivisions;
    };
    // In music time the majors are the beats over the length divided by four: 120 BPM for 10 s is
    // 20 beats, or 5 bars, and 90 BPM for 60 s is 90 beats, or 22.5. In seconds mode the majors
    // follow the base division, and with division 0 the 7-second capture gives 7.
    const Case cases[] = {
        // 120 BPM over 10 s: 5 four-beat bars of 4 lines.
        {GridSetup::Mode::MusicTime, 120.0f, 0, 10, 10.0f, 5.0f, 4.0f},
        {GridSetup::Mode::MusicTime, 90.0f, 10, 2, 60.0f, 22.5f, 4.0f},
        // The capture lengths set the base division: steps of 0.1, 1 and 30 seconds.
        {GridSetup::Mode::Seconds, 120.0f, 10, 10, 10.0f, 10.0f, 10.0f},
        {GridSetup::Mode::Seconds, 120.0f, 4, 15, 60.0f, 4.0f, 15.0f},
        {GridSetup::Mode::Seconds, 120.0f, 10, 2, 600.0f, 10.0f, 2.0f},
        {GridSetup::Mode::Seconds, 120.0f, 0, 10, 7.0f, 7.0f, 10.0f},
    };
    for (const Case& c : cases) {
        GridSetup grid;
        grid.mode.store(c.mode);
        grid.tempo.store(c.tempo);
        grid.baseGridDivision.store(c.division);
        grid.baseGridSubdivision.store(c.subdivision);
        const GridSetup::TimeBase base = grid.getTimeBase(c.length);
        EXPECT_FLOAT_EQ(base.majorDivisions, c.majors) << c.length;
        EXPECT_EQ(base.subdivisions, c.subdivisions) << c.length;
    }
}

TEST(GridSetup, SnapGoesToTheNearestStepHalvesAwayFromZero) {
    struct Case {
        float x, steps, snapped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Snapping multiplies x by steps, rounds halves away from zero and divides back: 0.25 over 2
    // steps is 0.5, which rounds to 1 and gives 0.5; 0.33 over 20 is 6.6, which rounds to 7 and
    // gives 0.35.
    const Case cases[] = {
        {0.25f, 2.0f, 0.5f},
        {0.2f, 2.0f, 0.0f},
        {0.33f, 20.0f, 0.35f},
        {0.3f, 20.0f, 0.3f},
        {1.0f, 3.0f, 1.0f},
        // A grid without steps (tempo or length 0) leaves x as it is.
        {0.37f, 0.0f, 0.37f},
        {0.37f, -4.0f, 0.37f},
        {0.37f, nan, 0.37f},
        {0.37f, inf, 0.37f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sp::SnapToGrid(c.x, c.steps), c.snapped) << c.x << " over " << c.steps;
}

} // namespace
