#include "PianoRollViewTestSupport.h"

#include "ui/juce/CommonColorScheme.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace pianorollviewtest;

class PianoRollView : public OnDesktop {};
using namespace std::chrono_literals;

Buffer WithNotes(std::size_t count) {
    Buffer buffer;
    for (std::size_t i = 0; i < count; ++i)
        buffer.notes.push_back({0.1f * static_cast<float>(i), 0.05f, 1.0f, 60, 1, 0});
    return buffer;
}

TEST_F(PianoRollView, BeforeAnyBufferOnlyTheGridShows) {
    ShownPianoRoll roll(200, 100);
    roll.refreshNow();
    EXPECT_TRUE(roll.view->shownBuffer.notes.empty());
    EXPECT_TRUE(roll.view->drawProxy.elements.empty());
    EXPECT_EQ(roll.view->shownBuffer.controlChange.getData().size(), 128u);
}

TEST_F(PianoRollView, EachPublishedBufferIsTakenOnce) {
    ShownPianoRoll roll(200, 100);
    roll.show(WithNotes(1));
    EXPECT_EQ(roll.view->shownBuffer.notes.size(), 1u);
    EXPECT_EQ(roll.view->drawProxy.elements.size(), 1u);

    // Later refreshes without a new publication keep the copy.
    roll.refreshNow();
    roll.refreshNow();
    EXPECT_EQ(roll.view->shownBuffer.notes.size(), 1u);

    roll.show(WithNotes(3));
    EXPECT_EQ(roll.view->shownBuffer.notes.size(), 3u);
    // Three notes of one colour: one path.
    EXPECT_EQ(roll.view->drawProxy.elements.size(), 1u);
}

TEST(DrawProxy, OneElementPerColourItsRectanglesInOrder) {
    sp::DrawProxy proxy;
    const juce::Colour red(0xFFFF0000), halfRed(0x80FF0000);
    const juce::Rectangle<float> a(0, 0, 1, 1), b(2, 0, 1, 1), c(4, 0, 1, 1);
    sp::ConvertToDrawProxy(proxy, {{red, a}, {halfRed, b}, {red, c}});
    ASSERT_EQ(proxy.elements.size(), 2u);
    EXPECT_EQ(proxy.elements[0].color, red);
    ASSERT_EQ(proxy.elements[0].rects.getNumRectangles(), 2);
    EXPECT_EQ(proxy.elements[0].rects.getRectangle(0), a);
    EXPECT_EQ(proxy.elements[0].rects.getRectangle(1), c);
    EXPECT_EQ(proxy.elements[1].color, halfRed);
    sp::ConvertToDrawProxy(proxy, {});
    EXPECT_TRUE(proxy.elements.empty());
}

TEST_F(PianoRollView, OverlappingNotesOfOneColourBlendOnce) {
    // Two held notes of one pitch and colour: their bands overlap from 80 to the right edge
    // and are filled as one shape, at half alpha there too.
    ShownPianoRoll roll(200, 254);
    Buffer buffer;
    buffer.notes = {{0.2f, 1.1f, 1.0f, 60, 1, 0}, {0.4f, 1.1f, 1.0f, 60, 1, 0}};
    roll.show(buffer);
    EXPECT_EQ(roll.view->drawProxy.elements.size(), 1u);
    const juce::Image picture = roll.snapshot();
    // Both columns lie on like grid lines.
    EXPECT_EQ(picture.getPixelAt(61, 135), picture.getPixelAt(151, 135));
}

TEST_F(PianoRollView, WhilePausedOnlyDirtyLeadsToExactlyOneRefresh) {
    ShownPianoRoll roll(200, 100);
    roll.refreshNow();
    roll.data.paused.store(true);
    roll.data.dirty.store(false);
    // A refresh posted before the pause may still wait in the queue.
    tessolvik::test::PumpPendingMessages();
    const std::uint64_t before = roll.view->refreshCount();

    // Ticks come every 8 ms; 100 ms of pumping would have shown a dozen.
    EXPECT_FALSE(
        tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before; }, 100ms));

    roll.data.dirty.store(true);
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before; }));
    EXPECT_FALSE(roll.data.dirty.load());
    EXPECT_FALSE(
        tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before + 1; }, 100ms));
    EXPECT_EQ(roll.view->refreshCount(), before + 1);
}

