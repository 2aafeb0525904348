/*
 * Tests the MIDI message structs and the tagged message variants that carry them. The first group
 * checks constructors and equality, status byte constants, note conversions between FullNote and
 * NoteOn or NoteOff, the split and join of a SysEx header, the completeness check on raw bytes,
 * and the AnyRPN accessors. The variant tests check that type ids are distinct and that get throws
 * the bare text "bad type requested". They also check that set zeroes unused storage and that
 * ConvertMessage copies the tag and only the message's own bytes between variant classes, emptying
 * the target when the source kind has no place there. Filter and transform helpers are tested with
 * both functor and function-pointer forms.
 */
#include "midi/MIDIClassVariant.h"
#include "midi/MIDIMessages.h"

#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace {

using namespace sp;

TEST(MIDIMessages, ConstructorsAndEquality) {
    // The two-argument NoteOff sets the no-velocity flag and leaves velocity at 0.
    const NoteOff flagged(3, 60);
    EXPECT_EQ(flagged.velocity, 0);
    EXPECT_EQ(flagged.noVelocity, 1);
    EXPECT_NE(flagged, NoteOff(3, 60, 0)) << "the no-velocity flag takes part in equality";
    EXPECT_EQ(NoteOff(3, 60, 0).noVelocity, 0);

    // A default NoteOff compares equal to channel 1, pitch 0, velocity 0.
    const NoteOff defaulted;
    EXPECT_EQ(defaulted, NoteOff(1, 0, 0));

    EXPECT_EQ(NoteOn(2, 60, 100), NoteOn(2, 60, 100));
    EXPECT_NE(NoteOn(2, 60, 100), NoteOn(2, 60, 101));
    EXPECT_NE(ControlChange(1, 7, 100), ControlChange(1, 7, 99));
    EXPECT_EQ(ControlChange(1, 7, 100), ControlChange(1, 7, 100));

    // 300 is 0x12C; its low 8 bits are 0x2C, which is 44.
    EXPECT_EQ(ProgramChange(1, 300).program, 44) << "keeps the low 8 bits";
    EXPECT_EQ(PitchBend(1, 16383).value, 16383);
}

TEST(MIDIMessages, StatusByteConstants) {
    // Each pair holds a named status constant and the byte it must equal.
    const std::pair<std::uint8_t, std::uint8_t> table[] = {
        {selMIDITimeCodeQuarterFrame, 0xF1},
        {selSongPositionPointer, 0xF2},
        {selSongSelect, 0xF3},
        {selTuneRequest, 0xF6},
        {selRealtimeTimingClock, 0xF8},
        {selRealtimeStart, 0xFA},
        {selRealtimeContinue, 0xFB},
        {selRealtimeStop, 0xFC},
        {selRealtimeActiveSensing, 0xFE},
        {selRealtimeSystemReset, 0xFF},
        {selSysExStartByte, 0xF0},
        {selSysExEndByte, 0xF7},
    };
    for (const auto& [constant, byte] : table)
        EXPECT_EQ(constant, byte);
}

// A release velocity of 255 becomes a NoteOff with its no-velocity flag set, and converting back
// gives 255 again.
TEST(MIDIMessages, ConvertNoteMessageCarriesReleaseVelocity) {
    NoteOff off;
    ConvertNoteMessage(off, FullNote(2, 60, 100, 255));
    EXPECT_EQ(off, NoteOff(2, 60)) << "release 255 means no velocity";

    // Starting from all 9s shows which fields the conversion overwrites and which it leaves.
    FullNote back(9, 9, 9, 9);
    ConvertNoteMessage(back, off);
    EXPECT_EQ(back.releaseVelocity, 255);
    EXPECT_EQ(back.velocity, 9) << "the velocity is left as it was";
    EXPECT_EQ(back.channel, 2);
    EXPECT_EQ(back.pitch, 60);

    ConvertNoteMessage(off, FullNote(2, 60, 100, 0));
    EXPECT_EQ(off, NoteOff(2, 60, 0)) << "release 0 is a velocity of 0, flag clear";
    ConvertNoteMessage(off, FullNote(2, 61, 100, 64));
    EXPECT_EQ(off, NoteOff(2, 61, 64));

    // An explicit release velocity of 40 passes straight into releaseVelocity.
    ConvertNoteMessage(back, NoteOff(3, 62, 40));
    EXPECT_EQ(back.releaseVelocity, 40);

    NoteOn on;
    // A NoteOn takes the attack velocity 90 and ignores the release velocity 12.
    ConvertNoteMessage(on, FullNote(4, 70, 90, 12));
    EXPECT_EQ(on, NoteOn(4, 70, 90));

    FullNote fromOn(1, 1, 1, 77);
    ConvertNoteMessage(fromOn, NoteOn(5, 71, 91));
    EXPECT_EQ(fromOn.channel, 5);
    EXPECT_EQ(fromOn.pitch, 71);
    EXPECT_EQ(fromOn.velocity, 91);
    EXPECT_EQ(fromOn.releaseVelocity, 77) << "the release velocity is left as it was";
}

