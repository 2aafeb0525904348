/*
 * Tests that MIDIGenerator turns message values into wire bytes for a delegate, and that
 * MessageConverter moves between stamped raw byte elements and parsed message streams. generate()
 * gives each case a fresh Collector and generator, runs the case's write callback, and returns the
 * hex line for each receiveRawData call the delegate got. Case tables pair a label with a callback
 * and the expected lines, and an empty expectation means the delegate was never called. The
 * converter tests check how time and port stamps follow the bytes, how output keeps push order,
 * and how takeRawDataStream swaps buffers with the caller's vector.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/MIDIGenerator.h"
#include "midi/MessageConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace midibytes;

/// Collects each generated message as one line of hex.
class Collector : public SimpleMIDIGeneratorDelegate {
public:
    // One entry per receiveRawData call, in call order; tests compare the whole vector, so an
    // extra or missing call fails just as a wrong byte does.
    std::vector<std::string> messages;
    void receiveRawData(const MIDIRawData& bytes) override { messages.push_back(hex(bytes)); }
};

// A fresh collector and generator per call keeps cases independent, and the delegate is set before
// write runs so every byte the generator emits is captured.
std::vector<std::string> generate(const std::function<void(MIDIGenerator&)>& write) {
    Collector collector;
    MIDIGenerator generator;
    generator.setDelegate(collector);
    write(generator);
    return collector.messages;
}

struct GenerateCase {
    // Streamed after a failed expectation so the failing case can be told apart.
    const char* what;
    std::function<void(MIDIGenerator&)> write;
    std::vector<std::string> expected;
};

// Channels are numbered from 1: channel 1 gives status 0x90 and channel 16 gives 0x9F. A note-off
// without velocity goes out as a note-on with velocity 0, while one with velocity keeps 0x8n.
// Pitch bend 8192 is split LSB first into 00 40, because 8192 = 0x40 << 7, and 16383 gives 7F 7F.
TEST(MIDIGenerator, ValuesToBytes) {
    const GenerateCase cases[] = {
        {"note-on", [](MIDIGenerator& g) { g.receiveNoteOn(NoteOn(1, 60, 100)); }, {"90 3C 64"}},
        {"note-on channel 16", [](MIDIGenerator& g) { g.receiveNoteOn(NoteOn(16, 60, 0)); }, {"9F 3C 00"}},
        {"note-off with velocity",
         [](MIDIGenerator& g) { g.receiveNoteOff(NoteOff(2, 60, 64)); },
         {"81 3C 40"}},
        {"note-off without velocity",
         [](MIDIGenerator& g) { g.receiveNoteOff(NoteOff(1, 60)); },
         {"90 3C 00"}},
        {"control change",
         [](MIDIGenerator& g) { g.receiveControlChange(ControlChange(3, 7, 100)); },
         {"B2 07 64"}},
        {"pitch bend", [](MIDIGenerator& g) { g.receivePitchBend(PitchBend(1, 8192)); }, {"E0 00 40"}},
        {"pitch bend top", [](MIDIGenerator& g) { g.receivePitchBend(PitchBend(1, 16383)); }, {"E0 7F 7F"}},
        {"poly pressure",
         [](MIDIGenerator& g) { g.receivePolyAftertouch(PolyAftertouch(4, 60, 80)); },
         {"A3 3C 50"}},
        {"program change", [](MIDIGenerator& g) { g.receiveProgramChange(ProgramChange(10, 5)); }, {"C9 05"}},
        {"channel pressure", [](MIDIGenerator& g) { g.receiveAfterTouch(AfterTouch(1, 127)); }, {"D0 7F"}},
        {"quarter frame", [](MIDIGenerator& g) { g.receiveMTCQuarterFrame({0x25}); }, {"F1 25"}},
        {"song position", [](MIDIGenerator& g) { g.receiveSongPositionPointer({16383}); }, {"F2 7F 7F"}},
        {"song select", [](MIDIGenerator& g) { g.receiveSongSelect({3}); }, {"F3 03"}},
        {"tune request", [](MIDIGenerator& g) { g.receiveTuneRequest(); }, {"F6"}},
        {"realtime",
         [](MIDIGenerator& g) {
             // Each realtime call is its own message, so six calls give six lines.
             g.receiveRealtimeTimingClock();
             g.receiveRealtimeStart();
             g.receiveRealtimeContinue();
             g.receiveRealtimeStop();
             g.receiveRealtimeActiveSensing();
             g.receiveRealtimeReset();
         },
         {"F8", "FA", "FB", "FC", "FE", "FF"}},
        {"sysex byte by byte",
         [](MIDIGenerator& g) {
             // The SysEx bytes arrive over four calls but make a single line, so the delegate gets
             // the message only once it is ended.
             g.receiveSysExStart();
             g.receiveSysExByte(0x7E);
             g.receiveSysExByte(0x01);
             g.receiveSysExEnd();
         },
         {"F0 7E 01 F7"}},
        {"sysex whole",
         [](MIDIGenerator& g) {
             // The whole-message form adds the F0 and F7 framing around the payload and matches
             // the byte-by-byte form exactly.
             g.receiveRawSysExMessage(RawSysExMessage{0x7E, 0x01});
         },
         {"F0 7E 01 F7"}},
        {"grouped",
         [](MIDIGenerator& g) {
             // Grouped variants are written just as the matching single-message calls are.
             g.receiveDiscreteMessage(DiscreteMessageVariant::Of(NoteOff(1, 60)));
             g.receiveSystemCommonMessage(SystemCommonMessageVariant::Of(TuneRequest{}));
             g.receiveRealtimeMessage(RealtimeMessageVariant::Of(RealtimeStop{}));
         },
         {"90 3C 00", "F6", "FC"}},
    };
    for (const GenerateCase& c : cases)
        EXPECT_EQ(generate(c.write), c.expected) << c.what;
}

// Channel 0 and channel 17 fall outside 1 to 16, and the expected result is no call at all, not an
// empty message.
TEST(MIDIGenerator, WritesNothingForWhatHasNoBytes) {
    const GenerateCase cases[] = {
        {"channel 0", [](MIDIGenerator& g) { g.receiveNoteOn(NoteOn(0, 60, 100)); }, {}},
        {"channel 17", [](MIDIGenerator& g) { g.receiveControlChange(ControlChange(17, 7, 1)); }, {}},
        {"channel 0 note-off without velocity",
         [](MIDIGenerator& g) { g.receiveNoteOff(NoteOff(0, 60)); },
         {}},
        {"empty variants",
         [](MIDIGenerator& g) {
             // Default-constructed variants hold no message, so nothing is written for them.
             g.receiveDiscreteMessage({});
             g.receiveSystemCommonMessage({});
             g.receiveRealtimeMessage({});
         },
         {}},
    };
    for (const GenerateCase& c : cases)
        EXPECT_EQ(generate(c.write), c.expected) << c.what;

    // With no delegate set, the call is only expected to return without effect.
    MIDIGenerator withoutDelegate;
    withoutDelegate.receiveNoteOn(NoteOn(1, 60, 100)); // nothing to write to, nothing happens
}

// Every data byte is kept to 7 bits: an out-of-range value must not put a status byte
// on the wire.
TEST(MIDIGenerator, DataBytesNeverBecomeStatusBytes) {
    // Examples of the 7-bit limit: velocity 200 = 0xC8 keeps its low 7 bits as 0x48, and pitch 200
    // does the same. Song position 0xC000 has no bits in the low 14, so it comes out as 00 00 and
    // is not raised to the top value. Bend 0xFFFF gives 7F 7F, quarter frame 0x90 gives 0x10, and
    // song select 0xFF gives 0x7F.
    const GenerateCase cases[] = {
        {"velocity 200", [](MIDIGenerator& g) { g.receiveNoteOn(NoteOn(1, 60, 200)); }, {"90 3C 48"}},
        {"pitch 200 without velocity",
         [](MIDIGenerator& g) { g.receiveNoteOff(NoteOff(1, 200)); },
         {"90 48 00"}},
        {"bend above 14 bits",
         [](MIDIGenerator& g) { g.receivePitchBend(PitchBend(1, 0xFFFF)); },
         {"E0 7F 7F"}},
        {"song position above 14 bits",
         [](MIDIGenerator& g) { g.receiveSongPositionPointer({0xC000}); },
         {"F2 00 00"}},
        {"quarter frame", [](MIDIGenerator& g) { g.receiveMTCQuarterFrame({0x90}); }, {"F1 10"}},
        {"song select", [](MIDIGenerator& g) { g.receiveSongSelect({0xFF}); }, {"F3 7F"}},
    };
    for (const GenerateCase& c : cases)
        EXPECT_EQ(generate(c.write), c.expected) << c.what;
}

// A flush with nothing buffered still makes one receiveRawData call with no bytes, which shows up
// as the empty line before "F8".
TEST(SimpleMIDIGeneratorDelegate, FlushHandsOverEvenNothing) {
    Collector collector;
    collector.receiveByteFlush();
    collector.receiveByte(0xF8);
    collector.receiveByteFlush();
    EXPECT_EQ(collector.messages, (std::vector<std::string>{"", "F8"}));
}

// raw() takes bytes, a time and an optional port, shown in the descriptions as "@time/port". The
// CC starts with B0 07 in the element at 40 and gets its data byte 0x10 in the element at 41, past
// the FE realtime byte, so it is stamped 41. The SysEx split across 30 and 31 is stamped 31 in the
// same way.
TEST(MessageConverter, ParsedElementsCarryTheStampsOfTheirRawElement) {
    MessageConverter converter;
    converter.pushRawStream({raw({0x90, 0x3C, 0x64}, 10, 1), raw({0xF8}, 20, 1), raw({0xF3, 0x02}, 21, 2),
                             raw({0xF0, 0x7E}, 30, 3), raw({0x01, 0xF7}, 31, 3), raw({0xB0, 0x07}, 40),
                             raw({0xFE, 0x10}, 41)});

    EXPECT_EQ(describeAll(converter.getDiscreteStream()),
              (std::vector<std::string>{"on 1 60 100 @10/1", "cc 1 7 16 @41"}))
        << "a message completed in a later element takes that element's stamps";
    // The clock at 20 and the active sensing byte inside the element at 41 each keep their own
    // element's time.
    ASSERT_EQ(converter.getRealtimeStream().size(), 2u);
    EXPECT_EQ(converter.getRealtimeStream()[0].time.sampleIndex, 20);
    EXPECT_EQ(converter.getRealtimeStream()[1].time.sampleIndex, 41);
    ASSERT_EQ(converter.getSystemCommonStream().size(), 1u);
    // The song select keeps the port of its element, 2.
    EXPECT_EQ(converter.getSystemCommonStream()[0].port, 2u);
    ASSERT_EQ(converter.getRawSysExStream().size(), 1u);
    EXPECT_EQ(converter.getRawSysExStream()[0].message, (RawSysExMessage{0x7E, 0x01}));
    EXPECT_EQ(converter.getRawSysExStream()[0].time.sampleIndex, 31);

    // Each stream is cleared on its own.
    converter.clearDiscreteStream();
    converter.clearRealtimeStream();
    converter.clearSystemCommonStream();
    converter.clearRawSysExStream();
    EXPECT_TRUE(converter.getDiscreteStream().empty());
    EXPECT_TRUE(converter.getRawSysExStream().empty());

    // Data pushed without stamps takes those of the last element pushed, which here is the one at
    // time 41.
    converter.pushRawData(MIDIRawData{0xC0, 0x09}); // stamps of the last element
    EXPECT_EQ(describeAll(converter.getDiscreteStream()), (std::vector<std::string>{"prog 1 9 @41"}));
}

// Discrete, realtime, system common and SysEx elements are turned into raw elements that keep
// their time and port stamps.
TEST(MessageConverter, GeneratesOneRawElementPerMessageInPushOrder) {
    MessageConverter converter;
    // NoteOn on channel 0 produces no bytes and so no raw element, which is why four results
    // remain from the five pushed elements.
    converter.pushDiscreteStream({discrete(NoteOn(1, 60, 100), 10, 1), discrete(NoteOn(0, 61, 100), 11),
                                  discrete(NoteOff(2, 60, 64), 12)});
    RealtimeElement clock{RealtimeMessageVariant::Of(RealtimeTimingClock{}), TimeValueSampleIndex{3}, 0};
    converter.pushRealtimeStream({clock});
    SystemCommonElement song{SystemCommonMessageVariant::Of(SongSelect{4}), TimeValueSampleIndex{5}, 0};
    converter.pushSystemCommonStream({song});
    converter.pushRawSysExStream({{RawSysExMessage{0x7E, 0x01}, TimeValueSampleIndex{7}, 9}});

    // The realtime message is earlier than the channel messages but was pushed later.
    const std::vector<std::string> expected{"10/1: 90 3C 64", "12: 81 3C 40", "3: F8", "5: F3 04",
                                            "7/9: F0 7E 01 F7"};
    EXPECT_EQ(lines(converter.getRawDataStream()), expected);

    // The vector taken into starts with six elements, one holding unrelated bytes, and afterwards
    // holds exactly the five generated ones while the converter's stream is empty.
    std::vector<RawDataElement> taken{
        raw({0x01, 0x02, 0x03, 0x04}, 99), raw({}, 0), raw({}, 0), raw({}, 0), raw({}, 0), raw({}, 0)};
    converter.takeRawDataStream(taken);
    EXPECT_EQ(lines(taken), expected);
    EXPECT_TRUE(converter.getRawDataStream().empty());

    // Messages pushed without stamps reuse the last stamps seen, time 7 and port 9 from the SysEx
    // element.
    converter.pushDiscreteMessage(
        DiscreteMessageVariant::Of(AfterTouch(1, 3))); // last stamps: time 7, port 9
    converter.pushRealtimeMessage(RealtimeMessageVariant::Of(RealtimeStart{}));
    converter.pushSystemCommonMessage(SystemCommonMessageVariant::Of(TuneRequest{}));
    // An empty SysEx payload still produces its framing, F0 F7.
    converter.pushRawSysExMessage(RawSysExMessage{});
    EXPECT_EQ(lines(converter.getRawDataStream()),
              (std::vector<std::string>{"7/9: D0 03", "7/9: FA", "7/9: F6", "7/9: F0 F7"}));
    converter.clearRawDataStream();
    EXPECT_TRUE(converter.getRawDataStream().empty());
}

// Taking trades byte buffers with the vector taken into: whatever that vector held,
// and however long, it ends up holding exactly the messages generated since the last
// take.
TEST(MessageConverter, TakingFollowsTheNumberOfMessages) {
    MessageConverter converter;
    const RealtimeElement clock{RealtimeMessageVariant::Of(RealtimeTimingClock{}), TimeValueSampleIndex{3},
                                0};
    // Four elements in, two messages out: the vector must shrink to two.
    std::vector<RawDataElement> taken{raw({0x01, 0x02, 0x03, 0x04}, 99), raw({0x05}, 98), raw({}, 0),
                                      raw({}, 0)};
    converter.pushRealtimeStream({clock, clock});
    converter.takeRawDataStream(taken);
    EXPECT_EQ(lines(taken), (std::vector<std::string>{"3: F8", "3: F8"}));

    // Element 4 is a two-byte program change among three-byte note-ons, so buffers of different
    // lengths get traded.
    std::vector<DiscreteElement> eight;
    for (std::uint8_t i = 1; i <= 8; ++i)
        eight.push_back(i == 4 ? discrete(ProgramChange(1, i), i) : discrete(NoteOn(1, i, i), i));
    converter.pushDiscreteStream(eight);
    converter.takeRawDataStream(taken);
    EXPECT_EQ(lines(taken),
              (std::vector<std::string>{"1: 90 01 01", "2: 90 02 02", "3: 90 03 03", "4: C0 04",
                                        "5: 90 05 05", "6: 90 06 06", "7: 90 07 07", "8: 90 08 08"}));

    // A take with nothing generated since the previous one leaves the vector empty.
    converter.takeRawDataStream(taken);
    EXPECT_TRUE(taken.empty());

    // The foreign vector holds three elements of unrelated bytes and must end up with exactly the
    // two new messages.
    std::vector<RawDataElement> foreign{raw({0xAA}, 1), raw({0xBB, 0xBB, 0xBB}, 2), raw({0xCC}, 3)};
    converter.pushRawSysExStream({{RawSysExMessage{0x10, 0x11, 0x12, 0x13}, TimeValueSampleIndex{4}, 5}});
    converter.pushDiscreteStream({discrete(AfterTouch(2, 9), 6)});
    converter.takeRawDataStream(foreign);
    EXPECT_EQ(lines(foreign), (std::vector<std::string>{"4/5: F0 10 11 12 13 F7", "6: D1 09"}));

    // After several takes the converter holds spare buffers from earlier trades, and the eight
    // fresh messages must be the only live elements.
    converter.pushDiscreteStream(eight);
    EXPECT_EQ(converter.getRawDataStream().size(), 8u) << "the spares kept hold nothing live";
}

} // namespace
