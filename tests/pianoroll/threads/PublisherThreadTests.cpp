#include "KeptBlocks.h"
#include "pianoroll/PianoRollTestSupport.h"

#include "pianoroll/PianoRollViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// The controller's publishing thread, which builds the pictures while blocks are recorded on
// another thread and sleeps while none is owed. Deadlines here only decide a failure: a slow
// machine makes no verdict differ. Named CrossThread so that the ThreadSanitizer stage of
// scripts/test.sh picks them.

namespace {

using namespace pianorolltest;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t BlockLength = 480;
constexpr auto Deadline = std::chrono::seconds(60);

// A 10-second capture at 48 kHz with the main and overview piano rolls, wired as the product
// wires them, and the controller's publishing thread running.
struct Roll {
    ElementBuffer buffer;
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    ViewModel::PianoRoll overview;
    GridSetup grid;
    std::unique_ptr<PianoRollViewController> controller;
    std::int32_t next = 0;
    std::size_t notes = 0;

    Roll() {
        {
            const sp::ElementBuffer::Hold lock = buffer.hold();
            buffer.par.lengthSeconds = {10.0f};
            buffer.conversionTimeSetup.sampleRate = 48000;
        }
        controller = std::make_unique<PianoRollViewController>(data, viewModel, buffer, grid);
        controller->overviewViewModel = &overview;
        overview.data = &controller->overviewData;
    }

    /// The next block, with a note in it or empty. The capture begins at circle position 0.
    void record(bool withNote) {
        AllMessageTuple block;
        if (withNote) {
            // Struck and released inside the block, as the road hands a note over.
            const auto pitch = static_cast<std::uint8_t>(40 + notes % 40);
            block.liveStream.push_back(On(pitch, next + 10));
            block.liveStream.push_back(Note(pitch, next + 10, 20));
            ++notes;
        }
        controller->setTimeRange({next, BlockLength});
        controller->processConst(block);
        next += BlockLength;
    }

    /// Empty blocks until the last kept block is in, as a road's next blocks record it.
    void letKeptBlocksIn() { next = LetKeptBlocksIn(*controller, buffer, next, BlockLength); }

    /// The notes of the main picture taken now, or -1 when none is published.
    long take() {
        return data.displayBuffer.take() ? static_cast<long>(data.displayBuffer.readSlot().notes.size()) : -1;
    }

    /// Whether, before the deadline, a spell of 300 ms passes in which the publishing thread
    /// makes no more than the passes under way (its 2 ms look makes some 150). A slower
    /// machine only makes fewer.
    bool quietSpellComes() const {
        constexpr auto spell = std::chrono::milliseconds(300);
        const std::uint64_t allowed = 2;
        const Clock::time_point deadline = Clock::now() + Deadline;
        while (Clock::now() < deadline) {
            const std::uint64_t before = controller->publishingPasses();
            std::this_thread::sleep_for(spell);
            if (controller->publishingPasses() - before <= allowed)
                return true;
        }
        return false;
    }
};

// After a quiet spell, in which the publishing thread falls asleep, a block is recorded and its
// picture published, whether blocks keep coming or the block comes alone: only the blocks'
// wake-ups can end the sleep, so none may be lost, not even one that comes as the thread goes
// to sleep.
TEST(CrossThreadPublisher, ABlockAfterAQuietSpellIsPublished) {
    struct Case {
        const char* name;
        bool blocksKeepComing;
    };
    for (const Case& c : {Case{"blocks keep coming", true}, Case{"a lone block", false}}) {
        Roll roll;
        for (int round = 0; round < 4; ++round) {
            // Long enough, mostly, for the thread to fall asleep; the verdict does not depend on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            roll.record(true);
            roll.letKeptBlocksIn();
            const Clock::time_point deadline = Clock::now() + Deadline;
            long shown = roll.take();
            while (shown != static_cast<long>(roll.notes) && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c.blocksKeepComing)
                    roll.record(false);
                shown = roll.take();
            }
            EXPECT_EQ(shown, static_cast<long>(roll.notes)) << c.name << ", round " << round;
        }
    }
}

