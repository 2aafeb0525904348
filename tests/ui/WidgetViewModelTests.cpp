/*
 * Checks the plain view-model types widgets are built from: HitValue, contact bookkeeping in
 * CommonWidgetInteraction, widget and button styles, MButton construction, the automation point
 * buffer, option selection by value and the basic widget defaults. Each test builds a model, sets
 * fields or calls a method, and compares stored values and signal counts. CommonWidgetInteraction
 * keeps two containers, hits keyed by contact id and hitSequence keyed by sequence number, and the
 * tests show their sizes can differ.
 */
#include "ui/BasicWidgetViewModels.h"
#include "ui/WidgetViewModels.h"

#include "core/Bindings.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sp::ViewModel::CommonWidgetInteraction;

// Builds a hit with the given id and x; all other fields keep Hit's defaults.
sp::Hit contact(std::uint64_t id, float x = 0.5f) {
    sp::Hit h;
    h.id = id;
    h.x = x;
    return h;
}

TEST(HitValue, StartsUnnumberedAndSetCopiesAndFiresOnce) {
    sp::HitValue v;
    EXPECT_EQ(v.value.id, sp::Hit::None);
    EXPECT_EQ(v.value.sequence, sp::Hit::None);
    EXPECT_EQ(v.value.x, 0.0f);
    int fired = 0;
    sp::ConnectTo observer(v.action, [&] { ++fired; });
    // Field order is x, y, id, sequence, pressX, pressY, as the checks below confirm.
    const sp::Hit h{0.1f, 0.2f, 3, 4, 0.5f, 0.6f};
    v.set(h);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(v.value.x, 0.1f);
    EXPECT_EQ(v.value.y, 0.2f);
    EXPECT_EQ(v.value.id, 3u);
    EXPECT_EQ(v.value.sequence, 4u);
    EXPECT_EQ(v.value.pressX, 0.5f);
    EXPECT_EQ(v.value.pressY, 0.6f);
}

TEST(CommonWidgetInteraction, StartsReleasedEnabledAndVisible) {
    CommonWidgetInteraction m;
    EXPECT_TRUE(m.hits.empty());
    EXPECT_EQ(m.hitCounter, 0u);
    EXPECT_FALSE(m.pressed.value);
    EXPECT_FALSE(m.hover.value);
    EXPECT_TRUE(m.enabled.value);
    EXPECT_TRUE(m.visible.value);
    EXPECT_FALSE(m.ignoringHit.value);
    EXPECT_TRUE(m.animation.value.empty());
    EXPECT_EQ(m.hitDown.value.id, sp::Hit::None);
    EXPECT_FLOAT_EQ(m.hits.max_load_factor(), 1.0f);
}

TEST(CommonWidgetInteraction, NumbersContactsInTheOrderTheyGoDown) {
    CommonWidgetInteraction m;
    sp::Hit one = contact(1);
    sp::Hit two = contact(2);
    // addHit raises hitCounter, writes it into the caller's Hit as sequence and returns it.
    EXPECT_EQ(m.addHit(one), 1u);
    EXPECT_EQ(m.addHit(two), 2u);
    EXPECT_EQ(one.sequence, 1u) << "the caller's record is numbered";
    EXPECT_EQ(two.sequence, 2u);
    EXPECT_EQ(m.hitSequence.at(1), 1u);
    EXPECT_EQ(m.hitSequence.at(2), 2u);

    // Removing contact 1 also drops its sequence entry, but the counter keeps growing, so contact
    // 3 gets 3 rather than reusing 1.
    m.removeHit(1);
    EXPECT_FALSE(m.hasHit(1));
    EXPECT_TRUE(m.hasHit(2));
    EXPECT_EQ(m.hitSequence.size(), 1u);
    EXPECT_EQ(m.hitSequence.count(2), 1u);

    sp::Hit three = contact(3);
    m.addHit(three);
    EXPECT_EQ(three.sequence, 3u) << "the counter only grows";
    m.getMutableHit(3).x = 1.5f;
    EXPECT_EQ(m.hits.at(3).x, 1.5f);
}

