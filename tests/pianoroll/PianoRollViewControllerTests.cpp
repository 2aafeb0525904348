#include "PianoRollTestSupport.h"

#include "core/Bindings.h"
#include "pianoroll/PianoRollViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace pianorolltest;
using Picture = sp::PianoRollDisplayBuffer;

// A 10-second capture at 48 kHz (L = 480000) with the main and overview piano rolls, wired
// as the product wires them.
class Roll : public ::testing::Test {
protected:
    static constexpr std::int32_t L = 480000;

    ElementBuffer buffer;
    sp::PianoRollData data;
    sp::ViewModel::PianoRoll viewModel;
    sp::ViewModel::PianoRoll overview;
    sp::GridSetup grid;
    std::unique_ptr<sp::PianoRollViewController> controller;
    sp::PianoRollData* overviewData = nullptr;

    Roll() {
        setCapture(10.0f, 48000);
        controller = std::make_unique<sp::PianoRollViewController>(data, viewModel, buffer, grid);
        // Pictures are published when the test says so.
        controller->stopPublishingThread();
        controller->overviewViewModel = &overview;
        controller->action_updateStyle.subscribeTo(viewModel.style.styleChanged);
        overview.data = &controller->overviewData;
        overviewData = &controller->overviewData;
    }

    void setCapture(float seconds, std::uint64_t sampleRate) {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = {seconds};
        buffer.conversionTimeSetup.sampleRate = sampleRate;
    }
    /// Puts the capture's stored elements at circle times and the record position at p.
    void store(const std::vector<MixedElement>& filtered, std::int32_t p) {
        LiveStreamTuple tuple;
        tuple.filteredStream.assign(filtered.begin(), filtered.end());
        buffer.setLiveStreamTuple(tuple);
        buffer.par.setRecordPosition({p});
    }
    void record(const std::vector<MixedElement>& elements, std::int32_t start, std::int32_t length) {
        AllMessageTuple block;
        block.liveStream.assign(elements.begin(), elements.end());
        controller->setTimeRange({start, length});
        controller->processConst(block);
    }
    /// Publishes what the blocks asked for, as the publishing thread does, and takes it.
    const Picture& take(sp::PianoRollData& d) {
        controller->publishDisplay();
        d.displayBuffer.take();
        return d.displayBuffer.readSlot();
    }
    static std::vector<float> starts(const Picture& picture) {
        std::vector<float> result;
        for (const Picture::NoteElement& note : picture.notes)
            result.push_back(note.start);
        return result;
    }
    static std::vector<float> positions(const Picture::ContinuousElement& lane) {
        std::vector<float> result;
        for (const auto& value : lane.values)
            result.push_back(value.position);
        return result;
    }
    void hit(sp::HitValue& value, float x, float y) {
        sp::Hit h;
        h.x = x;
        h.y = y;
        value.set(h);
    }
    void clearDirty() {
        data.dirty.store(false);
        overviewData->dirty.store(false);
    }
};

TEST_F(Roll, WiresTheMainViewModelAndMarksTheOverviewData) {
    EXPECT_EQ(viewModel.data, &data);
    EXPECT_EQ(viewModel.gridSetup, &grid);
    EXPECT_TRUE(overviewData->setup.isOverview.load());
    EXPECT_FALSE(data.setup.isOverview.load());
    EXPECT_EQ(controller->getTimeRange().length, 0);
}

TEST_F(Roll, UnzoomedEachBlockShowsTheWholeCaptureInBothPictures) {
    record({On(60, 0), Note(60, 0, 4800), CC(1, 127, 240)}, 0, 480);
    EXPECT_FLOAT_EQ(data.lengthSeconds.load(), 10.0f);
    EXPECT_FLOAT_EQ(data.originPosition.load(), 10.0f * (1.0f - 480.0f / L));
    EXPECT_EQ(overviewData->originPosition.load(), data.originPosition.load());

    // The block is the newest part: its start lies 480 samples before the end.
    const Picture& main = take(data);
    EXPECT_EQ(starts(main), (std::vector<float>{static_cast<float>(L - 480) / L}));
    EXPECT_FLOAT_EQ(main.notes[0].length, 0.01f) << "4800 of 480000 samples";
    EXPECT_EQ(positions(main.controlChange.getElement(1)),
              (std::vector<float>{static_cast<float>(L - 240) / L}));

    EXPECT_FALSE(overviewData->setup.selectionMode.load());
    EXPECT_EQ(starts(take(*overviewData)), starts(main));
}

