// Raw MIDI blocks of any bytes through the stream adapter, and messages of any field values
// through the generator.
//
// Input: up to four leading bytes switch the output filters (kinds, then channels); then
// elements, each a header byte (bits 0-2: byte count, 3-4: time step, 5: port 1, 6: the block
// ends after it) followed by its bytes. The same bytes, four at a time, also pick messages
// for the generator.
//
// Checks: everything that comes out is one well-formed message; the identity stage gives back
// only the times that went in; processInto gives what processConst gives; live mode passes
// channel messages only; after everything, a block of valid messages comes out exactly.

#include "FuzzCheck.h"
#include "midi/MIDIBytesTestSupport.h"
#include "support/MIDIBytes.h"

#include "midi/MIDIGenerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace midibytes;
using Block = std::vector<RawDataElement>;
using fuzzsupport::check;

// Wraps each line in brackets followed by a space, so {"a", "b"} becomes "[a] [b] " and an empty
// list becomes an empty string; it serves as checkEqual's printer and builds failure messages.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "[" + line + "] ";
    return text;
}

// An empty malformation text means the element is well formed. The first element with a non-empty
// text ends the run, with the stage name in front.
void checkWellFormed(const Block& block, const char* where) {
    for (const RawDataElement& element : block) {
        const std::string fault = testsupport::malformation(element);
        if (!fault.empty())
            fuzzsupport::fail(std::string(where) + ": " + fault);
    }
}

// Both blocks are compared as their text lines, so a mismatch is reported readably through joined.
void checkSameBlock(const Block& expected, const Block& actual, const char* what) {
    fuzzsupport::checkEqual(lines(expected), lines(actual), what, joined);
}

// Every time in out is the time of some element of in.
void checkTimesKept(const Block& in, const Block& out, const char* where) {
    // Only sample indices are compared; port and bytes are ignored. The search is linear per
    // output element, so a block costs in size times out size.
    for (const RawDataElement& element : out) {
        const bool found = std::any_of(in.begin(), in.end(), [&](const RawDataElement& e) {
            return e.time.sampleIndex == element.time.sampleIndex;
        });
        if (!found)
            fuzzsupport::fail(std::string(where) + ": time " + std::to_string(element.time.sampleIndex) +
                              " was not in the block; in " + joined(lines(in)) + "; out " +
                              joined(lines(out)));
    }
}

// Consumes up to four bytes and moves the caller's data and size past them. Missing bytes stay
// 0xFF, so a single byte 0x05 gives 0xFFFFFF05: notes and afterTouch on, the other seven kinds of
// the first byte off, and sysEx (bit 8) and every channel bit on.
FilterData filterFrom(const std::uint8_t*& data, std::size_t& size) {
    FilterData filter;
    std::uint32_t bits = 0xFFFFFFFFu;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size)
        bits = (bits & ~(0xFFu << (8 * i))) | (std::uint32_t{*data} << (8 * i));
    bool* kinds[] = {&filter.notes,          &filter.controlChange, &filter.afterTouch,
                     &filter.polyAftertouch, &filter.programChange, &filter.pitchBend,
                     &filter.realtime,       &filter.systemCommon,  &filter.sysEx};
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        *kinds[i] = (bits >> i) & 1u;
    for (std::size_t c = 0; c < filter.channel.size(); ++c)
        filter.channel[c] = (bits >> (9 + c)) & 1u;
    return filter;
}

// The low three header bits ask for up to seven bytes, clamped to what is left. Time steps of 0 to
// 3 accumulate in the caller's time. Example: header 0x4A takes 2 bytes, adds 1 to time, uses port
// 0 and then opens a new block. There is always at least one block, and a final bit 6 leaves an
// empty one at the end.
std::vector<Block> blocksFrom(const std::uint8_t* data, std::size_t size, std::int32_t& time) {
    std::vector<Block> blocks(1);
    while (size > 0) {
        const std::uint8_t header = *data++;
        --size;
        RawDataElement element;
        const std::size_t count = std::min<std::size_t>(header & 0x07u, size);
        element.rawData.assign(data, data + count);
        data += count;
        size -= count;
        time += (header >> 3) & 0x03;
        element.time = TimeValueSampleIndex{time};
        element.port = (header >> 5) & 1u;
        blocks.back().push_back(std::move(element));
        if ((header >> 6) & 1u)
            blocks.emplace_back();
    }
    return blocks;
}

// Keeps every message the generator writes, so each call's count and bytes can be checked.
class CollectingGeneratorDelegate : public SimpleMIDIGeneratorDelegate {
public:
    std::vector<MIDIRawData> messages;
    void receiveRawData(const MIDIRawData& bytes) override { messages.push_back(bytes); }
};