// Re-adding id 1 replaces its record, now with x 0.9 and the new sequence 2, while hitSequence
// gains a second entry; this is why hitSequence must be keyed by sequence number rather than by
// id.
TEST(CommonWidgetInteraction, SameContactAgainReplacesItsRecord) {
    CommonWidgetInteraction m;
    sp::Hit first = contact(1, 0.1f);
    sp::Hit again = contact(1, 0.9f);
    m.addHit(first);
    m.addHit(again);
    EXPECT_EQ(m.hits.size(), 1u);
    EXPECT_EQ(m.hits.at(1).x, 0.9f);
    EXPECT_EQ(m.hits.at(1).sequence, 2u);
    EXPECT_EQ(m.hitSequence.size(), 2u) << "a further sequence entry";
}

TEST(CommonWidgetInteraction, MissingContactThrowsAndChangesNothing) {
    CommonWidgetInteraction m;
    sp::Hit one = contact(1);
    m.addHit(one);
    // removeHit reports a missing id with getMutableHit's message, and the failed calls leave both
    // containers as they were.
    EXPECT_EQ(testsupport::ThrownText([&] { m.removeHit(9); }), "AbstractUI Error: getMutableHit() bad call");
    EXPECT_EQ(testsupport::ThrownText([&] { m.getMutableHit(9); }),
              "AbstractUI Error: getMutableHit() bad call");
    EXPECT_EQ(m.hits.size(), 1u);
    EXPECT_EQ(m.hitSequence.size(), 1u);
}

TEST(CommonWidgetClass, TakesEnabledWithoutFiringIt) {
    sp::ViewModel::CommonWidgetStyle style;
    style.fontSize = 16;
    // The third argument is the initial enabled value; fontSize 16 given as an int reads back as
    // 16.0f.
    sp::ViewModel::CommonWidgetClass w("name", style, false);
    EXPECT_EQ(w.name, "name");
    EXPECT_EQ(w.style.fontSize, 16.0f);
    EXPECT_FALSE(w.enabled.value);

    const sp::ViewModel::CommonWidgetStyle plain;
    EXPECT_EQ(plain.fontSize, 0.0f);
    EXPECT_FALSE(plain.useCustomColours);
    EXPECT_TRUE(plain.colour.empty() && plain.onTextColour.empty() && plain.offTextColour.empty());
    EXPECT_TRUE(plain.outline);
}

TEST(MButtonStyle, DefaultMapsTheFourteenStatesToNoColour) {
    const sp::ViewModel::MButtonStyle style;
    const std::vector<std::string> names = {"on",        "off",      "on_off",     "off_on",    "hit_off",
                                            "hit_on",    "enter",    "exit",       "on_enter",  "on_exit",
                                            "off_enter", "off_exit", "enter_exit", "exit_enter"};
    // Equal sizes plus one hit per listed name means the default table holds exactly these
    // fourteen keys, all mapped to empty strings.
    EXPECT_EQ(style.colours.size(), names.size());
    for (const auto& n : names) {
        ASSERT_EQ(style.colours.count(n), 1u) << n;
        EXPECT_TRUE(style.colours.at(n).empty()) << n;
    }
    EXPECT_TRUE(style.mapColors.empty());
    EXPECT_EQ(style.shape, sp::ViewModel::MButtonStyle::RoundedRectangle);
    EXPECT_FALSE(style.transparent);
}

// Colour keys must be ordered strictly and weakly, or the map loses or mixes up entries.
TEST(MButtonStyle, MapColorKeysThatDifferAnywhereStayApart) {
    using MapColor = sp::ViewModel::MButtonStyle::MapColor;
    MapColor a;
    // a is below b in three components and above it in the second, so a comparison that required
    // every component to be less would call neither smaller and merge the two keys.
    a.components = {1, 9, 1, 1};
    a.first = "a";
    MapColor b;
    b.components = {2, 3, 2, 2};
    b.first = "b";
    // c differs from a only in second, so the ordering must look past components and first to keep
    // three keys.
    MapColor c = a;
    c.second = "z";
    sp::ViewModel::MButtonStyle style;
    style.mapColors[a] = a;
    style.mapColors[b] = b;
    style.mapColors[c] = c;
    EXPECT_EQ(style.mapColors.size(), 3u);
    EXPECT_EQ(style.mapColors.at(b).first, "b");
    EXPECT_EQ(style.mapColors.at(c).second, "z");
    // Irreflexive and asymmetric: a is not below itself, and exactly one of a < b and b < a holds.
    EXPECT_FALSE(a < a);
    EXPECT_NE(a < b, b < a);
}

