#include "ui/juce/EmbeddedImageFactory.h"

namespace sp {

void EmbeddedImageFactory::registerSVGImageFromBinaryData(const std::string& name, const void* data,
                                                          std::size_t size) {
    MakeDrawable make = [data, size] { return juce::Drawable::createFromImageData(data, size); };
    std::lock_guard<std::mutex> lock(_lock);
    _images[name] = std::move(make);
}

EmbeddedImageFactory::MakeDrawable EmbeddedImageFactory::find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(_lock);
    const auto found = _images.find(name);
    return found == _images.end() ? MakeDrawable() : found->second;
}

// The maker runs outside the lock: parsing an icon takes a while, and a copy cannot be replaced
// under our feet.
std::unique_ptr<juce::Drawable> EmbeddedImageFactory::makeDrawable(const std::string& name) const {
    const MakeDrawable make = find(name);
    return make ? make() : nullptr;
}

std::size_t EmbeddedImageFactory::size() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _images.size();
}

EmbeddedImageFactory& DefaultEmbeddedImageFactory::instance() {
    static EmbeddedImageFactory factory;
    return factory;
}

} // namespace sp
