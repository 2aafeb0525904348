#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The audio thread's recorder keeps the blocks it finds the capture busy for and records
// them with the next block that gets the lock. Kept or not, the capture must come out the
// same.

namespace {

using namespace sp;
using namespace sp::MIDI;

/// Holds a buffer's mutex on a thread of its own while asked to.
class Blocker {
public:
    explicit Blocker(ElementBuffer& buffer)
        : _thread([this, &buffer] {
              while (!_done.load()) {
                  if (!_hold.load()) {
                      std::this_thread::yield();
                      continue;
                  }
                  {
                      const ElementBuffer::Hold lock = buffer.hold();
                      _held.store(true);
                      while (_hold.load())
                          std::this_thread::yield();
                  }
                  _held.store(false);
              }
          }) {}
    ~Blocker() {
        _hold.store(false);
        _done.store(true);
        _thread.join();
    }
    void hold() {
        _hold.store(true);
        while (!_held.load())
            std::this_thread::yield();
    }
    void release() {
        _hold.store(false);
        while (_held.load())
            std::this_thread::yield();
    }

private:
    std::atomic<bool> _hold{false};
    std::atomic<bool> _held{false};
    std::atomic<bool> _done{false};
    std::thread _thread;
};

std::string Describe(const MixedElement& e) {
    std::string kind = "other";
    if (e.message.holds<NoteOn>())
        kind = "on " + std::to_string(e.message.get<NoteOn>().pitch);
    else if (e.message.holds<FullNote>())
        kind = "note " + std::to_string(e.message.get<FullNote>().pitch) + " len " + std::to_string(e.length);
    else if (e.message.holds<ControlChange>())
        kind = "cc " + std::to_string(e.message.get<ControlChange>().value);
    return kind + " @" + std::to_string(e.time.sampleIndex) + " #" + std::to_string(e.port);
}

/// Everything the capture stores, as text.
std::vector<std::string> Contents(const ElementBuffer& buffer) {
    std::vector<std::string> result;
    for (const NoteOnElement& on : buffer.getStreamTuple().activeNotes)
        result.push_back("sounding " + std::to_string(on.message.pitch) + " @" +
                         std::to_string(on.time.sampleIndex));
    for (const MixedElement& e : buffer.getStreamTuple().filteredStream)
        result.push_back(Describe(e));
    for (const RealtimeElement& e : buffer.getNonChannelMessageTuple().realtime)
        result.push_back("clock @" + std::to_string(e.time.sampleIndex) + " #" + std::to_string(e.port));
    for (const SystemCommonElement& e : buffer.getNonChannelMessageTuple().systemCommon)
        result.push_back("common @" + std::to_string(e.time.sampleIndex));
    for (const RawSysExElement& e : buffer.getNonChannelMessageTuple().rawSysEx)
        result.push_back("sysex " + std::to_string(e.message.size()) + " bytes, " +
                         std::to_string(e.message.empty() ? 0 : e.message[1]) + " @" +
                         std::to_string(e.time.sampleIndex));
    result.push_back("position " + std::to_string(buffer.par.getRecordPosition().sampleIndex));
    return result;
}

struct Performance {
    std::vector<AllMessageTuple> blocks;
    std::vector<TimeRangeSampleIndex> ranges;
};

/// Random blocks: notes struck in one block and ended in a later one (their whole note at
/// the note-on's time), notes inside a block, controller changes, clocks, song selects and
/// SysEx messages of several sizes; block starts usually follow on, sometimes jump (a host
/// that loops or seeks), and block lengths vary, some longer than the circle.
Performance RandomPerformance(std::mt19937& random, int count, std::int32_t circle) {
    Performance performance;
    std::uniform_int_distribution<int> percent(0, 99);
    std::int32_t start = std::uniform_int_distribution<std::int32_t>(-100000, 100000)(random);
    struct Held {
        std::uint8_t pitch;
        std::int32_t time;
        int endsIn;
    };
    std::vector<Held> held;
    std::uint32_t port = 0;
    for (int b = 0; b < count; ++b) {
        const int roll = percent(random);
        const std::int32_t length = roll < 3 ? circle + 17 : roll < 30 ? 64 : 1 + percent(random) * 3;
        AllMessageTuple block;
        std::uniform_int_distribution<std::int32_t> inBlock(start, start + length - 1);
        for (auto it = held.begin(); it != held.end();) {
            if (it->endsIn == b) {
                AppendElementSorted(block.liveStream, {AnyMessageVariant::Of(FullNote(1, it->pitch, 90, 64)),
                                                       {it->time},
                                                       start + length / 2 - it->time,
                                                       port++});
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        for (int k = percent(random) % 6; k > 0; --k) {
            const std::int32_t t = inBlock(random);
            const auto pitch = static_cast<std::uint8_t>(30 + percent(random));
            AppendElementSorted(block.liveStream,
                                {AnyMessageVariant::Of(NoteOn(1, pitch, 90)), {t}, -1, port++});
            if (percent(random) < 50) {
                const std::int32_t end = std::min(t + 1 + percent(random), start + length - 1);
                AppendElementSorted(
                    block.liveStream,
                    {AnyMessageVariant::Of(FullNote(1, pitch, 90, 64)), {t}, end - t, port++});
            } else {
                held.push_back({pitch, t, b + 1 + percent(random) % 8});
            }
            AppendElementSorted(
                block.liveStream,
                {AnyMessageVariant::Of(ControlChange(1, 7, static_cast<std::uint8_t>(port & 0x7F))),
                 {inBlock(random)},
                 -1,
                 port++});
        }
        if (percent(random) < 40)
            block.realtime.push_back({RealtimeMessageVariant::Of(RealtimeTimingClock{}), {start}, port++});
        if (percent(random) < 10)
            block.systemCommon.push_back(
                {SystemCommonMessageVariant::Of(SongSelect{2}), {start + length - 1}, 0});
        if (percent(random) < 20) {
            RawSysExMessage bytes(static_cast<std::size_t>(3 + percent(random) % 30), 0x22);
            bytes[1] = static_cast<std::uint8_t>(b & 0x7F);
            block.rawSysEx.push_back({bytes, {inBlock(random)}, 0});
        }
        performance.blocks.push_back(block);
        performance.ranges.push_back({start, length});
        start += length;
        if (percent(random) < 5)
            start += std::uniform_int_distribution<std::int32_t>(-50000, 50000)(random);
    }
    return performance;
}

void UseCircle(ElementBuffer& buffer, std::int32_t samples) {
    const sp::ElementBuffer::Hold lock = buffer.hold();
    buffer.conversionTimeSetup.sampleRate = 1000;
    buffer.par.lengthSeconds = {static_cast<float>(samples) / 1000.0f};
}

// Blocks recorded one by one, and the same blocks recorded while another thread holds the
// capture for runs of them (kept, then recorded together with the next block that gets the
// lock), with clears now and then: after every block that got the lock, both captures hold
// the same elements in the same order at the same record position.
TEST(DeferredRecording, KeptBlocksStoreWhatRecordingThemOneByOneStores) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const std::int32_t circle = round % 2 == 0 ? 2000 : 50000;
        const Performance performance = RandomPerformance(random, 300, circle);
        ElementBuffer reference;
        ElementBuffer kept;
        UseCircle(reference, circle);
        UseCircle(kept, circle);
        PlainBufferRecorder referenceRecorder(reference);
        PlainBufferRecorder keptRecorder(kept);
        Blocker blocker(kept);
        std::uniform_int_distribution<int> percent(0, 99);
        bool holding = false;
        for (std::size_t b = 0; b < performance.blocks.size(); ++b) {
            const int roll = percent(random);
            if (!holding && roll < 15) {
                blocker.hold();
                holding = true;
            } else if (holding && roll < 40) {
                blocker.release();
                holding = false;
            }
            if (roll >= 97) {
                const TimeValueSampleIndex at{percent(random) * 10};
                reference.reset(at);
                reference.clear();
                keptRecorder.tryClear(at);
            }
            referenceRecorder.recordAllMessages(performance.blocks[b], performance.ranges[b]);
            const bool recorded =
                keptRecorder.tryRecordAllMessages(performance.blocks[b], performance.ranges[b]);
            ASSERT_EQ(recorded, !holding);
            if (recorded) {
                ASSERT_EQ(Contents(kept), Contents(reference)) << "round " << round << ", block " << b;
            }
        }
        blocker.release();
        ASSERT_TRUE(keptRecorder.tryCatchUp());
        EXPECT_EQ(Contents(kept), Contents(reference)) << "round " << round;
    }
}

/// A dense block of length samples from start: a note struck at its start and released at its
/// end, and a controller change at every fourth sample, numbered on from id.
AllMessageTuple DenseBlock(std::int32_t start, std::int32_t length, std::uint32_t& id) {
    AllMessageTuple block;
    const auto pitch = static_cast<std::uint8_t>(40 + id % 40);
    block.liveStream.push_back({AnyMessageVariant::Of(NoteOn(1, pitch, 90)), {start}, -1, id++});
    for (std::int32_t t = 0; t < length; t += 4)
        block.liveStream.push_back(
            {AnyMessageVariant::Of(ControlChange(1, 7, static_cast<std::uint8_t>(id & 0x7F))),
             {start + t},
             -1,
             id++});
    block.liveStream.push_back(
        {AnyMessageVariant::Of(FullNote(1, pitch, 90, 64)), {start}, length - 1, id++});
    block.realtime.push_back({RealtimeMessageVariant::Of(RealtimeTimingClock{}), {start + length / 2}, id++});
    return block;
}

// A reader that holds the capture for a long while leaves more kept than one block may
// record: catching up is spread over the next calls, the blocks that come meanwhile kept
// behind, and the capture ends up as recording every block as it came leaves it.
TEST(DeferredRecording, ALongHoldIsCaughtUpOverSeveralCallsLosingAndReorderingNothing) {
    constexpr std::int32_t circle = 20000;
    constexpr std::int32_t length = 64;
    ElementBuffer reference;
    ElementBuffer kept;
    UseCircle(reference, circle);
    UseCircle(kept, circle);
    PlainBufferRecorder referenceRecorder(reference);
    PlainBufferRecorder keptRecorder(kept);
    Blocker blocker(kept);
    std::uint32_t id = 0;
    std::int32_t start = 1000;
    const auto next = [&](bool up) {
        const AllMessageTuple block = DenseBlock(start, length, id);
        referenceRecorder.recordAllMessages(block, {start, length});
        const std::size_t events = block.liveStream.size() + block.realtime.size();
        EXPECT_EQ(keptRecorder.tryRecordAllMessages(block, {start, length}), up);
        start += length;
        return events;
    };
    for (int b = 0; b < 10; ++b)
        next(true);
    blocker.hold();
    std::size_t held = 0;
    for (int b = 0; b < 200; ++b)
        held += next(false);
    blocker.release();
    ASSERT_GT(held, 3 * PlainBufferRecorder::CatchUpEvents);

    // Each call records at most its share; the calls until the capture is up to date are
    // about as many as the kept events need.
    int calls = 0;
    while (keptRecorder.hasDeferred()) {
        const AllMessageTuple block = DenseBlock(start, length, id);
        referenceRecorder.recordAllMessages(block, {start, length});
        keptRecorder.tryRecordAllMessages(block, {start, length});
        start += length;
        ++calls;
        ASSERT_LT(calls, 100);
    }
    EXPECT_GE(calls, 3);
    EXPECT_EQ(Contents(kept), Contents(reference));
    next(true);
    EXPECT_EQ(Contents(kept), Contents(reference));
}

// The messages of a block of no samples (a host's call with events and no samples) lie at its
// start, which is the next block's: they stay there, before the next block's own messages at
// that sample, whether the capture was free or held for either block, and the offsets they
// carry do not move them.
TEST(DeferredRecording, ABlockOfNoSamplesStoresItsMessagesAtItsStart) {
    const auto cc = [](std::uint8_t value, std::int32_t t) {
        return MixedElement{AnyMessageVariant::Of(ControlChange(1, 7, value)), {t}, -1, value};
    };
    AllMessageTuple first;
    first.liveStream = {cc(1, 50)};
    AllMessageTuple empty;
    empty.liveStream = {cc(2, 100), cc(3, 107)};
    empty.realtime = {{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {100}, 0}};
    AllMessageTuple second;
    second.liveStream = {cc(4, 100), cc(5, 150)};
    struct Case {
        const char* name;
        bool heldForEmpty;
        bool heldForSecond;
    };
    const Case cases[] = {{"free", false, false},
                          {"held for it", true, false},
                          {"held for both", true, true},
                          {"held after", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuffer buffer;
        UseCircle(buffer, 1000);
        PlainBufferRecorder recorder(buffer);
        Blocker blocker(buffer);
        recorder.tryRecordAllMessages(first, {0, 100});
        if (c.heldForEmpty)
            blocker.hold();
        recorder.tryRecordAllMessages(empty, {100, 0});
        if (c.heldForEmpty != c.heldForSecond)
            c.heldForSecond ? blocker.hold() : blocker.release();
        recorder.tryRecordAllMessages(second, {100, 100});
        blocker.release();
        ASSERT_TRUE(recorder.tryCatchUp());
        // A second round of the circle overwrites them as any other.
        EXPECT_EQ(Contents(buffer),
                  (std::vector<std::string>{"cc 1 @50 #1", "cc 2 @100 #2", "cc 3 @100 #3", "cc 4 @100 #4",
                                            "cc 5 @150 #5", "clock @100 #0", "position 200"}));
        recorder.recordAllMessages({}, {200, 1000});
        EXPECT_EQ(Contents(buffer), (std::vector<std::string>{"position 200"}));
    }
}

// A release in a block of no samples ends its note at the block's start: the whole note keeps
// the start where it was struck and is as long as it sounded up to there, whatever offset the
// release carries and whether the capture was free or held. A note struck and released in such
// a block lasts no samples.
TEST(DeferredRecording, ANoteEndedInABlockOfNoSamplesEndsAtItsStart) {
    const auto note = [](std::int32_t t, std::int32_t length) {
        return MixedElement{AnyMessageVariant::Of(FullNote(1, 60, 90, 64)), {t}, length, 0};
    };
    AllMessageTuple first;
    first.liveStream = {{AnyMessageVariant::Of(NoteOn(1, 60, 90)), {10}, -1, 0}};
    struct Case {
        const char* name;
        bool held;
        MixedElement ended;
        const char* stored;
    };
    const Case cases[] = {
        {"released at the start", false, note(10, 90), "note 60 len 90 @10 #0"},
        {"released at an offset", false, note(10, 93), "note 60 len 90 @10 #0"},
        {"held, released at the start", true, note(10, 90), "note 60 len 90 @10 #0"},
        {"held, released at an offset", true, note(10, 93), "note 60 len 90 @10 #0"},
        {"struck there too", false, note(101, 2), "note 60 len 0 @100 #0"},
        {"held, struck there too", true, note(101, 2), "note 60 len 0 @100 #0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuffer buffer;
        UseCircle(buffer, 1000);
        PlainBufferRecorder recorder(buffer);
        Blocker blocker(buffer);
        // The note-on comes before the block that ends its note, or in it.
        const bool struckBefore = c.ended.time.sampleIndex < 100;
        recorder.tryRecordAllMessages(struckBefore ? first : AllMessageTuple{}, {0, 100});
        if (c.held)
            blocker.hold();
        AllMessageTuple empty;
        if (!struckBefore)
            empty.liveStream.push_back({AnyMessageVariant::Of(NoteOn(1, 60, 90)), c.ended.time, -1, 0});
        empty.liveStream.push_back(c.ended);
        recorder.tryRecordAllMessages(empty, {100, 0});
        recorder.tryRecordAllMessages({}, {100, 100});
        blocker.release();
        ASSERT_TRUE(recorder.tryCatchUp());
        EXPECT_EQ(Contents(buffer), (std::vector<std::string>{c.stored, "position 200"}));
    }
}

} // namespace

namespace {

/// A block of a chord's performance: its range and its channel messages, at absolute times.
struct ChordBlock {
    TimeRangeSampleIndex range;
    LiveStream messages;
};

MixedElement Struck(std::uint8_t pitch, std::int32_t t) {
    return {AnyMessageVariant::Of(NoteOn(1, pitch, 90)), {t}, -1, 0};
}

/// The whole note of a key struck at t and released at end, as the road hands it to the block
/// of its release.
MixedElement Released(std::uint8_t pitch, std::int32_t t, std::int32_t end) {
    return {AnyMessageVariant::Of(FullNote(1, pitch, 90, 64)), {t}, end - t, 0};
}

MixedElement AController(std::int32_t t) {
    return {AnyMessageVariant::Of(ControlChange(1, 7, 1)), {t}, -1, 0};
}

/// The capture's channel messages oldest first: a note by its pitch, a controller as "cc".
std::vector<std::string> InTimeOrder(const ElementBuffer& buffer) {
    std::vector<std::string> result;
    const ElementBuffer::TimeOrderedCopy copy = buffer.getTimeOrderedCopy();
    for (const NoteOnElement& on : copy.stream.activeNotes)
        result.push_back("sounding " + std::to_string(on.message.pitch));
    for (const MixedElement& e : copy.stream.filteredStream)
        result.push_back(e.message.holds<FullNote>() ? std::to_string(e.message.get<FullNote>().pitch)
                                                     : "cc");
    return result;
}

} // namespace

// Notes struck at one sample keep the order their note-ons came in, among themselves and among
// the other messages there, however they are released: in the block that struck them or later,
// together or one by one, in any order. So does the capture that another thread held for some
// of the blocks, which were kept and caught up.
TEST(DeferredRecording, NotesStruckAtOneSampleKeepTheOrderTheyCameIn) {
    struct Case {
        const char* name;
        std::vector<ChordBlock> blocks;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"two, released together in their block",
         {{{0, 100}, {Struck(62, 10), Struck(60, 10), Released(60, 10, 50), Released(62, 10, 50)}}},
         {"62", "60"}},
        {"two, released together later",
         {{{0, 100}, {Struck(62, 10), Struck(60, 10)}},
          {{100, 100}, {Released(60, 10, 150), Released(62, 10, 150)}}},
         {"62", "60"}},
        {"two, the second released first",
         {{{0, 100}, {Struck(62, 10), Struck(60, 10)}},
          {{100, 100}, {Released(60, 10, 150)}},
          {{200, 100}, {Released(62, 10, 250)}}},
         {"62", "60"}},
        {"two, the first released first",
         {{{0, 100}, {Struck(62, 10), Struck(60, 10)}},
          {{100, 100}, {Released(62, 10, 150)}},
          {{200, 100}, {Released(60, 10, 250)}}},
         {"62", "60"}},
        {"three, the middle one first, then the others together",
         {{{0, 100}, {Struck(64, 10), Struck(60, 10), Struck(62, 10)}},
          {{100, 100}, {Released(60, 10, 150)}},
          {{200, 100}, {Released(62, 10, 250), Released(64, 10, 250)}}},
         {"64", "60", "62"}},
        {"three, released last to first across blocks",
         {{{0, 100}, {Struck(64, 10), Struck(60, 10), Struck(62, 10), Released(62, 10, 90)}},
          {{100, 100}, {Released(60, 10, 150)}},
          {{200, 100}, {Released(64, 10, 250)}}},
         {"64", "60", "62"}},
        {"three around a controller, released one by one",
         {{{0, 100}, {Struck(64, 10), AController(10), Struck(60, 10), Struck(62, 10)}},
          {{100, 100}, {Released(62, 10, 150)}},
          {{200, 100}, {Released(64, 10, 250)}},
          {{300, 100}, {Released(60, 10, 350)}}},
         {"64", "cc", "60", "62"}},
        {"struck in a call without samples and at the start of the block after it",
         {{{0, 100}, {}},
          {{100, 0}, {Struck(62, 100)}},
          {{100, 100}, {Struck(60, 100), Struck(64, 100)}},
          {{200, 100}, {Released(64, 100, 250)}},
          {{300, 100}, {Released(62, 100, 350), Released(60, 100, 350)}}},
         {"62", "60", "64"}},
    };
    // Which blocks find the capture held: none, all, the first, all but the first.
    const std::vector<std::function<bool(std::size_t)>> holds = {
        [](std::size_t) { return false; }, [](std::size_t) { return true; },
        [](std::size_t b) { return b == 0; }, [](std::size_t b) { return b > 0; }};
    for (const Case& c : cases) {
        for (std::size_t h = 0; h < holds.size(); ++h) {
            SCOPED_TRACE(std::string(c.name) + ", holding " + std::to_string(h));
            ElementBuffer buffer;
            UseCircle(buffer, 1000);
            PlainBufferRecorder recorder(buffer);
            Blocker blocker(buffer);
            bool holding = false;
            for (std::size_t b = 0; b < c.blocks.size(); ++b) {
                if (holds[h](b) != holding) {
                    holding = holds[h](b);
                    holding ? blocker.hold() : blocker.release();
                }
                AllMessageTuple block;
                block.liveStream = c.blocks[b].messages;
                ASSERT_EQ(recorder.tryRecordAllMessages(block, c.blocks[b].range), !holding);
            }
            blocker.release();
            ASSERT_TRUE(recorder.tryCatchUp());
            EXPECT_EQ(InTimeOrder(buffer), c.stored);
        }
    }
}

// The messages of a call without samples were played after everything recorded so far: every
// read-out puts them at the newest sample, after what the last block left there, at once and
// not at the oldest until the next block comes; once it has come they lie at its start, before
// its own messages there. The same when the call and the blocks before it were kept while
// another thread held the capture, and when the record position stands at the end of the circle.
TEST(DeferredRecording, ACallWithoutSamplesIsReadOutAsTheNewestAtOnce) {
    const auto cc = [](std::uint8_t value, std::int32_t t) {
        return MixedElement{AnyMessageVariant::Of(ControlChange(1, 7, value)), {t}, -1, value};
    };
    const auto values = [](const auto& elements) {
        std::vector<std::string> result;
        for (const auto& e : elements)
            result.push_back(std::to_string(e.message.template get<ControlChange>().value) + " @" +
                             std::to_string(e.time.sampleIndex));
        return result;
    };
    const auto clockTimes = [](const std::vector<RealtimeElement>& clocks) {
        std::vector<std::int32_t> result;
        for (const RealtimeElement& e : clocks)
            result.push_back(e.time.sampleIndex);
        return result;
    };
    struct Case {
        const char* name;
        std::int32_t before;
        bool held;
    };
    const Case cases[] = {{"mid-circle", 600, false},
                          {"mid-circle, held", 600, true},
                          {"at the end of the circle", 1000, false},
                          {"at the end of the circle, held", 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuffer buffer;
        UseCircle(buffer, 1000);
        PlainBufferRecorder recorder(buffer);
        Blocker blocker(buffer);
        if (c.held)
            blocker.hold();
        AllMessageTuple last;
        last.liveStream = {cc(1, c.before - 1)};
        recorder.tryRecordAllMessages(last, {0, c.before});
        AllMessageTuple call;
        call.liveStream = {cc(2, c.before + 3)};
        call.realtime = {{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {c.before}, 0}};
        recorder.tryRecordAllMessages(call, {c.before, 0});
        blocker.release();
        ASSERT_TRUE(recorder.tryCatchUp());

        const std::vector<std::string> newest = {"1 @999", "2 @999"};
        EXPECT_EQ(values(buffer.getTimeOrderedCopy().stream.filteredStream), newest);
        // Those in stored order put them at the newest sample too.
        const auto sorted = [](std::vector<std::string> lines) {
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        EXPECT_EQ(sorted(values(buffer.getCircularStream())), newest);
        EXPECT_EQ(sorted(values(buffer.getCircularStreamTuple().filteredStream)), newest);
        EXPECT_EQ(clockTimes(buffer.getTimeOrderedCopy().other.realtime), std::vector<std::int32_t>{999});
        EXPECT_EQ(clockTimes(buffer.getCircularNonChannelMessageTuple().realtime),
                  std::vector<std::int32_t>{999});
        const ElementBuffer copy(buffer);
        EXPECT_EQ(values(copy.getTimeOrderedCopy().stream.filteredStream), newest)
            << "a copy reads out the same";

        AllMessageTuple next;
        next.liveStream = {cc(3, c.before)};
        recorder.tryRecordAllMessages(next, {c.before, 100});
        EXPECT_EQ(values(buffer.getTimeOrderedCopy().stream.filteredStream),
                  (std::vector<std::string>{"1 @899", "2 @900", "3 @900"}));
        EXPECT_EQ(clockTimes(buffer.getTimeOrderedCopy().other.realtime), std::vector<std::int32_t>{900});
    }
}
