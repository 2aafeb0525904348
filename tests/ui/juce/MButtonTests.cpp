/*
 * Drives sp::View::MButton through direct mouse calls and model changes and checks its state name
 * and pixels. ButtonFixture wires hitDown to flip value and fire its action, so a press toggles
 * the button as a bound application would. make() builds a 60 by 36 visible button, so y 18 is the
 * middle row throughout. The checks cover the state sequence and colours through enter, down, up
 * and leave, and a release while hidden. They also cover value changes from another thread, which
 * reach the button only through the message loop. The rest covers the disabled look, icon tinting
 * and layout, shapes and transparency, and an optional picture sheet.
 */
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/EmbeddedImageFactory.h"
#include "ui/juce/V2_Widgets.h"

#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using sp::View::MButton;
using tessolvik::test::MouseAt;
using tessolvik::test::Snapshot;

// Shortcut to the colour scheme singleton whose colours the expected pixels are built from.
const AbstractUI::ColorScheme& Scheme() {
    return AbstractUI::ColorScheme::instance();
}

// A black square in the middle of a 10 by 10 icon; an unfilled frame makes the whole icon count.
const char SquareIcon[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                          "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"none\"/>"
                          "<rect x=\"2\" y=\"2\" width=\"6\" height=\"6\" fill=\"#000000\"/></svg>";

// sizeof counts the array's terminating NUL, so one is subtracted. The icon goes into the default
// factory's singleton, which is where the buttons look images up.
void RegisterSquareIcon() {
    sp::DefaultEmbeddedImageFactory::instance().registerSVGImageFromBinaryData("test_square", SquareIcon,
                                                                               sizeof(SquareIcon) - 1);
}

// Colours drawn with blending may differ from the computed one by rounding.
::testing::AssertionResult Near(juce::Colour expected, juce::Colour actual, int tolerance = 2) {
    // Each of the four channels is checked on its own against the tolerance.
    const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(expected.getRed(), actual.getRed()) && close(expected.getGreen(), actual.getGreen()) &&
        close(expected.getBlue(), actual.getBlue()) && close(expected.getAlpha(), actual.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected.toString() << ", drawn " << actual.toString();
}

// Takes a fresh snapshot for each call, so the pixel reflects the button's current look.
juce::Colour At(juce::Component& c, int x, int y) {
    return Snapshot(c).getPixelAt(x, y);
}

// A button on its own at 60 by 36, whose press toggles its value as the application binds it.
struct ButtonFixture {
    // The empty name and image defaults give a button with no caption and no icon.
    explicit ButtonFixture(const std::string& name = "", const std::string& image = "")
        : model(name, true, image), toggle(model.hitDown.action, [this] {
              // The value is written first and action fires afterwards, so listeners read the new
              // value.
              model.value.value = !model.value.value;
              model.value.action();
          }) {}

    MButton& make() {
        // Any earlier button is destroyed first, and its replacement takes the fixed 60 by 36
        // bounds that the pixel positions in these checks assume.
        button = std::make_unique<MButton>(model);
        button->setBounds(0, 0, 60, 36);
        button->setVisible(true);
        return *button;
    }

    sp::ViewModel::MButton model;
    // Declared after model, so the model's hitDown exists when the connection is made.
    sp::ConnectTo toggle;
    std::unique_ptr<MButton> button;
};

TEST(MButton, StatesAndColoursThroughEnterDownUpLeave) {
    ButtonFixture f;
    MButton& b = f.make();
    const juce::Colour background = Scheme().background;
    const juce::Colour accent = Scheme().accent;
    // Hover while off: the accent brightened by 0.2, at alpha 128, laid over the background.
    const juce::Colour offHover = background.overlaidWith(accent.brighter(0.2f).withAlpha((juce::uint8)128));

    struct Step {
        const char* what;
        std::function<void()> event;
        std::string state;
        juce::Colour inside; // at (6, 18), inside even the pressed shape
        juce::Colour inset;  // at (1, 18), outside the pressed shape only
    };
    // A press turns the value on through the fixture's toggle, and the release does not change it
    // back. While pressed, the shape shrinks, so x 1 shows background; x 6 stays inside the shape.
    const Step steps[] = {
        {"new", [] {}, "off", background, background},
        {"enter", [&] { b.mouseEnter(MouseAt(b, 5, 5)); }, "off_over", offHover, offHover},
        {"down", [&] { b.mouseDown(MouseAt(b, 5, 5)); }, "on", accent, background},
        {"up", [&] { b.mouseUp(MouseAt(b, 5, 5)); }, "on", accent, accent},
        {"leave", [&] { b.mouseExit(MouseAt(b, 5, 5)); }, "on", accent, accent},
        {"enter again", [&] { b.mouseEnter(MouseAt(b, 5, 5)); }, "on_over", accent, accent},
        {"down again", [&] { b.mouseDown(MouseAt(b, 5, 5)); }, "on", accent, background},
        {"up again", [&] { b.mouseUp(MouseAt(b, 5, 5)); }, "off", background, background},
        {"leave again", [&] { b.mouseExit(MouseAt(b, 5, 5)); }, "off", background, background},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.event();
        EXPECT_EQ(b.currentStateName(), s.state);
        EXPECT_TRUE(Near(s.inside, At(b, 6, 18)));
        EXPECT_TRUE(Near(s.inset, At(b, 1, 18)));
    }
    // After the last step the button is off, and its outline covers column 0.
    EXPECT_EQ(At(b, 0, 18), Scheme().foreground) << "an off button is outlined";
}

TEST(MButton, AButtonHiddenWhilePressedDoesNotStayPressed) {
    ButtonFixture f;
    MButton& b = f.make();
    b.mouseDown(MouseAt(b, 5, 5));
    // The shrunken pressed shape leaves x 1 on the background.
    EXPECT_TRUE(Near(Scheme().background, At(b, 1, 18))) << "pressed, the shape is inset";
    b.setVisible(false);
    // The release arrives while the button is hidden.
    b.mouseUp(MouseAt(b, 5, 5));
    b.setVisible(true);
    EXPECT_FALSE(f.model.pressed.value);
    // Once shown again, the button has cleared its pressed flag and has no hits left pending.
    EXPECT_TRUE(f.model.hits.empty());
    EXPECT_EQ(b.currentStateName(), "on") << "the press turned the value on";
    EXPECT_TRUE(Near(Scheme().accent, At(b, 1, 18))) << "released, the shape is whole again";
}

TEST(MButton, AValueChangedOnAnotherThreadReachesTheLookOnTheMessageThread) {
    ButtonFixture f;
    MButton& b = f.make();
    // Changes the value and fires its action off the message thread, then joins before checking.
    std::thread([&] {
        f.model.value.value = true;
        f.model.value.action();
    }).join();
    // The look is updated on the message thread only, so it is unchanged until messages are
    // pumped.
    EXPECT_EQ(b.currentStateName(), "off") << "nothing changes before the message loop runs";
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return b.currentStateName() == "on"; }));
    EXPECT_TRUE(Near(Scheme().accent, At(b, 30, 18)));

    // A second action is posted, then the button is destroyed before the pump delivers it.
    std::thread([&] { f.model.value.action(); }).join();
    f.button.reset();
    tessolvik::test::PumpPendingMessages(); // work posted for a destroyed button does nothing
}