TEST(MButton, BuiltWithCaptionOrImage) {
    sp::ViewModel::MButton caption("PLAY", false, "");
    EXPECT_EQ(caption.name, "PLAY");
    EXPECT_FALSE(caption.toggle);
    EXPECT_TRUE(caption.image.empty());
    EXPECT_FALSE(caption.value.value);
    EXPECT_TRUE(caption.enabled.value);

    sp::ViewModel::MButtonStyle style;
    style.shape = sp::ViewModel::MButtonStyle::Ellipse;
    style.transparent = true;
    style.colours["on"] = "ff00ff00";
    // WithImage leaves name empty, makes a toggle and copies the given style whole; overwriting on
    // still leaves all fourteen colour keys.
    const auto icon = sp::ViewModel::MButton::WithImage("play", style);
    EXPECT_TRUE(icon.name.empty());
    EXPECT_TRUE(icon.toggle);
    EXPECT_EQ(icon.image, "play");
    EXPECT_FALSE(icon.value.value);
    EXPECT_EQ(icon.buttonStyle.shape, sp::ViewModel::MButtonStyle::Ellipse);
    EXPECT_TRUE(icon.buttonStyle.transparent);
    EXPECT_EQ(icon.buttonStyle.colours.at("on"), "ff00ff00");
    EXPECT_EQ(icon.buttonStyle.colours.size(), 14u);
}

TEST(AutomationVisualisationData, HoldsExactly128ZeroPoints) {
    const sp::AutomationVisualisationData data;
    ASSERT_EQ(data.points.size(), 128u);
    for (const auto& p : data.points)
        EXPECT_TRUE(p.first == 0.0f && p.second == 0.0f);
    EXPECT_FALSE(data.dirty.load());
}

TEST(IndexedOptionValue, SelectsTheFirstEqualOption) {
    AbstractUI::ViewModel::IndexedOptionValue list("input");
    EXPECT_EQ(list.title, "input");
    EXPECT_EQ(list.selected, AbstractUI::ViewModel::IndexedOptionValue::NoSelection);
    int fired = 0;
    sp::ConnectTo observer(list.valueChanged, [&] { ++fired; });

    // setByValue selects the first option equal to the value and fires valueChanged only when one
    // is found: with a, b, b the value b picks index 1, an absent c changes neither selection nor
    // count, and an empty list does nothing.
    list.setByValue("a");
    EXPECT_EQ(fired, 0) << "an empty list changes nothing";
    list.options = {"a", "b", "b"};
    list.setByValue("b");
    EXPECT_EQ(list.selected, 1u);
    EXPECT_EQ(fired, 1);
    list.setByValue("c");
    EXPECT_EQ(list.selected, 1u);
    EXPECT_EQ(fired, 1);
    list.setByValue("a");
    EXPECT_EQ(list.selected, 0u);
    EXPECT_EQ(fired, 2);
}

TEST(BasicWidgetModels, Defaults) {
    const AbstractUI::ViewModel::Label label;
    EXPECT_EQ(label.fontSize, 14.0f);
    EXPECT_EQ(label.horizontalAlignment, 1);
    EXPECT_EQ(label.verticalAlignment, 1);
    EXPECT_FALSE(label.monospaced);

    const AbstractUI::ViewModel::NSwitch sw({"EVENT", "MESSAGE", "HEX"});
    EXPECT_EQ(sw.options.size(), 3u);
    EXPECT_EQ(sw.textSize, 14.0f);
    EXPECT_EQ(sw.value, 0u);
    EXPECT_TRUE(sw.enabled);

    AbstractUI::ViewModel::Slider slider;
    slider.minimum = 40;
    slider.maximum = 320;
    slider.normalised = 0.5f;
    // value maps normalised linearly into the range: 40 + 0.5 × (320 − 40) = 180.
    EXPECT_FLOAT_EQ(slider.value(), 180);
    EXPECT_EQ(slider.textSize, 12u);
    EXPECT_TRUE(slider.enabled);
    // The default formatter writes six decimals.
    EXPECT_EQ(slider.fnStringValue(1.5f), "1.500000");

    const AbstractUI::ViewModel::Button button("close setup");
    EXPECT_EQ(button.fontSize, 18.0f);
    EXPECT_FALSE(button.value.value);

    const sp::ViewModel::CollapsibleView section;
    EXPECT_TRUE(section.expanded);
    EXPECT_EQ(section.easing, "Linear");

    const sp::ViewModel::DraggableFile file;
    EXPECT_EQ(file.prepareFile(), "");
}

} // namespace
