#pragma once

#include "core/Bindings.h"
#include "pianoroll/PianoRollDisplayBuffer.h"
#include "pianoroll/PianoRollGeometry.h"
#include "pianoroll/PianoRollViewModel.h"
#include "pianoroll/juce/DrawProxy.h"
#include "pianoroll/juce/PixelOverlay.h"
#include "ui/Liveness.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/V2_BaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace sp::View {

/// The component that shows one piano roll view model. It draws nothing itself: the grid
/// layer (background, time lines, pitch rows) lies below, moved sideways to follow the
/// capture, and the element layer (selection, notes, lanes, markers) above it. Pointer
/// gestures on the view become hits on its view model (the base's work); the view paints for
/// itself, by no automaton state.
///
/// Every 8 ms a tick looks whether the record head moved or the data is dirty, and posts one
/// refresh at a time: it moves the grid layer, takes a newly published display buffer, places
/// the notes again when the copy or their layout changed, and repaints the element layer when
/// its picture is no longer current. A view whose drawing is dear refreshes less often while its
/// data keeps changing. While the capture is paused and nothing is dirty, the ticks do nothing.
/// Everything runs on the message thread.
class PianoRoll : public ViewBaseV2 {
public:
    /// The bottom layer: its lines rendered once into two one-pixel strips, stretched over the
    /// layer at every paint and rendered again only when its size, the horizontal zoom or the
    /// grid setup change.
    class GridComponent : public juce::Component {
    public:
        explicit GridComponent(PianoRoll& owner);
        ~GridComponent() override;

        void paint(juce::Graphics& g) override;
        void resized() override;

        /// Renders both strips from the owner's colours, display setup and grid setup.
        void render();
        /// Renders when the horizontal zoom differs from the last paint's.
        void followZoom();
        /// Stretches the strips over the part of the layer being painted.
        void paintStrips(juce::Graphics& g);

        PianoRoll& owner;
        /// The layer's width by 1 pixel: background and time lines.
        juce::Image timeLinesImage;
        /// 1 pixel by the layer's height: transparent, with the pitch-row lines.
        juce::Image pitchRowsImage;
        /// zoomHorizontal at the last paint.
        float lastZoom = 0.0f;
        /// Renders so far.
        std::size_t renders = 0;

    private:
        // Before the selector, so that it outlives any firing the selector waits for. Asked
        // for from another thread (the audio thread for host tempo), a render is posted once
        // until it runs, and posting allocates nothing.
        AbstractUI::CoalescedHop _renderHop;

    public:
        /// Renders again when the view model's repaintGrid fires, on the message thread.
        BasicSelector update_grid;
    };

    /// The top layer: selection band, notes, lanes with their labels and the marker rows of
    /// system messages, from the owner's copy of the display buffer. While the grid layer covers
    /// it (and the pixel scale is whole), it keeps the grid under it and itself as one opaque
    /// picture, drawn again only when something it shows changes, and the grid layer leaves
    /// the drawing to it; a paint with nothing new copies that picture.
    class ElementsComponent : public juce::Component {
    public:
        explicit ElementsComponent(PianoRoll& owner);

        void paint(juce::Graphics& g) override;
        /// Draws one lane and its label; sorts the lane's values in place.
        void _paintContinuousElement(PianoRollDisplayBuffer::ContinuousElement& lane, juce::Graphics& g);

        /// Whether the kept picture still shows what a paint at the last paint's scale would.
        bool pictureIsCurrent() const;
        /// Whether a paint in this context draws the picture, grid included.
        bool drawsPicture(juce::Graphics& g) const;
        /// What drawing the last picture cost, in ms.
        double pictureCostMs() const { return _pictureCostMs; }

        PianoRoll& owner;
        /// Pictures drawn so far (paints that found something new).
        std::size_t pictureRenders = 0;

    private:
        /// Everything the picture depends on, as plain words (floats by their bits, so that a NaN
        /// equals itself).
        struct PictureKey {
            std::array<std::uint32_t, 80> words{};
            std::size_t count = 0;
            void add(std::uint32_t word);
            void add(float value);
            void add(std::uint64_t value);
            bool operator==(const PictureKey& other) const;
        };
        PictureKey pictureKey(int scale) const;
        /// The picture's pixel scale for a context: its physical scale when that is a whole
        /// number from 1 to 8, else 0 (no picture).
        static int pictureScale(juce::Graphics& g);
        void renderPicture(int scale, const juce::Font& font);
        void paintGridUnder(juce::Graphics& g);
        /// Writes into the picture what paintGridUnder draws, when the grid covers the layer and
        /// its strips are rendered; false (nothing written) otherwise.
        bool writeGridUnder(int scale);
        void paintLayer(juce::Graphics& g);
        /// The overlay for the next part of the layer: on the picture while one is drawn, else its
        /// own over the context; null when neither can be used.
        PixelOverlay* startOverlay(juce::Graphics& g);
        void paintSelection(juce::Graphics& g, float width, float height);
        void paintNotes(juce::Graphics& g, float width);
        void paintLanes(juce::Graphics& g);
        void paintMarkers(juce::Graphics& g, float width, float height);
        const juce::Image* labelFor(const std::string& name, juce::Colour textColour, juce::Graphics& g);
        /// A marker box's outline and letter, drawn once at a pixel scale in a font.
        struct MarkerFace {
            juce::Image image;
            float scale = 0.0f;
            juce::Font font;
            /// Its pixels that are not clear.
            PixelOverlay::Sprite sprite;
        };
        const MarkerFace& markerFace(char letter, juce::Graphics& g);

