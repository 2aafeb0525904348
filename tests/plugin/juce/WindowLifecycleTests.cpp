/*
 * Tests the product window's lifetime and layout: sections animating with their view-model flags,
 * the shared look and colours a window sets, root margins chosen per device, size following the
 * host, and the animation clock and look counted per open window. Windows are built over a view
 * model, either through windowtest::Window or directly. Widgets are found by the view-model member
 * they show, and their shown areas are compared with expected rectangles. The last test asserts
 * that no window is open when it starts, because the shared look is counted across the process.
 */
#include "WindowTestSupport.h"

#include "resources/EmbeddedFonts.h"
#include "ui/AnimationController.h"
#include "ui/SharedAnimationClock.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/EmbeddedImageFactory.h"
#include "ui/juce/SharedLookAndFeel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Rect = juce::Rectangle<int>;
using tessolvik::test::PumpMessagesUntil;

// MemberNamed throws for a name missing from its table, so a misspelt member fails the test with
// an exception instead of returning an empty list.
std::vector<Rect> Shown(windowtest::Window& w, const std::string& member) {
    return windowtest::ShownButtonAreas(*w.window, windowtest::MemberNamed(w.model, member));
}

// The sections follow their view-model flags, animated: the log takes half the piano roll's
// width, the plus section's channel row pushes the content down, the setup panel slides in.
TEST(ProductWindow, SectionsOpenAndCloseWhenTheirFlagsChange) {
    windowtest::Window w(932, 430);
    // Setting expanded alone moves nothing; the views react to changed(), so the flag and the
    // signal always go together here.
    const auto toggle = [](sp::ViewModel::CollapsibleView& section, bool open) {
        section.expanded = open;
        section.changed();
    };
    // Settled means exactly one shown area equal to area. On success it returns an empty string;
    // otherwise it returns the member's actual first area, or "none", so a failing EXPECT_EQ
    // against "" prints where the widget really stands.
    const auto settlesAt = [&w](const std::string& member, Rect area) {
        const bool settled = PumpMessagesUntil([&] {
            const auto shown = Shown(w, member);
            return shown.size() == 1 && shown[0] == area;
        });
        const auto shown = Shown(w, member);
        return settled ? std::string()
                       : member + " at " + (shown.empty() ? "none" : shown[0].toString().toStdString());
    };

    toggle(w.model.logSection, true);
    // With the log open the piano roll keeps its height of 292 while its width halves, from 922
    // when everything is closed to 461.
    EXPECT_EQ(settlesAt("pianoRoll", Rect(5, 89, 461, 292)), "");

    toggle(w.model.displayPlusSection, true);
    // The channel row at y 49 pushes the piano roll's top from 89 to 133 and shrinks its height
    // from 292 to 248, so its bottom stays at 381.
    EXPECT_EQ(settlesAt("channel1", Rect(97, 49, 36, 36)), "");
    EXPECT_EQ(settlesAt("pianoRoll", Rect(5, 133, 461, 248)), "");
    EXPECT_EQ(settlesAt("notes", Rect(97, 5, 36, 36)), "");

    toggle(w.model.setupSection, true);
    EXPECT_EQ(settlesAt("colorMode", Rect(795, 225, 48, 36)), "");
    // The setup panel takes further width, narrowing the piano roll from 461 to 271.
    EXPECT_EQ(settlesAt("pianoRoll", Rect(5, 133, 271, 248)), "");

    // Once all three sections close, the channel and colour mode buttons must disappear entirely,
    // not merely shrink, which is why their shown lists are expected empty.
    for (sp::ViewModel::CollapsibleView* section :
         {&w.model.logSection, &w.model.displayPlusSection, &w.model.setupSection})
        toggle(*section, false);
    EXPECT_EQ(settlesAt("pianoRoll", Rect(5, 89, 922, 292)), "");
    EXPECT_TRUE(
        PumpMessagesUntil([&] { return Shown(w, "channel1").empty() && Shown(w, "colorMode").empty(); }));
}

