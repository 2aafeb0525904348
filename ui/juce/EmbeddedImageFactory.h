#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sp {

// Icons by name. Each entry makes a fresh drawable that the caller owns, so widgets can tint or
// transform their copy freely. Any thread may register and look up: every editor instance of the
// process reads the one default factory, and another instance may be registering meanwhile.
class EmbeddedImageFactory {
public:
    using MakeDrawable = std::function<std::unique_ptr<juce::Drawable>()>;

    EmbeddedImageFactory() { _images.max_load_factor(1.0f); }
    EmbeddedImageFactory(const EmbeddedImageFactory&) = delete;
    EmbeddedImageFactory& operator=(const EmbeddedImageFactory&) = delete;

    // Stores under `name` a maker that parses the SVG bytes on every call (null when they do not
    // parse), replacing an earlier registration of that name. The bytes are not copied: they must
    // outlive the factory, as static resource data do.
    void registerSVGImageFromBinaryData(const std::string& name, const void* data, std::size_t size);

    // A copy of the maker registered under `name`; empty when there is none.
    MakeDrawable find(const std::string& name) const;
    // A new drawable for `name`, or null when the name is unknown or its data do not parse.
    std::unique_ptr<juce::Drawable> makeDrawable(const std::string& name) const;
    std::size_t size() const;

private:
    mutable std::mutex _lock;
    std::unordered_map<std::string, MakeDrawable> _images;
};

// The process-wide factory that the application fills at start-up and the widgets read.
struct DefaultEmbeddedImageFactory {
    static EmbeddedImageFactory& instance();
};

} // namespace sp
