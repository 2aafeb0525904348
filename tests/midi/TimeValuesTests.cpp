/*
 * Exercises conversions between five time kinds (seconds, sample index, music float, music pulse
 * and SMPTE) under a TimeSetup, along with their arithmetic, range fractions, text forms and
 * TimeVariantOpSeconds. Each kind's none converts to the canonical none of the target, and
 * out-of-range values saturate. Variants dispatch on their tag and fall back to fixed values when
 * empty or unknown. Expected numbers come from the default setup: 44100 Hz, 120 bpm so a beat
 * lasts 0.5 s, music-float units of 4 beats (2 s), 4-beat measures of 960 pulses per beat, and 24
 * fps SMPTE.
 */
#include "midi/TimeConversions.h"
#include "midi/TimeValues.h"
#include "midi/TimeVariantOpSeconds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace sp;

// The seconds none; the Defaults test shows that any value not above it, NaN included, also counts
// as none.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Arguments are hours, minutes, seconds and frames, in the order ToStdString prints them.
TimeValueSMPTE smpte(std::uint8_t h, std::uint8_t m, std::uint8_t s, std::uint8_t f,
                     SMPTEFrameRateEnum rate) {
    return TimeValueSMPTE(h, m, s, f, rate);
}

// A default setup except for the SMPTE rate, which ToSMPTE uses as its target rate.
TimeSetup setupWith(SMPTEFrameRateEnum rate) {
    TimeSetup setup;
    setup.defaultSMPTERate = rate;
    return setup;
}

TEST(TimeValues, Defaults) {
    const TimeSetup setup;
    EXPECT_EQ(setup.sampleRate, 44100u);
    EXPECT_EQ(setup.bpm, 120.0f);
    EXPECT_EQ(setup.beatsPerFraction, 4.0f);
    EXPECT_EQ(setup.defaultBeatsPerMeasure, 4);
    EXPECT_EQ(setup.defaultTicksPerBeat, 960);
    EXPECT_EQ(setup.defaultSMPTERate, SMPTEFrameRateEnum::FPS24);

    EXPECT_EQ(TimeValueSampleIndex::None().sampleIndex, -1);
    EXPECT_EQ(TimeValueSeconds::None().seconds, minusInfinity);
    EXPECT_TRUE(TimeValueSeconds{std::nanf("")}.isNone()) << "anything not above minus infinity is none";
    // The music-based nones put the all-ones value in their first field; the pulse none still
    // carries the default 4-beat, 960-pulse meter.
    EXPECT_EQ(TimeValueMusicFloat::None(), (TimeValueMusicFloat{0xFFFFFFFFu, 0.0f}));
    EXPECT_EQ(TimeValueMusicPulse::None(), (TimeValueMusicPulse{0xFFFFFFFFu, 0, 0, 4, 960}));
    EXPECT_EQ(TimeValueSMPTE::None().word(), 0u);
}

TEST(TimeValues, SMPTEIsPackedFromTheLowestByte) {
    const TimeValueSMPTE t = smpte(1, 2, 3, 4, SMPTEFrameRateEnum::FPS25);
    // Hours fill the lowest byte, then come minutes and seconds; the top byte holds the frame
    // count in its low 5 bits and the rate code above them, here 2 for 25 fps.
    EXPECT_EQ(t.word(), 0x01u | 0x02u << 8 | 0x03u << 16 | (4u | 2u << 5) << 24);
    EXPECT_EQ(t.getFrameRate(), SMPTEFrameRateEnum::FPS25);
}

TEST(TimeValues, FrameRateTables) {
    struct Row {
        std::uint8_t code;
        float rate;
        std::uint32_t intRate;
    };
    // Codes 1 to 4 are the known rates; 29.97 becomes 29 as an integer, and any other code, such
    // as 0, 5 or 255, gives 0.
    const Row rows[] = {{0, 0.0f, 0},   {1, 24.0f, 24}, {2, 25.0f, 25}, {3, 29.97f, 29},
                        {4, 30.0f, 30}, {5, 0.0f, 0},   {255, 0.0f, 0}};
    for (const Row& row : rows) {
        const auto rate = static_cast<SMPTEFrameRateEnum>(row.code);
        EXPECT_EQ(GetFrameRate(rate), row.rate) << int(row.code);
        EXPECT_EQ(GetIntFrameRate(rate), row.intRate) << int(row.code);
    }
}

// Conversions -------------------------------------------------------------------------------

