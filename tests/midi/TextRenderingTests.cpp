/*
 * Checks the exact text that the MIDI rendering functions produce for raw bytes, channel and
 * system messages, SysEx, message and time variants, timed elements, element vectors and tuples.
 * Most tests build a list of actual/expected pairs and compare them with expectTexts, covering
 * both the value form (ToValueString) and the debug form (ToDebugString). The seconds test
 * compares the renderer against std::to_chars in fixed notation with three decimals over several
 * hundred thousand floats. The remaining tests exercise TextBuffer directly: appending, growing
 * while numbers are written, and swapping its storage with a std::string.
 */
#include "midi/TextRendering.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;

// One expectation; actual is rendered when the Case is built, so every rendering in a list runs
// before any comparison.
struct Case {
    std::string actual;
    std::string expected;
};

// Compares each pair and tags a failure with its index in the list, which is the only way to tell
// which entry failed.
void expectTexts(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

// Hex output is two uppercase digits per byte with single spaces and no trailing space. For
// example 144, 60, 100 gives "90 3C 64", and a null pointer with a count of zero gives an empty
// string.
TEST(TextRendering, BytesAsHex) {
    const std::uint8_t note[] = {144, 60, 100};
    const std::uint8_t lineFeed[] = {0x0A};
    const std::uint8_t all[] = {0x00, 0x7F, 0xF0, 0xFF};
    // The value form of MIDIRawData wraps the hex in brackets. The debug form puts "Raw: (" in
    // front of that bracketed text.
    expectTexts({
        {bytesToHexString(note, 3), "90 3C 64"},
        {bytesToHexString(lineFeed, 1), "0A"},
        {bytesToHexString(all, 4), "00 7F F0 FF"},
        {bytesToHexString(nullptr, 0), ""},
        {ToValueString(MIDIRawData{0x90, 0x3C, 0x64}), "[90 3C 64]"},
        {ToValueString(MIDIRawData{}), "[]"},
        {ToDebugString(MIDIRawData{0xF8}), "Raw: ([F8]"},
    });
}

// Channel numbers print as given (1 to 16 here), and the other fields print in decimal.
TEST(TextRendering, ChannelMessagesInBothForms) {
    // NoteOff without a velocity renders vel:0. A FullNote whose last field is 255 renders "none"
    // in place of a number, while 0 and 64 print as numbers.
    const std::vector<Case> cases = {
        {ToValueString(NoteOn(1, 60, 100)), "Note On: [ch: 1] 60 100"},
        {ToValueString(NoteOn(16, 0, 0)), "Note On: [ch: 16] 0 0"},
        {ToValueString(NoteOff(2, 61, 64)), "Note Off: [ch: 2] 61 vel:64"},
        {ToValueString(NoteOff(2, 61)), "Note Off: [ch: 2] 61 vel:0"},
        {ToValueString(ControlChange(3, 7, 127)), "Control Change: [ch: 3] 7 value: 127"},
        {ToValueString(PitchBend(4, 16383)), "Pitch Bend: [ch: 4] 16383"},
        {ToValueString(PolyAftertouch(5, 62, 33)), "Poly Aftertouch: [ch: 5] 62 value: 33"},
        {ToValueString(ProgramChange(6, 12)), "Program Change: [ch: 6] 12"},
        {ToValueString(AfterTouch(7, 99)), "After Touch: [ch: 7] 99"},
        {ToValueString(FullNote(1, 60, 100, 255)), "Note: [ch: 1] 60 vel: 100/none"},
        {ToValueString(FullNote(1, 60, 100, 64)), "Note: [ch: 1] 60 vel: 100/64"},
        {ToValueString(FullNote(1, 60, 100, 0)), "Note: [ch: 1] 60 vel: 100/0"},
    };
    // Every value-form case is checked before the debug forms below reuse its expected text.
    expectTexts(cases);

    // For channel messages the debug form equals the value form. The expected texts are taken from
    // cases by index, so reordering or inserting entries in the list above changes which text each
    // line is compared with.
    expectTexts({
        {ToDebugString(NoteOn(1, 60, 100)), cases[0].expected},
        {ToDebugString(NoteOff(2, 61, 64)), cases[2].expected},
        {ToDebugString(ControlChange(3, 7, 127)), cases[4].expected},
        {ToDebugString(PitchBend(4, 16383)), cases[5].expected},
        {ToDebugString(PolyAftertouch(5, 62, 33)), cases[6].expected},
        {ToDebugString(ProgramChange(6, 12)), cases[7].expected},
        {ToDebugString(AfterTouch(7, 99)), cases[8].expected},
        {ToDebugString(FullNote(1, 60, 100, 255)), cases[9].expected},
    });
}

// Tags are forced to IDs of types the variant does not hold, to check the fallback text.
TEST(TextRendering, SystemMessages) {
    // A tag naming a realtime type is not one the system-common renderer handles, so it renders
    // the same "Other Message" text as a default-constructed variant.
    SystemCommonMessageVariant unknownCommon;
    unknownCommon.tag = MIDITypeIDOf<RealtimeStart>;
    // Likewise, a system-common type's tag inside the realtime variant falls through to "Realtime:
    // Other Message".
    RealtimeMessageVariant unknownRealtime;
    unknownRealtime.tag = MIDITypeIDOf<TuneRequest>;
    // MTCQuarterFrame prints its byte in decimal, so 0x35 shows as 53. Song Select has no colon
    // before its number.
    expectTexts({
        {ToValueString(MTCQuarterFrame{0x35}), "MTC Quarter frame: 53"},
        {ToValueString(SongPositionPointer{16383}), "Song Position Pointer: 16383"},
        {ToValueString(SongSelect{7}), "Song Select 7"},
        {ToValueString(SystemCommonMessageVariant::Of(MTCQuarterFrame{1})), "MTC Quarter frame: 1"},
        {ToValueString(SystemCommonMessageVariant::Of(SongPositionPointer{300})),
         "Song Position Pointer: 300"},
        {ToValueString(SystemCommonMessageVariant::Of(SongSelect{2})), "Song Select 2"},
        {ToValueString(SystemCommonMessageVariant::Of(TuneRequest{})), "Tune Request"},
        {ToValueString(SystemCommonMessageVariant{}), "System Common: Other Message"},
        {ToValueString(unknownCommon), "System Common: Other Message"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeTimingClock{})), "Realtime Timing Clock"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeStart{})), "Realtime Start"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeContinue{})), "Realtime Continue"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeStop{})), "Realtime Stop"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeActiveSensing{})), "Realtime Active Sensing"},
        {ToValueString(RealtimeMessageVariant::Of(RealtimeReset{})), "Realtime Reset"},
        {ToValueString(RealtimeMessageVariant{}), "Realtime: Other Message"},
        {ToValueString(unknownRealtime), "Realtime: Other Message"},
    });
}

