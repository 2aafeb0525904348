// The piano roll keeps its layers as one picture between paints: a paint with nothing new draws
// nothing anew, and whatever the picture shows, once changed, shows as a new view would draw it.

#include "PianoRollViewTestSupport.h"

#include <functional>
#include <string>

namespace {

using namespace pianorollviewtest;
using namespace std::chrono_literals;

class PianoRollKeptPicture : public OnDesktop {};

Buffer Capture() {
    Buffer buffer;
    buffer.notes = {
        {0.05f, 0.10f, 1.0f, 60, 1, 0}, {0.30f, 0.05f, 0.6f, 48, 10, 0}, {0.70f, 1.10f, 1.0f, 64, 5, 0}};
    auto& cc = buffer.controlChange.getElement(7);
    cc.name = "CC 7";
    cc.channel = 1;
    cc.values = {{0.1f, 0.2f}, {0.4f, 0.6f}, {0.8f, 0.3f}};
    buffer.realtime = {{0.5f}};
    return buffer;
}

std::size_t Renders(const ShownPianoRoll& roll) {
    return roll.view->elementsComponent.pictureRenders;
}

// The first pixel where two pictures differ, or empty.
std::string FirstDifference(const juce::Image& a, const juce::Image& b) {
    if (a.getBounds() != b.getBounds())
        return "sizes differ";
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

TEST_F(PianoRollKeptPicture, APaintWithNothingNewDrawsNothingAnew) {
    ShownPianoRoll roll(400, 200);
    roll.show(Capture());
    const juce::Image first = roll.snapshot();
    const std::size_t renders = Renders(roll);
    EXPECT_GE(renders, 1u);
    // Refreshes with no new buffer and no new layout leave the placed notes and the picture.
    const std::uint64_t generation = roll.view->contentGeneration();
    roll.refreshNow();
    roll.refreshNow();
    EXPECT_EQ(roll.view->contentGeneration(), generation);
    EXPECT_TRUE(roll.view->elementsComponent.pictureIsCurrent());
    EXPECT_EQ(FirstDifference(roll.snapshot(), first), "");
    EXPECT_EQ(Renders(roll), renders);
}

// Each change, made to a view that keeps a picture of the capture, must show as a view made
// afresh in the changed state draws it.
TEST_F(PianoRollKeptPicture, EveryChangeShowsAsANewViewDrawsIt) {
    const struct {
        const char* name;
        std::function<void(ShownPianoRoll&)> change;
    } cases[] = {
        {"selection", [](ShownPianoRoll& r) { r.select(0.2f, 0.6f); }},
        {"drag outline",
         [](ShownPianoRoll& r) {
             r.select(0.2f, 0.6f);
             r.drag(0.1f, 0.3f);
         }},
        {"notes hidden", [](ShownPianoRoll& r) { r.data.setup.showNotes.store(false); }},
        {"lanes hidden", [](ShownPianoRoll& r) { r.data.setup.showCC.store(false); }},
        {"markers hidden", [](ShownPianoRoll& r) { r.data.setup.showRT.store(false); }},
        {"channel hidden", [](ShownPianoRoll& r) { r.data.setup.showChannel[0].store(false); }},
        // A label keeps the colours it was made in: made again here, as a new view makes it.
        {"channel colours",
         [](ShownPianoRoll& r) {
             r.data.setup.colorMode.store(true);
             r.view->labelCache.clear();
         }},
        {"vertical zoom",
         [](ShownPianoRoll& r) {
             r.data.setup.zoomVertical = 0.5f;
             r.viewModel.repaintGrid();
         }},
        {"overview", [](ShownPianoRoll& r) { r.data.setup.isOverview.store(true); }},
        {"horizontal zoom", [](ShownPianoRoll& r) { r.data.setup.zoomHorizontal.store(0.5f); }},
        {"record head", [](ShownPianoRoll& r) { r.data.originPosition.store(7.3f); }},
        {"outline colour",
         [](ShownPianoRoll& r) {
             r.viewModel.style.outlineColor = "0xFFFF8000";
             r.viewModel.style.styleChanged();
             r.view->labelCache.clear();
         }},
        {"new buffer",
         [](ShownPianoRoll& r) {
             Buffer more = Capture();
             more.notes.push_back({0.5f, 0.2f, 0.8f, 72, 3, 0});
             r.data.displayBuffer.store(more);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPianoRoll kept(400, 200);
        kept.show(Capture());
        kept.snapshot();
        const std::size_t renders = Renders(kept);
        c.change(kept);
        kept.refreshNow();
        const juce::Image changed = kept.snapshot();
        // Drawn anew at least once (a paint on screen may come between change and refresh).
        EXPECT_GT(Renders(kept), renders);

        ShownPianoRoll fresh(400, 200);
        c.change(fresh);
        fresh.show(Capture());
        if (std::string(c.name) == "new buffer") {
            Buffer more = Capture();
            more.notes.push_back({0.5f, 0.2f, 0.8f, 72, 3, 0});
            fresh.show(more);
        }
        EXPECT_EQ(FirstDifference(changed, fresh.snapshot()), "");
    }
}

// One note of pitch 12 from the middle to three quarters of the width: 25 rows of 10.16 on a
// view 254 high put it from y 132.1 to 142.2, its inside (not its outline) from 134 to 140.
Buffer OneNote(ShownPianoRoll& roll) {
    roll.data.setup.zoomVertical = 1.0f;
    Buffer buffer;
    buffer.notes = {{0.5f, 0.25f, 1.0f, 12, 1, 0}};
    return buffer;
}

TEST_F(PianoRollKeptPicture, WhilePausedAResizedViewPlacesItsNotesForTheNewSize) {
    ShownPianoRoll roll(400, 254);
    roll.data.paused.store(true);
    roll.show(OneNote(roll));
    roll.snapshot();
    roll.view->setSize(200, 254);
    // Nothing else marks the data dirty: the resize alone must bring a refresh.
    const std::uint64_t before = roll.view->refreshCount();
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() > before; }));
    // The note runs from 100 to 150 of 200 now, no longer from 200 on.
    EXPECT_TRUE(Near(roll.snapshot().getPixelAt(125, 137), juce::Colour(NoteFill).withBrightness(1.0f), 1));
}

TEST_F(PianoRollKeptPicture, WithoutAWholePixelScaleOrAnOpaqueGridTheLayersDrawOneByOne) {
    const juce::Colour note = juce::Colour(NoteFill).withBrightness(1.0f);
    {
        ShownPianoRoll roll(400, 254);
        roll.show(OneNote(roll));
        // The window's own paint, at a whole scale, may keep a picture meanwhile.
        const std::size_t renders = Renders(roll);
        const juce::Image picture = tessolvik::test::Snapshot(*roll.view, 1.5f);
        EXPECT_EQ(Renders(roll), renders);
        EXPECT_TRUE(Near(picture.getPixelAt(375, 205), note, 1));
    }
    {
        ShownPianoRoll roll(400, 254);
        roll.viewModel.style.backgroundColor = "0x80303848";
        roll.viewModel.style.styleChanged();
        roll.show(OneNote(roll));
        const juce::Image picture = roll.snapshot();
        EXPECT_EQ(Renders(roll), 0u);
        EXPECT_TRUE(Near(picture.getPixelAt(250, 137), note, 1));
    }
}

} // namespace