TEST(TimeConversions, ToSeconds) {
    const TimeSetup setup;
    struct Row {
        const char* what;
        TimeValueSeconds result;
        float expected;
    };
    // Music float {1, 0.5} is 1.5 units of 4 beats, or 6 beats at 0.5 s, so 3 s; pulse {1, 1, 480}
    // is 4 + 1 + 0.5 = 5.5 beats, 2.75 s; the 3-beat pulse is 3 + 0.5 beats, 1.75 s; SMPTE
    // 1:02:05.12 at 25 fps is 3725 s plus 12/25.
    const Row rows[] = {
        {"sample index", ToSeconds(TimeValueSampleIndex{22050}, setup), 0.5f},
        {"music float: a unit is 4 beats, 2 s at 120 bpm", ToSeconds(TimeValueMusicFloat{1, 0.5f}, setup),
         3.0f},
        {"music pulse", ToSeconds(TimeValueMusicPulse{1, 1, 480, 4, 960}, setup), 2.75f},
        {"music pulse counts in its own meter", ToSeconds(TimeValueMusicPulse{1, 0, 240, 3, 480}, setup),
         1.75f},
        {"SMPTE", ToSeconds(smpte(1, 2, 5, 12, SMPTEFrameRateEnum::FPS25), setup), 3725.48f},
        {"SMPTE 29.97 counts 29 frames a second",
         ToSeconds(smpte(0, 0, 0, 15, SMPTEFrameRateEnum::FPS29_97), setup), 15.0f / 29.0f},
        {"seconds unchanged", ToSeconds(TimeValueSeconds{1.25f}, setup), 1.25f},
        {"plain int at 44100", ToSeconds(44100), 1.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.result.seconds, row.expected) << row.what;

    TimeSetup fast;
    fast.bpm = 60.0f;
    // At 60 bpm a beat lasts 1 s, so two beats give 2 s.
    EXPECT_FLOAT_EQ(ToSeconds(TimeValueMusicPulse{0, 2, 0, 4, 960}, fast).seconds, 2.0f)
        << "only bpm from the setup";
    fast.sampleRate = 48000;
    EXPECT_FLOAT_EQ(ToSeconds(TimeValueSampleIndex{24000}, fast).seconds, 0.5f);
}

TEST(TimeConversions, ToSampleIndex) {
    const TimeSetup setup;
    struct Row {
        const char* what;
        TimeValueSampleIndex result;
        std::int32_t expected;
    };
    // Seconds are multiplied by the sample rate and rounded down: 0.5 s is 22050, music float {1,
    // 0.5} is 3 s or 132300, pulse {1, 1, 480} is 2.75 s or 121275, and SMPTE 0:01:05.12 at 25 fps
    // is 65.48 s or 2887668.
    const Row rows[] = {
        {"seconds", ToSampleIndex(TimeValueSeconds{0.5f}, setup), 22050},
        {"seconds round down", ToSampleIndex(TimeValueSeconds{0.99999f / 44100.0f}, setup), 0},
        // In double precision this product lies just below 1; the single-precision product is 1.
        {"product in single precision", ToSampleIndex(TimeValueSeconds{1.0f / 44100.0f}, setup), 1},
        {"music float", ToSampleIndex(TimeValueMusicFloat{1, 0.5f}, setup), 132300},
        {"music pulse", ToSampleIndex(TimeValueMusicPulse{1, 1, 480, 4, 960}, setup), 121275},
        {"SMPTE", ToSampleIndex(smpte(0, 1, 5, 12, SMPTEFrameRateEnum::FPS25), setup), 2887668},
        {"sample index unchanged", ToSampleIndex(TimeValueSampleIndex{-7}, setup), -7},
        {"plain float at 44100", ToSampleIndex(0.5f), 22050},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.result.sampleIndex, row.expected) << row.what;

    TimeSetup other;
    other.sampleRate = 48000;
    EXPECT_EQ(ToSampleIndex(TimeValueSeconds{0.5f}, other).sampleIndex, 24000);
}

TEST(TimeConversions, ToMusicFloat) {
    const TimeSetup setup;
    // 3 s is 1.5 units of 2 s; 88200 samples are 2 s, one whole unit; two beats are half a unit; 5
    // s of SMPTE is 2.5 units.
    EXPECT_EQ(ToMusicFloat(TimeValueSeconds{3.0f}, setup), (TimeValueMusicFloat{1, 0.5f}));
    EXPECT_EQ(ToMusicFloat(TimeValueSampleIndex{88200}, setup), (TimeValueMusicFloat{1, 0.0f}));
    EXPECT_EQ(ToMusicFloat(TimeValueMusicPulse{0, 2, 0, 4, 960}, setup), (TimeValueMusicFloat{0, 0.5f}));
    EXPECT_EQ(ToMusicFloat(smpte(0, 0, 5, 0, SMPTEFrameRateEnum::FPS24), setup),
              (TimeValueMusicFloat{2, 0.5f}));
    EXPECT_EQ(ToMusicFloat(TimeValueMusicFloat{7, 0.125f}, setup), (TimeValueMusicFloat{7, 0.125f}));

    TimeSetup threeBeatUnits;
    // Units of 2 beats last 1 s at 120 bpm, so 1.5 s is 1.5 units.
    threeBeatUnits.beatsPerFraction = 2.0f;
    EXPECT_EQ(ToMusicFloat(TimeValueSeconds{1.5f}, threeBeatUnits), (TimeValueMusicFloat{1, 0.5f}));
}

TEST(TimeConversions, ToMusicPulse) {
    const TimeSetup setup;
    // 2.75 s is 5.5 beats: measure 1 (4 beats), beat 1, and half a beat as 480 of 960 pulses;
    // music float {1, 0.5} is 6 beats, so measure 1 beat 2; SMPTE 2 s 6 frames at 24 fps is 2.25
    // s, or 4.5 beats.
    EXPECT_EQ(ToMusicPulse(TimeValueSeconds{2.75f}, setup), (TimeValueMusicPulse{1, 1, 480, 4, 960}));
    EXPECT_EQ(ToMusicPulse(TimeValueSampleIndex{121275}, setup), (TimeValueMusicPulse{1, 1, 480, 4, 960}));
    EXPECT_EQ(ToMusicPulse(TimeValueMusicFloat{1, 0.5f}, setup), (TimeValueMusicPulse{1, 2, 0, 4, 960}));
    EXPECT_EQ(ToMusicPulse(smpte(0, 0, 2, 6, SMPTEFrameRateEnum::FPS24), setup),
              (TimeValueMusicPulse{1, 0, 480, 4, 960}));
    // A pulse input passes through with its own meter, even one unlike the setup's.
    EXPECT_EQ(ToMusicPulse(TimeValueMusicPulse{3, 2, 1, 7, 8}, setup), (TimeValueMusicPulse{3, 2, 1, 7, 8}));

    TimeSetup waltz;
    waltz.defaultBeatsPerMeasure = 3;
    waltz.defaultTicksPerBeat = 480;
    // With 3-beat measures and 480 pulses per beat, 5.5 beats is measure 1, beat 2, and 240
    // pulses.
    EXPECT_EQ(ToMusicPulse(TimeValueSeconds{2.75f}, waltz), (TimeValueMusicPulse{1, 2, 240, 3, 480}));

    TimeSetup noMeasure;
    noMeasure.defaultBeatsPerMeasure = 0;
    // Zero beats per measure gives the zero pulse with the 4/960 meter for each time tried.
    for (float seconds : {0.0f, 2.75f, 100.0f})
        EXPECT_EQ(ToMusicPulse(TimeValueSeconds{seconds}, noMeasure), (TimeValueMusicPulse{0, 0, 0, 4, 960}));
}

TEST(TimeConversions, ToSMPTE) {
    // Frames round down: 0.5 s at 25 fps is 12.5 frames, giving 12; 0.25 s at 30 fps gives 7;
    // 29.97 counts 29 frames a second, so 0.5 s gives 14.
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{65.5f}, setupWith(SMPTEFrameRateEnum::FPS25)),
              smpte(0, 1, 5, 12, SMPTEFrameRateEnum::FPS25));
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{3725.25f}, setupWith(SMPTEFrameRateEnum::FPS30)),
              smpte(1, 2, 5, 7, SMPTEFrameRateEnum::FPS30));
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{0.5f}, setupWith(SMPTEFrameRateEnum::FPS29_97)),
              smpte(0, 0, 0, 14, SMPTEFrameRateEnum::FPS29_97));
    // The other kinds go through seconds at the default 24 fps: 66150 samples and music float {0,
    // 0.75} are both 1.5 s, and pulse {1, 0, 0} is 4 beats, or 2 s.
    EXPECT_EQ(ToSMPTE(TimeValueSampleIndex{66150}, TimeSetup{}),
              smpte(0, 0, 1, 12, SMPTEFrameRateEnum::FPS24));
    EXPECT_EQ(ToSMPTE(TimeValueMusicPulse{1, 0, 0, 4, 960}, TimeSetup{}),
              smpte(0, 0, 2, 0, SMPTEFrameRateEnum::FPS24));
    EXPECT_EQ(ToSMPTE(TimeValueMusicFloat{0, 0.75f}, TimeSetup{}),
              smpte(0, 0, 1, 12, SMPTEFrameRateEnum::FPS24));
    EXPECT_EQ(ToSMPTE(smpte(9, 8, 7, 6, SMPTEFrameRateEnum::FPS30), TimeSetup{}),
              smpte(9, 8, 7, 6, SMPTEFrameRateEnum::FPS30));

    // Hours do not wrap at 24; they keep their low 8 bits.
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{25.0f * 3600.0f}, TimeSetup{}).hours, 25u);
    // 257 hours keep only their low 8 bits: 257 - 256 = 1.
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{257.0f * 3600.0f}, TimeSetup{}).hours, 1u);

    // Codes 0, 5 and 7 have no frame rate, so each result is the none word.
    for (std::uint8_t code : {0, 5, 7})
        EXPECT_EQ(ToSMPTE(TimeValueSeconds{65.5f}, setupWith(static_cast<SMPTEFrameRateEnum>(code))).word(),
                  0u)
            << "a rate without frames per second gives none, code " << int(code);
    // Code 10 is binary 1010; its low 3 bits give 2, the 25 fps code.
    EXPECT_EQ(ToSMPTE(TimeValueSeconds{65.5f}, setupWith(static_cast<SMPTEFrameRateEnum>(8 + 2))),
              smpte(0, 1, 5, 12, SMPTEFrameRateEnum::FPS25))
        << "only the low 3 bits of the rate count";
}

