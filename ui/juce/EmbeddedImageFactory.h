#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace sp {

// Icons by name. Each entry makes a fresh drawable that the caller owns, so widgets can tint or
// transform their copy freely. Filled on the message thread before any widget reads it; it has no
// lock of its own.
class EmbeddedImageFactory {
public:
    using MakeDrawable = std::function<std::unique_ptr<juce::Drawable>()>;

    EmbeddedImageFactory() { images.max_load_factor(1.0f); }

    // Stores under `name` a maker that parses the SVG bytes on every call (null when they do not
    // parse), replacing an earlier registration of that name. The bytes are not copied: they must
    // outlive the factory, as static resource data do.
    void registerSVGImageFromBinaryData(const std::string& name, const void* data, std::size_t size);

    // The maker registered under `name`, or null.
    const MakeDrawable* find(const std::string& name) const;
    // A new drawable for `name`, or null when the name is unknown or its data do not parse.
    std::unique_ptr<juce::Drawable> makeDrawable(const std::string& name) const;

    std::unordered_map<std::string, MakeDrawable> images;
};

// The process-wide factory that the application fills at start-up and the widgets read.
struct DefaultEmbeddedImageFactory {
    static EmbeddedImageFactory& instance();
};

} // namespace sp