TEST(MButton, TheDisabledLookDarkensTheBackgroundAndDrawsOnlyTheShape) {
    RegisterSquareIcon();
    ButtonFixture f("REC", "test_square");
    MButton& b = f.make();
    b.mouseDown(MouseAt(b, 5, 5));
    // The press and release turn the value on, so the disabled look is compared against an on
    // button.
    b.mouseUp(MouseAt(b, 5, 5));
    ASSERT_EQ(b.currentStateName(), "on");
    const juce::Image enabled = Snapshot(b);

    f.model.enabled.value = false;
    f.model.enabled.action();
    EXPECT_EQ(b.currentStateName(), "disabled");
    const juce::Image disabled = Snapshot(b);
    // The disabled background is the scheme's background darkened by 0.25, seen at the corner.
    EXPECT_TRUE(Near(Scheme().background.darker(0.25f), disabled.getPixelAt(0, 0)));
    for (int x = 2; x < 58; ++x)
        ASSERT_TRUE(Near(Scheme().accent, disabled.getPixelAt(x, 18))) << "no caption or icon, at x " << x;
    int differing = 0;
    for (int x = 2; x < 58; ++x)
        differing += enabled.getPixelAt(x, 18) != disabled.getPixelAt(x, 18);
    EXPECT_GT(differing, 0) << "the enabled button shows its icon and caption there";
}