TEST_F(Roll, ZoomedInTheMainPictureShowsTheNewestPartAndTheOverviewMarksIt) {
    data.setup.zoomHorizontal.store(0.5f);
    store({Note(60, 100000, 10), Note(61, 400000, 10)}, 0);
    controller->updateOverview();

    EXPECT_EQ(starts(take(data)), (std::vector<float>{(400000.0f - 240000.0f) / 240000.0f}));
    EXPECT_EQ(starts(take(*overviewData)), (std::vector<float>{100000.0f / L, 400000.0f / L}));
    EXPECT_EQ(overviewData->setup.selectionFractionStart.load(), 0.5f);
    EXPECT_EQ(overviewData->setup.selectionFractionEnd.load(), 1.0f);
    EXPECT_TRUE(overviewData->setup.selectionMode.load());
    EXPECT_EQ(overviewData->setup.zoomHorizontal.load(), 1.0f);
    EXPECT_TRUE(overviewData->dirty.load());
}

// Pictures are built at the reader's pace: one per take, holding every block recorded
// before it; a reader that does not take costs no further picture until it is stale.
TEST_F(Roll, APictureIsBuiltOncePerTakeAndHoldsEveryBlockBeforeIt) {
    std::int32_t start = 0;
    const auto blocks = [&](int count) {
        for (int i = 0; i < count; ++i, start += 480)
            record({CC(1, 1, start)}, start, 480);
    };
    const auto shown = [&] { return take(data).controlChange.getElement(1).values.size(); };
    blocks(3);
    EXPECT_EQ(shown(), 3u);
    blocks(4);
    EXPECT_EQ(shown(), 7u);

    // An untaken picture is replaced once it is stale: the steps run again until a machine
    // loaded with other work has let them run in less time than that.
    using Clock = std::chrono::steady_clock;
    for (std::size_t count = 8;; count += 2) {
        blocks(1);
        const Clock::time_point built = Clock::now();
        EXPECT_TRUE(controller->publishDisplay());
        blocks(1);
        const bool again = controller->publishDisplay();
        const std::size_t waited = take(data).controlChange.getElement(1).values.size();
        if (Clock::now() - built >= sp::PianoRollViewController::StalePicture) {
            shown();
            continue;
        }
        EXPECT_FALSE(again) << "the last picture is still untaken";
        EXPECT_EQ(waited, count);
        EXPECT_EQ(shown(), count + 1) << "taken, the next picture holds the block that waited";
        break;
    }
    EXPECT_FALSE(controller->publishDisplay()) << "nothing recorded since";
}

TEST_F(Roll, TheOverviewKeepsARedrawItOwesWhenTheMainPictureOwesNone) {
    overviewData->dirty.store(true);
    data.dirty.store(false);
    controller->updateOverview();
    EXPECT_TRUE(overviewData->dirty.load());

    overviewData->dirty.store(false);
    data.dirty.store(true);
    controller->updateOverview();
    EXPECT_TRUE(overviewData->dirty.load());
}

// A capture length or rate that gives no samples records nothing, shows nothing and puts
// the origin at 0; nothing hangs and nothing is divided by 0.
TEST_F(Roll, ACaptureWithoutSamplesRecordsAndShowsNothing) {
    struct Case {
        float seconds;
        std::uint64_t rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{0.0f, 48000}, Case{-10.0f, 48000}, Case{nan, 48000}, Case{inf, 48000},
                          Case{10.0f, 0}, Case{1e9f, 48000}}) {
        setCapture(c.seconds, c.rate);
        data.displayBuffer.take();
        record({Note(60, 0, 10)}, 0, 480);
        controller->publishDisplay();
        EXPECT_EQ(data.originPosition.load(), 0.0f) << c.seconds << " s at " << c.rate;
        EXPECT_TRUE(std::isfinite(data.lengthSeconds.load()));
        EXPECT_FALSE(data.displayBuffer.take()) << "nothing published";
        EXPECT_TRUE(buffer.getStreamTuple().filteredStream.empty());
    }
}

TEST_F(Roll, ABlockAcrossTheWrapOfTheSampleClockIsShownInItsOrder) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    record({CC(1, 1, top - 49), CC(1, 2, bottom + 50)}, top - 99, 200);
    // Offsets 50 and 150 in a block that ends at the newest sample.
    EXPECT_EQ(positions(take(data).controlChange.getElement(1)),
              (std::vector<float>{static_cast<float>(L - 150) / L, static_cast<float>(L - 50) / L}));
}