TEST(TimeConversions, NoneConvertsToNoneEverywhere) {
    const TimeSetup setup;
    const TimeValueSeconds seconds = TimeValueSeconds::None();
    const TimeValueSampleIndex index = TimeValueSampleIndex::None();
    const TimeValueMusicFloat musicFloat = TimeValueMusicFloat::None();
    const TimeValueMusicPulse pulse = TimeValueMusicPulse::None();
    const TimeValueSMPTE smpteNone = TimeValueSMPTE::None();

    // A generic lambda, so one body runs every conversion on each kind's none.
    auto expectNoneFrom = [&](const auto& none, const char* what) {
        EXPECT_TRUE(ToSeconds(none, setup).isNone()) << what;
        EXPECT_EQ(ToSampleIndex(none, setup).sampleIndex, -1) << what;
        EXPECT_TRUE(ToMusicFloat(none, setup).isNone()) << what;
        EXPECT_TRUE(ToMusicPulse(none, setup).isNone()) << what;
        EXPECT_TRUE(ToSMPTE(none, setup).isNone()) << what;
    };
    expectNoneFrom(seconds, "seconds");
    expectNoneFrom(index, "sample index");
    expectNoneFrom(musicFloat, "music float");
    expectNoneFrom(pulse, "music pulse");
    expectNoneFrom(smpteNone, "SMPTE");
    expectNoneFrom(TimeValueSeconds{std::nanf("")}, "NaN seconds");
    // Rate code 6 has no frame rate, so this SMPTE value counts as none although its seconds field
    // is 1.
    expectNoneFrom(smpte(0, 0, 1, 0, static_cast<SMPTEFrameRateEnum>(6)), "SMPTE at an unknown rate");

    // Conversions make the canonical none of their kind.
    EXPECT_EQ(ToSeconds(index, setup).seconds, minusInfinity);
    EXPECT_EQ(ToMusicFloat(index, setup), TimeValueMusicFloat::None());
    EXPECT_EQ(ToMusicPulse(index, setup), TimeValueMusicPulse::None());
    EXPECT_EQ(ToSMPTE(index, setup).word(), 0u);
    EXPECT_EQ(ToSeconds(-1).seconds, minusInfinity);
    // The plain overloads follow the same rule: -1 samples and minus infinity seconds map onto
    // each other.
    EXPECT_EQ(ToSampleIndex(minusInfinity).sampleIndex, -1);
}

