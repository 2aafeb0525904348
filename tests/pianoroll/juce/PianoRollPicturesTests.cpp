// Draws the piano roll for a known capture, checks chosen pixels and writes the pictures into
// the build folder (pictures/), for a reader to look at.

#include "PianoRollViewTestSupport.h"

#include <cmath>
#include <limits>

namespace {

using namespace pianorollviewtest;

class PianoRollPictures : public OnDesktop {};

// Notes on several channels (one still sounding), a controller ramp, pitch bend, aftertouch and
// markers of all three kinds, as fractions of the shown range.
Buffer KnownCapture() {
    Buffer buffer;
    buffer.notes = {
        {0.05f, 0.10f, 1.0f, 60, 1, 0}, {0.20f, 0.15f, 0.8f, 72, 3, 0},  {0.30f, 0.05f, 0.6f, 48, 10, 0},
        {0.40f, 0.08f, 0.9f, 67, 1, 0}, {0.55f, 0.06f, 0.7f, 55, 3, 0},  {0.62f, 0.04f, 1.0f, 79, 7, 0},
        {0.70f, 1.10f, 1.0f, 64, 5, 0}, {0.02f, 0.30f, 0.5f, 36, 12, 0}, {0.45f, 0.20f, 0.85f, 84, 16, 0},
    };
    auto& cc = buffer.controlChange.getElement(74);
    cc.name = "CC 74";
    cc.channel = 1;
    for (int i = 0; i <= 16; ++i)
        cc.values.push_back({0.1f + 0.05f * static_cast<float>(i), 0.2f + 0.0125f * static_cast<float>(i)});
    buffer.pitchBend.name = "PB";
    buffer.pitchBend.channel = 2;
    // Out of order: the layer sorts the values.
    buffer.pitchBend.values = {{0.5f, 0.7f}, {0.1f, 0.6f}, {0.3f, 0.65f}, {0.95f, 0.6f}};
    buffer.afterTouch.name = "AT";
    buffer.afterTouch.channel = 1;
    buffer.afterTouch.values = {{0.66f, 0.1f}, {0.68f, 0.12f}, {0.75f, 0.05f}};
    buffer.systemCommon = {{0.42f}};
    buffer.realtime = {{0.5f}, {0.52f}, {0.54f}};
    buffer.sysEx = {{0.6f}};
    return buffer;
}

juce::Colour At(const juce::Image& image, int x, int y) {
    return image.getPixelAt(x, y);
}

const juce::Colour MarkerBox = juce::Colours::darkgrey;

TEST_F(PianoRollPictures, AccentNotesSecondsGridSelectionLanesAndMarkers) {
    ShownPianoRoll roll;
    roll.select(0.15f, 0.35f);
    roll.show(KnownCapture());
    const juce::Image picture = roll.snapshot();
    tessolvik::test::SavePicture(picture, TESSOLVIK_PICTURE_DIR, "pianoroll-accent-seconds");

    const juce::Colour background(Background);
    const juce::Colour fill = juce::Colour(NoteFill).withBrightness(1.0f);
    // Nothing but the background between the lines.
    EXPECT_TRUE(Near(At(picture, 500, 100), background, 0));
    // 10 s in seconds: main lines every 93.2 pixels, subdivisions every 9.32 (the one at 9.32
    // drawn at 9): both darker than the background, the main line darkest.
    EXPECT_LT(At(picture, 93, 100).getBrightness(), At(picture, 9, 100).getBrightness());
    EXPECT_LT(At(picture, 9, 100).getBrightness(), background.getBrightness());
    // A full note of channel 1 at full velocity, opaque, over the grid.
    EXPECT_TRUE(Near(At(picture, 93, 228), fill, 1));
    // The held note of pitch 64 runs from 652 to the right edge at half alpha, with its start line.
    EXPECT_TRUE(Near(At(picture, 800, 214), background.overlaidWith(fill.withAlpha(juce::uint8(0x80)))));
    EXPECT_TRUE(Near(At(picture, 925, 214), background.overlaidWith(fill.withAlpha(juce::uint8(0x80)))));
    EXPECT_TRUE(Near(At(picture, 652, 30), juce::Colour(Outline)));
    // The selection band from 140 to 326.
    EXPECT_TRUE(Near(At(picture, 250, 22), background.overlaidWith(juce::Colour(Selection))));
    EXPECT_TRUE(Near(At(picture, 138, 22), background, 0));
    // Marker lines over the whole height and boxes: system common at 391 (box at 370), realtime
    // at 466 (box at 390), SysEx at 559 (box at 410).
    EXPECT_TRUE(Near(At(picture, 466, 50), juce::Colours::white, 0));
    EXPECT_TRUE(Near(At(picture, 394, 373), MarkerBox, 0));
    EXPECT_TRUE(Near(At(picture, 469, 393), MarkerBox, 0));
    EXPECT_TRUE(Near(At(picture, 562, 413), MarkerBox, 0));
    EXPECT_TRUE(Near(At(picture, 466, 395), juce::Colours::white, 0));
    // The controller's label just left of its first point (93.2, 344): the box (63, 334, 30, 20).
    EXPECT_TRUE(Near(At(picture, 64, 352), juce::Colour(0xFF303030), 0));
    EXPECT_TRUE(Near(At(picture, 63, 340), juce::Colour(Outline), 0));
    // One label image per lane name.
    EXPECT_EQ(roll.view->labelCache.size(), 3u);
}

TEST_F(PianoRollPictures, ChannelColoursAndBarsGrid) {
    ShownPianoRoll roll;
    roll.data.setup.colorMode.store(true);
    roll.viewModel.localGridSetup.mode.store(sp::GridSetup::Mode::MusicTime);
    roll.viewModel.repaintGrid();
    roll.show(KnownCapture());
    const juce::Image picture = roll.snapshot();
    tessolvik::test::SavePicture(picture, TESSOLVIK_PICTURE_DIR, "pianoroll-channels-bars");

    // Notes take their channel button's hue at their velocity: channel 3 (yellow-orange) at 0.8,
    // channel 16 (crimson) at 0.85.
    EXPECT_TRUE(Near(At(picture, 250, 188), juce::Colour::fromHSV(2 * 0.0625f, 0.9f, 0.8f, 1.0f), 1));
    EXPECT_TRUE(Near(At(picture, 430, 147), juce::Colour::fromHSV(15 * 0.0625f, 0.9f, 0.85f, 1.0f), 1));
    // 120 BPM over 10 s: 5 bars over the view, a main line every 186.4 pixels, beats between.
    const juce::Colour background(Background);
    EXPECT_LT(At(picture, 186, 100).getBrightness(), At(picture, 140, 100).getBrightness());
    EXPECT_TRUE(Near(At(picture, 120, 100), background, 0));
}

TEST_F(PianoRollPictures, OverviewStripShowsTheBandButNoLabelsOrDragOutline) {
    ShownPianoRoll roll(932, 36);
    roll.data.setup.isOverview.store(true);
    roll.viewModel.style.noteColor = "0xFFE0E0E0";
    roll.viewModel.style.styleChanged();
    roll.select(0.5f, 1.0f);
    roll.drag(0.1f, 0.3f);
    roll.show(KnownCapture());
    const juce::Image picture = roll.snapshot();
    tessolvik::test::SavePicture(picture, TESSOLVIK_PICTURE_DIR, "pianoroll-overview");

    EXPECT_TRUE(roll.view->labelCache.empty());
    const juce::Colour background(Background);
    EXPECT_TRUE(Near(At(picture, 700, 3), background.overlaidWith(juce::Colour(Selection))));
    // No outline at the drag's right end (column 278).
    EXPECT_TRUE(Near(At(picture, 278, 3), background, 0));
    // The realtime boxes start at y = -4, cut at the top; the SysEx boxes stand at y = 16.
    EXPECT_TRUE(Near(At(picture, 469, 2), MarkerBox, 0));
    EXPECT_TRUE(Near(At(picture, 562, 19), MarkerBox, 0));
}

TEST_F(PianoRollPictures, DragOutlineOnTheMainView) {
    ShownPianoRoll roll(400, 100);
    roll.select(0.5f, 0.75f);
    roll.drag(0.1025f, 0.255f);
    roll.show(Buffer());
    const juce::Image picture = roll.snapshot();
    const juce::Colour background(Background);
    // The columns 41 and 101, white at half alpha (clear of the grid lines).
    const juce::Colour outline = background.overlaidWith(juce::Colour(Outline).withAlpha(juce::uint8(0x80)));
    EXPECT_TRUE(Near(At(picture, 41, 50), outline));
    EXPECT_TRUE(Near(At(picture, 101, 50), outline));
    EXPECT_TRUE(Near(At(picture, 70, 50), background, 0));

    roll.viewModel.pressed.value = false;
    EXPECT_TRUE(Near(At(roll.snapshot(), 41, 50), background, 0));
}

// The grid layer covers the view at every zoom and record head: no pixel of the view is left
// undrawn (the view itself paints nothing).
TEST_F(PianoRollPictures, DenseLanesBlendOncePerPixelUnderTheLanesDrawnAfterThem) {
    ShownPianoRoll roll(400, 100);
    Buffer buffer;
    // Five values to a pixel, flat at half height: drawn per pixel column.
    auto& dense = buffer.controlChange.getElement(1);
    dense.name = "CC 1";
    dense.channel = 1;
    for (int i = 0; i < 2000; ++i)
        dense.values.push_back({static_cast<float>(i) / 2000.0f, 0.5f});
    // A few values on the same level, stroked after it from column 40 to 80.
    buffer.pitchBend.name = "PB";
    buffer.pitchBend.channel = 1;
    buffer.pitchBend.values = {{0.1f, 0.5f}, {0.15f, 0.5f}, {0.2f, 0.5f}};
    roll.show(buffer);
    const juce::Image picture = roll.snapshot();
    const juce::Colour line = juce::Colour(Outline).withAlpha(juce::uint8(0x80));
    // Under the lanes: the grid of each column, as row 30 shows it.
    const auto under = [&](int x) { return At(picture, x, 30); };
    // The dense lane covers rows 49 and 50 (level 50, 2 thick) once, not once per value.
    EXPECT_TRUE(Near(At(picture, 120, 49), under(120).overlaidWith(line)));
    EXPECT_TRUE(Near(At(picture, 120, 50), under(120).overlaidWith(line)));
    EXPECT_TRUE(Near(At(picture, 120, 47), under(120), 0));
    // Its label lies over it; the pitch bend's stroke lies over the dense lane.
    EXPECT_TRUE(Near(At(picture, 0, 50), juce::Colour(Outline), 0));
    EXPECT_TRUE(Near(At(picture, 60, 50), under(60).overlaidWith(line).overlaidWith(line)));
}

TEST_F(PianoRollPictures, ZoomedInTheBackgroundCoversTheWholeView) {
    ShownPianoRoll roll(932, 60);
    roll.data.lengthSeconds.store(60.0f);
    roll.viewModel.localGridSetup.baseGridDivision.store(4);
    roll.viewModel.localGridSetup.baseGridSubdivision.store(15);
    for (const float zoom : {1.0f, 0.5f, 0.1f}) {
        for (const float head : {0.1f, 0.24f, 0.5f, 0.9f, 0.999f}) {
            roll.data.setup.zoomHorizontal.store(zoom);
            roll.data.originPosition.store(60.0f * (1.0f - head));
            roll.refreshNow();
            const juce::Image picture = roll.snapshot();
            for (int x = 0; x < picture.getWidth(); ++x)
                ASSERT_GT(picture.getPixelAt(x, 30).getAlpha(), 0xF0)
                    << "zoom " << zoom << " head " << head << " x " << x;
            if (zoom == 0.1f && head == 0.9f)
                tessolvik::test::SavePicture(picture, TESSOLVIK_PICTURE_DIR, "pianoroll-zoom-0.1");
        }
    }
}

TEST_F(PianoRollPictures, NonFiniteValuesFromALoadedStateDrawNothingWrong) {
    ShownPianoRoll roll(400, 200);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    roll.data.setup.zoomVertical = nan;
    roll.data.setup.scrollVertical = std::numeric_limits<float>::infinity();
    roll.data.setup.zoomHorizontal.store(nan);
    roll.select(nan, 0.5f);
    roll.data.originPosition.store(nan);
    roll.show(KnownCapture());
    juce::Image picture = roll.snapshot();
    EXPECT_EQ(roll.view->gridComponent.getX(), 0);
    // The notes stand where the default setup puts them; no band.
    EXPECT_TRUE(Near(At(picture, 30, 106), juce::Colour(NoteFill).withBrightness(1.0f), 1));
    EXPECT_TRUE(Near(At(picture, 150, 20), juce::Colour(Background), 0));

    // Equal note counts of 0: no rows, so no notes; the rest still draws.
    roll.data.setup.minNoteCount.store(0);
    roll.data.setup.maxNoteCount.store(0);
    roll.refreshNow();
    picture = roll.snapshot();
    EXPECT_TRUE(Near(At(picture, 30, 106), juce::Colour(Background), 0));
    EXPECT_TRUE(Near(At(picture, 200, 50), juce::Colours::white, 0)); // realtime marker at 0.5
}

} // namespace
