// The piano roll's colours in colour mode against the channel buttons that key them.

#include "pianoroll/PianoRollGeometry.h"
#include "plugin/ViewModel.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Hues are fractions of the wheel; 0 and 1 are the same red.
float HueDistance(float a, float b) {
    const float d = std::fabs(a - b);
    return std::fmin(d, 1.0f - d);
}

TEST(ChannelColourKey, EveryChannelsNotesTakeTheHueOfItsOwnButton) {
    using namespace sp::PianoRollGeometry;
    tessolvik::ViewModel::OneView model;
    NoteLayout layout;
    layout.width = 100.0f;
    layout.height = 128.0f;
    layout.axis = ComputePitchAxis({}, layout.height);
    layout.shownChannels.fill(true);
    layout.colorMode = true;
    for (std::uint8_t channel = 1; channel <= 16; ++channel) {
        SCOPED_TRACE(static_cast<int>(channel));
        const float buttonHue =
            juce::Colour::fromString(model.channelButtons[channel - 1u].style.colour).getHue();
        const sp::PianoRollDisplayBuffer::NoteElement note{0.1f, 0.1f, 1.0f, 60, channel, 0};
        const auto placed = PlaceNote(note, layout);
        ASSERT_TRUE(placed);
        // The buttons' colours are 8-bit: their hues lie within half a degree of the steps.
        EXPECT_LT(HueDistance(placed->fill.hue, buttonHue), 0.5f / 360.0f);
        // Lanes and outlines take the same hue.
        EXPECT_EQ(ChannelHue(channel), placed->fill.hue);
    }
}

} // namespace
