#pragma once

// Drawing components without a display, reading their pixels, saving them as pictures and
// feeding them mouse events, for suites built with JUCE_MAIN.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace tessolvik::test {

// The component and its children drawn into an image of its size, at one pixel per point.
inline juce::Image Snapshot(juce::Component& component, float scale = 1.0f) {
    return component.createComponentSnapshot(component.getLocalBounds(), true, scale);
}

// The colour at a pixel as ARGB, for readable comparisons.
inline juce::uint32 PixelAt(const juce::Image& image, int x, int y) {
    return image.getPixelAt(x, y).getARGB();
}

// Writes the image as <folder>/<name>.png, making the folder; returns the file.
inline juce::File SavePicture(const juce::Image& image, const std::string& folder, const std::string& name) {
    const juce::File directory(folder);
    directory.createDirectory();
    juce::File file = directory.getChildFile(juce::String(name) + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return file;
}

// A mouse event of the main mouse source at a position inside the component.
inline juce::MouseEvent MouseAt(juce::Component& component, int x, int y, int clicks = 1) {
    const juce::Point<float> position(static_cast<float>(x), static_cast<float>(y));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

} // namespace tessolvik::test