TEST(TimeConversions, OutOfRangeTimesSaturateInsteadOfOverflowing) {
    const TimeSetup setup;
    // 1e9 s is about 4.4e13 samples, far past the int32 range, so the result clamps to the
    // maximum, as it does for infinity.
    EXPECT_EQ(ToSampleIndex(TimeValueSeconds{1.0e9f}, setup).sampleIndex,
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ToSampleIndex(TimeValueSeconds{std::numeric_limits<float>::infinity()}, setup).sampleIndex,
              std::numeric_limits<std::int32_t>::max());

    TimeSetup noTicks;
    noTicks.defaultTicksPerBeat = 0;
    // With 0 pulses per beat, the half beat of 2.75 s is dropped: 5.5 beats become measure 1, beat
    // 1, 0 pulses, and converting back gives 5 beats, or 2.5 s.
    const TimeValueMusicPulse counted = ToMusicPulse(TimeValueSeconds{2.75f}, noTicks);
    EXPECT_EQ(counted, (TimeValueMusicPulse{1, 1, 0, 4, 0}));
    EXPECT_FLOAT_EQ(ToSeconds(counted, noTicks).seconds, 2.5f) << "a meter without pulses counts whole beats";
}

TEST(TimeConversions, VariantsConvertTheHeldKind) {
    const TimeSetup setup;
    // A held pulse of 5.5 beats converts like the bare value: 1.375 units as music float, and 2.75
    // s at 24 fps as 2 s plus 18 frames.
    const TimeValueVariant pulse = TimeValueVariant::Of(TimeValueMusicPulse{1, 1, 480, 4, 960});
    EXPECT_FLOAT_EQ(ToSeconds(pulse, setup).seconds, 2.75f);
    EXPECT_EQ(ToSampleIndex(pulse, setup).sampleIndex, 121275);
    EXPECT_EQ(ToMusicFloat(pulse, setup), (TimeValueMusicFloat{1, 0.375f}));
    EXPECT_EQ(ToMusicPulse(pulse, setup), (TimeValueMusicPulse{1, 1, 480, 4, 960}));
    EXPECT_EQ(ToSMPTE(pulse, setup), smpte(0, 0, 2, 18, SMPTEFrameRateEnum::FPS24));

    // A default variant holds no kind: seconds give 0 and sample index gives -1, its none, while
    // the other kinds give zero values.
    const TimeValueVariant empty;
    EXPECT_EQ(ToSeconds(empty, setup).seconds, 0.0f);
    EXPECT_EQ(ToSampleIndex(empty, setup).sampleIndex, -1);
    EXPECT_EQ(ToMusicFloat(empty, setup), (TimeValueMusicFloat{0, 0.0f}));
    EXPECT_EQ(ToMusicPulse(empty, setup), (TimeValueMusicPulse{0, 0, 0, 4, 960}));
    EXPECT_EQ(ToSMPTE(empty, setup).word(), 0u);

    TimeValueVariant unknown;
    // A tag naming a non-time type converts to zero values in every kind, including sample index
    // 0.
    unknown.tag = MIDITypeIDOf<NoteOn>;
    EXPECT_EQ(ToSeconds(unknown, setup).seconds, 0.0f);
    EXPECT_EQ(ToSampleIndex(unknown, setup).sampleIndex, 0) << "an unknown kind gives 0, not none";
    EXPECT_EQ(ToMusicFloat(unknown, setup), (TimeValueMusicFloat{0, 0.0f}));
    EXPECT_EQ(ToMusicPulse(unknown, setup), (TimeValueMusicPulse{0, 0, 0, 4, 960}));
    EXPECT_EQ(ToSMPTE(unknown, setup).word(), 0u);
}

