#pragma once

#include "pianoroll/PianoRollDisplayBuffer.h"
#include "ui/ValueWithRate.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sp {

/// The shared state of one piano roll: its saved display settings, where the capture's
/// time origin lies on screen, the shown length, a dirty flag and the hand-over of
/// display buffers from the audio thread (the one writer) to the message thread (the one
/// reader). Each field is an atomic of its own; there is no lock.
struct PianoRollData {
    /// The saved display settings. Copied field by field.
    struct Setup {
        std::atomic<std::uint64_t> edo{12};
        std::atomic<bool> showMPE{true};
        std::atomic<bool> showNotes{true};
        std::atomic<bool> showCC{true};
        std::atomic<bool> showPolyAT{true};
        std::atomic<bool> showPC{true};
        std::atomic<bool> showAT{true};
        std::atomic<bool> showPB{true};
        /// Index = channel - 1.
        std::array<std::atomic<bool>, 16> showChannel;
        std::atomic<bool> showSC{true};
        std::atomic<bool> showRT{true};
        std::atomic<bool> showSX{true};
        /// Fewest pitch rows (full vertical zoom) and most (zoom 0).
        std::atomic<std::uint64_t> minNoteCount{25};
        std::atomic<std::uint64_t> maxNoteCount{127};
        std::atomic<std::uint64_t> minPitchOffset{0};
        float zoomVertical = 0.0f;
        float scrollVertical = 0.0f;
        /// The shown share of the capture, 0.1 to 1; the newest part is shown.
        std::atomic<float> zoomHorizontal{1.0f};
        /// The selected range, fractions of the shown width.
        std::atomic<float> selectionFractionStart{0.0f};
        std::atomic<float> selectionFractionEnd{0.0f};
        std::atomic<bool> selectionMode{false};
        std::atomic<bool> isOverview{false};
        /// Notes coloured by channel (true) or in the accent colour.
        std::atomic<bool> colorMode{false};

        Setup();
        Setup(const Setup&) = delete;
        Setup& operator=(const Setup&) = delete;

        /// Every field, one by one; each atomic is read and written whole.
        void copyFrom(const Setup& other);

        /// 127 - minNoteCount, or 0 when minNoteCount is above 127.
        std::uint64_t getMaxPitchOffset() const;
    };

    /// Display buffers may wait untaken for two publications.
    static constexpr unsigned long long DisplayRate = 3;

    PianoRollData() = default;
    PianoRollData(const PianoRollData&) = delete;
    PianoRollData& operator=(const PianoRollData&) = delete;

    Setup setup;
    /// Mirrors the capture's pause; while set and not dirty, the view does not update.
    std::atomic<bool> paused{false};
    /// Seconds from the left end of the shown axis to the capture's time 0.
    std::atomic<float> originPosition{0.0f};
    /// The shown length in seconds: the capture's length.
    std::atomic<float> lengthSeconds{10.0f};
    /// Redraw even if nothing moved; the view clears it after redrawing.
    std::atomic<bool> dirty{false};
    ValueWithRate<PianoRollDisplayBuffer> displayBuffer{DisplayRate};
};

} // namespace sp
