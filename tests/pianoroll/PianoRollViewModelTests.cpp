#include "core/Bindings.h"
#include "pianoroll/PianoRollViewModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

using sp::PianoRollDisplayBuffer;

class SnapX : public ::testing::Test {
protected:
    sp::ViewModel::PianoRoll viewModel;
    sp::PianoRollData data;
    sp::GridSetup& grid = viewModel.localGridSetup;

    SnapX() { viewModel.data = &data; }

    /// Publishes a buffer with notes given as start and length, once the view has taken the
    /// last one, as the controller's publishing thread does.
    void showNotes(const std::vector<std::pair<float, float>>& notes) {
        data.displayBuffer.take();
        PianoRollDisplayBuffer buffer;
        for (const auto& [start, length] : notes)
            buffer.notes.push_back({start, length, 1.0f, 60, 1, 0});
        data.displayBuffer.store(buffer);
    }
    /// Grid steps of 1 / (division * subdivision) in Seconds mode.
    void gridOf(std::uint8_t division, std::uint8_t subdivision) {
        grid.snapGrid.value.store(true);
        grid.baseGridDivision.store(division);
        grid.baseGridSubdivision.store(subdivision);
    }
};

TEST_F(SnapX, BuiltOverTheSharedDefaultDataAndItsOwnGrid) {
    const sp::ViewModel::PianoRoll fresh;
    EXPECT_EQ(fresh.data, &sp::ViewModel::PianoRoll::_dummy);
    EXPECT_EQ(fresh.gridSetup, &fresh.localGridSetup);
    EXPECT_TRUE(fresh.style.noteColor.empty());
}

TEST_F(SnapX, WithoutSnappingAPositionOnlyStaysInsideTheView) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, expected] :
         std::vector<std::pair<float, float>>{{0.42f, 0.42f}, {1.3f, 1.0f}, {-0.2f, 0.0f}, {nan, 0.0f}})
        EXPECT_EQ(viewModel.snapX(x), expected) << x;
}

TEST_F(SnapX, GridSnapUsesTheGridOfTheShownLength) {
    gridOf(10, 2); // a 600-second capture: 20 steps
    EXPECT_FLOAT_EQ(viewModel.snapX(0.33f), 0.35f);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.3f), 0.3f);

    // Bars at 120 BPM over the 10 s shown: 5 bars of 4 lines.
    grid.mode.store(sp::GridSetup::Mode::MusicTime);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.33f), 0.35f);
    data.lengthSeconds.store(20.0f);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.33f), 0.325f);
    // A grid without steps (a tempo of 0 before any host reported one) leaves x.
    grid.tempo.store(0.0f);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.33f), 0.33f);
}

TEST_F(SnapX, ObjectSnapGoesToTheNearestNoteEdgeTheStartWinningTies) {
    grid.snapObjects.value.store(true);
    showNotes({{0.25f, 0.5f}});
    EXPECT_FLOAT_EQ(viewModel.snapX(0.3f), 0.245f);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.7f), 0.75f);
    EXPECT_FLOAT_EQ(viewModel.snapX(0.5f), 0.245f);

    // A start at the left edge lies 0.005 before it; the edge stays inside the view.
    showNotes({{0.0f, 0.5f}});
    EXPECT_EQ(viewModel.snapX(0.01f), 0.0f);
}

TEST_F(SnapX, ObjectSnapOverNoNotesLeavesXEvenWithGridSnap) {
    grid.snapObjects.value.store(true);
    gridOf(10, 2);
    EXPECT_EQ(viewModel.snapX(0.33f), 0.33f);
}

TEST_F(SnapX, BothSnapsTakeTheNearerCandidateTheNoteEdgeWinningTies) {
    grid.snapObjects.value.store(true);
    gridOf(2, 2); // steps of 0.25: x = 0.375 snaps to 0.5, 0.125 away
    showNotes({{0.0f, 0.2f}});
    EXPECT_EQ(viewModel.snapX(0.375f), 0.5f);
    showNotes({{0.0f, 0.25f}});
    EXPECT_EQ(viewModel.snapX(0.375f), 0.25f);
}

// The view takes from the same hand-over on the same thread: snapping must leave every
// published picture for it, and still snap to the newest one.
TEST_F(SnapX, ObjectSnapLeavesEveryPublishedPictureToTheView) {
    grid.snapObjects.value.store(true);
    const auto viewTakes = [this] {
        const bool taken = data.displayBuffer.take();
        const auto& notes = data.displayBuffer.readSlot().notes;
        return std::make_pair(taken, notes.empty() ? -1.0f : notes.front().start);
    };

    showNotes({{0.25f, 0.5f}});
    EXPECT_FLOAT_EQ(viewModel.snapX(0.3f), 0.245f);
    EXPECT_EQ(viewTakes(), std::make_pair(true, 0.25f));
    EXPECT_FLOAT_EQ(viewModel.snapX(0.7f), 0.75f) << "the picture the view holds";

    showNotes({{0.5f, 0.25f}});
    EXPECT_FLOAT_EQ(viewModel.snapX(0.3f), 0.495f) << "the newest picture, before the view takes it";
    EXPECT_FLOAT_EQ(viewModel.snapX(0.3f), 0.495f);
    EXPECT_EQ(viewTakes(), std::make_pair(true, 0.5f));
    EXPECT_EQ(viewTakes(), std::make_pair(false, 0.5f));
}

TEST(PianoRollViewModel, UpdateGridSelectorFiresRepaintGrid) {
    sp::ViewModel::PianoRoll viewModel;
    int repaints = 0;
    sp::ConnectTo count(viewModel.repaintGrid, [&] { ++repaints; });
    viewModel.selector_updateGrid.subscribeWithoutUpdateTo(viewModel.localGridSetup.gridChanged);
    viewModel.localGridSetup.gridChanged();
    EXPECT_EQ(repaints, 1);
}

} // namespace
