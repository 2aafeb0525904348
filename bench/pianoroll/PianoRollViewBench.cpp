// Drawing the piano roll on the message thread: one frame of the whole 932 by 430 view (grid
// and element layers) into an image, drawn anew and copied from the kept picture, and one refresh (the copy
// of a newly published display buffer and the note paths rebuilt from it), for a full 600-second capture of
// 100,000 elements. The view must be showing to draw, so it is put on the desktop: run under a display (a
// virtual one will do).

#include "pianoroll/DisplayBufferConversion.h"
#include "pianoroll/juce/V_MIDI.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace sp;
using namespace sp::MIDI;

constexpr std::int32_t ElementCount = 100000;
constexpr std::int32_t SampleRate = 44100;
constexpr std::int32_t LengthSamples = 600 * SampleRate;

template <typename Message>
MixedElement Channel(const Message& message, std::int32_t time, std::int32_t length = -1) {
    return {AnyMessageVariant::Of(message), {time}, length, 0};
}

/// 100,000 elements spread evenly over 600 seconds: 40% notes on all 16 channels (0.05 to 0.9
/// seconds long), 35% changes of 8 controllers, 10% pitch bend, 5% channel and 5% polyphonic
/// aftertouch, 5% system messages (clock, tune request, SysEx); and 16 notes still sounding.
PianoRollDisplayBuffer FullCapture() {
    LiveStreamTuple stream;
    NonChannelMessageTuple other;
    const std::uint8_t controllers[] = {1, 7, 10, 11, 64, 71, 74, 91};
    const std::int32_t spacing = LengthSamples / ElementCount;
    for (std::int32_t i = 0; i < ElementCount; ++i) {
        const std::int32_t t = i * spacing;
        const auto channel = static_cast<std::uint8_t>((i / 20) % 16 + 1);
        const auto wave = static_cast<std::uint8_t>(64 + 63 * std::sin(static_cast<double>(i) * 0.001));
        const int kind = i % 20;
        if (kind < 8) {
            const auto pitch = static_cast<std::uint8_t>(36 + (i * 7) % 60);
            const auto velocity = static_cast<std::uint8_t>(40 + i % 88);
            stream.filteredStream.push_back(
                Channel(FullNote(channel, pitch, velocity, 64), t, 2205 + (i * 131) % 37485));
        } else if (kind < 15) {
            stream.filteredStream.push_back(
                Channel(ControlChange(channel % 4 + 1, controllers[i % 8], wave), t));
        } else if (kind < 17) {
            stream.filteredStream.push_back(Channel(PitchBend(2, static_cast<std::uint16_t>(wave * 128)), t));
        } else if (kind == 17) {
            stream.filteredStream.push_back(Channel(AfterTouch(1, wave), t));
        } else if (kind == 18) {
            stream.filteredStream.push_back(
                Channel(PolyAftertouch(1, static_cast<std::uint8_t>(60 + i % 12), wave), t));
        } else if (i % 3 == 0) {
            other.realtime.push_back({RealtimeMessageVariant::Of(RealtimeTimingClock{}), {t}, 0});
        } else if (i % 3 == 1) {
            other.systemCommon.push_back({SystemCommonMessageVariant::Of(TuneRequest{}), {t}, 0});
        } else {
            other.rawSysEx.push_back({RawSysExMessage({0xF0, 0x7E, 0xF7}), {t}, 0});
        }
    }
    for (std::uint8_t k = 0; k < 16; ++k)
        stream.activeNotes.push_back(
            {NoteOn(static_cast<std::uint8_t>(k + 1), static_cast<std::uint8_t>(40 + 3 * k), 100),
             {LengthSamples - 44100 * (k + 1)},
             0});
    PianoRollDisplayBuffer buffer;
    TimeSetup timeSetup;
    timeSetup.sampleRate = SampleRate;
    ConvertToPianoRollDisplayBuffer(buffer, stream, {0, LengthSamples}, timeSetup, other);
    return buffer;
}

/// One piano roll view of 932 by 430 on the desktop, over data showing the full capture.
struct Scene {
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    PianoRollDisplayBuffer capture = FullCapture();
    std::unique_ptr<View::PianoRoll> view;
    juce::Image frame{juce::Image::ARGB, 932, 430, true};

    Scene() {
        data.lengthSeconds.store(600.0f);
        data.originPosition.store(200.0f);
        viewModel.data = &data;
        viewModel.localGridSetup.baseGridDivision.store(10);
        viewModel.localGridSetup.baseGridSubdivision.store(2);
        view = std::make_unique<View::PianoRoll>(viewModel);
        view->setSize(932, 430);
        view->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        view->setVisible(true);
        publish();
        view->refresh();
    }

    void publish() { data.displayBuffer.store(capture); }

    void paint() {
        juce::Graphics g(frame);
        view->paintEntireComponent(g, false);
    }
};

// Made in main, inside JUCE's lifetime.
Scene* theScene = nullptr;

Scene& TheScene() {
    return *theScene;
}

enum Parts { Notes = 1, Lanes = 2, Markers = 4, Everything = 7 };