// The value and debug forms of both SysEx kinds are identical. The byte count is shown in
// parentheses before the bracketed hex.
TEST(TextRendering, SysEx) {
    // The header fields print in decimal, one per line, after a "Universal SysEx: " line that ends
    // in a space. 0xF7 in the data is printed as an ordinary byte.
    UniversalSysExMessage universal;
    universal.manufacturerId = 0x7E;
    universal.deviceId = 0x7F;
    universal.subId1 = 9;
    universal.subId2 = 1;
    universal.data = {0x0A, 0xF7};
    const std::string universalText = "Universal SysEx: \nManufacturer ID: 126\nDevice ID: 127\nSub ID 1: "
                                      "9\nSub ID 2: 1\nData: (2) [0A F7]";
    expectTexts({
        {ToValueString(RawSysExMessage{0x7E, 0x01, 0x02}), "Raw SysEx: (3) [7E 01 02]"},
        {ToDebugString(RawSysExMessage{0x7E, 0x01, 0x02}), "Raw SysEx: (3) [7E 01 02]"},
        {ToValueString(RawSysExMessage{}), "Raw SysEx: (0) []"},
        {ToValueString(universal), universalText},
        {ToDebugString(universal), universalText},
        {ToValueString(UniversalSysExMessage{}),
         "Universal SysEx: \nManufacturer ID: 0\nDevice ID: 0\nSub ID 1: 0\nSub ID 2: 0\nData: (0) []"},
    });
}