Buffer Held(std::size_t count) {
    Buffer buffer = WithNotes(count);
    for (Note& note : buffer.notes)
        note.length = 1.1f;
    return buffer;
}

std::size_t HeldIn(const Buffer& buffer) {
    return static_cast<std::size_t>(std::count_if(buffer.notes.begin(), buffer.notes.end(),
                                                  [](const Note& n) { return n.length > 1.0f; }));
}

/// Publishes as the piano roll's publisher does while paused: the picture, then the redraw it asks for.
void PublishAsked(sp::PianoRollData& data, const Buffer& buffer) {
    sp::PianoRollDisplayBuffer* slot = data.displayBuffer.tryAcquireWriteSlot();
    ASSERT_NE(slot, nullptr);
    *slot = buffer;
    data.displayBuffer.publish();
    data.dirty.store(true);
}

/// Runs one refresh on this (the message) thread while another thread holds it just after its take,
/// at the draw proxy's lock, and there does what `during` says before letting it go on.
void RefreshHeldAfterItsTake(ShownPianoRoll& roll, const std::function<void()>& during) {
    tessolvik::test::PumpPendingMessages();
    std::atomic<bool> gateHeld{false};
    std::thread other([&] {
        std::lock_guard<std::mutex> gate(roll.view->drawProxy.mutex);
        gateHeld.store(true);
        // The take leaves the hand-over free; the refresh then waits for the lock.
        while (roll.data.displayBuffer.state.load() != sp::ValueWithRate<Buffer>::Free)
            std::this_thread::sleep_for(1ms);
        during();
    });
    while (!gateHeld.load())
        std::this_thread::sleep_for(1ms);
    roll.view->refresh();
    other.join();
}

// Paused, the view redraws only when dirty. The publisher publishes a picture and then asks for
// the redraw; a refresh that takes the picture before, and ends after, must not swallow that ask:
// the pause's first refresh may take the picture from before the pause (notes held), and the one
// of the notes the pause ended comes while it runs.
TEST_F(PianoRollView, WhilePausedAPicturePublishedDuringARefreshIsShownByTheNext) {
    ShownPianoRoll roll(200, 100);
    roll.show(Held(2));
    roll.data.paused.store(true);
    roll.data.displayBuffer.store(Held(3));
    RefreshHeldAfterItsTake(roll, [&] { PublishAsked(roll.data, WithNotes(3)); });
    EXPECT_EQ(HeldIn(roll.view->shownBuffer), 3u) << "the refresh took the picture from before";

    EXPECT_TRUE(tessolvik::test::PumpMessagesUntil(
        [&] { return roll.view->shownBuffer.notes.size() == 3 && HeldIn(roll.view->shownBuffer) == 0; },
        std::chrono::seconds(20)))
        << "paused, the roll shows the notes ended";
    EXPECT_EQ(roll.data.displayBuffer.state.load(), sp::ValueWithRate<Buffer>::Free);
}

