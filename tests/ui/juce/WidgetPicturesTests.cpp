// Draws every widget kind in its states and writes the pictures into the build folder
// (pictures/), for a reader to look at.

#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/CommonJUCEWidgets.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using AbstractUI::ViewBase;

// Widgets on the window background, each with a caption above it.
class Board {
public:
    // The root paints the window background over its whole frame. The bridge wraps the root, so a
    // snapshot of the bridge draws the background and every placed view.
    Board(int width, int height) : _width(width), _height(height) {
        AbstractUI::JUCEImplementation implementation;
        implementation.fnPaint = [](juce::Component&, juce::Graphics& g) {
            g.fillAll(AbstractUI::ColorScheme::instance().background);
        };
        _root.setImplementationContext(implementation);
        _root.setFrame({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
        _bridge = std::make_unique<AbstractUI::AbstractUIComponent>(&_root);
    }

    // The caption sits 16 points above the widget: it is 14 high and 40 wider than the widget, so
    // short widgets still show their whole caption. std::list keeps each element at one address
    // while more are appended, so references already handed to a label or to the root stay valid.
    void place(ViewBase& view, const std::string& caption, float x, float y, float w, float h) {
        auto& model = _captionModels.emplace_back(caption, 11.0f, 0, 2);
        auto& label = _captions.emplace_back(model);
        _root.addSubViewBase(label);
        label.setFrame({x, y - 16.0f, w + 40.0f, 14.0f});
        _root.addSubViewBase(view);
        view.setFrame({x, y, w, h});
    }

    // Writes the board at twice its size; true when the file is there.
    bool save(const std::string& name) {
        // A snapshot at scale 2 makes a picture twice the board's size, and the two checks below
        // confirm that.
        const juce::Image picture = tessolvik::test::Snapshot(*_bridge, 2.0f);
        EXPECT_EQ(picture.getWidth(), 2 * _width);
        EXPECT_EQ(picture.getHeight(), 2 * _height);
        // The result is whether the saved file exists afterwards.
        return tessolvik::test::SavePicture(picture, TESSOLVIK_PICTURE_DIR, name).existsAsFile();
    }

private:
    int _width, _height;
    // _root is declared before _bridge, so the bridge is destroyed first, while the root it wraps
    // still exists.
    ViewBase _root;
    std::unique_ptr<AbstractUI::AbstractUIComponent> _bridge;
    // The models are declared before the captions, so each caption label is destroyed before the
    // model it was built from.
    std::list<AbstractUI::ViewModel::Label> _captionModels;
    std::list<AbstractUI::View::Label> _captions;
};

TEST(WidgetPictures, LinesAndLabels) {
    // The widgets are declared after the board, so they are destroyed before it.
    Board board(360, 150);
    AbstractUI::View::HLine h;
    AbstractUI::View::VLine v;
    board.place(h, "HLine", 10, 30, 150, 9);
    board.place(v, "VLine", 200, 30, 9, 100);
    AbstractUI::ViewModel::Label left("left, top", 14.0f, 0, 0), centred("centred", 14.0f, 1, 1),
        mono("mono 0123", 14.0f, 2, 2, true);
    AbstractUI::View::Label a(left), b(centred), c(mono);
    board.place(a, "Label 0/0", 10, 70, 150, 24);
    board.place(b, "Label 1/1", 10, 115, 150, 24);
    board.place(c, "Label 2/2 mono", 230, 115, 120, 24);
    EXPECT_TRUE(board.save("lines-and-labels"));
}

TEST(WidgetPictures, NSwitch) {
    const struct {
        const char* caption;
        std::vector<std::string> options;
        std::uint64_t value;
        bool enabled, doubleOutline;
        float x, y, w;
    } cases[] = {
        {"enabled, value 0", {"10 s", "60 s", "600 s"}, 0, true, false, 10, 25, 180},
        {"enabled, value 2", {"10 s", "60 s", "600 s"}, 2, true, false, 10, 75, 180},
        {"disabled, value 1", {"10 s", "60 s", "600 s"}, 1, false, false, 10, 125, 180},
        {"double outline", {"HEX", "LIST"}, 0, true, true, 200, 25, 90},
    };
    Board board(300, 170);
    // Each model gets its value, enabled flag and outline before its view is built from it. The
    // models list is declared first, so it outlives the views.
    std::list<AbstractUI::ViewModel::NSwitch> models;
    std::list<AbstractUI::View::NSwitch> views;
    for (const auto& c : cases) {
        AbstractUI::ViewModel::NSwitch& model = models.emplace_back(c.options);
        model.value = c.value;
        model.enabled = c.enabled;
        model.doubleOutline = c.doubleOutline;
        board.place(views.emplace_back(model), c.caption, c.x, c.y, c.w, 26);
    }
    EXPECT_TRUE(board.save("nswitch"));
}

TEST(WidgetPictures, IndexedOptionValue) {
    Board board(300, 230);
    AbstractUI::ViewModel::IndexedOptionValue chosen("Buffer"), none("Output");
    chosen.options = none.options = {"10 s", "60 s", "600 s", "3600 s"};
    chosen.rowHeight = none.rowHeight = 30;
    chosen.selected = 1;
    AbstractUI::View::IndexedOptionValue a(chosen), b(none);
    board.place(a, "selected 1", 10, 25, 130, 195);
    board.place(b, "no selection", 160, 25, 130, 195);
    EXPECT_TRUE(board.save("indexed-option-value"));
}

TEST(WidgetPictures, Sliders) {
    Board board(420, 200);
    std::list<AbstractUI::ViewModel::Slider> models;
    std::list<AbstractUI::View::Slider> views;
    // The lambda returns a reference_wrapper to the model, so a caller can set more fields after
    // the slider is placed. That needs .get() when chaining, or a plain reference when binding to
    // a name.
    const auto slider = [&](const std::string& caption, float v, float x, float y, float w, float h) {
        AbstractUI::ViewModel::Slider& model = models.emplace_back();
        model.normalised = v;
        model.name = "120.00 BPM";
        views.emplace_back(model);
        board.place(views.back(), caption, x, y, w, h);
        return std::ref(model);
    };
    slider("horizontal 0.3", 0.3f, 10, 25, 150, 24);
    slider("horizontal 0.8", 0.8f, 10, 75, 150, 24).get().compressHits = true;
    AbstractUI::ViewModel::Slider& disabled = slider("disabled 0.6", 0.6f, 10, 125, 150, 24);
    disabled.enabled = false;
    AbstractUI::ViewModel::Slider& dim = slider("dim, custom 0.5", 0.5f, 10, 170, 150, 24);
    dim.dim = true;
    dim.useCustomColour = true;
    dim.colour = "0xFF00A0FF";
    slider("vertical 0.7", 0.7f, 190, 25, 30, 160);
    slider("bipolar 0.8", 0.8f, 260, 25, 40, 160).get().bipolar = true;
    slider("bipolar 0.2", 0.2f, 330, 25, 40, 160).get().bipolar = true;
    // models.back() is the last slider made, the "bipolar 0.2" one.
    AbstractUI::ViewModel::Slider& automated = models.back();
    automated.showAutomation.value = true;
    // t = i/127 runs from 0 to 1 when there are 128 points. 6.283 is close to 2π, so the curve
    // makes about one period between 0.1 and 0.9.
    for (std::size_t i = 0; i < automated.automation.points.size(); ++i) {
        const float t = static_cast<float>(i) / 127.0f;
        automated.automation.points[i] = {t, 0.5f + 0.4f * std::sin(t * 6.283f)};
    }
    EXPECT_TRUE(board.save("sliders"));
}

TEST(WidgetPictures, SliderWithTextInput) {
    Board board(360, 80);
    AbstractUI::ViewModel::Slider tempoA, tempoB;
    for (AbstractUI::ViewModel::Slider* m : {&tempoA, &tempoB}) {
        m->minimum = 40.0f;
        m->maximum = 320.0f;
        // 120 BPM in a range of 40 to 320 gives (120 - 40) / 280, about 0.286.
        m->normalised = (120.0f - 40.0f) / 280.0f;
        m->name = "120.00 BPM";
    }
    sp::ViewModel::MButton buttonA("set", false, ""), buttonB("set", false, "");
    AbstractUI::View::SliderWithTextInput slider(tempoA, buttonA), field(tempoB, buttonB);
    board.place(slider, "slider shown", 10, 30, 160, 24);
    board.place(field, "text field shown", 190, 30, 160, 24);
    // Firing the second button's hitDown is what this test relies on to show the text field in
    // place of the slider.
    buttonB.hitDown.action();
    // The text field is a JUCE editor: it takes its colours from the default look-and-feel, as in
    // the plug-in's window.
    juce::LookAndFeel::setDefaultLookAndFeel(&AbstractUI::DefaultCommonLookAndFeel());
    EXPECT_TRUE(board.save("slider-with-text-input"));
    // Resetting to nullptr keeps this look-and-feel from reaching later tests.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
