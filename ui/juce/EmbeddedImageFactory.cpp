#include "ui/juce/EmbeddedImageFactory.h"

namespace sp {

void EmbeddedImageFactory::registerSVGImageFromBinaryData(const std::string& name, const void* data,
                                                          std::size_t size) {
    images[name] = [data, size] { return juce::Drawable::createFromImageData(data, size); };
}

const EmbeddedImageFactory::MakeDrawable* EmbeddedImageFactory::find(const std::string& name) const {
    const auto found = images.find(name);
    return found == images.end() ? nullptr : &found->second;
}

std::unique_ptr<juce::Drawable> EmbeddedImageFactory::makeDrawable(const std::string& name) const {
    const auto* make = find(name);
    return make == nullptr ? nullptr : (*make)();
}

EmbeddedImageFactory& DefaultEmbeddedImageFactory::instance() {
    static EmbeddedImageFactory factory;
    return factory;
}

} // namespace sp