TEST(ProductWindow, SetsTheSharedLookAndTheMainPianoRollsColours) {
    tessolvik::ViewModel::OneView model;
    // The views fire it as they connect; the one that counts comes after the colours are set.
    int styleChangesWithColours = 0;
    sp::ConnectTo countStyle(model.pianoRoll.style.styleChanged, [&] {
        styleChangesWithColours += model.pianoRoll.style.noteColor.empty() ? 0 : 1;
    });

    tessolvik::View::ProductWindow window(model);

    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    EXPECT_EQ(scheme.accent.getARGB(), 0xFF00A0FFu);
    EXPECT_EQ(scheme.background.getARGB(), 0xFF202020u);
    ASSERT_NE(scheme.typeface, nullptr);
    ASSERT_NE(scheme.monoTypeface, nullptr);
    EXPECT_EQ(scheme.typeface->getName(), "Barlow");
    EXPECT_EQ(scheme.monoTypeface->getName(), "IBM Plex Mono");
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), AbstractUI::SharedLookAndFeel::current());

    // The main piano roll gets the accent's RGB as strings: opaque for notes and alpha 9f for the
    // selection.
    EXPECT_EQ(model.pianoRoll.style.noteColor, "0xff00A0FF");
    EXPECT_EQ(model.pianoRoll.style.selectionColor, "0x9f00A0FF");
    EXPECT_EQ(styleChangesWithColours, 1);
    // The overview's style strings stay empty; its note colour comes from the accent when the view
    // is made, as the last test checks.
    EXPECT_EQ(model.pianoRollOverview.style.noteColor, "");
    EXPECT_EQ(model.pianoRollOverview.style.selectionColor, "");

    // Every icon a button of the view model names resolves.
    for (const sp::ViewModel::MButton* b : {&model.setupButton, &model.logButton, &model.deleteBufferButton,
                                            &model.fileButton, &model.newBufferButton})
        EXPECT_NE(sp::DefaultEmbeddedImageFactory::instance().makeDrawable(b->image), nullptr) << b->image;
    EXPECT_EQ(sp::DefaultEmbeddedImageFactory::instance().size(), 28u);
}