TEST(MIDIMessages, UniversalSysExSplitsAndJoinsTheHeader) {
    // With fewer than four bytes no header is read: every header field stays 0 and data stays
    // empty.
    const UniversalSysExMessage shortOne = FromRawSysExMessage(RawSysExMessage{0x7E, 0x01, 0x02});
    EXPECT_EQ(shortOne.manufacturerId, 0);
    EXPECT_EQ(shortOne.deviceId, 0);
    EXPECT_EQ(shortOne.subId1, 0);
    EXPECT_EQ(shortOne.subId2, 0);
    EXPECT_TRUE(shortOne.data.empty());

    // Four bytes fill manufacturer, device and the two sub ids in that order, with no data left
    // over.
    const UniversalSysExMessage headerOnly = FromRawSysExMessage(RawSysExMessage{0x7E, 0x7F, 0x09, 0x01});
    EXPECT_EQ(headerOnly.manufacturerId, 0x7E);
    EXPECT_EQ(headerOnly.deviceId, 0x7F);
    EXPECT_EQ(headerOnly.subId1, 0x09);
    EXPECT_EQ(headerOnly.subId2, 0x01);
    EXPECT_TRUE(headerOnly.data.empty());

    // Splitting and joining gives back the same bytes, for a bare four-byte payload and for a
    // longer one.
    for (const RawSysExMessage& payload :
         {RawSysExMessage{1, 2, 3, 4}, RawSysExMessage{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}})
        EXPECT_EQ(ToRawSysExMessage(FromRawSysExMessage(payload)), payload);

    // Bytes past the fourth become data: from 1 to 6, data is {5, 6}.
    const UniversalSysExMessage withData = FromRawSysExMessage(RawSysExMessage{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(withData.data, (std::vector<std::uint8_t>{5, 6}));
}

// An event passes on as it came only when it is one whole message: its status and as many data
// bytes as that status takes, each below 0x80.
TEST(MIDIMessages, ACompleteMessageIsItsStatusAndItsDataBytes) {
    // Each case pairs a byte sequence with whether IsCompleteMIDIMessage should accept it.
    const struct {
        MIDIRawData bytes;
        bool complete;
    } cases[] = {
        {{}, false},
        {{0x90, 60, 100}, true},
        {{0x80, 60, 0}, true},
        {{0xB3, 0x7F, 0x7F}, true},
        {{0xE0, 0, 0x40}, true},
        {{0xA0, 1, 2}, true},
        {{0xC5, 7}, true},
        {{0xD0, 0x7F}, true},
        {{0x90, 60}, false},           // short
        {{0x90, 60, 100, 1}, false},   // one byte too many
        {{0xC5, 7, 8}, false},         // a two-byte message with three
        {{0x90, 0x80, 100}, false},    // a status where the first data byte goes
        {{0x90, 60, 0x80}, false},     // a status where the last data byte goes
        {{0x90, 0xFF, 0xFF}, false},   // both
        {{0xC0, 0x90}, false},         // a two-byte message's data byte a status
        {{60, 100}, false},            // running status: no status of its own
        {{0xF1, 0x10}, true},          // time code quarter frame
        {{0xF2, 0x01, 0x02}, true},    // song position
        {{0xF2, 0x01, 0x82}, false},   // with a status for its second data byte
        {{0xF3, 5}, true},             // song select
        {{0xF3, 0x85}, false},         //
        {{0xF6}, true},                // tune request
        {{0xF8}, true},                // clock
        {{0xFE}, true},                // active sensing
        {{0xF8, 1}, false},            // realtime with a data byte
        {{0xFF}, false},               // reset: a meta event to a host
        {{0xF7}, false},               // an end of SysEx alone
        {{0xF0, 0xF7}, true},          // empty SysEx
        {{0xF0, 1, 2, 3, 0xF7}, true}, //
        {{0xF0, 1, 2, 3}, false},      // unterminated
        {{0xF0}, false},               //
        {{0xF0, 1, 0x90, 3, 0xF7}, false},
    };
    for (const auto& c : cases) {
        // The bytes are shown as decimal numbers in the failure message.
        std::string shown;
        for (const std::uint8_t b : c.bytes)
            shown += std::to_string(b) + " ";
        EXPECT_EQ(IsCompleteMIDIMessage(c.bytes), c.complete) << shown;
    }
}

TEST(MIDIMessages, AnyRPNAccessors) {
    // Each setter returns the value it stored.
    AnyRPN rpn;
    EXPECT_EQ(rpn.setAddressMSB(1), 1);
    EXPECT_EQ(rpn.setAddressLSB(2), 2);
    EXPECT_EQ(rpn.setValueMSB(3), 3);
    EXPECT_EQ(rpn.setValueLSB(4), 4);
    EXPECT_EQ(rpn.getAddressMSB(), 1);
    EXPECT_EQ(rpn.getAddressLSB(), 2);
    EXPECT_EQ(rpn.getValueMSB(), 3);
    EXPECT_EQ(rpn.getValueLSB(), 4);
}

// Variant ------------------------------------------------------------------------------------

TEST(MIDIClassVariant, TypeIdsAreDistinctAndNonZero) {
    // NoteOn's id is reached through the nested _Id template instead of MIDITypeIDOf, so both
    // spellings are exercised.
    const MIDITypeID ids[] = {
        MIDITypeIDInstanced<void>::_Id<NoteOn>::value,
        MIDITypeIDOf<NoteOff>,
        MIDITypeIDOf<ControlChange>,
        MIDITypeIDOf<ProgramChange>,
        MIDITypeIDOf<AfterTouch>,
        MIDITypeIDOf<PolyAftertouch>,
        MIDITypeIDOf<PitchBend>,
        MIDITypeIDOf<FullNote>,
        MIDITypeIDOf<TimeValueSeconds>,
        MIDITypeIDOf<TimeValueMusicFloat>,
        MIDITypeIDOf<TimeValueMusicPulse>,
        MIDITypeIDOf<TimeValueSampleIndex>,
        MIDITypeIDOf<TimeValueSMPTE>,
        MIDITypeIDOf<MTCQuarterFrame>,
        MIDITypeIDOf<SongPositionPointer>,
        MIDITypeIDOf<SongSelect>,
        MIDITypeIDOf<TuneRequest>,
        MIDITypeIDOf<RealtimeTimingClock>,
        MIDITypeIDOf<RealtimeStart>,
        MIDITypeIDOf<RealtimeContinue>,
        MIDITypeIDOf<RealtimeStop>,
        MIDITypeIDOf<RealtimeActiveSensing>,
        MIDITypeIDOf<RealtimeReset>,
    };
    // A set drops duplicates, so an equal size means no two types share an id, and a zero count
    // means no type uses id 0.
    const std::set<MIDITypeID> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(distinct.size(), std::size(ids));
    EXPECT_EQ(distinct.count(0), 0u);
}

TEST(MIDIClassVariant, GetReturnsTheHeldValueAndThrowsTheBareTextOtherwise) {
    // A default-constructed variant is empty, and every get on it throws.
    DiscreteMessageVariant v;
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(testsupport::ThrownText([&] { v.get<NoteOn>(); }), "bad type requested")
        << "an empty variant fails every get";

    // set records NoteOn's type id in the tag, which get and holds then check.
    v.set(NoteOn(3, 60, 100));
    EXPECT_EQ(v.tag, MIDITypeIDOf<NoteOn>);
    EXPECT_EQ(v.get<NoteOn>(), NoteOn(3, 60, 100));
    EXPECT_TRUE(v.holds<NoteOn>());
    EXPECT_FALSE(v.holds<PitchBend>());

    // Catching const char* directly proves the thrown object's type, which ThrownText alone does
    // not show.
    const char* caught = nullptr;
    try {
        v.get<PitchBend>();
    } catch (const char* text) {
        caught = text;
    }
    ASSERT_NE(caught, nullptr) << "thrown as a const char*, not as an exception class";
    EXPECT_STREQ(caught, "bad type requested");

    // A second set replaces the held message and its tag.
    v.set(PitchBend(2, 8192));
    EXPECT_EQ(v.get<PitchBend>().value, 8192);
    EXPECT_EQ(v.get<PitchBend>().channel, 2);
}

TEST(MIDIClassVariant, SetZeroesTheStorageTheValueDoesNotCover) {
    SystemCommonMessageVariant v;
    // Filling the storage with 0xAB first makes any byte set leaves untouched visible.
    std::memset(v.storage, 0xAB, sizeof(v.storage));
    // SongSelect{5} covers the first storage byte only, so that byte is 5 and the remaining ones
    // must all be 0.
    v.set(SongSelect{5});
    EXPECT_EQ(v.storage[0], 5);
    for (std::size_t i = 1; i < sizeof(v.storage); ++i)
        EXPECT_EQ(v.storage[i], 0) << "byte " << i;

    RealtimeMessageVariant r;
    std::memset(r.storage, 0xAB, sizeof(r.storage));
    // RealtimeStop has no fields, so after set every storage byte is 0 while the tag still tells
    // the type.
    r.set(RealtimeStop{});
    for (std::size_t i = 0; i < sizeof(r.storage); ++i)
        EXPECT_EQ(r.storage[i], 0) << "a message without fields leaves no byte behind: " << i;
    EXPECT_TRUE(r.holds<RealtimeStop>());
    EXPECT_NO_THROW(r.get<RealtimeStop>());
    EXPECT_EQ(testsupport::ThrownText([&] { r.get<RealtimeStart>(); }), "bad type requested");
}

TEST(MIDIClassVariant, CopiesCarryTagAndValue) {
    AnyMessageVariant a;
    a.set(FullNote(5, 64, 90, 30));
    // A copy keeps the tag and every storage byte, not just the message's fields.
    const AnyMessageVariant copy = a;
    EXPECT_EQ(copy.tag, a.tag);
    EXPECT_EQ(std::memcmp(copy.storage, a.storage, sizeof(a.storage)), 0);
    EXPECT_EQ(copy.get<FullNote>().releaseVelocity, 30);
}

TEST(MIDIClassVariant, GetChannel) {
    // An empty variant reports channel 0, for every variant class checked.
    EXPECT_EQ(GetChannel(DiscreteMessageVariant{}), 0);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(NoteOn(1, 2, 3))), 1);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(NoteOff(2, 2))), 2);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(ControlChange(3, 2, 3))), 3);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(ProgramChange(4, 2))), 4);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(PitchBend(5, 2))), 5);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(PolyAftertouch(6, 2, 3))), 6);
    EXPECT_EQ(GetChannel(DiscreteMessageVariant::Of(AfterTouch(16, 2))), 16);

    EXPECT_EQ(GetChannel(ContinuousMessageVariant{}), 0);
    EXPECT_EQ(GetChannel(ContinuousMessageVariant::Of(FullNote(7, 60, 1, 2))), 7);

    EXPECT_EQ(GetChannel(AnyMessageVariant{}), 0);
    EXPECT_EQ(GetChannel(AnyMessageVariant::Of(FullNote(8, 60, 1, 2))), 8);
    EXPECT_EQ(GetChannel(AnyMessageVariant::Of(AfterTouch(9, 2))), 9);
}

