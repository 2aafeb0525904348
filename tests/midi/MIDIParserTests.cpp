/*
 * Tests MIDIParser, which feeds bytes through an automaton and reports each message to a delegate.
 * Recorder logs every delegate callback as short text, and parse() feeds bytes one at a time while
 * checking the automaton never reaches ErrorState. The tests cover each message kind, recovery
 * from bytes that do not fit, the automaton's state after each byte, messages split across raw
 * elements, and a randomized check that whole-element parsing matches byte-by-byte parsing. They
 * also check behaviour without a delegate, copy and move semantics, and how
 * SimpleMIDIParserDelegate groups reports into variants.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/MIDIParser.h"
#include "midi/SimpleMIDIParserDelegate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace midibytes;

/// Records every report of a parser as a short text.
class Recorder : public IMIDIParserDelegate {
public:
    // One entry per callback, in the order the parser made them.
    std::vector<std::string> calls;

    // Channel messages use describe, giving text such as "on 1 60 100" with channels counted from
    // 1.
    void receiveNoteOn(const NoteOn& m) override { calls.push_back(describe(AnyMessageVariant::Of(m))); }
    void receiveNoteOff(const NoteOff& m) override { calls.push_back(describe(AnyMessageVariant::Of(m))); }
    void receiveControlChange(const ControlChange& m) override {
        calls.push_back(describe(AnyMessageVariant::Of(m)));
    }
    void receivePitchBend(const PitchBend& m) override {
        calls.push_back(describe(AnyMessageVariant::Of(m)));
    }
    void receivePolyAftertouch(const PolyAftertouch& m) override {
        calls.push_back(describe(AnyMessageVariant::Of(m)));
    }
    void receiveProgramChange(const ProgramChange& m) override {
        calls.push_back(describe(AnyMessageVariant::Of(m)));
    }
    void receiveAfterTouch(const AfterTouch& m) override {
        calls.push_back(describe(AnyMessageVariant::Of(m)));
    }
    void receiveMTCQuarterFrame(const MTCQuarterFrame& m) override { calls.push_back("mtc " + n(m.value)); }
    void receiveSongPositionPointer(const SongPositionPointer& m) override {
        calls.push_back("spp " + n(m.value));
    }
    void receiveSongSelect(const SongSelect& m) override { calls.push_back("song " + n(m.value)); }
    void receiveTuneRequest() override { calls.push_back("tune"); }
    void receiveRealtimeTimingClock() override { calls.push_back("clock"); }
    void receiveRealtimeStart() override { calls.push_back("start"); }
    void receiveRealtimeContinue() override { calls.push_back("continue"); }
    void receiveRealtimeStop() override { calls.push_back("stop"); }
    void receiveRealtimeActiveSensing() override { calls.push_back("sensing"); }
    void receiveRealtimeReset() override { calls.push_back("reset"); }
    void receiveSysExStart() override { calls.push_back("sysex["); }
    void receiveSysExByte(const unsigned char& b) override { calls.push_back("sysex " + n(b)); }
    void receiveSysExEnd() override { calls.push_back("]sysex"); }
    // The grouped callbacks all log "grouped?", so a grouped report from the parser shows up as an
    // unexpected entry next to the individual ones the tests expect.
    void receiveDiscreteMessage(const DiscreteMessageVariant&) override { calls.push_back("grouped?"); }
    void receiveSystemCommonMessage(const SystemCommonMessageVariant&) override {
        calls.push_back("grouped?");
    }
    void receiveRealtimeMessage(const RealtimeMessageVariant&) override { calls.push_back("grouped?"); }
    void receiveRawSysExMessage(const RawSysExMessage&) override { calls.push_back("grouped?"); }
};

// After each byte the state must differ from ErrorState, so every case also checks that the error
// state is never entered.
std::vector<std::string> parse(const std::vector<std::uint8_t>& bytes) {
    Recorder recorder;
    MIDIParser parser;
    parser.setDelegate(recorder);
    for (const std::uint8_t byte : bytes) {
        parser.receiveByte(byte);
        EXPECT_NE(parser.getState(), MIDIParserFAState::ErrorState);
    }
    return recorder.calls;
}

struct ParseCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> expected;
};

// A failing case reports its label and its bytes in hex.
void expectParses(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases)
        EXPECT_EQ(parse(c.bytes), c.expected) << c.what << ": " << hex(c.bytes);
}

TEST(MIDIParser, EveryMessageKind) {
    // Note-on with velocity 0 stays a note-on, and note-off keeps its velocity. Pitch bend 00 40
    // becomes 8192, the LSB first with 0x40 << 7 added. Quarter frame 0x25 is reported as 37.
    expectParses({
        {"note-on", {0x90, 0x3C, 0x64}, {"on 1 60 100"}},
        {"velocity 0 stays a note-on", {0x9F, 0x3C, 0x00}, {"on 16 60 0"}},
        {"note-off keeps its velocity", {0x85, 0x3C, 0x40}, {"off 6 60 64"}},
        {"poly pressure", {0xA2, 0x3C, 0x50}, {"poly 3 60 80"}},
        {"control change", {0xB0, 0x07, 0x64}, {"cc 1 7 100"}},
        {"program change", {0xC3, 0x05}, {"prog 4 5"}},
        {"channel pressure", {0xD0, 0x7F}, {"at 1 127"}},
        {"pitch bend centre", {0xE0, 0x00, 0x40}, {"bend 1 8192"}},
        {"pitch bend top", {0xE1, 0x7F, 0x7F}, {"bend 2 16383"}},
        {"quarter frame", {0xF1, 0x25}, {"mtc 37"}},
        {"song position", {0xF2, 0x7F, 0x7F}, {"spp 16383"}},
        {"song select", {0xF3, 0x05}, {"song 5"}},
        {"tune request", {0xF6}, {"tune"}},
        {"realtime",
         {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF},
         {"clock", "start", "continue", "stop", "sensing", "reset"}},
        {"sysex", {0xF0, 0x7E, 0x01, 0x02, 0xF7}, {"sysex[", "sysex 126", "sysex 1", "sysex 2", "]sysex"}},
        {"empty sysex", {0xF0, 0xF7}, {"sysex[", "]sysex"}},
        {"messages back to back",
         {0xC0, 0x01, 0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00},
         {"prog 1 1", "on 1 60 100", "off 1 60 0"}},
    });
}

// The parser never gets stuck: whatever came before, a complete message is reported.
TEST(MIDIParser, RecoversFromEveryByteThatDoesNotFit) {
    // Data bytes with no status of their own are dropped, so 3E 64 after a complete note-on yields
    // nothing. Realtime bytes are reported at once without disturbing the message they interrupt.
    // Any other status byte abandons the partial message or SysEx.
    expectParses({
        {"running status is dropped, the next message is not",
         {0x90, 0x3C, 0x64, 0x3E, 0x64, 0x90, 0x40, 0x50},
         {"on 1 60 100", "on 1 64 80"}},
        {"stray data bytes while idle", {0x3C, 0x64, 0xC0, 0x05}, {"prog 1 5"}},
        {"realtime inside a message", {0x90, 0x3C, 0xF8, 0x64}, {"clock", "on 1 60 100"}},
        {"realtime inside a sysex",
         {0xF0, 0x01, 0xFE, 0x02, 0xF7},
         {"sysex[", "sysex 1", "sensing", "sysex 2", "]sysex"}},
        {"a status byte abandons the partial message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {"cc 1 7 100"}},
        {"a status byte abandons a sysex",
         {0xF0, 0x01, 0x90, 0x3C, 0x64, 0xF7},
         {"sysex[", "sysex 1", "on 1 60 100"}},
        {"a new sysex abandons the open one",
         {0xF0, 0x01, 0xF0, 0x02, 0xF7},
         {"sysex[", "sysex 1", "sysex[", "sysex 2", "]sysex"}},
        {"a lone end of sysex is dropped", {0xF7, 0x90, 0x3C, 0x64}, {"on 1 60 100"}},
        {"an end of sysex inside a message abandons it",
         {0x90, 0x3C, 0xF7, 0x64, 0x90, 0x3D, 0x64},
         {"on 1 61 100"}},
        {"tune request inside a message", {0xE0, 0x01, 0xF6, 0x02}, {"tune"}},
        {"undefined bytes are ignored anywhere", {0x90, 0xF4, 0x3C, 0xF5, 0xF9, 0xFD, 0x64}, {"on 1 60 100"}},
        {"a message cut short before a system common one", {0xF2, 0x01, 0xF3, 0x09}, {"song 9"}},
    });
}

TEST(MIDIParser, StatesFollowTheMessage) {
    // A new parser starts idle.
    MIDIParser parser;
    EXPECT_EQ(parser.getState(), MIDIParserFAState::IdleState);
    // 0xF8 (realtime) and 0xF4 (undefined) leave the note-on waiting for its velocity. A data byte
    // after a complete message and a lone F7 both stay idle. F2 starts a song position, and B0
    // abandons it halfway for a CC. The final F7 abandons that CC.
    const std::pair<std::uint8_t, MIDIParserFAState> steps[] = {
        {0x90, MIDIParserFAState::NoteOnPitch},
        {0x3C, MIDIParserFAState::NoteOnVelocity},
        {0xF8, MIDIParserFAState::NoteOnVelocity}, // realtime leaves the message where it was
        {0xF4, MIDIParserFAState::NoteOnVelocity},
        {0x64, MIDIParserFAState::IdleState},
        {0x64, MIDIParserFAState::IdleState},
        {0xF7, MIDIParserFAState::IdleState},
        {0xF0, MIDIParserFAState::SysExData},
        {0x01, MIDIParserFAState::SysExData},
        {0xF2, MIDIParserFAState::SongPositionPointerLSB},
        {0x01, MIDIParserFAState::SongPositionPointerMSB},
        {0xB0, MIDIParserFAState::CCNumber},
        {0xF7, MIDIParserFAState::IdleState},
    };
    for (const auto& [byte, state] : steps) {
        parser.receiveByte(byte);
        EXPECT_EQ(parser.getState(), state) << "after " << hex({byte});
    }
}

TEST(MIDIParser, AutomatonIsNotStuckInTheErrorState) {
    // Nothing enters it, but a state set by hand behaves as idle.
    MIDIParserFA automaton;
    // _changeState forces a state by hand; a data-byte event from there goes to idle, and a
    // control-change event starts a CC as it would from idle.
    automaton._changeState(MIDIParserFAState::ErrorState);
    automaton.MIDIValue();
    EXPECT_EQ(automaton.getState(), MIDIParserFAState::IdleState);
    automaton._changeState(MIDIParserFAState::ErrorState);
    automaton.ControlChange();
    EXPECT_EQ(automaton.getState(), MIDIParserFAState::CCNumber);
    automaton.reset();
    EXPECT_EQ(automaton.getState(), MIDIParserFAState::IdleState);
}

TEST(MIDIParser, MessagesSpanRawElements) {
    Recorder recorder;
    MIDIParser parser;
    parser.setDelegate(recorder);
    // parseBuffer keeps the automaton's state across element boundaries: the note-on spans two
    // elements, and the trailing C1 waits for its data byte.
    parser.parseBuffer(std::vector<RawDataElement>{raw({0x90, 0x3C}, 0), raw({0x64}, 5), raw({0xC1}, 6)});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"on 1 60 100"}));
    // The 0x07 in this later call completes the program change begun by the previous buffer.
    parser.parseBuffer(MIDIRawData{0x07}, 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"on 1 60 100", "prog 2 7"}));
}

// Handed an element's bytes at once, the parser reports what it reports byte by byte and ends in
// the same state, whatever state the elements before left it in: whole channel messages of every
// kind (taken in one step), and around them partial ones, SysEx left open, realtime bytes, stray
// data bytes and messages with a status where a data byte goes.
TEST(MIDIParser, BytesAtOnceReportWhatBytesOneByOneReport) {
    // A fixed seed keeps the 2000 rounds the same on every run, so a failure reproduces.
    std::mt19937 rng(2024);
    // Returns a value from 0 to n - 1.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // One time in four the data byte is one of the edge values 0 or 0x7F, otherwise any value from
    // 0 to 127.
    const auto data = [&] { return static_cast<std::uint8_t>(pick(4) == 0 ? 0x7F * pick(2) : pick(128)); };
    for (int round = 0; round < 2000; ++round) {
        Recorder atOnce, oneByOne;
        MIDIParser whole, single;
        whole.setDelegate(atOnce);
        single.setDelegate(oneByOne);
        // Each round sends 1 to 12 elements through the same two parsers, so the state each
        // element leaves carries into the next.
        for (int e = 0, n = 1 + pick(12); e < n; ++e) {
            std::vector<std::uint8_t> bytes;
            // 16 * pick(7) gives an upper nibble from 8 to E and pick(16) the channel, so status
            // covers 0x80 to 0xEF.
            const auto status = static_cast<std::uint8_t>(0x80 + 16 * pick(7) + pick(16));
            switch (pick(6)) {
            case 0:
            case 1: // whole
                bytes = {status, data(), data()};
                // status & 0xE0 equals 0xC0 for 0xC0 to 0xDF, program change and channel pressure,
                // which take one data byte instead of two.
                if ((status & 0xE0) == 0xC0)
                    bytes.pop_back();
                break;
            case 2: // cut short or run on
                bytes = {status, data(), data(), data()};
                // Keeps 0 to 4 bytes: an empty element, a lone status, a cut-short message, or one
                // data byte too many.
                bytes.resize(static_cast<std::size_t>(pick(5)));
                break;
            case 3: // a status where a data byte goes
                bytes = {status, data(), data()};
                if ((status & 0xE0) == 0xC0)
                    bytes.pop_back();
                // Replaces one data byte, never the status at index 0, with a value from 0x80 to
                // 0xFF.
                bytes[1 + static_cast<std::size_t>(pick(static_cast<int>(bytes.size()) - 1))] =
                    static_cast<std::uint8_t>(0x80 + pick(128));
                break;
            case 4: // SysEx, maybe left open
                bytes = {0xF0, data(), data()};
                if (pick(2) == 0)
                    bytes.push_back(0xF7);
                break;
            default: // stray data, realtime, system common
                bytes = {data()};
                // 0xF1 + pick(15) spans 0xF1 to 0xFF: system common, undefined, end of SysEx and
                // realtime bytes.
                bytes.push_back(static_cast<std::uint8_t>(0xF1 + pick(15)));
                bytes.push_back(data());
                break;
            }
            // One parser takes the element in a single receiveBytes call, the other byte by byte.
            whole.receiveBytes(bytes.data(), bytes.size());
            for (const std::uint8_t byte : bytes)
                single.receiveByte(byte);
            // ASSERT stops the test at the first mismatch, reporting the round, element and bytes.
            ASSERT_EQ(atOnce.calls, oneByOne.calls)
                << "round " << round << ", element " << e << ": " << hex(bytes);
            ASSERT_EQ(whole.getState(), single.getState()) << "round " << round << ": " << hex(bytes);
        }
    }
}

TEST(MIDIParser, WithoutDelegateBytesStillDriveTheAutomaton) {
    Recorder recorder;
    MIDIParser parser;
    // Without a delegate the bytes still move the automaton, and the pitch is kept for the
    // message.
    for (const std::uint8_t byte : {0x90, 0x3C})
        parser.receiveByte(byte);
    EXPECT_EQ(parser.getState(), MIDIParserFAState::NoteOnVelocity);
    // The pitch was stored while nobody listened; the message completes with a delegate.
    parser.setDelegate(recorder);
    parser.receiveByte(0x64);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"on 1 60 100"}));
}

TEST(MIDIParser, CopiesAreFreshMovesKeepTheDelegate) {
    Recorder recorder;
    MIDIParser source;
    source.setDelegate(recorder);
    source.receiveByte(0x90);

    // A copy starts idle and has no delegate, even though the source was midway through a note-on.
    MIDIParser copy(source);
    EXPECT_EQ(copy.getState(), MIDIParserFAState::IdleState);
    for (const std::uint8_t byte : {0x90, 0x3C, 0x64})
        copy.receiveByte(byte);
    EXPECT_TRUE(recorder.calls.empty()) << "a copy has no delegate";

    MIDIParser moved(std::move(copy));
    EXPECT_TRUE(recorder.calls.empty());
    // A parser moved from the source keeps its delegate but is idle, so its pending 0x90 is gone.
    MIDIParser fromSource(std::move(source));
    EXPECT_EQ(fromSource.getState(), MIDIParserFAState::IdleState);
    for (const std::uint8_t byte : {0xC0, 0x02})
        fromSource.receiveByte(byte);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"prog 1 2"})) << "a moved parser keeps the delegate";

    // Assignment takes the delegate only: the target's partial message goes on.
    MIDIParser target;
    target.receiveByte(0xB0);
    target.receiveByte(0x07);
    // Assignment takes the delegate only: the target keeps its B0 07, and the 0x10 that follows
    // completes a CC reported to the recorder.
    target = fromSource;
    target.receiveByte(0x10);
    EXPECT_EQ(recorder.calls.back(), "cc 1 7 16");
}

/// Records the grouped reports of the simple delegate.
class GroupedRecorder : public SimpleMIDIParserDelegate {
public:
    // Each vector keeps the grouped reports of one kind in order; only the grouped callbacks are
    // overridden.
    std::vector<DiscreteMessageVariant> discrete;
    std::vector<SystemCommonMessageVariant> systemCommon;
    std::vector<RealtimeMessageVariant> realtime;
    std::vector<RawSysExMessage> sysEx;

    void receiveDiscreteMessage(const DiscreteMessageVariant& m) override { discrete.push_back(m); }
    void receiveSystemCommonMessage(const SystemCommonMessageVariant& m) override {
        systemCommon.push_back(m);
    }
    void receiveRealtimeMessage(const RealtimeMessageVariant& m) override { realtime.push_back(m); }
    void receiveRawSysExMessage(const RawSysExMessage& m) override { sysEx.push_back(m); }
};

TEST(SimpleMIDIParserDelegate, GroupsReportsIntoVariants) {
    GroupedRecorder grouped;
    MIDIParser parser;
    parser.setDelegate(grouped);
    // Seven channel messages, four system common, six realtime and one SysEx, in that order.
    parser.parseBuffer(MIDIRawData{0x90, 0x3C, 0x64, 0xA0, 0x3C, 0x10, 0xB0, 0x07, 0x64, 0xC0,
                                   0x05, 0xD0, 0x20, 0xE0, 0x00, 0x40, 0x80, 0x3C, 0x40, 0xF2,
                                   0x10, 0x01, 0xF1, 0x25, 0xF3, 0x03, 0xF6, 0xF8, 0xFA, 0xFB,
                                   0xFC, 0xFE, 0xFF, 0xF0, 0x7E, 0x01, 0x02, 0xF7},
                       0);

    std::vector<std::string> channel;
    for (const auto& m : grouped.discrete)
        channel.push_back(describe(m));
    EXPECT_EQ(channel, (std::vector<std::string>{"on 1 60 100", "poly 1 60 16", "cc 1 7 100", "prog 1 5",
                                                 "at 1 32", "bend 1 8192", "off 1 60 64"}));

    ASSERT_EQ(grouped.systemCommon.size(), 4u);
    // Song position is LSB first: 0x10 + (0x01 << 7) = 16 + 128 = 144.
    EXPECT_EQ(grouped.systemCommon[0].get<SongPositionPointer>().value, 0x10 + (0x01 << 7));
    EXPECT_EQ(grouped.systemCommon[1].get<MTCQuarterFrame>().value, 0x25);
    EXPECT_EQ(grouped.systemCommon[2].get<SongSelect>().value, 3);
    EXPECT_TRUE(grouped.systemCommon[3].holds<TuneRequest>());
    // Storage bytes beyond the SongPositionPointer must be 0 in the variant handed over.
    for (std::size_t i = sizeof(SongPositionPointer); i < sizeof grouped.systemCommon[0].storage; ++i)
        EXPECT_EQ(grouped.systemCommon[0].storage[i], 0)
            << "storage the value does not cover is zero, byte " << i;

    ASSERT_EQ(grouped.realtime.size(), 6u);
    EXPECT_TRUE(grouped.realtime[0].holds<RealtimeTimingClock>());
    EXPECT_TRUE(grouped.realtime[1].holds<RealtimeStart>());
    EXPECT_TRUE(grouped.realtime[2].holds<RealtimeContinue>());
    EXPECT_TRUE(grouped.realtime[3].holds<RealtimeStop>());
    EXPECT_TRUE(grouped.realtime[4].holds<RealtimeActiveSensing>());
    EXPECT_TRUE(grouped.realtime[5].holds<RealtimeReset>());

    ASSERT_EQ(grouped.sysEx.size(), 1u);
    EXPECT_EQ(grouped.sysEx[0], (RawSysExMessage{0x7E, 0x01, 0x02}));

    // An abandoned SysEx is never handed over, and the next one starts empty.
    parser.parseBuffer(MIDIRawData{0xF0, 0x11, 0x22, 0x90, 0x3C, 0x64, 0xF0, 0x33, 0xF7}, 0);
    // The 0x90 abandons F0 11 22, so only the second SysEx arrives, holding just 0x33.
    ASSERT_EQ(grouped.sysEx.size(), 2u);
    EXPECT_EQ(grouped.sysEx[1], (RawSysExMessage{0x33}));
}

} // namespace