TEST(MButton, TheIconIsTintedAnewAtEveryColourChange) {
    RegisterSquareIcon();
    ButtonFixture f("", "test_square");
    f.model.style.useCustomColours = true;
    // Colours are given as ARGB hex strings: a dark grey fill, red for the icon while on and green
    // while off.
    f.model.style.colour = "ff303030";
    f.model.style.onTextColour = "ffff0000";
    f.model.style.offTextColour = "ff00ff00";
    MButton& b = f.make();
    const juce::Colour red(0xffff0000), green(0xff00ff00);
    const bool values[] = {false, true, false, true};
    for (const bool on : values) {
        SCOPED_TRACE(on ? "on" : "off");
        f.model.value.value = on;
        f.model.value.action();
        // (30, 18) lies inside the icon's black square, which is tinted exactly, with no blending
        // tolerance.
        EXPECT_EQ(At(b, 30, 18), on ? red : green);
        // x 4 lies beside the icon, where the fill shows: the custom grey while on, the scheme's
        // background while off.
        EXPECT_TRUE(Near(on ? juce::Colour(0xff303030) : Scheme().background, At(b, 4, 18)))
            << "the fill around the icon";
    }
}

TEST(MButton, IconAndCaptionShareTheButton) {
    RegisterSquareIcon();
    // The icon is scaled by the larger ratio of its area to its own size and centred there: in
    // the left square of a captioned button the black square spans 7.2 to 28.8, across the whole
    // button 12 to 48.
    struct Case {
        std::string name;
        int inside, outside;
    };
    // Captioned, the square spans 7.2 to 28.8, so x 18 is inside and x 5 outside. Without a
    // caption it spans 12 to 48: 30 and 45 are inside, while 8 and 50 fall outside on either side.
    const Case cases[] = {{"REC", 18, 5}, {"", 30, 8}, {"", 45, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.inside));
        ButtonFixture f(c.name, "test_square");
        f.model.buttonStyle.shape = sp::ViewModel::MButtonStyle::NoShape;
        // With no shape and no outline, only the icon's ink differs from the background.
        f.model.style.outline = false;
        MButton& b = f.make();
        const juce::Image picture = Snapshot(b);
        EXPECT_EQ(picture.getPixelAt(c.inside, 18), Scheme().foreground);
        EXPECT_EQ(picture.getPixelAt(c.outside, 18), Scheme().background);
    }
}