TEST(TimeConversions, CommonTimeVariantsConvertTheirThreeKinds) {
    const TimeSetup setup;
    // CommonTimeValueVariant holds seconds, sample index or music float, and each converts as its
    // bare kind does.
    EXPECT_FLOAT_EQ(ToSeconds(CommonTimeValueVariant::Of(TimeValueSampleIndex{22050}), setup).seconds, 0.5f);
    EXPECT_EQ(ToSampleIndex(CommonTimeValueVariant::Of(TimeValueSeconds{0.5f}), setup).sampleIndex, 22050);
    EXPECT_EQ(ToMusicPulse(CommonTimeValueVariant::Of(TimeValueMusicFloat{1, 0.5f}), setup),
              (TimeValueMusicPulse{1, 2, 0, 4, 960}));
    EXPECT_EQ(ToMusicFloat(CommonTimeValueVariant::Of(TimeValueSeconds{3.0f}), setup),
              (TimeValueMusicFloat{1, 0.5f}));
    EXPECT_EQ(ToSMPTE(CommonTimeValueVariant::Of(TimeValueSeconds{1.5f}), setup),
              smpte(0, 0, 1, 12, SMPTEFrameRateEnum::FPS24));

    const CommonTimeValueVariant empty;
    EXPECT_EQ(ToSampleIndex(empty, setup).sampleIndex, -1);
    EXPECT_EQ(ToSeconds(empty, setup).seconds, 0.0f);
    CommonTimeValueVariant unknown;
    // A pulse tag is outside this variant's kinds and converts like an unknown one.
    unknown.tag = MIDITypeIDOf<TimeValueMusicPulse>;
    EXPECT_EQ(ToSampleIndex(unknown, setup).sampleIndex, 0);
}

TEST(TimeConversions, ConvertMakesAVariantOfTheRequestedKind) {
    const TimeSetup setup;
    const TimeValueVariant seconds = TimeValueVariant::Of(TimeValueSeconds{2.75f});

    // Convert picks the target by type id: 2.75 s becomes the same pulse, sample index, music
    // float and SMPTE values as derived above.
    EXPECT_EQ(Convert(seconds, MIDITypeIDOf<TimeValueMusicPulse>, setup).get<TimeValueMusicPulse>(),
              (TimeValueMusicPulse{1, 1, 480, 4, 960}));
    EXPECT_EQ(
        Convert(seconds, MIDITypeIDOf<TimeValueSampleIndex>, setup).get<TimeValueSampleIndex>().sampleIndex,
        121275);
    EXPECT_EQ(Convert(seconds, MIDITypeIDOf<TimeValueMusicFloat>, setup).get<TimeValueMusicFloat>(),
              (TimeValueMusicFloat{1, 0.375f}));
    EXPECT_EQ(Convert(seconds, MIDITypeIDOf<TimeValueSMPTE>, setup).get<TimeValueSMPTE>(),
              smpte(0, 0, 2, 18, SMPTEFrameRateEnum::FPS24));
    EXPECT_FLOAT_EQ(Convert(seconds, MIDITypeIDOf<TimeValueSeconds>, setup).get<TimeValueSeconds>().seconds,
                    2.75f);

    // An id of 0, or one that names no time kind, yields an empty variant.
    EXPECT_TRUE(Convert(seconds, 0, setup).empty());
    EXPECT_TRUE(Convert(seconds, MIDITypeIDOf<NoteOn>, setup).empty());
    EXPECT_EQ(Convert(TimeValueVariant{}, MIDITypeIDOf<TimeValueSampleIndex>, setup)
                  .get<TimeValueSampleIndex>()
                  .sampleIndex,
              -1)
        << "an empty source gives the empty-variant result of the conversion";
}

