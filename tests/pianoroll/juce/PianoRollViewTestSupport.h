#pragma once

#include "pianoroll/juce/V_MIDI.h"
#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// A piano roll view over its own data, shown on the desktop (the layers draw only while
// showing), with known colours.
namespace pianorollviewtest {

using Buffer = sp::PianoRollDisplayBuffer;
using Note = sp::PianoRollDisplayBuffer::NoteElement;

constexpr juce::uint32 Background = 0xFF303848;
constexpr juce::uint32 GridLine = 0xFF000000;
constexpr juce::uint32 Subdivision = 0xFF202020;
constexpr juce::uint32 Outline = 0xFFFFFFFF;
constexpr juce::uint32 NoteFill = 0xFF2060FF;
constexpr juce::uint32 Selection = 0x8040C040;

inline std::string Hex(juce::uint32 argb) {
    return juce::String::toHexString(static_cast<juce::int64>(argb)).paddedLeft('0', 8).toStdString();
}

// Suites whose views go on the desktop: they need a display (a virtual one will do) and are
// skipped without one.
class OnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display: run under xvfb-run";
    }
};

class ShownPianoRoll {
public:
    explicit ShownPianoRoll(int width = 932, int height = 430, bool colours = true) {
        viewModel.data = &data;
        if (colours) {
            viewModel.style.backgroundColor = Hex(Background);
            viewModel.style.gridColor = Hex(GridLine);
            viewModel.style.subdivisionColor = Hex(Subdivision);
            viewModel.style.outlineColor = Hex(Outline);
            viewModel.style.noteColor = Hex(NoteFill);
            viewModel.style.selectionColor = Hex(Selection);
        }
        // The record head at the left end: the grid layer is not moved.
        data.originPosition.store(data.lengthSeconds.load());
        view = std::make_unique<sp::View::PianoRoll>(viewModel);
        view->setSize(width, height);
        view->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        view->setVisible(true);
    }

    ~ShownPianoRoll() { view.reset(); }

    // Publishes the buffer and pumps until the view has taken it.
    void show(const Buffer& buffer) {
        data.displayBuffer.store(buffer);
        refreshNow();
        ASSERT_EQ(data.displayBuffer.state.load(), sp::ValueWithRate<Buffer>::Free);
    }

    // A selected range in selection mode.
    void select(float start, float end) {
        data.setup.selectionMode.store(true);
        data.setup.selectionFractionStart.store(start);
        data.setup.selectionFractionEnd.store(end);
    }

    // The pointer held down at one x and dragged to another (fractions of the width).
    void drag(float downX, float currentX) {
        viewModel.pressed.value = true;
        viewModel.hitDown.value.x = downX;
        viewModel.hitChange.value.x = currentX;
    }

    // Marks the data dirty and pumps until the view has refreshed.
    void refreshNow() {
        const std::uint64_t target = view->refreshCount() + 1;
        data.dirty.store(true);
        ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return view->refreshCount() >= target; }));
    }

    juce::Image snapshot() {
        // Labels are made at the pixel scale of the drawing; the pictures draw at one pixel per point.
        return tessolvik::test::Snapshot(*view);
    }

    sp::PianoRollData data;
    sp::ViewModel::PianoRoll viewModel;
    std::unique_ptr<sp::View::PianoRoll> view;
};

// Colour channels within a tolerance (antialiasing, colour space rounding).
inline ::testing::AssertionResult Near(juce::Colour actual, juce::Colour expected, int tolerance = 2) {
    const auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.getAlpha(), expected.getAlpha()) && close(actual.getRed(), expected.getRed()) &&
        close(actual.getGreen(), expected.getGreen()) && close(actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Hex(actual.getARGB()) << " is not near " << Hex(expected.getARGB());
}

} // namespace pianorollviewtest