// Shows the parts besides the grid (Parts), with notes coloured by channel or in the accent.
void ShowParts(Scene& scene, bool channelColours, std::int64_t parts) {
    PianoRollData::Setup& setup = scene.data.setup;
    setup.colorMode.store(channelColours);
    setup.showNotes.store((parts & Notes) != 0);
    for (std::atomic<bool>* lane :
         {&setup.showCC, &setup.showPolyAT, &setup.showPC, &setup.showAT, &setup.showPB})
        lane->store((parts & Lanes) != 0);
    for (std::atomic<bool>* row : {&setup.showSC, &setup.showRT, &setup.showSX})
        row->store((parts & Markers) != 0);
    scene.view->refresh();
    scene.paint(); // label images made once
}

// One frame of the whole view that draws the element layer anew, as after new data. Arguments:
// 1 for notes coloured by channel, 0 for the accent; the parts shown besides the grid (Parts),
// to see what each costs.
void PaintFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    ShowParts(scene, state.range(0) != 0, state.range(1));
    const std::size_t rendersBefore = scene.view->elementsComponent.pictureRenders;
    // The pointer's x while not pressed changes no pixel, but the kept picture depends on it.
    float& pointerX = scene.viewModel.hitChange.value.x;
    for (auto _ : state) {
        pointerX = pointerX == 0.25f ? 0.75f : 0.25f;
        scene.paint();
        benchmark::DoNotOptimize(scene.frame.getPixelAt(0, 0));
    }
    state.counters["notes"] = static_cast<double>(scene.view->shownBuffer.notes.size());
    state.counters["colours"] = static_cast<double>(scene.view->drawProxy.elements.size());
    state.counters["drawn"] =
        static_cast<double>(scene.view->elementsComponent.pictureRenders - rendersBefore) /
        static_cast<double>(state.iterations());
}

BENCHMARK(PaintFrame)
    ->ArgNames({"channelColours", "parts"})
    ->Args({0, Everything})
    ->Args({1, Everything})
    ->Args({0, 0})
    ->Args({0, Notes})
    ->Args({1, Notes})
    ->Args({0, Lanes})
    ->Args({0, Markers})
    ->Unit(benchmark::kMillisecond);

// The same frame with nothing new (a repaint after a mouse move, or while paused): the kept
// picture is copied.
void PaintCachedFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    ShowParts(scene, state.range(0) != 0, Everything);
    const std::size_t rendersBefore = scene.view->elementsComponent.pictureRenders;
    for (auto _ : state) {
        scene.paint();
        benchmark::DoNotOptimize(scene.frame.getPixelAt(0, 0));
    }
    state.counters["drawn"] =
        static_cast<double>(scene.view->elementsComponent.pictureRenders - rendersBefore) /
        static_cast<double>(state.iterations());
}

BENCHMARK(PaintCachedFrame)->ArgName("channelColours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One refresh that takes a newly published buffer: the copy and the note paths.
void RefreshWithNewBuffer(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.data.setup.colorMode.store(state.range(0) != 0);
    scene.data.setup.showNotes.store(true);
    for (auto _ : state) {
        state.PauseTiming();
        scene.publish();
        state.ResumeTiming();
        scene.view->refresh();
    }
    state.counters["colours"] = static_cast<double>(scene.view->drawProxy.elements.size());
}

BENCHMARK(RefreshWithNewBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace tessolvik::test {
void InstallQuietXErrorHandler(); // tests/support/QuietXErrors.cpp
} // namespace tessolvik::test

int main(int argc, char** argv) {
    tessolvik::test::InstallQuietXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    auto scene = std::make_unique<Scene>();
    theScene = scene.get();
    // A frame of the notes and lanes (the markers, one to each column, hide them), written as
    // PNG for a reader to look at when a path is given; beside it the whole frame, markers
    // included, and the notes alone coloured by channel.
    if (const char* path = std::getenv("TESSOLVIK_BENCH_FRAME")) {
        const auto write = [&](const juce::File& file) {
            scene->paint();
            juce::FileOutputStream out{file};
            if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
                juce::PNGImageFormat().writeImageToStream(scene->frame, out);
        };
        const juce::File file{juce::String{path}};
        PianoRollData::Setup& setup = scene->data.setup;
        write(file.getSiblingFile(file.getFileNameWithoutExtension() + "-all.png"));
        for (std::atomic<bool>* row : {&setup.showSC, &setup.showRT, &setup.showSX})
            row->store(false);
        write(file);
        for (std::atomic<bool>* lane :
             {&setup.showCC, &setup.showPolyAT, &setup.showPC, &setup.showAT, &setup.showPB})
            lane->store(false);
        setup.colorMode.store(true);
        scene->view->refresh();
        write(file.getSiblingFile(file.getFileNameWithoutExtension() + "-channels.png"));
        setup.colorMode.store(false);
        for (std::atomic<bool>* shown : {&setup.showCC, &setup.showPolyAT, &setup.showPC, &setup.showAT,
                                         &setup.showPB, &setup.showSC, &setup.showRT, &setup.showSX})
            shown->store(true);
        scene->view->refresh();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theScene = nullptr;
    scene.reset();
    benchmark::Shutdown();
    return 0;
}