TEST(MButton, ShapesAndTransparency) {
    struct Case {
        std::uint8_t shape;
        bool transparent;
        juce::uint32 corner;
        juce::uint32 middle;
        juce::uint32 edgeMiddle;
    };
    const juce::uint32 bg = Scheme().background.getARGB(), fg = Scheme().foreground.getARGB();
    const Case cases[] = {
        {sp::ViewModel::MButtonStyle::RoundedRectangle, false, bg, bg, fg},
        {sp::ViewModel::MButtonStyle::Ellipse, false, bg, bg, fg},
        {sp::ViewModel::MButtonStyle::NoShape, false, bg, bg, bg},
        {sp::ViewModel::MButtonStyle::RoundedRectangle, true, 0, 0, fg},
    };
    for (const Case& c : cases) {
        ButtonFixture f;
        f.model.buttonStyle.shape = c.shape;
        f.model.buttonStyle.transparent = c.transparent;
        MButton& b = f.make();
        EXPECT_EQ(b.isOpaque(), !c.transparent);
        const juce::Image picture = Snapshot(b);
        EXPECT_EQ(picture.getPixelAt(0, 0).getARGB(), c.corner);
        EXPECT_EQ(picture.getPixelAt(30, 18).getARGB(), c.middle);
        // The outline at the top edge's midpoint is antialiased, so it gets a wider tolerance of
        // 12.
        EXPECT_TRUE(Near(juce::Colour(c.edgeMiddle), picture.getPixelAt(30, 0), 12)) << "the outline";
    }
}

#ifdef TESSOLVIK_PICTURE_DIR
// Built only when a picture directory is defined; it saves a sheet showing the button's looks side
// by side.
TEST(MButton, PictureOfTheStates) {
    RegisterSquareIcon();
    struct Look {
        const char* caption;
        const char* image;
        std::uint8_t shape;
        std::function<void(MButton&, sp::ViewModel::MButton&)> setUp;
    };
    const auto none = [](MButton&, sp::ViewModel::MButton&) {};
    const auto hover = [](MButton& b, sp::ViewModel::MButton&) { b.mouseEnter(MouseAt(b, 5, 5)); };
    const auto pressed = [](MButton& b, sp::ViewModel::MButton&) { b.mouseDown(MouseAt(b, 5, 5)); };
    const auto on = [](MButton&, sp::ViewModel::MButton& m) {
        m.value.value = true;
        m.value.action();
    };
    const auto onHover = [&](MButton& b, sp::ViewModel::MButton& m) {
        on(b, m);
        hover(b, m);
    };
    const auto disabled = [](MButton&, sp::ViewModel::MButton& m) {
        m.enabled.value = false;
        m.enabled.action();
    };
    const Look looks[] = {
        {"OFF", "", 1, none},
        {"HOVER", "", 1, hover},
        {"PRESS", "", 1, pressed},
        {"ON", "", 1, on},
        {"ON HOV", "", 1, onHover},
        {"DISABLED", "", 1, disabled},
        {"", "test_square", 2, none},
        {"", "test_square", 2, on},
        {"REC", "test_square", 1, none},
        {"REC", "test_square", 1, on},
        {"NONE", "", 0, none},
    };
    const int w = 72, h = 36, gap = 6;
    const int count = static_cast<int>(std::size(looks));
    // 11 looks at 72 + 6 px each, plus a final gap, give a sheet 864 by 48; the last argument
    // clears the image first.
    juce::Image sheet(juce::Image::ARGB, count * (w + gap) + gap, h + 2 * gap, true);
    {
        // The block ends this Graphics context before the sheet is saved.
        juce::Graphics g(sheet);
        g.fillAll(juce::Colours::grey);
        for (int i = 0; i < count; ++i) {
            // Each look gets its own fixture and button, destroyed after its snapshot is drawn.
            ButtonFixture f(looks[i].caption, looks[i].image);
            f.model.buttonStyle.shape = looks[i].shape;
            MButton& b = f.make();
            b.setSize(w, h);
            looks[i].setUp(b, f.model);
            // Look i starts at gap + i * 78 px, leaving a 6 px grey gap between looks.
            g.drawImageAt(Snapshot(b), gap + i * (w + gap), gap);
        }
    }
    const juce::File file = tessolvik::test::SavePicture(sheet, TESSOLVIK_PICTURE_DIR, "mbutton_states");
    EXPECT_TRUE(file.existsAsFile());
}
#endif

} // namespace
