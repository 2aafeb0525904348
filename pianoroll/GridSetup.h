#pragma once

#include "core/Notification.h"
#include "core/Values.h"

#include <atomic>
#include <cstdint>

namespace sp {

/// The time grid of a piano roll and the tempo it is built on, shared by the message
/// thread (grid bar, state load) and the audio thread (host and tap tempo). Every field
/// is an atomic of its own; there is no lock, so a reader may see one field change before
/// another. The actions fire on the thread that made the change.
class GridSetup {
public:
    enum class Mode : std::uint8_t { Seconds = 0, MusicTime = 1 };
    enum class TransportMode : std::uint8_t { Local = 0, Shared = 1, Host = 2 };

    /// The grid over one shown length: S major divisions, each cut into C subdivisions.
    struct TimeBase {
        float majorDivisions = 0.0f;
        float subdivisions = 0.0f;

        /// N = S * C, the number of grid steps over the shown length.
        float steps() const { return majorDivisions * subdivisions; }
    };

    GridSetup();
    GridSetup(const GridSetup&) = delete;
    GridSetup& operator=(const GridSetup&) = delete;

    /// Grid lines per four-beat bar: 1 at subdivision 0, else 2^(subdivision - 1) times 2,
    /// or times 3 with triplets.
    std::uint16_t getBeatCount() const;
    /// The grid over lengthSeconds in the current mode and tempo.
    TimeBase getTimeBase(float lengthSeconds) const;

    /// The tempo the grid is drawn and snapped with: the host's while hostTempo is on,
    /// else a copy of localTempo.
    std::atomic<float> tempo{120.0f};
    std::atomic<float> localTempo{120.0f};
    /// 0 to 7.
    std::atomic<std::uint8_t> subdivision{2};
    std::atomic<bool> triplet{false};
    /// In Seconds mode: major divisions across the shown length; 0 means one per second.
    std::atomic<std::uint8_t> baseGridDivision{0};
    std::atomic<std::uint8_t> baseGridSubdivision{10};
    std::atomic<Mode> mode{Mode::Seconds};
    /// Saved and restored with the state only.
    std::atomic<TransportMode> transportMode{TransportMode::Local};
    AtomicBoolValue snapGrid{false};
    AtomicBoolValue snapObjects{false};
    AtomicBoolValue hostSync{false};
    AtomicBoolValue hostTempo{false};
    /// A tap of the TAP button waiting for the audio thread.
    AtomicBoolValue tapRequest{false};
    /// After tempo, localTempo, subdivision or triplet changed.
    Action gridChanged;
    /// After mode changed.
    Action modeChanged;
    /// With the other two, after them, when the whole setup was replaced.
    Action setupChanged;
};

/// x snapped to the nearest of steps equal grid steps over 0..1 (k / steps, with k the
/// whole number nearest to x * steps, halves away from zero). A grid without steps (steps
/// not a positive finite number, as with a tempo or length of 0) leaves x unchanged.
float SnapToGrid(float x, float steps);

} // namespace sp
