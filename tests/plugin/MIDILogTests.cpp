/*
 * Tests MIDILogBuilder, which turns a time-ordered copy of a capture and a MIDILogSetup into the
 * log view's text, and the SelectedSampleRange helper. Small hand-built captures pin exact lines
 * for each display form, for bars-and-beats timing, and for the cases that give a placeholder or
 * nothing. Form 0 prints a note with its length, form 1 prints it as on and off, and form 2 prints
 * bytes. A capture recorded block by block through StreamIO and PlainBufferRecorder pins long
 * outputs by hash. One builder is reused across calls, and the last test checks that handOverText
 * swaps its text storage with the label's.
 */
#include "plugin/MIDILog.h"

#include "midi/BufferRecorder.h"
#include "midi/StreamIO.h"
#include "midi/TextRendering.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;
using tessolvik::MIDILogBuilder;
using tessolvik::MIDILogSetup;
using tessolvik::MIDILogText;

// The sample rate of every capture here; sample times divided by it give the seconds that are
// printed.
constexpr std::int32_t rate = 48000;

template <typename T>
MixedElement at(const T& message, std::int32_t time, std::int32_t length = -1) {
    return {AnyMessageVariant::Of(message), {time}, length, 0};
}

/// Ten seconds at 48000 Hz. Inside the selection from 2.5 to 5 s (samples 120000 to
/// 240000): a note of half a second, a program change, a controller on channel 2, a
/// note still sounding, a clock and a SysEx; outside it a controller and a song select.
ElementBuffer::TimeOrderedCopy knownCapture() {
    ElementBuffer::TimeOrderedCopy copy;
    copy.lengthInSamples = 10 * rate;
    // Channel messages go in filteredStream; the note still sounding goes in activeNotes, and
    // realtime, SysEx and system common messages each go in their own list.
    copy.stream.filteredStream = {at(ControlChange(1, 1, 0), 100000),
                                  at(FullNote(1, 60, 100, 64), 130000, 24000),
                                  at(ProgramChange(1, 5), 150000), at(ControlChange(2, 7, 100), 200000)};
    // 230000 samples is 4.792 s, inside the selection; forms 1 and 2 print it as a note-on.
    copy.stream.activeNotes = {{NoteOn(1, 64, 90), {230000}, 0}};
    copy.other.realtime = {{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {140000}, 0}};
    copy.other.rawSysEx = {{RawSysExMessage{0x7E, 0x01}, {220000}, 0}};
    copy.other.systemCommon = {{SystemCommonMessageVariant::Of(SongSelect{3}), {250000}, 0}};
    return copy;
}

// The shared setup: SysEx switched on in the filter, a selection from a quarter to a half of the
// capture, and the form under test.
MIDILogSetup selecting(std::int32_t form) {
    MIDILogSetup setup;
    setup.filter.sysEx = true;
    setup.displayMode = form;
    setup.selectionMode = true;
    setup.selectionFractionStart = 0.25f;
    setup.selectionFractionEnd = 0.5f;
    setup.timeSetup.sampleRate = rate;
    return setup;
}

// Splits at line feeds; a last line without one is left out and flagged.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t from = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        result.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    EXPECT_EQ(from, text.size()) << "every line ends in a line feed";
    return result;
}

TEST(MIDILog, SelectedRangeOfTheShownPart) {
    struct Case {
        float zoom, start, end;
        std::int32_t first, last;
    };
    // Rows hold zoom, start and end fractions and the expected range of a 480000-sample capture.
    // At zoom 0.5 only the newest half, from 240000 on, is shown, so 0.25 to 0.5 of it is 300000
    // to 360000; a NaN start reads as 0.
    for (const Case& c : std::vector<Case>{{1.0f, 0.25f, 0.5f, 120000, 240000},
                                           {0.5f, 0.25f, 0.5f, 300000, 360000},
                                           {1.0f, 0.5f, 0.75f, 240000, 360000},
                                           {1.0f, 0.0f, 0.0f, 0, 0},
                                           {1.0f, std::nanf(""), 1.0f, 0, 480000}}) {
        const tessolvik::SampleRange range = tessolvik::SelectedSampleRange(480000, c.zoom, c.start, c.end);
        EXPECT_EQ(range.start, c.first) << c.zoom << " " << c.start;
        EXPECT_EQ(range.end, c.last) << c.zoom << " " << c.end;
    }
}