// A default message variant renders "None". A tag naming a type the renderer does not handle
// renders "Error". The debug form prefixes either one with "Message: ".
TEST(TextRendering, MessageVariants) {
    // A time type's ID placed in a message variant exercises the "Error" branch.
    AnyMessageVariant unknownAny;
    unknownAny.tag = MIDITypeIDOf<TimeValueSeconds>;
    // Tagging the discrete variant as FullNote also gives "Error", so FullNote is not among the
    // types this variant's text handles.
    DiscreteMessageVariant fullNoteInDiscrete;
    fullNoteInDiscrete.tag = MIDITypeIDOf<FullNote>;
    expectTexts({
        {ToValueString(AnyMessageVariant::Of(NoteOn(1, 60, 100))), "Note On: [ch: 1] 60 100"},
        {ToValueString(AnyMessageVariant::Of(NoteOff(1, 60, 3))), "Note Off: [ch: 1] 60 vel:3"},
        {ToValueString(AnyMessageVariant::Of(ControlChange(1, 1, 2))), "Control Change: [ch: 1] 1 value: 2"},
        {ToValueString(AnyMessageVariant::Of(PitchBend(1, 8192))), "Pitch Bend: [ch: 1] 8192"},
        {ToValueString(AnyMessageVariant::Of(PolyAftertouch(1, 2, 3))),
         "Poly Aftertouch: [ch: 1] 2 value: 3"},
        {ToValueString(AnyMessageVariant::Of(ProgramChange(1, 4))), "Program Change: [ch: 1] 4"},
        {ToValueString(AnyMessageVariant::Of(AfterTouch(1, 5))), "After Touch: [ch: 1] 5"},
        {ToValueString(AnyMessageVariant::Of(FullNote(1, 60, 100, 255))), "Note: [ch: 1] 60 vel: 100/none"},
        {ToValueString(AnyMessageVariant{}), "None"},
        {ToValueString(unknownAny), "Error"},
        {ToDebugString(AnyMessageVariant::Of(FullNote(1, 60, 100, 64))),
         "Message: Note: [ch: 1] 60 vel: 100/64"},
        {ToDebugString(AnyMessageVariant{}), "Message: None"},
        {ToDebugString(unknownAny), "Message: Error"},
        {ToValueString(DiscreteMessageVariant::Of(AfterTouch(2, 5))), "After Touch: [ch: 2] 5"},
        {ToValueString(DiscreteMessageVariant{}), "None"},
        {ToValueString(fullNoteInDiscrete), "Error"},
        {ToDebugString(DiscreteMessageVariant::Of(NoteOn(3, 1, 0))), "Message: Note On: [ch: 3] 1 0"},
        {ToDebugString(DiscreteMessageVariant{}), "Message: None"},
        {ToDebugString(fullNoteInDiscrete), "Message: Error"},
    });
}

// Seconds use three decimals and an s suffix. 0.0625 is an exact tie and rounds to the even digit,
// giving 0.062. TimeValueSeconds::None() prints as -infs, the fixed form of negative infinity.
TEST(TextRendering, Times) {
    // The SMPTE value form joins its four numbers with colons. The debug form shows "1 : 2:3:29",
    // with spaces around only the first colon.
    const TimeValueSMPTE smpte(1, 2, 3, 29, SMPTEFrameRateEnum::FPS30);
    // Only -1 is the sample-index sentinel ("None", with no "Time: " prefix even in debug form),
    // so -2 prints as a number. The music-float fraction is truncated to whole percent: 0.999
    // gives 99%. The pulse value form shows only the first three fields, and the debug form adds
    // the fourth and fifth in parentheses after the second and third.
    expectTexts({
        {ToValueString(TimeValueSeconds{1.5f}), "1.500s"},
        {ToValueString(TimeValueSeconds{0.0f}), "0.000s"},
        {ToValueString(TimeValueSeconds{0.0625f}), "0.062s"},
        {ToValueString(TimeValueSeconds{123.4567f}), "123.457s"},
        {ToValueString(TimeValueSeconds::None()), "-infs"},
        {ToDebugString(TimeValueSeconds{2.25f}), "2.250s"},
        {ToValueString(TimeValueSampleIndex{22050}), "22050"},
        {ToValueString(TimeValueSampleIndex{-1}), "None"},
        {ToValueString(TimeValueSampleIndex{-2}), "-2"},
        {ToDebugString(TimeValueSampleIndex{22050}), "Time: 22050"},
        {ToDebugString(TimeValueSampleIndex{-1}), "None"},
        {ToValueString(TimeValueMusicFloat{3, 0.25f}), "3:25%"},
        {ToValueString(TimeValueMusicFloat{0, 0.0f}), "0:0%"},
        {ToValueString(TimeValueMusicFloat{1, 0.999f}), "1:99%"},
        {ToDebugString(TimeValueMusicFloat{3, 0.25f}), "Time: 3:25%"},
        {ToValueString(TimeValueMusicPulse{1, 2, 480, 4, 960}), "1:2:480"},
        {ToDebugString(TimeValueMusicPulse{1, 2, 480, 3, 960}), "Time: 1:2(3):480(960)"},
        {ToValueString(smpte), "1:2:3:29"},
        {ToDebugString(smpte), "Time: 1 : 2:3:29"},
    });
}

