#pragma once

// A product window over its own view model, drawn without a display, with ways to find the
// widgets of a view-model member where the window shows them and to press them.

#include "pianoroll/juce/V_MIDI.h"
#include "plugin/ViewModel.h"
#include "plugin/juce/Application1.h"
#include "plugin/juce/ProductWindow.h"
#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"
#include "ui/juce/V2_Widgets.h"
#include "ui/juce/V_DraggableFileView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowtest {

// The part of a component that shows inside the window: its bounds cut by every ancestor's, empty
// when it or an ancestor is hidden.
inline juce::Rectangle<int> ShownArea(juce::Component& window, juce::Component& c) {
    juce::Rectangle<int> area = window.getLocalArea(&c, c.getLocalBounds());
    for (juce::Component* p = &c; p != nullptr && p != &window; p = p->getParentComponent()) {
        if (!p->isVisible())
            return {};
        if (juce::Component* parent = p->getParentComponent())
            area = area.getIntersection(window.getLocalArea(parent, parent->getLocalBounds()));
    }
    return area;
}

// Every component under root, depth first.
inline void ForEachComponent(juce::Component& root, const std::function<void(juce::Component&)>& fn) {
    for (juce::Component* child : root.getChildren()) {
        fn(*child);
        ForEachComponent(*child, fn);
    }
}

// The areas in which the window shows buttons of this model, in tree order; hidden copies left out.
inline std::vector<juce::Rectangle<int>>
ShownButtonAreas(juce::Component& window, const sp::ViewModel::CommonWidgetInteraction& model) {
    std::vector<juce::Rectangle<int>> areas;
    ForEachComponent(window, [&](juce::Component& c) {
        auto* widget = dynamic_cast<sp::View::ViewBaseV2*>(&c);
        if (widget != nullptr && &widget->getModel() == &model) {
            const juce::Rectangle<int> area = ShownArea(window, c);
            if (!area.isEmpty())
                areas.push_back(area);
        }
    });
    return areas;
}

// A press and release at a point of the window, delivered to the component the point hits.
inline juce::Component* ClickAt(juce::Component& window, juce::Point<int> point) {
    juce::Component* target = window.getComponentAt(point);
    if (target == nullptr || target == &window)
        return nullptr;
    const juce::Point<int> local = target->getLocalPoint(&window, point);
    target->mouseDown(tessolvik::test::MouseAt(*target, local.x, local.y));
    target->mouseUp(tessolvik::test::MouseAt(*target, local.x, local.y));
    return target;
}

// The viewports of the window that show; one per shown log.
inline std::vector<juce::Viewport*> ShownViewports(juce::Component& window) {
    std::vector<juce::Viewport*> found;
    ForEachComponent(window, [&](juce::Component& c) {
        if (auto* viewport = dynamic_cast<juce::Viewport*>(&c))
            if (!ShownArea(window, c).isEmpty())
                found.push_back(viewport);
    });
    return found;
}

// Event lines as the log writes them, each with its time.
inline std::string EventLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i / 10) + "." + std::to_string(i % 10) +
                "00s NOTE: [CH: 1] 60 VEL: 100/0 [LEN: 0.100s]\n";
    return text;
}

// The log text as the log writes it: top left, with the height it estimates from the count.
inline void ShowLogText(tessolvik::ViewModel::OneView& m, const std::string& text, int elements) {
    m.midiMonitor.label.text = text;
    m.midiMonitor.label.horizontalAlignment = AbstractUI::ViewModel::Label::Start;
    m.midiMonitor.label.verticalAlignment = AbstractUI::ViewModel::Label::Start;
    m.midiMonitor.scroll.height = sp::LayoutValue::Pixels(static_cast<float>(elements + 1) * 20.0f);
}

// Scrolls every shown log to its end.
inline void ScrollLogsToEnd(juce::Component& window) {
    for (juce::Viewport* viewport : ShownViewports(window))
        if (juce::Component* content = viewport->getViewedComponent())
            viewport->setViewPosition(0, content->getHeight());
}