// Between the classes only the tag and the message's own bytes go across: every other byte of
// the target ends up 0, whatever either held, byte for byte as the target's own Of gives.
TEST(MIDIClassVariant, ConvertMessageCopiesTheMessageBytesOnly) {
    // Overwrites every storage byte from index from onward with 0xEE; the variant is taken by
    // value, so the changed copy is returned and the argument is left as it was.
    const auto stray = [](auto variant, std::size_t from) {
        for (std::size_t i = from; i < sizeof(variant.storage); ++i)
            variant.storage[i] = 0xEE;
        return variant;
    };
    // Two variants are the same only when the tag and every storage byte match.
    const auto same = [](const auto& a, const auto& b) {
        return a.tag == b.tag && std::memcmp(a.storage, b.storage, sizeof(a.storage)) == 0;
    };
    // Each message goes from Discrete to Any and back. The target is fully filled with junk, and
    // the source has junk past sizeof the message. The result must match a fresh Of byte for byte.
    const auto check = [&](const auto& message) {
        using T = std::decay_t<decltype(message)>;
        SCOPED_TRACE(static_cast<int>(MIDITypeIDOf<T>));
        AnyMessageVariant any = stray(AnyMessageVariant::Of(FullNote(9, 9, 9, 9)), 0);
        ConvertMessage(any, stray(DiscreteMessageVariant::Of(message), sizeof(T)));
        EXPECT_TRUE(same(any, AnyMessageVariant::Of(message)));
        DiscreteMessageVariant discrete = stray(DiscreteMessageVariant::Of(NoteOff(9, 9, 9)), 0);
        ConvertMessage(discrete, stray(AnyMessageVariant::Of(message), sizeof(T)));
        EXPECT_TRUE(same(discrete, DiscreteMessageVariant::Of(message)));
        // Channel 16 is used throughout so a kept channel is told apart from the 0 an empty
        // variant reports.
        EXPECT_EQ(GetChannel(discrete), 16);
        EXPECT_EQ(GetChannel(any), 16);
    };
    check(NoteOn(16, 60, 100));
    check(NoteOff(16, 61, 2));
    check(NoteOff(16, 61));
    check(ControlChange(16, 7, 99));
    check(ProgramChange(16, 5));
    check(AfterTouch(16, 3));
    check(PolyAftertouch(16, 62, 4));
    check(PitchBend(16, 0x3FFF));

    // FullNote is the continuous class's kind, converted between the Continuous and Any variants
    // in both directions.
    const FullNote note(16, 63, 80, 20);
    AnyMessageVariant any = stray(AnyMessageVariant::Of(ControlChange(9, 9, 9)), 0);
    ConvertMessage(any, ContinuousMessageVariant::Of(note));
    EXPECT_TRUE(same(any, AnyMessageVariant::Of(note)));
    ContinuousMessageVariant continuous = stray(ContinuousMessageVariant::Of(FullNote(1, 1, 1, 1)), 0);
    ConvertMessage(continuous, stray(AnyMessageVariant::Of(note), sizeof(FullNote)));
    EXPECT_TRUE(same(continuous, ContinuousMessageVariant::Of(note)));

    // No channel message: an empty variant, an unknown tag, a kind of another class.
    AnyMessageVariant unknown;
    // Tag 99 belongs to no message type.
    unknown.tag = 99;
    // An empty source, an unknown tag and a FullNote each leave a discrete target exactly as empty
    // as a default one, junk included.
    for (const AnyMessageVariant& source : {AnyMessageVariant{}, unknown, AnyMessageVariant::Of(note)}) {
        DiscreteMessageVariant target = stray(DiscreteMessageVariant::Of(NoteOn(1, 2, 3)), 0);
        ConvertMessage(target, source);
        EXPECT_TRUE(same(target, DiscreteMessageVariant{})) << source.tag;
        // Only the FullNote source has a channel, 16; the other two report 0.
        EXPECT_EQ(GetChannel(source), source.holds<FullNote>() ? 16 : 0);
    }
}