// A view whose drawing is dear refreshes less often while its data keeps changing. Paused, the
// capture stands still: a picture that asks for a redraw is shown at the next tick, however dear
// the last refreshes were. Recording, one refresh held up (the thread descheduled) does not hold
// back the next: the roll follows at once.
TEST_F(PianoRollView, AfterADearRefreshTheNextTickShowsWhatTheRollMustShow) {
    const struct {
        const char* name;
        bool paused;
        int dearRefreshes;
        std::chrono::milliseconds heldUp;
    } cases[] = {
        {"paused, after two dear refreshes", true, 2, 300ms},
        {"recording, after one dear refresh", false, 1, 300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPianoRoll roll(200, 100);
        roll.show(Held(1));
        roll.data.paused.store(c.paused);
        for (int i = 0; i < c.dearRefreshes; ++i) {
            roll.data.displayBuffer.store(Held(2));
            // Held up while it places the notes: that refresh counts as dear, and the next one
            // would wait ten times as long.
            // Recording, also held past ten times the cost of the refresh before it, however slow
            // that was on a busy machine: the next tick is then due if the cheaper cost counts.
            RefreshHeldAfterItsTake(roll, [&] {
                const auto beforeCost = std::chrono::milliseconds(
                    static_cast<std::int64_t>(std::ceil(11.0 * roll.view->drawCostMs())));
                std::this_thread::sleep_for(c.paused ? c.heldUp : std::max(c.heldUp, beforeCost));
            });
        }
        ASSERT_GE(roll.view->drawCostMs(), static_cast<double>(c.heldUp.count()));
        ASSERT_EQ(HeldIn(roll.view->shownBuffer), 2u);

        if (c.paused) {
            PublishAsked(roll.data, WithNotes(2));
        } else {
            roll.data.displayBuffer.store(WithNotes(2));
            roll.data.originPosition.store(roll.data.lengthSeconds.load() * 0.5f);
        }
        const std::uint64_t before = roll.view->refreshCount();
        roll.view->timerDelegate.timerCallback();
        tessolvik::test::PumpPendingMessages();
        EXPECT_GT(roll.view->refreshCount(), before);
        EXPECT_EQ(HeldIn(roll.view->shownBuffer), 0u);
    }
}

// The window keeps views of arrangements it does not show: they must not refresh on every
// tick, and must catch up, even paused, as soon as they show.
TEST_F(PianoRollView, AHiddenViewRefreshesOnlyOnceShown) {
    ShownPianoRoll roll(200, 100);
    roll.refreshNow();
    roll.view->setVisible(false);
    tessolvik::test::PumpPendingMessages();
    const std::uint64_t before = roll.view->refreshCount();

    roll.data.dirty.store(true);
    // At least one tick while hidden, however late the timer's ticks come on a busy machine: the
    // view learns it is behind only from a tick.
    roll.view->timerDelegate.timerCallback();
    EXPECT_FALSE(
        tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before; }, 100ms));

    roll.data.paused.store(true);
    roll.data.dirty.store(false);
    roll.view->setVisible(true);
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before; }));
    EXPECT_FALSE(
        tessolvik::test::PumpMessagesUntil([&] { return roll.view->refreshCount() != before + 1; }, 100ms));
}

TEST_F(PianoRollView, RecordHeadMovesTheGridLayerByWholePixels) {
    ShownPianoRoll roll(400, 100);
    EXPECT_EQ(roll.view->gridComponent.getWidth(), 800);
    // Record head at 130 of 400 pixels, 10 main divisions: 10 pixels into a 40-pixel division.
    roll.data.originPosition.store(10.0f * (1.0f - 130.0f / 400.0f));
    roll.refreshNow();
    EXPECT_EQ(roll.view->gridComponent.getX(), -10);
    EXPECT_EQ(roll.view->timerDelegate.lastGridOffset, 10.0f);

    // Zoomed in to half, it moves twice as far, on a layer wide enough for it.
    roll.data.setup.zoomHorizontal.store(0.5f);
    roll.refreshNow();
    EXPECT_EQ(roll.view->gridComponent.getX(), -20);
    EXPECT_EQ(roll.view->gridComponent.getWidth(), 1200);
    EXPECT_EQ(roll.view->elementsComponent.getBounds(), juce::Rectangle<int>(0, 0, 400, 100));
}

TEST_F(PianoRollView, StyleTextsReplaceTheDefaultColoursWhenNotEmpty) {
    ShownPianoRoll roll(200, 100, false);
    sp::View::PianoRoll& view = *roll.view;
    EXPECT_EQ(view.backgroundColor, juce::Colours::darkgrey);
    EXPECT_EQ(view.gridColor, juce::Colours::black);
    EXPECT_EQ(view.subdivisionColor, juce::Colours::grey);
    EXPECT_EQ(view.outlineColor, juce::Colours::white);
    EXPECT_EQ(view.noteColor, AbstractUI::ColorScheme::instance().accent);
    EXPECT_EQ(view.selectionColor.getARGB(),
              juce::Colours::limegreen.withSaturation(0.5f).withAlpha(juce::uint8(0x80)).getARGB());

    roll.viewModel.style.gridColor = "0xFF123456";
    roll.viewModel.style.selectionColor = "80102030";
    roll.viewModel.style.styleChanged();
    EXPECT_EQ(view.gridColor.getARGB(), 0xFF123456u);
    EXPECT_EQ(view.selectionColor.getARGB(), 0x80102030u);
    EXPECT_EQ(view.backgroundColor, juce::Colours::darkgrey);
}

