/*
 * Tests the lifetime of the shared look and feel and the one-time registration of the icons. A
 * fixture copies the accent, background and both typefaces of the process-wide scheme when it is
 * constructed and writes them back in TearDown, because setting up the embedded look changes them.
 * The first test traces two overlapping uses of SharedLookAndFeel: the setup callback runs only
 * when the use count rises from zero, the look is JUCE's default while it is in use, and the last
 * release clears the typefaces. The second test calls RegisterEmbeddedIconsOnce from four threads,
 * then again after overwriting one entry.
 */
#include "resources/EmbeddedIcons.h"
#include "resources/EmbeddedLook.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/EmbeddedImageFactory.h"
#include "ui/juce/SharedLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using AbstractUI::ColorScheme;
using AbstractUI::SharedLookAndFeel;

// Puts back what the look changes in the process-wide scheme, for the tests that follow.
class EmbeddedLook : public testing::Test {
protected:
    void TearDown() override {
        ColorScheme& s = ColorScheme::instance();
        s.accent = _accent;
        s.background = _background;
        s.typeface = _typeface;
        s.monoTypeface = _monoTypeface;
    }

private:
    // Member initialisers run when the fixture is constructed, before the test body, so these hold
    // the values from before any setup of the look.
    const juce::Colour _accent = ColorScheme::instance().accent;
    const juce::Colour _background = ColorScheme::instance().background;
    const juce::Typeface::Ptr _typeface = ColorScheme::instance().typeface;
    const juce::Typeface::Ptr _monoTypeface = ColorScheme::instance().monoTypeface;
};

// Two plug-in instances open their editors and close them in turn: the look is built once,
// shared, outlives the first editor and goes with the last, leaving JUCE its own default.
TEST_F(EmbeddedLook, IsBuiltByTheFirstEditorAndReleasedWithTheLast) {
    const ColorScheme& s = ColorScheme::instance();
    int setUps = 0;
    // Counting calls lets the test tell a Use that built the look from one that joined an existing
    // look.
    const auto setUp = [&setUps](ColorScheme& scheme) {
        ++setUps;
        tessolvik::SetUpEmbeddedLook(scheme);
    };
    // Starting from zero users matters, since a use left over from another test would make the
    // first Use join rather than build.
    ASSERT_EQ(SharedLookAndFeel::useCount(), 0u);
    auto first = std::make_unique<SharedLookAndFeel::Use>(setUp);
    AbstractUI::CommonLookAndFeel* shared = SharedLookAndFeel::current();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ(&AbstractUI::DefaultCommonLookAndFeel(), shared);
    ASSERT_NE(s.typeface, nullptr);
    ASSERT_NE(s.monoTypeface, nullptr);
    EXPECT_EQ(s.typeface->getName(), "Barlow");
    EXPECT_EQ(s.monoTypeface->getName(), "IBM Plex Mono");
    EXPECT_EQ(s.accent.getARGB(), 0xFF00A0FFu);
    EXPECT_EQ(
        shared->getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::outline).getARGB(),
        0xFF00A0FFu);
    // A plain 12 point font resolves to the scheme's sans typeface.
    EXPECT_EQ(shared->getTypefaceForFont(juce::Font(12.0f)), s.typeface);

    // A viewport of the first editor that follows the shared look.
    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setLookAndFeel(shared);

    auto second = std::make_unique<SharedLookAndFeel::Use>(setUp);
    // The second Use joins the existing look, so the setup count stays at 1 and both uses see the
    // same object.
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(&second->lookAndFeel(), shared);
    // Releasing the first of two uses leaves the look alive and still the default.
    first.reset();
    EXPECT_EQ(SharedLookAndFeel::current(), shared) << "the second editor still draws with it";
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared);

    second.reset();
    EXPECT_EQ(SharedLookAndFeel::useCount(), 0u);
    EXPECT_EQ(SharedLookAndFeel::current(), nullptr);
    // After the last release, the default is some other look than the released one.
    EXPECT_NE(dynamic_cast<AbstractUI::CommonLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()),
              shared);
    EXPECT_EQ(s.typeface, nullptr);
    EXPECT_EQ(s.monoTypeface, nullptr);
    // The viewport never cleared its look, yet it now reports the default, so it is not left
    // pointing at the released object.
    EXPECT_EQ(&viewport->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel())
        << "a component left with the released look falls back to JUCE's default";
    viewport.reset();

    // A later editor builds it afresh.
    SharedLookAndFeel::Use again(setUp);
    // Once the count has dropped to zero, the setup runs again.
    EXPECT_EQ(setUps, 2);
    EXPECT_NE(s.typeface, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), SharedLookAndFeel::current());
}

TEST(EmbeddedIcons, RegisteringOnceFromSeveralThreadsFillsTheDefaultFactoryOnce) {
    std::vector<std::thread> editors;
    for (int i = 0; i < 4; ++i)
        editors.emplace_back([] {
            // The first calls race across threads, and each thread must find an icon as soon as
            // its own call returns.
            tessolvik::RegisterEmbeddedIconsOnce();
            EXPECT_NE(sp::DefaultEmbeddedImageFactory::instance().find("settings"), nullptr);
        });
    for (auto& editor : editors)
        editor.join();
    // Overwrites settings with four bytes that make no drawable, so a second registration would
    // show up as settings working again.
    sp::DefaultEmbeddedImageFactory::instance().registerSVGImageFromBinaryData("settings", "none", 4);
    tessolvik::RegisterEmbeddedIconsOnce();
    // Still 28 entries, because the overwrite replaced a name rather than adding one.
    EXPECT_EQ(sp::DefaultEmbeddedImageFactory::instance().size(), 28u);
    EXPECT_EQ(sp::DefaultEmbeddedImageFactory::instance().makeDrawable("settings"), nullptr)
        << "a later call registers nothing again";
}

} // namespace