// Channel messages outside channels 1 to 16 write nothing; everything else one message.
void fuzzGenerator(const std::uint8_t* data, std::size_t size) {
    CollectingGeneratorDelegate out;
    MIDIGenerator generator;
    generator.setDelegate(out);
    // Each message takes four bytes: data[0] modulo 16 picks the kind and the next three are its
    // fields. One to three trailing bytes are ignored.
    for (; size >= 4; data += 4, size -= 4) {
        const std::uint8_t a = data[1], b = data[2], c = data[3];
        // For b = 0x34 and c = 0x12, wide is 0x1234; it feeds pitch bend and song position.
        const std::uint16_t wide = static_cast<std::uint16_t>(b | (c << 8));
        const std::size_t before = out.messages.size();
        const unsigned kind = data[0] % 16u;
        switch (kind) {
        case 0:
            generator.receiveNoteOn(NoteOn(a, b, c));
            break;
        case 1: {
            NoteOff off(a, b, c);
            // The low bit of the velocity byte also sets noVelocity, so both note-off forms are
            // reached.
            off.noVelocity = c & 1u;
            generator.receiveNoteOff(off);
            break;
        }
        case 2:
            generator.receiveControlChange(ControlChange(a, b, c));
            break;
        case 3:
            generator.receivePitchBend(PitchBend(a, wide));
            break;
        case 4:
            generator.receivePolyAftertouch(PolyAftertouch(a, b, c));
            break;
        case 5:
            generator.receiveProgramChange(ProgramChange(a, b));
            break;
        case 6:
            generator.receiveAfterTouch(AfterTouch(a, b));
            break;
        case 7:
            generator.receiveMTCQuarterFrame(MTCQuarterFrame{a});
            break;
        case 8:
            generator.receiveSongPositionPointer(SongPositionPointer{wide});
            break;
        case 9:
            generator.receiveSongSelect(SongSelect{a});
            break;
        case 10:
            generator.receiveTuneRequest();
            break;
        case 11:
            generator.receiveRealtimeTimingClock();
            break;
        case 12:
            generator.receiveRealtimeStart();
            break;
        case 13:
            generator.receiveRealtimeStop();
            break;
        case 14:
            generator.receiveRealtimeActiveSensing();
            break;
        default:
            generator.receiveRealtimeReset();
            break;
        }
        // Kinds 0 to 6 are channel messages, channel a.
        const bool writesNothing = kind <= 6 && (a < 1 || a > 16);
        // Counting against before catches both a missing write and a doubled one.
        check(out.messages.size() == before + (writesNothing ? 0 : 1),
              "the generator writes one message per message");
        if (!writesNothing) {
            RawDataElement element;
            element.rawData = out.messages.back();
            const std::string fault = testsupport::malformation(element);
            if (!fault.empty())
                fuzzsupport::fail("generator: " + fault);
        }
    }
}

} // namespace

// The generator sees the whole input, the filter bytes included, because it runs before filterFrom
// moves data on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzGenerator(data, size);

    // This must come before blocksFrom, which reads whatever filterFrom left.
    const FilterData filter = filterFrom(data, size);
    std::int32_t time = 0;
    const std::vector<Block> blocks = blocksFrom(data, size, time);

    PassThrough identity;
    // Two adapters on one identity stage let processConst and processInto each run on their own
    // adapter.
    MIDIElementStreamAdapter tuple(&identity);
    MIDIElementStreamAdapter tupleInto(&identity);
    LivePassThrough liveIdentity;
    MIDIElementStreamAdapter live(&liveIdentity);
    OutputFilters filters;
    filters.filter = filter;
    MIDIElementStreamAdapter filtered(&filters);
    OutputFiltersInto filtersInto;
    filtersInto.filter = filter;
    // The cast passes the functor as an AllFunctor, which selects the adapter's constructor for
    // that kind.
    MIDIElementStreamAdapter filteredInto(static_cast<MIDIElementStreamAdapter::AllFunctor*>(&filtersInto));

    // Both processInto calls reuse out. Each check follows right after its call, so it compares
    // what that call wrote.
    Block out;
    for (const Block& block : blocks) {
        const Block tupleOut = tuple.processConst(block);
        checkWellFormed(tupleOut, "tuple mode");
        checkTimesKept(block, tupleOut, "tuple mode");
        tupleInto.processInto(block, out);
        checkSameBlock(tupleOut, out, "processInto gives what processConst gives (tuple mode)");

        const Block liveOut = live.processConst(block);
        checkWellFormed(liveOut, "live mode");
        checkTimesKept(block, liveOut, "live mode");
        for (const RawDataElement& element : liveOut)
            check(element.rawData.front() < 0xF0, "live mode passes channel messages only");

        const Block filteredOut = filtered.processConst(block);
        checkWellFormed(filteredOut, "filtered");
        filteredInto.processInto(block, out);
        checkSameBlock(filteredOut, out, "processInto gives what processConst gives (filtered)");
    }

    // Ten samples past the last fuzzed time, the known block comes after everything fed before.
    // Its exact output shows that no state left by the fuzzed bytes changes it.
    const std::int32_t t = time + 10;
    fuzzsupport::checkEqual(knownBlockOutput(t), lines(tuple.processConst(knownBlock(t))),
                            "a valid block after any bytes comes out exactly", joined);
    return 0;
}
