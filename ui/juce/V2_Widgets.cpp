/*
 * Implements MButton, a toggle button that paints itself from its model in one of two ways: with a
 * fixed state name chosen from the value, hover and press, or with the timed automaton of
 * AutomatonText, whose running transitions are named origin_target and painted as a fade. Hit and
 * hover actions of the model either set the fixed state or feed symbols to the automaton. The
 * model's value is copied on whatever thread writes it and reaches painting only through a
 * coalesced hop to the message thread. Every state name, steady or transitional, maps to one of a
 * few paint functions that all end in _paintCommon.
 */
#include "ui/juce/V2_Widgets.h"

#include "automata/MediaAutomataTimer.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/EmbeddedImageFactory.h"
#include "ui/juce/MessageThread.h"

#include <algorithm>

namespace sp {
namespace View {

const char* const MButton::AutomatonText = "\n"
                                           "%initial = off;\n"
                                           "%verify;\n"
                                           "click = off >-0.1-> on : switch_on;\n"
                                           "click = on >-0.1-> off : switch_off;\n"
                                           "enter = off >-0.1-> off_over : _;\n"
                                           "leave = off_over >-0.1-> off : _;\n"
                                           "enter = on >-0.1-> on_over : _;\n"
                                           "leave = on_over >-0.1-> on : _;\n"
                                           "click = off_over >-0.1-> on : switch_on;\n"
                                           "click = on_over >-0.1-> off : switch_off;\n"
                                           "up = on >-0-> on : _;\n";

namespace {

const AbstractUI::ColorScheme& Scheme() {
    return AbstractUI::ColorScheme::instance();
}

// The automaton's way of changing state: a running transition is sent back, and the symbol is
// performed once the automaton rests.
void PerformWhenResting(TimedDFA& automaton, const char* symbol) {
    // Sending a running transition back is done first; a symbol is then performed only if the
    // automaton's fraction is zero at that point.
    automaton.performCancel();
    if (automaton.getFraction() == 0.0f)
        automaton.perform(symbol);
}

} // namespace

MButton::MButton(ViewModel::MButton& model)
    : ViewBaseV2(model),
      _buttonModel(model),
      _latestValue(model.value.value),
      _value(model.value.value),
      _followValue([this] {
          // The value painted is the latest one written, however many writes happened before the
          // hop ran.
          _value = _latestValue;
          if (_useFixedState)
              _showSteadyState();
          else
              repaint();
      }),
      action_hitDown(model.hitDown.action,
                     [this] {
                         if (!_useFixedState)
                             return PerformWhenResting(getAnimation().automaton, "click");
                         // In fixed mode a held press always looks on, whatever the value; the
                         // release below restores the look from the value.
                         _fixedState = "on";
                         repaint();
                     }),
      action_hitUp(model.hitUp.action,
                   [this] {
                       if (!_useFixedState)
                           return PerformWhenResting(getAnimation().automaton, "up");
                       // Release sets plain on or off even while hovered; the hover variant
                       // returns with the next hover change.
                       _fixedState = _value ? "on" : "off";
                       repaint();
                   }),
      action_viewHover(model.hover.action,
                       [this] {
                           if (!_useFixedState)
                               return PerformWhenResting(getAnimation().automaton,
                                                         _buttonModel.hover.value ? "enter" : "leave");
                           _showSteadyState();
                       }),
      // The value may change on any thread; the look follows on the message thread.
      update_value(model.value.action,
                   [this] {
                       _latestValue = _buttonModel.value.value;
                       _followValue.request();
                   }),
      update_visible(model.visible.action, [this] { repaint(); }),
      _repaintTransition([this] { repaint(); }) {
    if (!_buttonModel.image.empty())
        _image = DefaultEmbeddedImageFactory::instance().makeDrawable(_buttonModel.image);
    // Paints are cached in an image, so a repaint is needed for each change of look.
    setBufferedToImage(true);
    _fixedState = "off";
    // Opaque only when _paintCommon fills the background, which covers the whole component and one
    // pixel beyond.
    setOpaque(!_buttonModel.buttonStyle.transparent);
    // Written into the model too, so the model's animation text and the running automaton describe
    // the same states.
    _buttonModel.animation.value = AutomatonText;
    getAnimation().fromString(AutomatonText);

    const juce::Colour brightAccent = Scheme().accent.brighter(0.2f);
    const auto off = [this](juce::Graphics& g) {
        // The off name can coexist with a true value, for example when the value changed without a
        // click; the value then decides the fill.
        _colour = _value ? _onColour() : juce::Colours::transparentBlack;
        _paintCommon(g);
    };
    const auto on = [this](juce::Graphics& g) {
        _colour = _onColour();
        _paintCommon(g);
    };
    const auto offToOn = [this](juce::Graphics& g) { _paintOffToOn(g); };
    const auto onToOff = [this](juce::Graphics& g) { _paintOnToOff(g); };
    addPaintState("off", off);
    addPaintState("on", on);
    // on_on is the zero-time transition of up in the on state.
    addPaintState("on_on", on);
    addPaintState("off_on", offToOn);
    addPaintState("on_off", onToOff);
    // Entering hover counts as brightening and leaving it as fading, so the over transitions reuse
    // the on and off fades.
    addPaintState("off_off_over", offToOn);
    addPaintState("off_over_off", onToOff);
    addPaintState("on_on_over", offToOn);
    addPaintState("on_over_on", onToOff);
    addPaintState("on_over_off", onToOff);
    addPaintState("off_over_on", offToOn);
    addPaintState("off_over", [this, brightAccent](juce::Graphics& g) {
        // Hovering an off button shows the brightened accent at alpha 128 of 255, about half
        // opacity.
        _colour = _value ? Scheme().accent : brightAccent.withAlpha(static_cast<juce::uint8>(128));
        _paintCommon(g);
    });
    addPaintState("on_over", [this, brightAccent](juce::Graphics& g) {
        _colour = _value ? Scheme().accent : brightAccent;
        _paintCommon(g);
    });
    // The disabled look draws only the background and the shape with the last chosen fill colour.
    addPaintState("disabled", [this](juce::Graphics& g) { _paintCommon(g); });

    // Only an automaton-painted button needs repainting while its transitions run.
    if (!_useFixedState) {
        SharedAnimationController::instance().addCallback(this, [this] {
            // Small fractions are skipped, so a resting automaton does not repaint on every tick.
            if (getAnimation().automaton.getFraction() > 0.01f)
                _repaintTransition.request();
        });
    }
}

MButton::~MButton() {
    SharedAnimationController::instance().removeCallback(this);
}

void MButton::_showSteadyState() {
    const bool on = _value;
    // Hover is read from the model at the time of the call, so this is also what a value change
    // shows.
    if (_buttonModel.hover.value)
        _fixedState = on ? "on_over" : "off_over";
    else
        _fixedState = on ? "on" : "off";
    repaint();
}

juce::Colour MButton::_onColour() {
    if (_buttonModel.style.useCustomColours)
        return _customColour.get(_buttonModel.style.colour);
    return Scheme().accent;
}

juce::Colour MButton::_foregroundColour() {
    const ViewModel::CommonWidgetStyle& style = _buttonModel.style;
    if (style.useCustomColours)
        return _value ? _onTextColour.get(style.onTextColour) : _offTextColour.get(style.offTextColour);
    return Scheme().foreground;
}

void MButton::_paintOffToOn(juce::Graphics& g) {
    // A full transition reaches only a fifth of the target colour: fraction 0.5 gives 0.1.
    _paintTransition(g, static_cast<double>(getAnimation().automaton.getFraction()) * 0.2);
}

void MButton::_paintOnToOff(juce::Graphics& g) {
    // The mirror of _paintOffToOn: fraction 0 gives 0.2 and fraction 1 gives 0.
    _paintTransition(g, (1.0 - static_cast<double>(getAnimation().automaton.getFraction())) * 0.2);
}

void MButton::_paintTransition(juce::Graphics& g, double proportion) {
    const std::string& custom = _buttonModel.style.colour;
    const juce::Colour target = custom.empty() ? Scheme().accent : _customColour.get(custom);
    _colour = juce::Colours::transparentBlack.interpolatedWith(target, static_cast<float>(proportion));
    // An on value paints the accent directly and overrides the fade.
    if (_value)
        _colour = Scheme().accent;
    _paintCommon(g);
}

void MButton::_paintCommon(juce::Graphics& g) {
    const AbstractUI::ColorScheme& scheme = Scheme();
    const ViewModel::CommonWidgetStyle& style = _buttonModel.style;
    const std::uint8_t shape = _buttonModel.buttonStyle.shape;
    const bool enabled = _buttonModel.enabled.value;
    const int w = getWidth();
    const int h = getHeight();

    if (!_buttonModel.buttonStyle.transparent) {
        g.setColour(enabled ? scheme.background : scheme.background.darker(0.25f));
        // Filled one pixel beyond each edge, so no unpainted rim is left around the shape.
        g.fillRect(-1, -1, std::max(w + 2, 0), std::max(h + 2, 0));
    }
    g.setColour(_colour);
    juce::Rectangle<int> shapeArea(0, 0, w, h);
    if (_buttonModel.pressed.value)
        shapeArea = {2, 2, std::max(w - 4, 0), std::max(h - 4, 0)};
    // Half-pixel offset and one pixel less width and height, so the shape's edge sits on pixel
    // centres: the pressed 96 by 36 becomes 95 by 35 at (2.5, 2.5).
    const juce::Rectangle<float> shapeRect(static_cast<float>(shapeArea.getX()) + 0.5f,
                                           static_cast<float>(shapeArea.getY()) + 0.5f,
                                           static_cast<float>(std::max(shapeArea.getWidth() - 1, 0)),
                                           static_cast<float>(std::max(shapeArea.getHeight() - 1, 0)));
    // Any other shape value draws no fill.
    if (shape == ViewModel::MButtonStyle::RoundedRectangle)
        g.fillRoundedRectangle(shapeRect, scheme.cornerRadius);
    else if (shape == ViewModel::MButtonStyle::Ellipse)
        g.fillEllipse(shapeRect);
    // A disabled button shows neither caption, outline nor icon.
    if (!enabled)
        return;

    const juce::Colour foreground = _foregroundColour();
    const bool hasName = !_buttonModel.name.empty();
    if (hasName) {
        g.setColour(foreground);
        // A font size of 0 in the style means the scheme's size.
        g.setFont(_font.get(style.fontSize != 0.0f ? style.fontSize : static_cast<float>(scheme.fontSize)));
        // With an icon the caption moves right of a square as tall as the button: 100 by 40 leaves
        // 60 by 40 from x 40.
        const juce::Rectangle<int> textArea = _image != nullptr
                                                  ? juce::Rectangle<int>(h, 0, std::max(w - h, 0), h)
                                                  : juce::Rectangle<int>(0, 0, w, h);
        g.drawText(_name.get(_buttonModel.name), textArea, juce::Justification::centred, true);
    }

    // The outline marks only an off button, drawn over the whole bounds even while pressed.
    if (!_value && style.outline) {
        g.setColour(style.useCustomColours ? _offTextColour.get(style.offTextColour) : scheme.foreground);
        const juce::Rectangle<float> outline(0.5f, 0.5f, static_cast<float>(std::max(w - 1, 0)),
                                             static_cast<float>(std::max(h - 1, 0)));
        if (shape == ViewModel::MButtonStyle::RoundedRectangle)
            g.drawRoundedRectangle(outline, scheme.cornerRadius, 1.0f);
        else if (shape == ViewModel::MButtonStyle::Ellipse)
            g.drawEllipse(outline, 1.0f);
    }

    if (_image != nullptr)
        _paintIcon(g, foreground,
                   hasName ? juce::Rectangle<int>(0, 0, h, h) : juce::Rectangle<int>(0, 0, w, h));
}

void MButton::_paintIcon(juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> area) {
    // Re-tints only when the colour differs from the last tint, so repeated paints reuse the
    // tinted copy.
    if (!_tint || *_tint != colour) {
        _tintedImage = _image->createCopy();
        _tintedImage->replaceColour(juce::Colours::black, colour);
        _tint = colour;
    }
    _tintedImage->drawWithin(g, area.toFloat(),
                             juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination,
                             1.0f);
}

} // namespace View
} // namespace sp