TEST_F(Roll, SystemMessagesAloneAreRecordedAndShownWithTheNextPicture) {
    controller->setTimeRange({0, 480});
    controller->processConst(std::vector<RealtimeElement>{Clock(10)});
    controller->processConst(std::vector<SystemCommonElement>{TuneRequestAt(20)});
    controller->processConst(std::vector<RawSysExElement>{SysExAt(30)});
    controller->publishDisplay();
    EXPECT_FALSE(data.displayBuffer.take());
    EXPECT_EQ(buffer.getNonChannelMessageTuple().realtime.size(), 1u);

    record({}, 480, 480);
    const Picture& picture = take(data);
    EXPECT_EQ(picture.realtime.size(), 1u);
    EXPECT_EQ(picture.systemCommon.size(), 1u);
    EXPECT_EQ(picture.sysEx.size(), 1u);
}

// A paused view redraws only when told. A pause begins with the notes still sounding closed in
// the capture and a redraw asked for; the view may meet that redraw with the picture from before
// (a held note), so the picture of the closed notes must ask again. Pictures of a capture that
// stays still ask for nothing, and neither do pictures while recording; a zoom and a clear ask.
TEST_F(Roll, WhilePausedOnlyAPictureOfAChangedCaptureAsksForARedraw) {
    record({On(60, 100)}, 0, 480);
    EXPECT_TRUE(controller->publishDisplay());
    EXPECT_FALSE(data.dirty.load()) << "recording: the view follows by itself";
    EXPECT_FALSE(overviewData->dirty.load());

    data.paused.store(true);
    record({Note(60, 100, 380)}, 480, 480);
    data.dirty.store(true);
    controller->updateOverview();
    // The view redraws now, with the picture that waits: the one from before the pause.
    ASSERT_TRUE(data.displayBuffer.take());
    ASSERT_EQ(data.displayBuffer.readSlot().notes.size(), 1u);
    EXPECT_GT(data.displayBuffer.readSlot().notes[0].length, 1.0f) << "held";
    ASSERT_TRUE(overviewData->displayBuffer.take());
    clearDirty();

    EXPECT_TRUE(controller->publishDisplay());
    EXPECT_TRUE(data.dirty.load()) << "the closed note is to be shown";
    EXPECT_TRUE(overviewData->dirty.load());
    const Picture& closed = take(data);
    ASSERT_EQ(closed.notes.size(), 1u);
    EXPECT_LT(closed.notes[0].length, 1.0f);
    overviewData->displayBuffer.take();
    clearDirty();

    // Paused blocks record nothing; their pictures leave the view still.
    for (int block = 0; block < 3; ++block) {
        controller->updateOverview();
        EXPECT_TRUE(controller->publishDisplay());
        EXPECT_FALSE(data.dirty.load()) << block;
        EXPECT_FALSE(overviewData->dirty.load()) << block;
        data.displayBuffer.take();
        overviewData->displayBuffer.take();
    }

    // A zoom while paused: the picture of the new range is to be shown.
    data.setup.zoomHorizontal.store(0.5f);
    controller->updateOverview();
    clearDirty();
    ASSERT_TRUE(controller->publishDisplay());
    EXPECT_TRUE(data.dirty.load());
    data.displayBuffer.take();
    overviewData->displayBuffer.take();

    // A clear while paused empties what the view shows.
    controller->clear({0});
    controller->updateOverview();
    clearDirty();
    ASSERT_TRUE(controller->publishDisplay());
    EXPECT_TRUE(data.dirty.load());
    EXPECT_TRUE(take(data).notes.empty());
}

TEST_F(Roll, ClearEmptiesTheCaptureAtAPositionAndRedrawsBoth) {
    record({Note(60, 0, 10)}, 0, 480);
    clearDirty();
    controller->clear({100});
    EXPECT_TRUE(buffer.getStreamTuple().filteredStream.empty());
    EXPECT_EQ(buffer.par.getRecordPosition().sampleIndex, 100);
    EXPECT_TRUE(data.dirty.load());
    EXPECT_TRUE(overviewData->dirty.load());
    EXPECT_TRUE(controller->getInputBuffer().getStreamTuple().filteredStream.empty());
}

