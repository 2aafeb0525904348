#pragma once

#include "midi/MIDIDelegates.h"
#include "midi/MIDIMessages.h"

namespace sp {

/// Folds the per-message reports into four grouped ones (channel, system common,
/// realtime, SysEx) and collects the bytes of a SysEx message until its end.
class SimpleMIDIParserDelegate : public IMIDIParserDelegate {
public:
    void receiveNoteOn(const NoteOn& message) override;
    void receiveNoteOff(const NoteOff& message) override;
    void receiveControlChange(const ControlChange& message) override;
    void receivePitchBend(const PitchBend& message) override;
    void receivePolyAftertouch(const PolyAftertouch& message) override;
    void receiveProgramChange(const ProgramChange& message) override;
    void receiveAfterTouch(const AfterTouch& message) override;
    void receiveMTCQuarterFrame(const MTCQuarterFrame& message) override;
    void receiveSongPositionPointer(const SongPositionPointer& message) override;
    void receiveSongSelect(const SongSelect& message) override;
    void receiveTuneRequest() override;
    void receiveRealtimeTimingClock() override;
    void receiveRealtimeStart() override;
    void receiveRealtimeContinue() override;
    void receiveRealtimeStop() override;
    void receiveRealtimeActiveSensing() override;
    void receiveRealtimeReset() override;
    void receiveSysExStart() override;
    void receiveSysExByte(const unsigned char& byte) override;
    /// Hands over the collected payload; it stays until the next start.
    void receiveSysExEnd() override;

private:
    template <typename T>
    void _discrete(const T& message);
    template <typename T>
    void _systemCommon(const T& message);
    template <typename T>
    void _realtime(const T& message);

    RawSysExMessage _sysEx;
};

} // namespace sp