TEST_F(PianoRollView, GridRepaintAskedOffTheMessageThreadRendersOnIt) {
    ShownPianoRoll roll(200, 100);
    sp::View::PianoRoll& view = *roll.view;
    const auto mainLineColour = [&] { return view.gridComponent.timeLinesImage.getPixelAt(0, 0).getARGB(); };
    const juce::uint32 before = mainLineColour();
    roll.viewModel.style.gridColor = "0xFFFF0000";
    roll.viewModel.style.styleChanged();
    const std::size_t rendersBefore = view.gridComponent.renders;
    // A tempo ramp asks several times a block, over several blocks.
    std::thread audio([&] {
        for (int i = 0; i < 10; ++i)
            roll.viewModel.repaintGrid();
    });
    audio.join();
    // Posted, not rendered on the other thread.
    EXPECT_EQ(mainLineColour(), before);
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return mainLineColour() != before; }));
    EXPECT_GT(juce::Colour(mainLineColour()).getRed(), juce::Colour(before).getRed());
    // Ten requests, one render for them all; a refresh of the 8 ms timer that resizes the layer
    // meanwhile may render once more.
    EXPECT_GE(view.gridComponent.renders, rendersBefore + 1);
    EXPECT_LE(view.gridComponent.renders, rendersBefore + 2);
}

TEST_F(PianoRollView, SameNamedLanesShareOneLabelImage) {
    ShownPianoRoll roll(400, 100);
    Buffer buffer;
    for (const std::uint16_t number : {1, 2}) {
        auto& lane = buffer.controlChange.getElement(number);
        lane.name = "CC";
        lane.channel = 1;
        lane.values = {{0.2f * number, 0.5f}};
    }
    buffer.polyPressure.getElement(60).name = "P 60"; // no values: nothing drawn, no label
    roll.show(buffer);
    roll.snapshot();
    EXPECT_EQ(roll.view->labelCache.size(), 1u);
    EXPECT_EQ(roll.view->labelCache.count("CC"), 1u);
}

TEST_F(PianoRollView, PointerGesturesBecomeHitsOnTheViewModel) {
    ShownPianoRoll roll(400, 100);
    sp::View::PianoRoll& view = *roll.view;
    view.mouseDown(tessolvik::test::MouseAt(view, 100, 50));
    EXPECT_TRUE(roll.viewModel.pressed.value);
    EXPECT_FLOAT_EQ(roll.viewModel.hitDown.value.x, 0.25f);
    EXPECT_FLOAT_EQ(roll.viewModel.hitDown.value.y, 0.5f);
    view.mouseDrag(tessolvik::test::MouseAt(view, 300, 25));
    EXPECT_FLOAT_EQ(roll.viewModel.hitChange.value.x, 0.75f);
    view.mouseUp(tessolvik::test::MouseAt(view, 300, 25));
    EXPECT_FALSE(roll.viewModel.pressed.value);
    EXPECT_FLOAT_EQ(roll.viewModel.hitUp.value.y, 0.25f);
    view.mouseDoubleClick(tessolvik::test::MouseAt(view, 40, 10, 2));
    EXPECT_FLOAT_EQ(roll.viewModel.hitDouble.value.x, 0.1f);
}

TEST_F(PianoRollView, ARefreshPostedForADestroyedViewDoesNothing) {
    auto roll = std::make_unique<ShownPianoRoll>(200, 100);
    roll->data.dirty.store(true);
    // From the message loop, destroy the view right after a tick posted a refresh, before the
    // refresh runs.
    bool destroyed = false;
    std::function<void()> watch = [&] {
        if (roll->view->timerDelegate.updatePending.load()) {
            roll.reset();
            destroyed = true;
        } else {
            juce::MessageManager::callAsync(watch);
        }
    };
    juce::MessageManager::callAsync(watch);
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return destroyed; }));
    tessolvik::test::PumpPendingMessages(); // the refresh posted for the destroyed view
}

} // namespace
