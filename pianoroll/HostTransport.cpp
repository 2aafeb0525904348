/*
 * Packs the host's bar count and bar position into one 64-bit word, so a single atomic holds both,
 * and publishes each block's play-head state into a HostTransport, storing values and firing
 * actions where the play state or tempo changed and where StoredPosition yields a position.
 * PublishHostTransport and PublishPosition both do nothing while the record is suspended;
 * StoredPosition decides whether a block's position is stored at all.
 */
#include "pianoroll/HostTransport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sp {

std::uint64_t HostTransport::Position::word() const {
    std::uint32_t bits = 0;
    // memcpy carries the float's bit pattern unchanged into the high half; FromWord copies it back
    // the same way, so a round trip returns the same bits.
    std::memcpy(&bits, &barPosition, sizeof bits);
    return (std::uint64_t{bits} << 32) | barCount;
}

HostTransport::Position HostTransport::Position::FromWord(std::uint64_t word) {
    Position p;
    p.barCount = static_cast<std::uint32_t>(word & 0xFFFFFFFFu);
    const auto bits = static_cast<std::uint32_t>(word >> 32);
    std::memcpy(&p.barPosition, &bits, sizeof bits);
    return p;
}

HostTransport::HostTransport() : tempoChanged(&tempoChanged), positionChanged(&positionChanged) {}

void PublishHostTransport(HostTransport& transport, const HostPlayHeadState& state) {
    if (transport.suspended.load())
        return;

    HostTransport::Time time = transport.time.load();
    const float oldBpm = time.bpm;
    if (state.bpm) {
        const auto bpm = static_cast<float>(*state.bpm);
        if (std::isfinite(bpm))
            time.bpm = bpm;
    }

    const bool playing = state.isPlaying.value_or(false);
    if (playing != transport.isPlaying.value.load()) {
        transport.isPlaying.value.exchange(playing);
        transport.isPlaying.action();
    }

    if (const auto position = StoredPosition(state)) {
        transport.position.exchange(position->word());
        transport.positionChanged();
    }

    if (!(time.bpm == oldBpm)) {
        transport.time.store(time);
        transport.tempoChanged();
    }
}

std::optional<HostTransport::Position> StoredPosition(const HostPlayHeadState& state) {
    HostTransport::Position position;
    bool countFits = true;
    if (state.barCount) {
        // The count is cast through uint64 so that it keeps its low 32 bits; a negative count or
        // one above 2^32 - 1 sets countFits to false, which makes the position stored even when
        // the bar position is 0.
        position.barCount = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*state.barCount));
        countFits = *state.barCount >= 0 && *state.barCount <= std::numeric_limits<std::uint32_t>::max();
    }
    if (state.timeSignatureNumerator && *state.timeSignatureNumerator != 0 && state.ppqPosition)
        position.barPosition =
            static_cast<float>(*state.ppqPosition) / static_cast<float>(*state.timeSignatureNumerator);
    if (!(position.barPosition == 0.0f) || !countFits)
        return position;
    return std::nullopt;
}

void PublishPosition(HostTransport& transport, HostTransport::Position position) {
    if (transport.suspended.load())
        return;
    transport.position.exchange(position.word());
    transport.positionChanged();
}

} // namespace sp