// With nothing recorded, and after blocks once the last picture is out (taken by a view that
// stays open, or left untaken by none until it is stale and replaced), the publishing thread
// sleeps instead of looking every few milliseconds; the pictures then hold every block.
TEST(CrossThreadPublisher, AnIdlePublisherSleeps) {
    enum class Reader { None, Open };
    struct Case {
        const char* name;
        int blocks;
        Reader reader;
    };
    for (const Case& c :
         {Case{"never recorded", 0, Reader::None}, Case{"after blocks, a view open", 200, Reader::Open},
          Case{"after blocks, no view", 200, Reader::None}}) {
        Roll roll;
        std::atomic<bool> open{c.reader == Reader::Open};
        std::atomic<long> viewNotes{-1};
        // A view's poll: every 8 ms, on a thread of its own.
        std::thread view([&] {
            while (open.load()) {
                const long shown = roll.take();
                if (shown >= 0)
                    viewNotes.store(shown);
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        });
        for (int b = 0; b < c.blocks; ++b) {
            roll.record(b % 4 == 0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        roll.letKeptBlocksIn();
        EXPECT_TRUE(roll.quietSpellComes()) << c.name;
        open.store(false);
        view.join();
        if (c.blocks == 0)
            continue;
        const long untaken = roll.take();
        const long last = untaken >= 0 ? untaken : viewNotes.load();
        EXPECT_EQ(last, static_cast<long>(roll.notes)) << c.name << ": the last picture holds every block";
    }
}

// Once asleep with nothing owed, the publishing thread makes no pass at all until a block asks
// for a picture: no tick, whether nothing was ever recorded or the last picture is out (taken
// by a view that stays open, or left untaken); the next block still wakes it.
TEST(CrossThreadPublisher, ASleepingPublisherMakesNoPass) {
    enum class Reader { None, Open };
    struct Case {
        const char* name;
        int blocks;
        Reader reader;
    };
    for (const Case& c :
         {Case{"never recorded", 0, Reader::None}, Case{"after blocks, a view open", 50, Reader::Open},
          Case{"after blocks, no view", 50, Reader::None}}) {
        Roll roll;
        std::atomic<bool> open{c.reader == Reader::Open};
        std::thread view([&] {
            while (open.load()) {
                roll.take();
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        });
        for (int b = 0; b < c.blocks; ++b)
            roll.record(b % 4 == 0);
        roll.letKeptBlocksIn();
        Clock::time_point deadline = Clock::now() + Deadline;
        while (!roll.controller->publisherSleeps() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool asleep = roll.controller->publisherSleeps();
        const std::uint64_t before = roll.controller->publishingPasses();
        // Longer than any tick a publisher might have had; only a faster machine makes more.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        const std::uint64_t passes = roll.controller->publishingPasses() - before;
        open.store(false);
        view.join();
        ASSERT_TRUE(asleep) << c.name;
        EXPECT_EQ(passes, 0u) << c.name;

        roll.take();
        roll.record(true);
        roll.letKeptBlocksIn();
        deadline = Clock::now() + Deadline;
        long shown = roll.take();
        while (shown != static_cast<long>(roll.notes) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            shown = roll.take();
        }
        EXPECT_EQ(shown, static_cast<long>(roll.notes)) << c.name << ": the next block wakes it";
    }
}

} // namespace

// While no window shows the pictures, blocks are recorded and no picture is built, the publishing
// thread asleep between them; a window that shows gets a picture of the capture as it stands at
// once, marked dirty so that a paused view, which redraws only then, takes it too.
TEST(CrossThreadPublisher, NoPictureWhileNoWindowShowsAndTheCaptureAtOnceWhenOneDoes) {
    for (const bool paused : {false, true}) {
        Roll roll;
        roll.controller->setShown(false);
        for (int b = 0; b < 40; ++b)
            roll.record(b % 4 == 0);
        roll.letKeptBlocksIn();
        const auto waitFor = [](const auto& done) {
            const Clock::time_point deadline = Clock::now() + Deadline;
            while (!done() && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        };
        EXPECT_TRUE(waitFor([&] { return roll.controller->publisherSleeps(); })) << paused;
        EXPECT_EQ(roll.controller->picturesBuilt(), 0u) << paused;
        EXPECT_EQ(roll.take(), -1) << paused;

        roll.data.paused.store(paused);
        roll.data.dirty.store(false);
        roll.controller->setShown(true);
        long shown = -1;
        EXPECT_TRUE(waitFor([&] {
            const long taken = roll.take();
            shown = taken >= 0 ? taken : shown;
            return shown == static_cast<long>(roll.notes) && roll.data.dirty.load();
        })) << paused
            << ": " << shown << " notes of " << roll.notes;
        EXPECT_TRUE(waitFor([&] { return roll.controller->publisherSleeps(); })) << paused;
    }
}