TEST(MIDILog, TheThreeFormsOfAKnownSelection) {
    struct Case {
        std::int32_t form;
        std::vector<std::string> expected;
    };
    // 130000 samples print as 2.708 s, 150000 as 3.125 s, and the note's end at 154000 as 3.208 s.
    // Form 0 folds each note into one line and leaves out the note still sounding; all three forms
    // list realtime and SysEx after the channel messages rather than in time order.
    const std::vector<Case> cases{
        {0,
         {"2.708s NOTE: [CH: 1] 60 VEL: 100/64 [LEN: 0.500s]", "3.125s PROGRAM CHANGE: [CH: 1] 5",
          "4.167s CONTROL CHANGE: [CH: 2] 7 VALUE: 100", "2.917s REALTIME TIMING CLOCK",
          "4.583s RAW SYSEX: (2) [7E 01]"}},
        {1,
         {"2.708s : NOTE ON: [CH: 1] 60 100", "3.125s : PROGRAM CHANGE: [CH: 1] 5",
          "3.208s : NOTE OFF: [CH: 1] 60 VEL:64", "4.167s : CONTROL CHANGE: [CH: 2] 7 VALUE: 100",
          "4.792s : NOTE ON: [CH: 1] 64 90", "2.917s : REALTIME TIMING CLOCK",
          "4.583s : RAW SYSEX: (2) [7E 01]"}},
        {2,
         {"2.708s : 90 3C 64", "3.125s : C0 05", "3.208s : 80 3C 40", "4.167s : B1 07 64",
          "4.792s : 90 40 5A", "2.917s : F8", "4.583s : F0 7E 01 F7"}},
    };
    MIDILogBuilder builder;
    for (const Case& c : cases) {
        const MIDILogText& log = builder.build(knownCapture(), selecting(c.form));
        EXPECT_EQ(log.kind, MIDILogText::Kind::Lines) << c.form;
        EXPECT_EQ(lines(log.text), c.expected) << "form " << c.form;
        // Two note-ons (the note's start and the note still sounding), the note, the
        // program change, the controller, the clock and the SysEx, whatever is printed.
        EXPECT_EQ(log.elementCount, 7u) << c.form;
        // The height is the same for five printed lines and for seven, so it does not follow the
        // printed line count.
        EXPECT_FLOAT_EQ(log.height(), 160.0f) << c.form;
    }
}