TEST(MIDIClassVariant, ConvertMessageBetweenClasses) {
    // A whole note has no place among the discrete messages.
    DiscreteMessageVariant discrete = DiscreteMessageVariant::Of(NoteOn(1, 1, 1));
    // FullNote has no place among the discrete kinds, so the target ends up empty rather than
    // keeping its old NoteOn.
    ConvertMessage(discrete, AnyMessageVariant::Of(FullNote(2, 60, 100, 255)));
    EXPECT_TRUE(discrete.empty());
    EXPECT_EQ(GetChannel(discrete), 0);

    ConvertMessage(discrete, AnyMessageVariant::Of(ControlChange(3, 7, 99)));
    EXPECT_EQ(discrete.get<ControlChange>(), ControlChange(3, 7, 99));

    AnyMessageVariant any;
    ConvertMessage(any, DiscreteMessageVariant::Of(PolyAftertouch(4, 5, 6)));
    EXPECT_EQ(any.get<PolyAftertouch>().value, 6);
    // Converting from an empty variant empties the target.
    ConvertMessage(any, DiscreteMessageVariant{});
    EXPECT_TRUE(any.empty());

    ConvertMessage(any, ContinuousMessageVariant::Of(FullNote(5, 61, 80, 20)));
    EXPECT_EQ(any.get<FullNote>().pitch, 61);
    ConvertMessage(any, ContinuousMessageVariant{});
    EXPECT_TRUE(any.empty());

    ContinuousMessageVariant continuous;
    ConvertMessage(continuous, AnyMessageVariant::Of(FullNote(6, 62, 81, 21)));
    EXPECT_EQ(continuous.get<FullNote>().velocity, 81);
    // A NoteOn is not a continuous kind, so the continuous target is emptied.
    ConvertMessage(continuous, AnyMessageVariant::Of(NoteOn(6, 62, 81)));
    EXPECT_TRUE(continuous.empty());

    NoteOn on;
    // Converting into a plain NoteOn works only when the variant holds a NoteOn; holding NoteOff
    // throws the variant's text.
    ConvertMessage(on, DiscreteMessageVariant::Of(NoteOn(7, 63, 82)));
    EXPECT_EQ(on, NoteOn(7, 63, 82));
    EXPECT_EQ(
        testsupport::ThrownText([&] { ConvertMessage(on, DiscreteMessageVariant::Of(NoteOff(7, 63))); }),
        "bad type requested");

    NoteOff off;
    ConvertMessage(off, DiscreteMessageVariant::Of(NoteOff(7, 63)));
    EXPECT_EQ(off, NoteOff(7, 63));
    EXPECT_EQ(
        testsupport::ThrownText([&] { ConvertMessage(off, DiscreteMessageVariant::Of(NoteOn(7, 63, 1))); }),
        "bad type requested");

    // The plain-message overloads go the other way and set the variant to the given message.
    ConvertMessage(discrete, NoteOff(8, 64, 3));
    EXPECT_EQ(discrete.get<NoteOff>(), NoteOff(8, 64, 3));
    ConvertMessage(discrete, NoteOn(8, 64, 3));
    EXPECT_EQ(discrete.get<NoteOn>(), NoteOn(8, 64, 3));
}