// Operators ---------------------------------------------------------------------------------

TEST(TimeOperators, SampleIndexComparesAndWraps) {
    const TimeValueSampleIndex a{5}, b{7};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(TimeValueSampleIndex{-1} < TimeValueSampleIndex{0});
    // Sample index arithmetic is plain int32, wrapping around in both directions at the limits.
    EXPECT_EQ((a + b).sampleIndex, 12);
    EXPECT_EQ((a - b).sampleIndex, -2);
    EXPECT_EQ((TimeValueSampleIndex{-1} + TimeValueSampleIndex{1}).sampleIndex, 0) << "-1 is not special";
    EXPECT_EQ((TimeValueSampleIndex{std::numeric_limits<std::int32_t>::max()} + TimeValueSampleIndex{1})
                  .sampleIndex,
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ((TimeValueSampleIndex{std::numeric_limits<std::int32_t>::min()} - TimeValueSampleIndex{1})
                  .sampleIndex,
              std::numeric_limits<std::int32_t>::max());
}

TEST(TimeOperators, Seconds) {
    const TimeValueSeconds a{0.5f}, b{1.25f};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_FLOAT_EQ((a + b).seconds, 1.75f);
    EXPECT_FLOAT_EQ((a - b).seconds, -0.75f);
}

TEST(TimeOperators, MusicPulseCarriesAtTheBound) {
    struct Row {
        const char* what;
        TimeValueMusicPulse a, b, expected;
    };
    // First row: 500 + 500 = 1000 pulses, leaving 40 after one carry of 960; beats 3 + 0 + 1 = 4
    // reach the measure length and carry. Several-carries row: 959 + 1919 = 2878 pulses give 958
    // and 2 beats, and 3 + 3 + 2 = 8 beats give 2 measures.
    const Row rows[] = {
        {"pulses carry once, and a beat reaching the bar length carries too",
         {0, 3, 500, 4, 960},
         {0, 0, 500, 4, 960},
         {1, 0, 40, 4, 960}},
        {"a pulse sum equal to ticksPerBeat carries",
         {0, 0, 480, 4, 960},
         {0, 0, 480, 4, 960},
         {0, 1, 0, 4, 960}},
        {"a beat sum equal to beatsPerMeasure carries",
         {2, 3, 0, 4, 960},
         {1, 1, 0, 4, 960},
         {4, 0, 0, 4, 960}},
        {"no carry below the bounds", {1, 1, 1, 4, 960}, {0, 2, 958, 4, 960}, {1, 3, 959, 4, 960}},
        {"several carries at once", {0, 3, 959, 4, 960}, {0, 3, 959 + 960, 4, 960}, {2, 0, 958, 4, 960}},
        {"the result keeps a's meter", {0, 2, 100, 3, 480}, {0, 0, 400, 4, 960}, {1, 0, 20, 3, 480}},
        {"a zero bound does not carry", {0, 5, 7, 0, 0}, {0, 6, 9, 4, 960}, {0, 11, 16, 0, 0}},
    };
    // Meter row: 100 + 400 = 500 pulses exceed a's 480, leaving 20 and one beat; beats 2 + 0 + 1 =
    // 3 fill a's 3-beat measure.
    for (const Row& row : rows)
        EXPECT_EQ(row.a + row.b, row.expected) << row.what;
}

TEST(TimeOperators, SMPTECarriesFramesSecondsAndMinutes) {
    using R = SMPTEFrameRateEnum;
    struct Row {
        const char* what;
        TimeValueSMPTE a, b, expected;
    };
    // Frames carry at the integer rate of a's code: 29 + 29 = 58 at 30 fps is 1 s and 28 frames.
    // Hours keep 8 bits, so 250 + 10 = 260 becomes 4. With rate None, frames 20 + 20 = 40 do not
    // carry and wrap to 8 in the 5-bit frame field.
    const Row rows[] = {
        {"frames carry at the integer rate", smpte(0, 0, 0, 20, R::FPS25), smpte(0, 0, 0, 10, R::FPS25),
         smpte(0, 0, 1, 5, R::FPS25)},
        {"29.97 carries at 29", smpte(0, 0, 0, 20, R::FPS29_97), smpte(0, 0, 0, 9, R::FPS29_97),
         smpte(0, 0, 1, 0, R::FPS29_97)},
        {"carries ripple into hours", smpte(0, 59, 59, 20, R::FPS25), smpte(0, 0, 0, 10, R::FPS25),
         smpte(1, 0, 0, 5, R::FPS25)},
        {"hours keep 8 bits", smpte(250, 0, 0, 0, R::FPS24), smpte(10, 0, 0, 0, R::FPS24),
         smpte(4, 0, 0, 0, R::FPS24)},
        {"the result keeps a's rate", smpte(0, 0, 0, 29, R::FPS30), smpte(0, 0, 0, 29, R::FPS24),
         smpte(0, 0, 1, 28, R::FPS30)},
        {"a rate without frames per second does not carry frames", smpte(0, 0, 0, 20, R::None),
         smpte(0, 0, 30, 20, R::None), smpte(0, 0, 30, 8, R::None)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.a + row.b, row.expected) << row.what;
}

TEST(TimeOperators, MusicFloatCarriesTheFraction) {
    // The fractions sum to 1.25, so 1 carries into the whole part: 1 + 2 + 1 = 4, with 0.25 left.
    EXPECT_EQ((TimeValueMusicFloat{1, 0.75f} + TimeValueMusicFloat{2, 0.5f}),
              (TimeValueMusicFloat{4, 0.25f}));
    EXPECT_EQ((TimeValueMusicFloat{1, 0.25f} + TimeValueMusicFloat{2, 0.5f}),
              (TimeValueMusicFloat{3, 0.75f}));
}

TEST(TimeOperators, VariantsAddOnlySeconds) {
    const TimeValueVariant sum =
        TimeValueVariant::Of(TimeValueSeconds{1.5f}) + TimeValueVariant::Of(TimeValueSeconds{0.25f});
    EXPECT_FLOAT_EQ(sum.get<TimeValueSeconds>().seconds, 1.75f);
    // Any pair other than two seconds values, including two empty variants, sums to an empty
    // variant.
    EXPECT_TRUE(
        (TimeValueVariant::Of(TimeValueMusicPulse{}) + TimeValueVariant::Of(TimeValueSeconds{1.0f})).empty());
    EXPECT_TRUE((TimeValueVariant{} + TimeValueVariant{}).empty());

    const char* caught = nullptr;
    // The overload taking a TimeSetup throws the C string "not available" instead of returning a
    // sum.
    try {
        TimePlus(TimeValueVariant::Of(TimeValueSeconds{1.0f}), TimeValueVariant::Of(TimeValueSeconds{1.0f}),
                 TimeSetup{});
    } catch (const char* text) {
        caught = text;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught, "not available");
}

// Range fractions ---------------------------------------------------------------------------

TEST(TimeRanges, FractionsAreClampedToTheRange) {
    const TimeSetup setup;
    // The range holds a start and a length: 150 lies 50 into a 200-sample length, giving 0.25;
    // times before the start or past the end clamp to 0 or 1, and -1 clamps to 0.
    const TimeRangeSampleIndex range{100, 200};
    struct Row {
        std::int32_t time;
        float expected;
    };
    for (const Row& row :
         {Row{150, 0.25f}, Row{100, 0.0f}, Row{300, 1.0f}, Row{50, 0.0f}, Row{1000, 1.0f}, Row{-1, 0.0f}})
        EXPECT_FLOAT_EQ(TimeToFloatWithRangeClipped(TimeValueSampleIndex{row.time}, range, setup),
                        row.expected)
            << row.time;
    // A zero-length range yields 0 here.
    EXPECT_EQ(TimeToFloatWithRangeClipped(TimeValueSampleIndex{150}, TimeRangeSampleIndex{100, 0}, setup),
              0.0f);

    // Lengths ignore the start: 50 of 200 is 0.25, longer lengths clamp to 1, and the none length
    // -1 gives 0.
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(TimeValueSampleIndex{50}, range, setup), 0.25f);
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(TimeValueSampleIndex{500}, range, setup), 1.0f);
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(TimeValueSampleIndex{-1}, range, setup), 0.0f);
    EXPECT_EQ(LengthToFloatWithRangeClipped(TimeValueSampleIndex{50}, TimeRangeSampleIndex{100, 0}, setup),
              0.0f);
}

