#pragma once

#include "core/Notification.h"
#include "core/Values.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace sp {

/// The host's transport as the application sees it: tempo, play state and position.
/// Written once per block by the thread that runs the road (PublishHostTransport), in the
/// order of the blocks; the readers run on the same thread, as do the observers of the three
/// actions.
///
/// Each field is atomic on its own and loaded or stored whole, so a reader on another
/// thread sees each of them whole.
struct HostTransport {
    /// The host's time record; bpm is 0 until a host reports a tempo.
    struct Time {
        float bpm = 0.0f;
    };

    /// The position word: the bar count in the low 32 bits, the bit pattern of the bar
    /// position (quarter notes over the time-signature numerator) in the high 32 bits.
    struct Position {
        std::uint32_t barCount = 0;
        float barPosition = 0.0f;

        std::uint64_t word() const;
        static Position FromWord(std::uint64_t word);
    };

    HostTransport();
    HostTransport(const HostTransport&) = delete;
    HostTransport& operator=(const HostTransport&) = delete;

    /// While set, nothing is published; the owner clears it once it is built.
    std::atomic<bool> suspended{true};
    std::atomic<Time> time{Time{}};
    /// Fired after a new time was stored.
    Action tempoChanged;
    AtomicBoolValue isPlaying{false};
    std::atomic<std::uint64_t> position{0};
    /// Fired after a new position was stored.
    Action positionChanged;
};

static_assert(std::atomic<HostTransport::Time>::is_always_lock_free,
              "the audio thread never waits on the time");

/// What the host's play head tells for one block; a part the host does not give is
/// empty.
struct HostPlayHeadState {
    std::optional<double> bpm;
    std::optional<bool> isPlaying;
    std::optional<std::int64_t> barCount;
    std::optional<double> ppqPosition;
    std::optional<std::int32_t> timeSignatureNumerator;
};

/// Publishes one block's play-head state, unless the record is suspended: first the play
/// state (stored and its action fired when it changed), then the position (stored and
/// fired when the bar position is not 0.0 or the bar count does not fit in 32 bits), then
/// the tempo (stored and fired when it differs from the stored one). A tempo that is not
/// finite as a 32-bit float is ignored, so the grid never follows a NaN.
void PublishHostTransport(HostTransport& transport, const HostPlayHeadState& state);

/// The position that publishing the state stores, if it stores one.
std::optional<HostTransport::Position> StoredPosition(const HostPlayHeadState& state);

/// Stores a position as publishing a state that stores it does, unless the record is suspended:
/// for a block whose state is not published itself but whose position must be the last one.
void PublishPosition(HostTransport& transport, HostTransport::Position position);

} // namespace sp
