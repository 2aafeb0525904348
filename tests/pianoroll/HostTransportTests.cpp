/*
 * Tests PublishHostTransport, which copies a host play-head state into a HostTransport record.
 * While the record is suspended it stores nothing. Otherwise it stores and signals only the parts
 * that changed, firing the play state, then the position, then the tempo. The position packs a bar
 * count and a bar position into one 64-bit word. FiringLog connects to the three signals and
 * appends a word for each firing, so a block's firings can be compared as one string.
 */
#include "core/Bindings.h"
#include "pianoroll/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using sp::HostPlayHeadState;
using sp::HostTransport;

/// Records which of the record's actions fired, in firing order.
struct FiringLog {
    explicit FiringLog(HostTransport& t)
        : playing(t.isPlaying.action, [this] { fired += "play "; }),
          moved(t.positionChanged, [this] { fired += "position "; }),
          tempo(t.tempoChanged, [this] { fired += "tempo "; }) {}

    // Returns the words so far and clears them, so each block's firings are checked on their own.
    std::string take() {
        std::string result = fired;
        fired.clear();
        return result;
    }

    std::string fired;
    sp::ConnectTo playing;
    sp::ConnectTo moved;
    sp::ConnectTo tempo;
};

// The numerator defaults to 4 so that a position can be derived from the quarter count.
HostPlayHeadState Playing(double bpm, double ppq, std::int32_t numerator = 4) {
    HostPlayHeadState s;
    s.bpm = bpm;
    s.isPlaying = true;
    s.ppqPosition = ppq;
    s.timeSignatureNumerator = numerator;
    return s;
}

TEST(HostTransport, FreshRecordIsSuspendedAndPublishesNothingWhileSuspended) {
    HostTransport transport;
    FiringLog log(transport);
    EXPECT_EQ(transport.time.load().bpm, 0.0f);
    EXPECT_FALSE(transport.isPlaying.value.load());
    EXPECT_EQ(transport.position.load(), 0u);

    // A fresh record is still suspended, so this publish changes no value and fires nothing.
    sp::PublishHostTransport(transport, Playing(120.0, 8.0));
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(transport.time.load().bpm, 0.0f);
    EXPECT_FALSE(transport.isPlaying.value.load());
    EXPECT_EQ(transport.position.load(), 0u);
}

// Blocks one after the other: what each stores and fires. The play state fires first,
// then the position, then the tempo.
TEST(HostTransport, PublishesEachPartOnlyWhenItChanges) {
    struct Block {
        const char* what;
        HostPlayHeadState state;
        std::string fired;
        float bpm;
        bool playing;
        std::uint32_t barCount;
        float barPosition;
    };
    HostPlayHeadState stopped;
    stopped.isPlaying = false;
    stopped.ppqPosition = 0.0;
    stopped.timeSignatureNumerator = 4;
    HostPlayHeadState noTempo = Playing(0.0, 6.0);
    // bpm is emptied rather than set to zero, so the state carries no tempo at all.
    noTempo.bpm.reset();
    HostPlayHeadState noSignature = Playing(120.0, 4.0);
    noSignature.timeSignatureNumerator.reset();
    HostPlayHeadState longBarCount = stopped;
    // 2 to the 32 plus 7 keeps only its low 32 bits in the word, so the stored bar count is 7.
    longBarCount.barCount = (std::int64_t{1} << 32) + 7;

    // In 4/4, 8 quarters are bar position 2.0, 9 quarters 2.25 and 6 quarters 1.5. The last block
    // has numerator 0, which leaves the position as it was and fires only play and tempo.
    const std::vector<Block> blocks = {
        {"start at 8 quarters in 4/4", Playing(120.0, 8.0), "play position tempo ", 120.0f, true, 0, 2.0f},
        {"same tempo, moved on", Playing(120.0, 9.0), "position ", 120.0f, true, 0, 2.25f},
        {"stopped at 0: the position stays", stopped, "play ", 120.0f, false, 0, 2.25f},
        {"stopped again", stopped, "", 120.0f, false, 0, 2.25f},
        {"no tempo keeps the tempo", noTempo, "play position ", 120.0f, true, 0, 1.5f},
        {"no time signature: no position", noSignature, "", 120.0f, true, 0, 1.5f},
        {"a tempo that is not a number is ignored", Playing(std::nan(""), 6.0), "position ", 120.0f, true, 0,
         1.5f},
        {"an infinite tempo too", Playing(1e300, 6.0), "position ", 120.0f, true, 0, 1.5f},
        {"a bar count beyond 32 bits is stored", longBarCount, "play position ", 120.0f, false, 7, 0.0f},
        {"new tempo", Playing(140.0, 4.0, 0), "play tempo ", 140.0f, true, 7, 0.0f},
    };

    HostTransport transport;
    FiringLog log(transport);
    // Cleared so that the publishes below take effect.
    transport.suspended.store(false);
    for (const Block& block : blocks) {
        sp::PublishHostTransport(transport, block.state);
        EXPECT_EQ(log.take(), block.fired) << block.what;
        EXPECT_EQ(transport.time.load().bpm, block.bpm) << block.what;
        EXPECT_EQ(transport.isPlaying.value.load(), block.playing) << block.what;
        const HostTransport::Position p = HostTransport::Position::FromWord(transport.position.load());
        EXPECT_EQ(p.barCount, block.barCount) << block.what;
        EXPECT_EQ(p.barPosition, block.barPosition) << block.what;
    }
}

TEST(HostTransport, PositionWordHoldsTheBarCountLowAndTheBarPositionBitsHigh) {
    const HostTransport::Position p{5, 2.0f};
    // The bar count 5 fills the low 32 bits and the float bits of 2.0f, 0x40000000, fill the high
    // 32.
    EXPECT_EQ(p.word(), (std::uint64_t{0x40000000} << 32) | 5u);
    const HostTransport::Position back = HostTransport::Position::FromWord(p.word());
    EXPECT_EQ(back.barCount, 5u);
    EXPECT_EQ(back.barPosition, 2.0f);
}

} // namespace