TEST(TimeRanges, VariantFractionsConvertToSamplesFirst) {
    const TimeSetup setup;
    TimeSetup doubleRate;
    doubleRate.sampleRate = 88200;
    const TimeRangeSampleIndex range{0, 88200};

    // Variants convert to samples first: 1 s is 44100 of an 88200-sample range, giving 0.5; an
    // empty variant yields the given fallback, 0.7.
    EXPECT_FLOAT_EQ(
        TimeToFloatWithRangeClipped(TimeValueVariant::Of(TimeValueSeconds{1.0f}), range, 0.7f, setup), 0.5f);
    EXPECT_FLOAT_EQ(TimeToFloatWithRangeClipped(TimeValueVariant{}, range, 0.7f, setup), 0.7f);

    const TimeValueVariant halfSecond = TimeValueVariant::Of(TimeValueSeconds{0.5f});
    // 0.5 s is 22050 samples at the default rate but 44100 at the second setup's 88200 Hz, giving
    // 0.25 and 0.5, so the last setup decides how the length converts.
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(halfSecond, range, 0.7f, setup, setup), 0.25f);
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(halfSecond, range, 0.7f, setup, doubleRate), 0.5f)
        << "the length converts with the second setup";
    EXPECT_FLOAT_EQ(LengthToFloatWithRangeClipped(TimeValueVariant{}, range, 0.7f, setup, setup), 0.7f);
}