// A window over its own view model as the plug-in builds it: no standalone devices.
struct Window {
    explicit Window(int width, int height,
                    const std::function<void(tessolvik::ViewModel::OneView&)>& prepare = {}) {
        model.standaloneMode = false;
        if (prepare)
            prepare(model);
        window = std::make_unique<tessolvik::View::ProductWindow>(model);
        window->setSize(width, height);
        window->setVisible(true);
    }

    juce::Image picture() { return tessolvik::test::Snapshot(*window); }

    tessolvik::ViewModel::OneView model;
    std::unique_ptr<tessolvik::View::ProductWindow> window;
};

inline void Save(const juce::Image& image, const std::string& name) {
#ifdef TESSOLVIK_PICTURE_DIR
    tessolvik::test::SavePicture(image, TESSOLVIK_PICTURE_DIR, name);
#else
    (void)image, (void)name;
#endif
}

// Every widget model of the window that takes presses, by the name a table calls it.
struct Member {
    std::string name;
    sp::ViewModel::CommonWidgetInteraction* model;
};

inline std::vector<Member> Members(tessolvik::ViewModel::OneView& v) {
    sp::ViewModel::PianoRollGridSetup& g = v.gridSetup;
    std::vector<Member> members = {
        {"displayPlus", &v.displayPlusButton},
        {"notes", &v.notesButton},
        {"controlChange", &v.controlChangeButton},
        {"polyAftertouch", &v.polyAftertouchButton},
        {"programChange", &v.programChangeButton},
        {"aftertouch", &v.aftertouchButton},
        {"pitchBend", &v.pitchBendButton},
        {"systemCommon", &v.systemCommonButton},
        {"realtime", &v.realtimeButton},
        {"sysEx", &v.sysExButton},
        {"allFilters", &v.allFiltersButton},
        {"allChannels", &v.allChannelsButton},
        {"setup", &v.setupButton},
        {"pianoRoll", &v.pianoRoll},
        {"pianoRollOverview", &v.pianoRollOverview},
        {"select", &v.selectButton},
        {"clear", &v.clearButton},
        {"pause", &v.pauseButton},
        {"wait", &v.waitButton},
        {"pauseSmall", &v.pauseSmallButton},
        {"clearSmall", &v.clearSmallButton},
        {"log", &v.logButton},
        {"deleteBuffer", &v.deleteBufferButton},
        {"file", &v.fileButton},
        {"dragFile", &v.dragFile},
        {"newBuffer", &v.newBufferButton},
        {"bufferLength10", &v.bufferLength10Button},
        {"bufferLength60", &v.bufferLength60Button},
        {"bufferLength600", &v.bufferLength600Button},
        {"colorMode", &v.colorModeButton},
        {"resizeNotes", &v.resizeNotesButton},
        {"openManual", &v.openManualButton},
        {"morv", &v.morvButton},
        {"grid.time", &g.timeModeButton},
        {"grid.beats", &g.beatsModeButton},
        {"grid.hostSync", &g.hostSyncButton},
        {"grid.hostTempo", &g.hostTempoButton},
        {"grid.tempoSet", &g.tempoSetButton},
        {"grid.tap", &g.tapButton},
        {"grid.triplet", &g.tripletButton},
        {"grid.minus", &g.subdivisionMinusButton},
        {"grid.plus", &g.subdivisionPlusButton},
        {"grid.snapGrid", &g.snapGridButton},
        {"grid.snapObjects", &g.snapObjectsButton},
    };
    for (std::size_t i = 0; i < v.channelButtons.size(); ++i)
        members.push_back({"channel" + std::to_string(i + 1), &v.channelButtons[i]});
    return members;
}

inline sp::ViewModel::CommonWidgetInteraction& MemberNamed(tessolvik::ViewModel::OneView& v,
                                                           const std::string& name) {
    for (const Member& m : Members(v))
        if (m.name == name)
            return *m.model;
    throw std::invalid_argument("no member " + name);
}

} // namespace windowtest