// Seconds print as the library's fixed notation with three decimals would print them, for
// every kind of float: sample times at common rates, halves of thousandths, values just
// either side of them, and random bit patterns (negative, huge, subnormal, infinite, NaN).
TEST(TextRendering, SecondsAsTheLibraryPrintsThem) {
    // Reference text: std::to_chars in fixed notation with precision 3, plus the s suffix. 64
    // characters is enough for 3.4e38 written out in full.
    const auto library = [](float seconds) {
        char text[64];
        const auto written =
            std::to_chars(std::begin(text), std::end(text), seconds, std::chars_format::fixed, 3);
        return std::string(text, written.ptr) + "s";
    };
    // Edge values: signed zeros, small values that round to 0.001 or to 0.000, numbers too large
    // for a 32-bit integer, infinities, NaN and the smallest subnormal.
    std::vector<float> values{0.0f,
                              -0.0f,
                              0.0005f,
                              0.0625f,
                              0.1875f,
                              1e9f,
                              1e12f,
                              1e15f,
                              3.4e38f,
                              -0.0004f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min()};
    // Times of every seventh sample up to 3,000,000 at three common rates, reaching about 68
    // seconds at 44100 Hz.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (std::int32_t sample = 0; sample < 3000000; sample += 7)
            values.push_back(static_cast<float>(sample) / rate);
    // Odd multiples of 1/32 are exact in binary, and each is tested together with the floats just
    // below and just above it. This checks rounding right at and around exactly representable
    // values with long decimal expansions.
    for (std::int32_t k = 0; k < 200000; ++k) {
        const float half = static_cast<float>(k) / 16.0f + 1.0f / 32.0f;
        values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e30f)});
    }
    // A linear congruential step, wrapping modulo 2^32, produces 300,000 bit patterns. Copying
    // each one into a float gives arbitrary signs, exponents, subnormals, infinities and NaNs
    // without undefined behaviour.
    std::uint32_t random = 7;
    for (std::int32_t k = 0; k < 300000; ++k) {
        random = random * 1664525u + 1013904223u;
        float bits;
        std::memcpy(&bits, &random, sizeof bits);
        values.push_back(bits);
    }
    // Every mismatch is counted, but only the first five are reported, so one systematic error
    // cannot flood the output.
    std::size_t wrong = 0;
    for (const float value : values) {
        const std::string printed = ToValueString(TimeValueSeconds{value});
        if (printed != library(value) && ++wrong <= 5)
            ADD_FAILURE() << printed << " instead of " << library(value);
    }
    EXPECT_EQ(wrong, 0u);
}

// Pieces of every length from 0 to 80, appended one after another at every offset, come out
// as a string's appends would put them together.
TEST(TextRendering, TextBufferAppendsPiecesOfEveryLength) {
    // 96 printable characters cycling from '!'. The largest read, offset 8 plus count 80, ends at
    // 88 and stays inside the string.
    std::string source;
    for (int i = 0; i < 96; ++i)
        source += static_cast<char>('!' + i % 90);
    // 729 appends of lengths 0 to 80 at nine start offsets into one buffer. Unaligned sources and
    // every length are covered while the buffer grows from empty.
    TextBuffer buffer;
    std::string expected;
    for (std::size_t offset = 0; offset < 9; ++offset)
        for (std::size_t count = 0; count <= 80; ++count) {
            buffer.append(source.data() + offset, count);
            expected.append(source.data() + offset, count);
        }
    EXPECT_EQ(buffer.str(), expected);
}