// Accepts exactly the variants whose tag is 42.
class AcceptsTaggedVariants : public IPredicateFunctor<BasicMessageVariant> {
public:
    bool evaluate(const BasicMessageVariant& v) const override { return v.tag == 42; }
};

bool acceptsTaggedVariants(const BasicMessageVariant& v) {
    return v.tag == 42;
}

// A passing variant comes back unchanged, storage included; a rejected one comes back with tag 0
// and every storage byte equal to a default variant's.
TEST(MIDIClassVariant, FilterMessageVariantPassesOrEmptiesEveryByte) {
    BasicMessageVariant tagged;
    tagged.tag = 42;
    // Filling every storage byte with 0x5A shows that a passing variant keeps all of them.
    std::memset(tagged.storage, 0x5A, sizeof(tagged.storage));
    BasicMessageVariant rejected = tagged;
    rejected.tag = 7;

    const AcceptsTaggedVariants predicate;
    for (const BasicMessageVariant& result :
         {FilterMessageVariant(tagged, predicate), FilterMessageVariant(tagged, &acceptsTaggedVariants)}) {
        EXPECT_EQ(result.tag, 42u);
        EXPECT_EQ(std::memcmp(result.storage, tagged.storage, sizeof(tagged.storage)), 0);
    }
    const BasicMessageVariant zero;
    for (const BasicMessageVariant& result : {FilterMessageVariant(rejected, predicate),
                                              FilterMessageVariant(rejected, &acceptsTaggedVariants)}) {
        EXPECT_EQ(result.tag, 0u);
        EXPECT_EQ(std::memcmp(result.storage, zero.storage, sizeof(zero.storage)), 0);
    }
}

// get<NoteOn> throws for any other held type, so this functor only suits variants holding a
// NoteOn.
class RaiseVelocity : public IUnaryFunctor<AnyMessageVariant> {
public:
    AnyMessageVariant processConst(const AnyMessageVariant& v) const override {
        // velocity is incremented in the copy, then wrapped again with Of.
        NoteOn on = v.get<NoteOn>();
        on.velocity += 1;
        return AnyMessageVariant::Of(on);
    }
};

AnyMessageVariant lowerVelocity(const AnyMessageVariant& v) {
    NoteOn on = v.get<NoteOn>();
    on.velocity -= 1;
    return AnyMessageVariant::Of(on);
}

// From velocity 100, the functor form gives 101 and the function-pointer form gives 99.
TEST(MIDIClassVariant, TransformMessageVariantCallsTheFunction) {
    const AnyMessageVariant v = AnyMessageVariant::Of(NoteOn(1, 60, 100));
    EXPECT_EQ(TransformMessageVariant(v, RaiseVelocity{}).get<NoteOn>().velocity, 101);
    EXPECT_EQ(TransformMessageVariant(v, &lowerVelocity).get<NoteOn>().velocity, 99);
}

} // namespace