        /// By letter.
        std::array<MarkerFace, 128> _markerFaces;
        /// Reused by every paint.
        PixelOverlay _overlay;
        /// The overlay while the lanes are being drawn through it, else null.
        PixelOverlay* _laneOverlay = nullptr;
        /// The grid under the layer and the layer, at the picture's pixel scale (ARGB, drawn into),
        /// and its opaque copy that paints copy from.
        juce::Image _picture;
        juce::Image _shownPicture;
        PictureKey _pictureKey;
        juce::Font _pictureFont;
        /// One line of the grid under the layer, kept for its storage.
        std::vector<juce::PixelARGB> _gridRow;
        /// The pixel scale of the last paint, 0 before any.
        int _lastScale = 0;
        /// Set while the picture is being drawn: the overlays write straight into it.
        bool _drawingPicture = false;
        double _pictureCostMs = 0.0;
    };

    /// The 8 ms tick.
    class TimerDelegate : public juce::Timer {
    public:
        explicit TimerDelegate(PianoRoll& owner);
        ~TimerDelegate() override;

        void timerCallback() override;

        PianoRoll& owner;
        /// The grid offset written by the last refresh.
        float lastGridOffset = -1.0f;
        /// Set while a posted refresh has not yet run.
        std::atomic<bool> updatePending{false};
    };

    /// The view model and the objects behind its pointers must outlive the view.
    explicit PianoRoll(ViewModel::PianoRoll& viewModel);
    ~PianoRoll() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /// Moves the grid layer, clears dirty, takes a newly published display buffer, rebuilds the
    /// draw proxy and repaints the element layer. Posted by the tick; message thread only.
    void refresh();

    /// Message thread. While its window cannot be seen the view does nothing, its tick stopped;
    /// shown again, it ticks and catches up at once. Shown from the start.
    void setWindowShown(bool shown);
    bool windowShown() const { return timerDelegate.isTimerRunning(); }

    /// Refreshes that ran so far, for diagnostics.
    std::uint64_t refreshCount() const { return _refreshCount; }
    /// Changes of the buffer copy and of the placed notes so far.
    std::uint64_t contentGeneration() const { return _contentGeneration; }
    /// What the last new copy (with its placed notes) and the last picture cost, in ms.
    double drawCostMs() const;
    /// Whether the grid layer lies, opaque, under all of the element layer: then the element
    /// layer may keep both as one opaque picture.
    bool gridCoversElements() const;

    ViewModel::PianoRoll& viewModel;
    /// The last display buffer taken; both layers draw from it.
    PianoRollDisplayBuffer shownBuffer;
    /// Lane label images by lane name.
    std::unordered_map<std::string, juce::Image> labelCache;
    juce::Colour backgroundColor;
    juce::Colour gridColor;
    juce::Colour subdivisionColor;
    juce::Colour outlineColor;
    juce::Colour noteColor;
    juce::Colour selectionColor;
    DrawProxy drawProxy;
    GridComponent gridComponent;
    ElementsComponent elementsComponent;
    ConnectAndSyncTo update_colors;
    TimerDelegate timerDelegate;

    /// Visible up to a window on the desktop. Unlike isShowing it asks the window system
    /// nothing: a question answered by the X server, asked at every tick or paint, takes the
    /// input events that came meanwhile off JUCE's connection, where JUCE no longer sees them.
    static bool InAVisibleWindow(const juce::Component& component);

private:
    void updateColors();
    void tick();
    void postRefresh();
    juce::Colour fillColour(const PianoRollGeometry::NoteFill& fill);
    juce::Colour computeFillColour(const PianoRollGeometry::NoteFill& fill) const;
    void buildDrawProxy();

    /// A visible note as the last refresh placed it, with the frame its outline or start line
    /// takes.
    struct PlacedFrame {
        PianoRollGeometry::PlacedNote placed;
        juce::Rectangle<int> frame;
        std::uint8_t channel = 0;
    };
    /// What the placed notes depend on besides the buffer.
    std::array<std::uint32_t, 32> noteLayoutKey() const;

    // Kept between refreshes so that their storage is reused.
    std::vector<DrawProxyPrototypeElement> _prototypes;
    std::vector<DrawProxyPrototypeElement> _heldPrototypes;
    std::vector<PlacedFrame> _placedFrames;
    struct FillMemo {
        std::array<std::uint32_t, 5> key{};
        juce::uint32 noteColour = 0;
        juce::Colour colour;
        bool valid = false;
    };
    std::array<FillMemo, 1024> _fillMemo{};
    std::array<std::uint32_t, 32> _placedLayoutKey{};
    /// Counts the changes of the buffer copy and of the placed notes.
    std::uint64_t _contentGeneration = 0;
    /// When the last refresh began, and what placing the notes of a new copy last cost (ms).
    double _lastRefreshAt = 0.0;
    double _placingCostMs = 0.0;
    /// What drawing cost as the last refresh began: the cost before the one it measures.
    double _drawCostBeforeRefresh = 0.0;
    std::uint64_t _refreshCount = 0;
    /// Set while hidden, until the refresh that brings the view up to date is posted.
    bool _behindWhileHidden = false;
};

} // namespace sp::View