// Numbers of every length, written one after another into one text as it grows, read as
// the library writes them.
TEST(TextRendering, NumbersOfEveryLengthInAGrowingText) {
    // Every value up to 1099, then each power of ten from 1000 to 1e9 with its neighbours, and
    // finally UINT32_MAX - 1. This covers the change of digit count at each length.
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = 0; v < 1100; ++v)
        values.push_back(v);
    // The counter is 64-bit so that multiplying past 1e9 cannot wrap before the loop condition
    // stops it.
    for (std::uint64_t ten = 1000; ten <= 1000000000; ten *= 10)
        values.insert(values.end(), {static_cast<std::uint32_t>(ten - 1), static_cast<std::uint32_t>(ten),
                                     static_cast<std::uint32_t>(ten + 1)});
    values.push_back(std::numeric_limits<std::uint32_t>::max() - 1);
    TextBuffer text;
    std::string expected;
    for (const std::uint32_t v : values) {
        // The second field is the low 16 bits of v, so it runs through every width up to five
        // digits as well.
        const auto small = static_cast<std::uint16_t>(v % 65536);
        // Rendering appends to the same TextBuffer each time, so each number is written after
        // existing text while the buffer reallocates.
        AppendValueString(text, TimeValueMusicPulse{v, small, 65535, 4, 960});
        // The value form prints only the first three fields, which is why 4 and 960 are absent
        // from the expected text.
        expected += std::to_string(v) + ":" + std::to_string(small) + ":65535";
    }
    EXPECT_EQ(text.str(), expected);
}

// A text handed to a string keeps its storage (no copy), and the buffer that takes the
// storage back writes the next text, shorter or longer, from the start.
TEST(TextRendering, TextBufferHandsItsTextToAStringAndTakesTheStorageBack) {
    const auto piece = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += static_cast<char>('a' + i % 26);
        return text;
    };
    // The string starts non-empty, so the first takeStorageOf shows that the adopted storage comes
    // back with no content.
    TextBuffer buffer;
    std::string kept = "left from before";
    // Lengths shrink and grow between rounds, so the reused storage is checked both when it is too
    // large and when it must grow.
    for (const std::size_t length : {5000u, 300u, 0u, 20000u, 7u}) {
        // After the storage is taken, both the string and the buffer are empty. The buffer then
        // writes from the start of that storage.
        buffer.takeStorageOf(kept);
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(buffer.empty());
        const std::string text = piece(length);
        for (const char c : text)
            buffer += c;
        // Captured before moveTo, so the pointer comparison below shows that the string received
        // this storage and not a copy.
        const char* storage = buffer.data();
        buffer.moveTo(kept);
        EXPECT_EQ(kept, text) << length;
        // Only checked for non-empty text. An empty string's data pointer says nothing about where
        // the buffer's storage went.
        if (length > 0) {
            EXPECT_EQ(kept.data(), storage) << length;
        }
        // After handing its text over, the buffer is empty and still usable for new appends.
        EXPECT_TRUE(buffer.empty());
        buffer.append("xyz", 3);
        EXPECT_EQ(buffer.str(), "xyz");
        buffer.clear();
    }
}

