#include "ui/juce/SharedLookAndFeel.h"

#include <atomic>
#include <mutex>

namespace AbstractUI {

namespace {

struct Shared {
    std::mutex lock; // serialises the first and last Use
    std::size_t uses = 0;
    std::unique_ptr<CommonLookAndFeel> lookAndFeel;
    // Read without the lock: JUCE calls back into components while the default changes, and
    // they may ask for the shared look-and-feel.
    std::atomic<CommonLookAndFeel*> current{nullptr};
};

// Plain data only: its destructor runs no JUCE code once the last Use has gone.
Shared& TheShared() {
    static Shared shared;
    return shared;
}

} // namespace

SharedLookAndFeel::Use::Use(const SetUp& setUp) {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    if (shared.uses++ > 0)
        return;
    if (setUp)
        setUp(ColorScheme::instance());
    shared.lookAndFeel = std::make_unique<CommonLookAndFeel>();
    shared.current = shared.lookAndFeel.get();
    juce::LookAndFeel::setDefaultLookAndFeel(shared.lookAndFeel.get());
}

SharedLookAndFeel::Use::~Use() {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    if (--shared.uses > 0)
        return;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == shared.lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    shared.current = nullptr;
    shared.lookAndFeel.reset();
    ColorScheme& scheme = ColorScheme::instance();
    scheme.typeface = nullptr;
    scheme.monoTypeface = nullptr;
    // Fonts made meanwhile keep our typefaces in JUCE's cache.
    juce::Typeface::clearTypefaceCache();
}

CommonLookAndFeel& SharedLookAndFeel::Use::lookAndFeel() const {
    return *current();
}

std::size_t SharedLookAndFeel::useCount() {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    return shared.uses;
}

CommonLookAndFeel* SharedLookAndFeel::current() {
    return TheShared().current.load();
}

} // namespace AbstractUI