TEST(MIDILog, BarsAndBeatsAtTheGridTempo) {
    MIDILogSetup setup = selecting(0);
    setup.musicTime = true;
    // Only notes remain, so each setup prints the one note line.
    setup.filter.controlChange = setup.filter.programChange = false;
    setup.filter.realtime = setup.filter.sysEx = false;

    MIDILogBuilder builder;
    // 2.708 s at 120 bpm is beat 5.417: bar 1, beat 1, pulse 399 in the conversion's
    // float arithmetic; half a second is 1 beat.
    const std::vector<std::string> at120{"1:1:399 NOTE: [CH: 1] 60 VEL: 100/64 [LEN: 0:1:0]"};
    EXPECT_EQ(lines(builder.build(knownCapture(), setup).text), at120);
    // At 60 bpm the same time is 2.708 beats, and half a second is half a beat; 0:0:480 for that
    // half shows 960 pulses to the beat.
    setup.tempo = 60.0f;
    EXPECT_EQ(lines(builder.build(knownCapture(), setup).text),
              (std::vector<std::string>{"0:2:679 NOTE: [CH: 1] 60 VEL: 100/64 [LEN: 0:0:480]"}));
    // Zero, negative, infinite and NaN tempos all fall back to 120 bpm and give the same line as
    // above.
    for (const float unusable : {0.0f, -30.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        setup.tempo = unusable;
        EXPECT_EQ(lines(builder.build(knownCapture(), setup).text), at120) << unusable;
    }
}

TEST(MIDILog, PlaceholderOrNothing) {
    struct Case {
        const char* what;
        void (*change)(MIDILogSetup&);
        MIDILogText::Kind kind;
    };
    // Each case changes one thing in the selecting setup. Unlike the drag-out content, a reversed
    // selection is not swapped but gives the placeholder, and a display mode outside 0 to 2 gives
    // Nothing.
    const std::vector<Case> cases{
        {"selection mode off", [](MIDILogSetup& s) { s.selectionMode = false; },
         MIDILogText::Kind::Placeholder},
        {"empty selection", [](MIDILogSetup& s) { s.selectionFractionEnd = 0.25f; },
         MIDILogText::Kind::Placeholder},
        {"start after end", [](MIDILogSetup& s) { s.selectionFractionStart = 0.75f; },
         MIDILogText::Kind::Placeholder},
        {"a silent part",
         [](MIDILogSetup& s) { s.selectionFractionStart = 0.6f, s.selectionFractionEnd = 0.9f; },
         MIDILogText::Kind::Placeholder},
        {"filters remove everything",
         [](MIDILogSetup& s) {
             s.filter.notes = s.filter.programChange = s.filter.controlChange = false;
             s.filter.realtime = s.filter.sysEx = false;
         },
         MIDILogText::Kind::Placeholder},
        {"channel 1 off keeps channel 2", [](MIDILogSetup& s) { s.filter.channel[0] = false; },
         MIDILogText::Kind::Lines},
        {"an unknown form", [](MIDILogSetup& s) { s.displayMode = 3; }, MIDILogText::Kind::Nothing},
    };
    MIDILogBuilder builder;
    for (const Case& c : cases) {
        MIDILogSetup setup = selecting(0);
        c.change(setup);
        const MIDILogText& log = builder.build(knownCapture(), setup);
        EXPECT_EQ(log.kind, c.kind) << c.what;
        // Every kind other than Lines carries an empty text; the placeholder's words come from
        // LogPlaceholder instead.
        if (c.kind != MIDILogText::Kind::Lines) {
            EXPECT_TRUE(log.text.empty()) << c.what;
        }
    }
    EXPECT_STREQ(tessolvik::LogPlaceholder, "SELECT MIDI EVENTS");
}

/// A capture recorded block by block as a session records it, 20 seconds at 48000 Hz for a
/// circle and a half (wrapped, record position in the middle, notes held across the seam and
/// still sounding), with every kind of message on every channel, and clocks at times whose
/// seconds lie exactly halfway between two printed thousandths.
ElementBuffer::TimeOrderedCopy recordedCapture() {
    ElementBuffer buffer;
    {
        // The length is changed under the buffer's hold, which is released at the brace before
        // recording starts.
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = {20.0f};
    }
    const std::int32_t length = buffer.getLengthInSamples();
    PlainBufferRecorder recorder(buffer);
    StreamIO io;
    AllMessageTuple block;
    std::vector<RawDataElement> raw;
    // A ring of pending note-offs with one slot per 512-sample block plus two, indexed by block
    // number modulo its size, so an off is sent a chosen number of blocks after its on.
    std::vector<std::vector<std::uint8_t>> dueOffs(static_cast<std::size_t>(length / 512 + 2));
    std::uint32_t random = 2024;
    // A fixed-seed linear congruential generator takes values from bit 8 upward modulo the bound,
    // so every run records the same capture and the hashes hold.
    const auto next = [&](std::uint32_t below) {
        random = random * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>((random >> 8) % below);
    };
    const auto event = [&](std::int32_t time, std::vector<std::uint8_t> bytes) {
        RawDataElement element;
        element.rawData.assign(bytes.begin(), bytes.end());
        element.time = {time};
        raw.push_back(element);
    };
    // One and a half times the buffer's length in blocks, so the buffer wraps once and the record
    // position ends mid-buffer.
    for (std::int32_t b = 0; b < length / 512 * 3 / 2; ++b) {
        const std::int32_t start = b * 512;
        const auto at = static_cast<std::size_t>(b);
        raw.clear();
        // Offs carry their channel in the pitch's low bits.
        for (const std::uint8_t pitch : dueOffs[at % dueOffs.size()])
            event(start + 3, {static_cast<std::uint8_t>(0x80 | (pitch & 0x0F)), pitch, next(128)});
        dueOffs[at % dueOffs.size()].clear();
        const std::uint8_t pitch = next(128);
        event(start + 50, {static_cast<std::uint8_t>(0x90 | (pitch & 0x0F)), pitch,
                           static_cast<std::uint8_t>(1 + next(127))});
        // Most offs come 1 to 40 blocks later; about one note in 32 waits a third of the ring,
        // which holds notes across the wrap.
        dueOffs[(at + (next(32) == 0 ? dueOffs.size() / 3 : 1 + next(40))) % dueOffs.size()].push_back(pitch);
        const std::uint8_t channel = next(16);
        // One channel message per block, chosen among controller, pitch bend, poly aftertouch,
        // program change and channel pressure, or in the default case a song position message.
        switch (next(6)) {
        case 0:
            event(start + 200, {static_cast<std::uint8_t>(0xB0 | channel), next(128), next(128)});
            break;
        case 1:
            event(start + 200, {static_cast<std::uint8_t>(0xE0 | channel), next(128), next(128)});
            break;
        case 2:
            event(start + 200, {static_cast<std::uint8_t>(0xA0 | channel), next(128), next(128)});
            break;
        case 3:
            event(start + 200, {static_cast<std::uint8_t>(0xC0 | channel), next(128)});
            break;
        case 4:
            event(start + 200, {static_cast<std::uint8_t>(0xD0 | channel), next(128)});
            break;
        default:
            event(start + 200, {0xF2, next(128), next(128)});
            break;
        }
        // Quarter-frame and song select messages come every 7 and every 11 blocks, and a short
        // SysEx every 50 blocks carries the block's low seven bits.
        if (b % 7 == 0)
            event(start + 300, {0xF1, next(128)});
        if (b % 11 == 0)
            event(start + 301, {0xF3, next(128)});
        if (b % 50 == 0)
            event(start + 400,
                  {0xF0, 0x7E, next(128), 0x06, 0x01, static_cast<std::uint8_t>(b & 0x7F), 0xF7});
        // A clock every 6000 samples, offset so that its time falls halfway between two
        // thousandths (5496 samples is 0.1145 s), which pins how printed times round.
        for (std::int32_t t = start; t < start + 512; ++t)
            if (t % 6000 == 5496)
                event(t, {0xF8});
        // StreamIO sorts the raw bytes into typed lists, then the recorder stores the block at its
        // start with its 512-sample length.
        io.convertAllInputStream(raw, block);
        recorder.recordAllMessages(block, {start, 512});
    }
    return buffer.getTimeOrderedCopy();
}

/// 64-bit FNV-1a, to pin a long text.
std::uint64_t textHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

TEST(MIDILog, TheFormsOfARecordedCaptureStayAsTheyWere) {
    const ElementBuffer::TimeOrderedCopy capture = recordedCapture();
    struct Case {
        std::int32_t form;
        bool musicTime;
        float start, end;
        std::uint64_t hash;
    };
    // Each row pins one combination of form, timing and range; any change to a printed character
    // changes its hash, so a failure names only the combination that moved.
    const std::vector<Case> cases{
        {0, false, 0.0f, 1.0f, 0xfd3bed3d4a7f1ec1ull}, {1, false, 0.0f, 1.0f, 0xd10a510da6d1e9f3ull},
        {2, false, 0.0f, 1.0f, 0x1f1a73d764530ae8ull}, {0, true, 0.0f, 1.0f, 0x4e2a108a669aa333ull},
        {1, true, 0.0f, 1.0f, 0x6fd2e87abe1f4f7cull},  {2, true, 0.0f, 1.0f, 0x92ff9c125fb250c9ull},
        {0, false, 0.3f, 0.7f, 0x99b9ad7ace9055d3ull}, {1, false, 0.3f, 0.7f, 0x41aa3e4f9fe99bb4ull},
        {2, true, 0.3f, 0.7f, 0xa8fa772f3ab42f15ull},
    };
    MIDILogBuilder builder;
    for (const Case& c : cases) {
        MIDILogSetup setup;
        setup.filter.sysEx = true;
        setup.displayMode = c.form;
        setup.selectionMode = true;
        setup.selectionFractionStart = c.start;
        setup.selectionFractionEnd = c.end;
        setup.musicTime = c.musicTime;
        setup.timeSetup.sampleRate = rate;
        // The tempo only matters in the bars-and-beats rows.
        setup.tempo = 97.0f;
        const MIDILogText& log = builder.build(capture, setup);
        EXPECT_EQ(textHash(log.text), c.hash)
            << "form " << c.form << " music time " << c.musicTime << " from " << c.start;
    }
}

// Messages that differ only in their last value, one after the other and again, with every
// value a byte can hold: each line of the message and hex forms says the message's own text,
// in capitals, and its own bytes, whatever lines came before it.
TEST(MIDILog, EveryValueOfANoteOrControllerMessageShowsItself) {
    ElementBuffer::TimeOrderedCopy capture;
    capture.lengthInSamples = 10 * rate;
    std::vector<std::string> texts;
    std::vector<std::string> hex;
    std::int32_t time = 0;
    // Records the form 1 line, the message's value string in capitals, and the form 2 line, its
    // bytes as two-digit hex joined by blanks; time advances one sample per message so that the
    // order matches.
    const auto expect = [&](const auto& message, std::initializer_list<unsigned> bytes) {
        std::string text = ToValueString(message);
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        texts.push_back(text);
        std::string line;
        for (const unsigned byte : bytes) {
            char two[4];
            std::snprintf(two, sizeof two, "%02X", byte);
            line += (line.empty() ? "" : " ") + std::string(two);
        }
        hex.push_back(line);
        ++time;
    };
    // Puts the message in the capture's channel stream and records what it should print.
    const auto add = [&](const auto& message, std::initializer_list<unsigned> bytes) {
        capture.stream.filteredStream.push_back(at(message, time));
        expect(message, bytes);
    };
    // The second round runs the values downward, so each message follows a different value than it
    // did in the first round.
    for (int round = 0; round < 2; ++round) {
        for (int v = 0; v < 256; ++v) {
            const auto value = static_cast<std::uint8_t>(round == 0 ? v : 255 - v);
            const auto channel = static_cast<std::uint8_t>(1 + v % 16);
            // Only the low seven bits reach the bytes, so the value 200 is expected as 0x48.
            const unsigned low = value & 0x7Fu;
            const unsigned c = channel - 1u;
            // A note-on above velocity 0 is a note still sounding.
            if (value > 0) {
                // A still-sounding note goes in activeNotes, not in the stream, and forms 1 and 2
                // still list it.
                capture.stream.activeNotes.push_back({NoteOn(channel, 60, value), {time}, 0});
                expect(NoteOn(channel, 60, value), {0x90 + c, 60, low});
            } else {
                // A velocity 0 note-on goes in the stream, and its bytes keep the note-on status
                // with a zero velocity.
                add(NoteOn(channel, 60, value), {0x90 + c, 60, 0});
            }
            add(NoteOff(channel, 61, value), {0x80 + c, 61, low});
            NoteOff withoutVelocity(channel, 61, value);
            // A note-off flagged as having no velocity is expected as a note-on with velocity 0.
            withoutVelocity.noVelocity = 1;
            add(withoutVelocity, {0x90 + c, 61, 0});
            add(ControlChange(channel, 7, value), {0xB0 + c, 7, low});
            add(PolyAftertouch(channel, 62, value), {0xA0 + c, 62, low});
            // Bends of up to 255 × 31 = 7905 fit in 14 bits and are split into the low seven bits,
            // then the high seven.
            const auto bend = static_cast<std::uint16_t>(value * 31);
            add(PitchBend(channel, bend), {0xE0 + c, bend & 0x7Fu, (bend >> 7) & 0x7Fu});
        }
    }
    MIDILogBuilder builder;
    for (const std::int32_t form : {1, 2}) {
        MIDILogSetup setup;
        setup.displayMode = form;
        setup.selectionMode = true;
        setup.selectionFractionEnd = 1.0f;
        setup.timeSetup.sampleRate = rate;
        // Only the part after the " : " separator is compared, which leaves the time text out.
        const std::vector<std::string>& expected = form == 1 ? texts : hex;
        const std::vector<std::string> shown = lines(builder.build(capture, setup).text);
        ASSERT_EQ(shown.size(), expected.size()) << "form " << form;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t separator = shown[i].find(" : ");
            ASSERT_NE(separator, std::string::npos) << shown[i];
            EXPECT_EQ(shown[i].substr(separator + 3), expected[i]) << "form " << form << " line " << i;
        }
    }
}

// The label takes the lines without a copy, and the storage it gave back is written into by a
// later build.
TEST(MIDILog, TheTextIsHandedOverAndItsStorageComesBack) {
    MIDILogBuilder builder;
    const std::string message = builder.build(knownCapture(), selecting(1)).text;
    const std::string hex = builder.build(knownCapture(), selecting(2)).text;
    ASSERT_NE(message, hex);

    std::string label = "SELECT";
    // The address of the builder's text storage before the hand-over.
    const char* const built = builder.build(knownCapture(), selecting(1)).text.data();
    // After this the label holds the built text in the builder's storage, and the builder holds
    // the label's old storage, emptied.
    builder.handOverText(label);
    EXPECT_EQ(label, message);
    EXPECT_EQ(label.data(), built);
    EXPECT_TRUE(builder.result().text.empty());

    // This build writes into the storage the label gave up; the next hand-over returns the first
    // storage, which the last build writes into again.
    builder.build(knownCapture(), selecting(2));
    builder.handOverText(label);
    EXPECT_EQ(label, hex);
    EXPECT_EQ(builder.build(knownCapture(), selecting(1)).text, message);
    EXPECT_EQ(builder.result().text.data(), built);
}

} // namespace