TEST(ProductWindow, RootMarginsByDevice) {
    // In these cases a plug-in keeps 5 on every side whatever the device, and an empty device
    // string falls back to 5 with no reset. resetScale is true for every iPhone and iPad case,
    // standalone or not.
    struct Case {
        std::string device;
        bool standalone;
        sp::Margins margins;
        bool resetScale;
    };
    const Case cases[] = {
        {"MacBookPro18,3", true, {5, 5, 5, 5}, false},
        {"Linux", false, {5, 5, 5, 5}, false},
        {"iPhone12,1", true, {15, 15, 40, 20}, true},
        {"iPhone14,3", true, {15, 15, 52, 20}, true},
        {"iPhone16,2", true, {15, 15, 52, 20}, true},
        {"iPhone14,3", false, {5, 5, 5, 5}, true},
        {"iPad13,1", true, {10, 20, 10, 20}, true},
        {"iPad13,1", false, {5, 5, 5, 5}, true},
        {"", true, {5, 5, 5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device + (c.standalone ? " standalone" : " plug-in"));
        const tessolvik::View::RootMargins chosen =
            tessolvik::View::ChooseRootMargins(c.device, c.standalone);
        EXPECT_EQ(chosen.margins.left, c.margins.left);
        EXPECT_EQ(chosen.margins.top, c.margins.top);
        EXPECT_EQ(chosen.margins.right, c.margins.right);
        EXPECT_EQ(chosen.margins.bottom, c.margins.bottom);
        EXPECT_EQ(chosen.resetScale, c.resetScale);
    }
}

TEST(ProductWindow, SizeFollowsTheHost) {
    windowtest::Window w(tessolvik::View::ProductWindow::DefaultWidth,
                         tessolvik::View::ProductWindow::DefaultHeight);
    EXPECT_EQ(w.window->getTreeComponent().getBounds(), Rect(0, 0, 932, 430));
    w.window->setSize(1000, 500);
    EXPECT_EQ(w.window->getTreeComponent().getBounds(), Rect(0, 0, 1000, 500));
    // The log button follows the bottom-right corner: x = 1000 − 5 − 6 − 36 = 953 and y = 500 − 5
    // − 36 = 459.
    EXPECT_EQ(Shown(w, "log"), std::vector<Rect>{Rect(1000 - 5 - 6 - 36, 500 - 5 - 36, 36, 36)});
}

// The animation clock and the look are shared while any window is open; the view model outlives every window
// and a new one shows its state at once.
TEST(ProductWindow, ClockRunsWhileAnyWindowIsOpenAndTheViewModelOutlivesThem) {
    AbstractUI::AnimationController& clock = AbstractUI::AnimationController::instance();
    tessolvik::ViewModel::OneView first, second;
    first.standaloneMode = second.standaloneMode = false;
    auto a = std::make_unique<tessolvik::View::ProductWindow>(first);
    auto b = std::make_unique<tessolvik::View::ProductWindow>(second);
    // Each window holds one use of the clock and one of the look; both counts reach zero only when
    // the last window goes.
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 2u);
    EXPECT_EQ(AbstractUI::SharedLookAndFeel::useCount(), 2u);
    EXPECT_TRUE(clock.isRunning());
    a.reset();
    EXPECT_TRUE(clock.isRunning()) << "the other window still animates";
    b.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 0u);
    EXPECT_EQ(AbstractUI::SharedLookAndFeel::useCount(), 0u);
    EXPECT_EQ(AbstractUI::ColorScheme::instance().typeface, nullptr) << "the last window drops the typefaces";

    // This state is set while no window exists and without changed(), so the new window must read
    // it at construction. Pixel (100, 10) lies inside the notes area (97, 5, 36, 36).
    first.notesButton.value.value = true;
    first.displayPlusSection.expanded = true;
    tessolvik::View::ProductWindow again(first);
    again.setVisible(true);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(windowtest::ShownButtonAreas(again, first.notesButton), std::vector<Rect>{Rect(97, 5, 36, 36)});
    const juce::Image picture = tessolvik::test::Snapshot(again);
    EXPECT_EQ(picture.getPixelAt(100, 10).getARGB(), 0xFF00A0FFu) << "notes shows on at once";
}

} // namespace

namespace {

// Piano roll views take the accent as their note colour when they are made: the overview of the
// first window in the process draws in the window's accent as later ones do.
TEST(ProductWindow, OverviewNotesTakeTheWindowsAccentInTheFirstWindowToo) {
    // Only the first window in the process acquires the shared look from zero, so the test is
    // valid only when no window is open.
    ASSERT_EQ(AbstractUI::SharedLookAndFeel::useCount(), 0u);
    // The accent is set to another colour first; the expectation below is still 0xFF00A0FF, so the
    // window must apply its own accent before the overviews are made.
    AbstractUI::ColorScheme::instance().accent = juce::Colour(0xFF5020FFu);
    windowtest::Window w(932, 430);
    int overviews = 0;
    windowtest::ForEachComponent(*w.window, [&](juce::Component& c) {
        auto* view = dynamic_cast<sp::View::PianoRoll*>(&c);
        // Views are matched by the address of their view model, so every copy of the overview
        // counts, whether shown or hidden.
        if (view != nullptr && &view->viewModel == &w.model.pianoRollOverview) {
            EXPECT_EQ(view->noteColor.getARGB(), 0xFF00A0FFu);
            ++overviews;
        }
    });
    EXPECT_EQ(overviews, 5) << "one per piano roll section: the stacked content in the narrow arrangement "
                               "and in the wide one with the filter row, three content arrangements in the "
                               "widest";
}

} // namespace
