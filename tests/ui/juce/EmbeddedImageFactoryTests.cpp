/*
 * Exercises sp::EmbeddedImageFactory, which stores SVG bytes under a name, hands back a maker
 * callable from find, and builds drawables with makeDrawable. The two icons differ only in their
 * filled rectangle, so the bounds of a drawable show which bytes it was made from. The checks
 * cover several points: registering a name again replaces its entry, unknown names give null, and
 * each call of a maker builds a separate drawable. Bytes that do not parse are still stored, and a
 * lookup running while another thread registers keeps finding an earlier entry.
 */
#include "ui/juce/EmbeddedImageFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Two icons told apart by their bounds.
const char* const kSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect x="2" y="2" width="10" height="10" fill="#000000"/></svg>)";
// The drawable bounds expected below are this rectangle's, (1, 10, 20, 4), not the 24 by 24
// viewBox; the square gives (2, 2, 10, 10).
const char* const kWideBar = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect x="1" y="10" width="20" height="4" fill="#000000"/></svg>)";

// The length comes from strlen, so the terminating NUL is not part of the registered data.
void Register(sp::EmbeddedImageFactory& factory, const std::string& name, const char* svg) {
    factory.registerSVGImageFromBinaryData(name, svg, std::strlen(svg));
}

TEST(EmbeddedImageFactory, RegisteringANameAgainKeepsOnlyTheSecondImage) {
    sp::EmbeddedImageFactory factory;
    Register(factory, "settings", kSquare);
    Register(factory, "settings", kWideBar);

    // Size counts names, so the second registration replaced the entry instead of adding one.
    EXPECT_EQ(factory.size(), 1u);
    const auto drawable = factory.makeDrawable("settings");
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->getDrawableBounds(), juce::Rectangle<float>(1, 10, 20, 4));
}

TEST(EmbeddedImageFactory, AMissingNameFindsNothing) {
    sp::EmbeddedImageFactory factory;
    Register(factory, "settings", kSquare);

    EXPECT_EQ(factory.find("missing"), nullptr);
    EXPECT_EQ(factory.makeDrawable("missing"), nullptr);
    // The empty name is just another unregistered name and gives null as well.
    EXPECT_EQ(factory.makeDrawable(""), nullptr);
}

TEST(EmbeddedImageFactory, EveryCallMakesANewDrawableFromTheSameBytes) {
    sp::EmbeddedImageFactory factory;
    Register(factory, "square", kSquare);
    // find returns a callable that compares with nullptr and is called with no arguments to build
    // a drawable.
    const auto make = factory.find("square");
    ASSERT_NE(make, nullptr);

    const auto first = make();
    const auto second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two calls give two distinct objects, built from the same stored bytes, as their equal bounds
    // show.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getDrawableBounds(), juce::Rectangle<float>(2, 2, 10, 10));
    EXPECT_EQ(second->getDrawableBounds(), first->getDrawableBounds());
}

TEST(EmbeddedImageFactory, DataThatIsNoImageMakesNoDrawable) {
    sp::EmbeddedImageFactory factory;
    Register(factory, "broken", "this is not an image");

    // Registration does not parse the bytes, so the entry exists; the failure shows only when a
    // drawable is made from it.
    EXPECT_NE(factory.find("broken"), nullptr);
    EXPECT_EQ(factory.makeDrawable("broken"), nullptr);
}

// Editors of several plug-in instances may open at once: one registers while another draws.
TEST(EmbeddedImageFactory, RegisteringWhileAnotherThreadLooksUpIsSafe) {
    sp::EmbeddedImageFactory factory;
    Register(factory, "square", kSquare);
    // Set by this thread after its first lookup; the registering thread waits for it.
    std::atomic<bool> looking{false};
    // Set by the registering thread once all its registrations are done; it ends the lookup loop.
    std::atomic<bool> done{false};
    std::thread registering([&] {
        // Registers only once the lookups have begun, so that the two overlap however the
        // threads are scheduled.
        while (!looking)
            std::this_thread::yield();
        // 2000 registrations over the names icon0 to icon299, each name registered six or seven
        // times, alternating between the two icons by parity.
        for (int i = 0; i < 2000; ++i)
            Register(factory, "icon" + std::to_string(i % 300), i % 2 == 0 ? kSquare : kWideBar);
        done = true;
    });
    int lookups = 0;
    int found = 0;
    do {
        ++lookups;
        // Each pass counts whether "square", registered before the thread started, is still found.
        found += factory.find("square") != nullptr ? 1 : 0;
        // Set after the first lookup, so at least one lookup runs before any registration.
        looking = true;
    } while (!done);
    registering.join();
    EXPECT_EQ(found, lookups) << "the icon registered first is found all along";
    // 300 distinct icon names plus "square".
    EXPECT_EQ(factory.size(), 301u);
    // The last registration of icon299 is at i = 1799, which is odd, so the wide bar replaced the
    // square.
    ASSERT_NE(factory.makeDrawable("icon299"), nullptr);
    EXPECT_EQ(factory.makeDrawable("icon299")->getDrawableBounds(), juce::Rectangle<float>(1, 10, 20, 4));
}

} // namespace