// Text forms ----------------------------------------------------------------------------------

TEST(TimeValues, ToStdString) {
    // Seconds print with six decimals, music float as whole:fraction, pulse as measure.beat.pulse
    // without the meter, and SMPTE as hours:minutes:seconds.frames without the rate; nones print
    // their raw fields.
    EXPECT_EQ(ToStdString(TimeValueSeconds{1.5f}), "1.500000");
    EXPECT_EQ(ToStdString(TimeValueSeconds::None()), "-inf");
    EXPECT_EQ(ToStdString(TimeValueSampleIndex{-1}), "-1");
    EXPECT_EQ(ToStdString(TimeValueSampleIndex{22050}), "22050");
    EXPECT_EQ(ToStdString(TimeValueMusicFloat{3, 0.25f}), "3:0.250000");
    EXPECT_EQ(ToStdString(TimeValueMusicPulse{1, 2, 3, 4, 960}), "1.2.3");
    EXPECT_EQ(ToStdString(TimeValueMusicPulse::None()), "4294967295.0.0");
    EXPECT_EQ(ToStdString(smpte(1, 2, 3, 4, SMPTEFrameRateEnum::FPS25)), "1:2:3.4");
}

// A function of seconds applied to every kind -------------------------------------------------

class AddOneSecond : public IMIDIScalarValueFunctor<float> {
public:
    // The functor only ever sees seconds; TimeVariantOpSeconds converts each kind to seconds and
    // back.
    float apply(const float& seconds) const override { return seconds + 1.0f; }
};

TEST(TimeVariantOpSeconds, AppliesTheFunctionInSecondsAndKeepsTheKind) {
    const AddOneSecond addOne;
    const TimeVariantOpSeconds op(addOne);

    // 22050 samples are 0.5 s, plus 1 is 1.5 s or 66150; half a music-float unit is 1 s, which
    // becomes 2 s or one unit; a 1-beat pulse is 0.5 s, which becomes 1.5 s or 3 beats; SMPTE 1 s
    // 12 frames becomes 2 s 12 frames.
    EXPECT_FLOAT_EQ(op.processConst(TimeValueSeconds{0.5f}).seconds, 1.5f);
    EXPECT_EQ(op.processConst(TimeValueSampleIndex{22050}).sampleIndex, 66150);
    EXPECT_EQ(op.processConst(TimeValueSampleIndex::None()).sampleIndex, -1)
        << "none goes in as minus infinity";
    EXPECT_EQ(op.processConst(TimeValueMusicFloat{0, 0.5f}), (TimeValueMusicFloat{1, 0.0f}));
    EXPECT_EQ(op.processConst(TimeValueMusicPulse{0, 1, 0, 4, 960}), (TimeValueMusicPulse{0, 3, 0, 4, 960}));
    EXPECT_EQ(op.processConst(smpte(0, 0, 1, 12, SMPTEFrameRateEnum::FPS24)),
              smpte(0, 0, 2, 12, SMPTEFrameRateEnum::FPS24));

    const TimeValueVariant pulse =
        op.processConst(TimeValueVariant::Of(TimeValueMusicPulse{0, 1, 0, 4, 960}));
    EXPECT_EQ(pulse.get<TimeValueMusicPulse>(), (TimeValueMusicPulse{0, 3, 0, 4, 960}));
    // An empty variant has no kind to convert, so the result is empty.
    EXPECT_TRUE(op.processConst(TimeValueVariant{}).empty());

    TimeVariantOpSeconds mutableOp(addOne);
    // 0 samples is 0 s; after adding 1 s the result is 44100 samples.
    EXPECT_EQ(mutableOp.process(TimeValueSampleIndex{0}).sampleIndex, 44100)
        << "process forwards to processConst";
}

} // namespace
