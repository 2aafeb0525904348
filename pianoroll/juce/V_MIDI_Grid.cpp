#include "pianoroll/GridGeometry.h"
#include "pianoroll/juce/V_MIDI.h"
#include "ui/juce/MessageThread.h"

namespace sp::View {

PianoRoll::GridComponent::GridComponent(PianoRoll& view)
    : owner(view),
      _renderHop([this] {
          render();
          repaint();
      }),
      update_grid([this] {
          // repaintGrid may fire on the audio thread (host tempo), several times a block;
          // rendering runs on the message thread, once for all that asked before it.
          if (AbstractUI::IsMessageThread()) {
              render();
              repaint();
          } else {
              _renderHop.request();
          }
      }) {
    update_grid.subscribeWithoutUpdateTo(owner.viewModel.repaintGrid);
}

// The selector goes first, so that no firing reaches a layer being destroyed.
PianoRoll::GridComponent::~GridComponent() = default;

void PianoRoll::GridComponent::resized() {
    render();
}

void PianoRoll::GridComponent::followZoom() {
    const float zoom = owner.viewModel.data->setup.zoomHorizontal.load();
    // A NaN on either side counts as a change.
    if (!(zoom == lastZoom))
        render();
    lastZoom = zoom;
}

void PianoRoll::GridComponent::paint(juce::Graphics& g) {
    if (!InAVisibleWindow(*this))
        return;
    followZoom();
    // The element layer's picture holds the grid under it.
    if (owner.elementsComponent.drawsPicture(g))
        return;
    paintStrips(g);
}

void PianoRoll::GridComponent::paintStrips(juce::Graphics& g) {
    // The strips stretched over the layer, each pixel drawn as the full-length bar it becomes
    // (what a nearest-pixel stretch gives), runs of one colour as one bar, and only within the
    // part being painted: far cheaper than a transformed image fill.
    const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(getLocalBounds());
    if (timeLinesImage.isValid() && timeLinesImage.getWidth() == getWidth()) {
        const juce::Image::BitmapData strip(timeLinesImage, juce::Image::BitmapData::readOnly);
        int x = clip.getX();
        while (x < clip.getRight()) {
            const juce::Colour colour = strip.getPixelColour(x, 0);
            int end = x + 1;
            while (end < clip.getRight() && strip.getPixelColour(end, 0) == colour)
                ++end;
            g.setColour(colour);
            g.fillRect(x, 0, end - x, getHeight());
            x = end;
        }
    }
    if (pitchRowsImage.isValid() && pitchRowsImage.getHeight() == getHeight()) {
        const juce::Image::BitmapData strip(pitchRowsImage, juce::Image::BitmapData::readOnly);
        for (int y = clip.getY(); y < clip.getBottom(); ++y) {
            const juce::Colour colour = strip.getPixelColour(0, y);
            if (colour.getAlpha() == 0)
                continue;
            g.setColour(colour);
            g.fillRect(0, y, getWidth(), 1);
        }
    }
}

void PianoRoll::GridComponent::render() {
    ++renders;
    const PianoRollData& data = *owner.viewModel.data;
    const GridSetup& grid = *owner.viewModel.gridSetup;
    const int width = getWidth() < 2 ? 1 : getWidth();
    const int height = getHeight() < 2 ? 1 : getHeight();

    timeLinesImage = juce::Image(juce::Image::ARGB, width, 1, true);
    {
        juce::Graphics g(timeLinesImage);
        g.setColour(owner.backgroundColor);
        g.fillRect(0, 0, getWidth(), 1);
        // The lines spread over twice the view's width; the layer may run further (zoomed in).
        const GridGeometry::TimeLines lines = GridGeometry::ComputeTimeLines(
            grid.getTimeBase(data.lengthSeconds.load()), data.setup.zoomHorizontal.load(),
            2.0f * static_cast<float>(owner.getWidth()), static_cast<float>(width));
        g.setColour(owner.gridColor);
        for (const float x : lines.main)
            g.drawLine(x, 0.0f, x, 1.0f, 1.0f);
        g.setColour(owner.subdivisionColor);
        for (const float x : lines.subdivision)
            g.drawLine(x, 0.0f, x, 1.0f, 1.0f);
    }

    pitchRowsImage = juce::Image(juce::Image::ARGB, 1, height, true);
    {
        juce::Graphics g(pitchRowsImage);
        g.setColour(owner.gridColor);
        const PianoRollGeometry::PitchAxis axis = PianoRollGeometry::ComputePitchAxis(
            PianoRollGeometry::PitchAxisSettingsOf(data.setup), static_cast<float>(height));
        for (const float y : GridGeometry::ComputeRowLines(axis.rows, static_cast<float>(height)))
            g.drawLine(0.0f, y, 1.0f, y, 1.0f);
    }
}

} // namespace sp::View