TEST(TextRendering, TimeVariants) {
    // A message type's ID in a time variant, and a pulse time's ID in the common time variant,
    // both exercise the "Error" branch.
    TimeValueVariant unknown;
    unknown.tag = MIDITypeIDOf<NoteOn>;
    CommonTimeValueVariant unknownCommon;
    unknownCommon.tag = MIDITypeIDOf<TimeValueMusicPulse>;
    const TimeValueSMPTE smpte(0, 1, 5, 12, SMPTEFrameRateEnum::FPS25);
    // Inside variants, the seconds and -1 sample-index forms never get the "Time: " prefix. Other
    // debug forms keep the prefix, and a default or unknown variant renders "Time: None" or "Time:
    // Error" in debug form.
    expectTexts({
        {ToValueString(TimeValueVariant::Of(TimeValueSeconds{1.5f})), "1.500s"},
        {ToValueString(TimeValueVariant::Of(TimeValueMusicFloat{3, 0.25f})), "3:25%"},
        {ToValueString(TimeValueVariant::Of(TimeValueMusicPulse{1, 2, 3, 4, 960})), "1:2:3"},
        {ToValueString(TimeValueVariant::Of(TimeValueSampleIndex{10})), "10"},
        {ToValueString(TimeValueVariant::Of(TimeValueSampleIndex{-1})), "None"},
        {ToValueString(TimeValueVariant::Of(smpte)), "0:1:5:12"},
        {ToValueString(TimeValueVariant{}), "None"},
        {ToValueString(unknown), "Error"},
        {ToDebugString(TimeValueVariant::Of(TimeValueSeconds{1.5f})), "1.500s"},
        {ToDebugString(TimeValueVariant::Of(TimeValueMusicFloat{3, 0.25f})), "Time: 3:25%"},
        {ToDebugString(TimeValueVariant::Of(TimeValueMusicPulse{1, 2, 3, 4, 960})), "Time: 1:2(4):3(960)"},
        {ToDebugString(TimeValueVariant::Of(TimeValueSampleIndex{10})), "Time: 10"},
        {ToDebugString(TimeValueVariant::Of(TimeValueSampleIndex{-1})), "None"},
        {ToDebugString(TimeValueVariant::Of(smpte)), "Time: 0 : 1:5:12"},
        {ToDebugString(TimeValueVariant{}), "Time: None"},
        {ToDebugString(unknown), "Time: Error"},
        {ToValueString(CommonTimeValueVariant::Of(TimeValueSeconds{0.5f})), "0.500s"},
        {ToValueString(CommonTimeValueVariant::Of(TimeValueSampleIndex{-1})), "None"},
        {ToValueString(CommonTimeValueVariant::Of(TimeValueMusicFloat{2, 0.5f})), "2:50%"},
        {ToValueString(CommonTimeValueVariant{}), "None"},
        {ToValueString(unknownCommon), "Error"},
        {ToDebugString(CommonTimeValueVariant::Of(TimeValueSampleIndex{7})), "Time: 7"},
        {ToDebugString(CommonTimeValueVariant::Of(TimeValueMusicFloat{2, 0.5f})), "Time: 2:50%"},
        {ToDebugString(CommonTimeValueVariant{}), "Time: None"},
        {ToDebugString(unknownCommon), "Time: Error"},
    });
}

// Elements render as bracketed fields: port, time, an optional length, then the message. A length
// of -1 prints "Length: None". The port prints as unsigned, so 4294967295 is shown in full.
TEST(TextRendering, ElementValueForms) {
    expectTexts({
        {ToValueString(NoteOnElement{NoteOn(1, 60, 100), {10}, 2}), "[Port: 2][10][Note On: [ch: 1] 60 100]"},
        {ToValueString(NoteOnElement{NoteOn(1, 60, 100), {-1}, 0}),
         "[Port: 0][None][Note On: [ch: 1] 60 100]"},
        {ToValueString(MixedElement{AnyMessageVariant::Of(ControlChange(1, 7, 9)), {10}, -1, 3}),
         "[Port: 3][10][Length: None][Control Change: [ch: 1] 7 value: 9]"},
        {ToValueString(MixedElement{AnyMessageVariant::Of(FullNote(2, 60, 100, 255)), {0}, 480, 4294967295u}),
         "[Port: 4294967295][0][Length: 480][Note: [ch: 2] 60 vel: 100/none]"},
        {ToValueString(MixedElement{AnyMessageVariant{}, {5}, -1, 0}), "[Port: 0][5][Length: None][None]"},
        {ToValueString(SystemCommonElement{SystemCommonMessageVariant::Of(SongSelect{4}), {7}, 1}),
         "[Port: 1][7][Song Select 4]"},
        {ToValueString(RealtimeElement{RealtimeMessageVariant::Of(RealtimeStart{}), {8}, 1}),
         "[Port: 1][8][Realtime Start]"},
        {ToValueString(RawSysExElement{RawSysExMessage{0x7E}, {9}, 1}), "[Port: 1][9][Raw SysEx: (1) [7E]]"},
    });
}

