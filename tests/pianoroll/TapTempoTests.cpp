#include "pianoroll/TapTempoController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A tap tempo as the grid setup controller builds it, driven block by block.
struct Tapper {
    sp::TapTempoController tap{4, 1.5f, "tap", 120.0f};
    unsigned long rate;
    unsigned long block;

    Tapper(unsigned long sampleRate, unsigned long blockLength) : rate(sampleRate), block(blockLength) {}

    void blocks(long count) {
        for (long i = 0; i < count; ++i)
            tap.advanceBySamples(rate, block);
    }
    /// A tap, seen by the next block.
    void tapThenBlock() {
        tap.pending = true;
        tap.advanceBySamples(rate, block);
    }
    /// Taps every interval blocks, the first now; returns the caption after each tap.
    std::vector<std::string> taps(int count, long interval) {
        std::vector<std::string> shown;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                blocks(interval - 1);
            tapThenBlock();
            shown.push_back(tap.displayText);
        }
        return shown;
    }
};

TEST(TapTempo, TapsHalfASecondApartRead120) {
    Tapper t(48000, 480); // 50 blocks to an interval
    EXPECT_EQ(t.taps(3, 50), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_NEAR(t.tap.bpm, 120.0f, 0.01f);
    ASSERT_EQ(t.tap.intervals.size(), 2u);
    EXPECT_NEAR(t.tap.intervals[0], 0.5f, 1e-4f);
}

TEST(TapTempo, IntervalsTakeTheResolutionOfTheBlocks) {
    // 0.5 s is 46.875 blocks of 512 samples: taps requested every 24000 samples are seen
    // 46 or 47 blocks apart.
    Tapper t(48000, 512);
    long block = 0;
    for (long sample = 0; sample <= 5 * 24000; sample += 24000) {
        const long seenAt = (sample + 511) / 512;
        t.blocks(seenAt - block);
        t.tapThenBlock();
        block = seenAt + 1;
    }
    ASSERT_EQ(t.tap.intervals.size(), 5u);
    for (float interval : t.tap.intervals) {
        const float blocks = interval * 48000.0f / 512.0f;
        EXPECT_TRUE(std::abs(blocks - 46.0f) < 0.01f || std::abs(blocks - 47.0f) < 0.01f) << blocks;
    }
}

TEST(TapTempo, OneTapShowsOneAndTimesOutWithoutATempo) {
    Tapper t(1024, 128); // blocks of 0.125 s, summed exactly
    t.tapThenBlock();
    EXPECT_EQ(t.tap.displayText, "1");
    EXPECT_TRUE(t.tap.active());
    EXPECT_EQ(t.tap.bpm, 120.0f);
    t.blocks(12); // 1.5 s: not yet more than the timeout
    EXPECT_TRUE(t.tap.active());
    t.blocks(1);
    EXPECT_FALSE(t.tap.active());
    EXPECT_EQ(t.tap.displayText, "tap");
    EXPECT_EQ(t.tap.bpm, 120.0f);
    EXPECT_TRUE(t.tap.intervals.empty());
}

TEST(TapTempo, TwoTapsASecondApartRead60) {
    Tapper t(44100, 441);
    EXPECT_EQ(t.taps(2, 100), (std::vector<std::string>{"1", "2"}));
    EXPECT_NEAR(t.tap.bpm, 60.0f, 0.01f);
}

TEST(TapTempo, TenTapsShowAStarFromTheFourthAndAverageAllIntervals) {
    Tapper t(1000, 10); // blocks of 0.01 s
    std::vector<std::string> expected = {"1", "2", "3"};
    expected.resize(10, "*");
    // Intervals alternate between 0.5 and 0.25 s: 120 and 240 BPM.
    std::vector<std::string> shown;
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            t.blocks((i % 2 == 1 ? 50 : 25) - 1);
        t.tapThenBlock();
        shown.push_back(t.tap.displayText);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(t.tap.intervals.size(), 9u);
    EXPECT_NEAR(t.tap.bpm, (5 * 120.0f + 4 * 240.0f) / 9.0f, 0.05f);
}

TEST(TapTempo, ATapWaitsForABlockWithARateAndALength) {
    for (const auto& [rate, length] :
         std::vector<std::pair<unsigned long, unsigned long>>{{0, 512}, {48000, 0}}) {
        Tapper t(rate, length);
        t.tapThenBlock();
        EXPECT_TRUE(t.tap.pending);
        EXPECT_FALSE(t.tap.active());
        t.rate = 48000;
        t.block = 512;
        t.blocks(1);
        EXPECT_FALSE(t.tap.pending);
        EXPECT_EQ(t.tap.displayText, "1");
    }
}

TEST(TapTempo, ATapInTheBlockThatPassesTheTimeoutStillCounts) {
    Tapper t(1024, 128);
    t.tapThenBlock();
    t.blocks(12);
    t.tapThenBlock(); // elapsed passes 1.5 s in this very block
    EXPECT_EQ(t.tap.displayText, "2");
    ASSERT_EQ(t.tap.intervals.size(), 1u);
    EXPECT_EQ(t.tap.intervals[0], 1.625f);
    EXPECT_FLOAT_EQ(t.tap.bpm, 60.0f / 1.625f);
}

TEST(TapTempo, IntervalsOfNoTimeCountAsNoTempo) {
    Tapper t(1000, 100);
    t.tapThenBlock();
    t.tap.pending = true;
    t.tap.elapsed = -0.1f; // no time behind the tap once the block is added
    t.tap.advanceBySamples(1000, 100);
    EXPECT_EQ(t.tap.intervals.size(), 1u);
    EXPECT_EQ(t.tap.bpm, 0.0f);
}

} // namespace