TEST_F(Roll, SelectionGesturesSnapAndStayInsideTheView) {
    data.setup.selectionMode.store(true);
    struct Gesture {
        float pressX, dragX;
        float start, end;
    };
    for (const Gesture& g : {Gesture{0.6f, 0.2f, 0.2f, 0.6f}, Gesture{0.3f, 0.7f, 0.3f, 0.7f},
                             Gesture{0.5f, 1.4f, 0.5f, 1.0f}, Gesture{0.5f, -0.3f, 0.0f, 0.5f}}) {
        clearDirty();
        hit(viewModel.hitDown, g.pressX, 0.5f);
        EXPECT_EQ(data.setup.selectionFractionStart.load(), g.pressX);
        EXPECT_EQ(data.setup.selectionFractionEnd.load(), g.pressX);
        EXPECT_FALSE(data.dirty.load()) << "a press marks nothing";
        hit(viewModel.hitChange, g.dragX, 0.5f);
        EXPECT_EQ(data.setup.selectionFractionStart.load(), g.start);
        EXPECT_EQ(data.setup.selectionFractionEnd.load(), g.end);
        EXPECT_TRUE(data.dirty.load());
        EXPECT_TRUE(overviewData->dirty.load());
    }
    EXPECT_EQ(data.setup.zoomHorizontal.load(), 1.0f) << "selection leaves the zoom";

    grid.snapGrid.value.store(true); // 10 s in steps of 0.1 s: 100 steps
    hit(viewModel.hitDown, 0.123f, 0.5f);
    hit(viewModel.hitChange, 0.456f, 0.5f);
    EXPECT_FLOAT_EQ(data.setup.selectionFractionStart.load(), 0.12f);
    EXPECT_FLOAT_EQ(data.setup.selectionFractionEnd.load(), 0.46f);

    hit(viewModel.hitDouble, 0.3f, 0.3f);
    EXPECT_EQ(data.setup.selectionFractionStart.load(), 0.0f);
    EXPECT_EQ(data.setup.selectionFractionEnd.load(), 1.0f);
}

TEST_F(Roll, ZoomGesturesMoveWithThePointerWithinTheirLimits) {
    struct Drag {
        float from, to, zoom;
    };
    data.setup.zoomHorizontal.store(1.0f);
    // Down shows less time, up more; the zoom stays between 0.1 and 1.
    for (const Drag& d :
         {Drag{0.5f, 0.7f, 0.8f}, Drag{0.2f, 0.9f, 0.1f}, Drag{0.9f, 0.6f, 0.4f}, Drag{0.9f, -0.5f, 1.0f}}) {
        hit(viewModel.hitDown, 0.5f, d.from);
        hit(viewModel.hitChange, 0.5f, d.to);
        EXPECT_NEAR(data.setup.zoomHorizontal.load(), d.zoom, 1e-6f) << d.from << " to " << d.to;
    }
    // A drag goes on from where the pointer last was.
    hit(viewModel.hitDown, 0.5f, 0.2f);
    hit(viewModel.hitChange, 0.5f, 0.3f);
    hit(viewModel.hitChange, 0.5f, 0.4f);
    EXPECT_NEAR(data.setup.zoomHorizontal.load(), 0.8f, 1e-6f);

    clearDirty();
    hit(viewModel.hitDouble, 0.5f, 0.5f);
    EXPECT_EQ(data.setup.zoomHorizontal.load(), 1.0f);
    EXPECT_TRUE(data.dirty.load());
}

TEST_F(Roll, TheOverviewFollowsTheGridSetupAndTheStyle) {
    int repaints = 0;
    sp::ConnectTo countRepaints(overview.repaintGrid, [&] { ++repaints; });
    grid.subdivision.store(5);
    grid.triplet.store(true);
    grid.mode.store(sp::GridSetup::Mode::MusicTime);
    grid.tempo.store(90.0f);
    grid.localTempo.store(95.0f);
    grid.baseGridDivision.store(4);
    grid.baseGridSubdivision.store(15);
    grid.hostTempo.value.store(true);
    grid.snapGrid.value.store(true);
    grid.transportMode.store(sp::GridSetup::TransportMode::Host);
    grid.gridChanged();

    const sp::GridSetup& copy = *overview.gridSetup;
    EXPECT_EQ(&copy, &overview.localGridSetup);
    EXPECT_EQ(copy.subdivision.load(), 5);
    EXPECT_TRUE(copy.triplet.load());
    EXPECT_EQ(copy.mode.load(), sp::GridSetup::Mode::MusicTime);
    EXPECT_EQ(copy.tempo.load(), 90.0f);
    EXPECT_EQ(copy.localTempo.load(), 95.0f);
    EXPECT_EQ(copy.baseGridDivision.load(), 4);
    EXPECT_EQ(copy.baseGridSubdivision.load(), 15);
    EXPECT_TRUE(copy.hostTempo.value.load());
    EXPECT_FALSE(copy.snapGrid.value.load()) << "switches stay the overview's own";
    EXPECT_EQ(copy.transportMode.load(), sp::GridSetup::TransportMode::Local);
    EXPECT_EQ(repaints, 1);

    viewModel.style.backgroundColor = "0xFF101010";
    viewModel.style.selectionColor = "0x80FF0000";
    viewModel.style.noteColor = "0xFF00FF00";
    viewModel.style.styleChanged();
    EXPECT_EQ(overview.style.backgroundColor, "0xFF101010");
    EXPECT_EQ(overview.style.selectionColor, "0x80FF0000");
    EXPECT_EQ(overview.style.noteColor, "0xFFE0E0E0");
}

} // namespace