// In debug form the time field uses the time's own debug text, so sample indices get "Time: ",
// while -1 and seconds do not.
TEST(TextRendering, ElementDebugForms) {
    // An AnyElement whose length is never set renders "Length: Time: None", the debug text of an
    // empty time variant. A length explicitly set to sample index -1 renders "Length: None".
    AnyElement any;
    any.message.set(NoteOn(1, 60, 100));
    any.time.set(TimeValueSeconds{1.5f});
    any.port = 2;
    AnyCommonTimeElement common;
    common.message.set(FullNote(1, 60, 100, 64));
    common.time.set(TimeValueSampleIndex{100});
    common.length.set(TimeValueSampleIndex{-1});
    common.port = 3;
    expectTexts({
        {ToDebugString(RawDataElement{MIDIRawData{0x90, 0x3C, 0x64}, {10}, 1}),
         "[Port: 1][Time: 10][Raw: ([90 3C 64]]"},
        {ToDebugString(RawDataElement{MIDIRawData{0xF8}, {-1}, 0}), "[Port: 0][None][Raw: ([F8]]"},
        {ToDebugString(RawSysExElement{RawSysExMessage{0x01, 0x02}, {11}, 1}),
         "[Port: 1][Time: 11][Raw SysEx: (2) [01 02]]"},
        {ToDebugString(DiscreteElement{DiscreteMessageVariant::Of(ProgramChange(5, 6)), {12}, 1}),
         "[Port: 1][Time: 12][Message: Program Change: [ch: 5] 6]"},
        {ToDebugString(MixedElement{AnyMessageVariant::Of(FullNote(2, 60, 100, 1)), {13}, 480, 1}),
         "[Port: 1][Time: 13][Length: Time: 480][Message: Note: [ch: 2] 60 vel: 100/1]"},
        {ToDebugString(MixedElement{AnyMessageVariant::Of(NoteOn(2, 60, 100)), {13}, -1, 1}),
         "[Port: 1][Time: 13][Length: None][Message: Note On: [ch: 2] 60 100]"},
        {ToDebugString(any), "[Port: 2][1.500s][Length: Time: None][Message: Note On: [ch: 1] 60 100]"},
        {ToDebugString(common), "[Port: 3][Time: 100][Length: None][Message: Note: [ch: 1] 60 vel: 100/64]"},
    });
}

// Vector text is "[ ", then each element followed by one space, then " ]", so an empty vector
// gives "[  ]".
TEST(TextRendering, VectorsAndTuples) {
    const NoteOnElement on{NoteOn(1, 60, 100), {10}, 0};
    const MixedElement cc{AnyMessageVariant::Of(ControlChange(1, 7, 9)), {20}, -1, 0};
    const SystemCommonElement select{SystemCommonMessageVariant::Of(SongSelect{4}), {7}, 0};
    const RealtimeElement start{RealtimeMessageVariant::Of(RealtimeStart{}), {8}, 0};
    const RawSysExElement sysEx{RawSysExMessage{0x7E}, {9}, 0};
    const std::string onText = "[Port: 0][10][Note On: [ch: 1] 60 100]";
    const std::string ccText = "[Port: 0][20][Length: None][Control Change: [ch: 1] 7 value: 9]";
    const std::string selectText = "[Port: 0][7][Song Select 4]";
    const std::string startText = "[Port: 0][8][Realtime Start]";
    const std::string sysExText = "[Port: 0][9][Raw SysEx: (1) [7E]]";

    // Only some vectors of each tuple are filled, so the expected text shows where the empty ones
    // fall.
    LiveStreamTuple live;
    live.activeNotes = {on};
    live.filteredStream = {cc, cc};
    AllMessageTuple all;
    all.liveStream = {cc};
    all.realtime = {start};
    NonChannelMessageTuple other;
    other.systemCommon = {select};
    other.rawSysEx = {sysEx};

    // LiveStreamTuple joins its two vectors with a newline and has no trailing newline.
    // AllMessageTuple's four vectors and NonChannelMessageTuple's three each end with a newline.
    expectTexts({
        {ToValueString(std::vector<NoteOnElement>{}), "[  ]"},
        {ToValueString(std::vector<NoteOnElement>{on}), "[ " + onText + "  ]"},
        {ToValueString(LiveStream{cc, cc}), "[ " + ccText + " " + ccText + "  ]"},
        {ToValueString(std::vector<SystemCommonElement>{select}), "[ " + selectText + "  ]"},
        {ToValueString(std::vector<RealtimeElement>{start}), "[ " + startText + "  ]"},
        {ToValueString(std::vector<RawSysExElement>{sysEx}), "[ " + sysExText + "  ]"},
        {ToValueString(live), "[ " + onText + "  ]\n[ " + ccText + " " + ccText + "  ]"},
        {ToValueString(LiveStreamTuple{}), "[  ]\n[  ]"},
        {ToValueString(all), "[ " + ccText + "  ]\n[  ]\n[ " + startText + "  ]\n[  ]\n"},
        {ToValueString(other), "[ " + selectText + "  ]\n[  ]\n[ " + sysExText + "  ]\n"},
        {ToValueString(NonChannelMessageTuple{}), "[  ]\n[  ]\n[  ]\n"},
    });
}

} // namespace
