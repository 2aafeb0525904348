#pragma once

#include "midi/TimeValues.h"

// Conversions between the five time kinds through a TimeSetup. Every conversion goes
// through seconds; none values convert to none. A conversion of a kind to itself
// returns the value unchanged.

namespace sp {

TimeValueSeconds ToSeconds(const TimeValueSeconds& t, const TimeSetup& setup);
TimeValueSeconds ToSeconds(const TimeValueSampleIndex& t, const TimeSetup& setup);
TimeValueSeconds ToSeconds(const TimeValueMusicFloat& t, const TimeSetup& setup);
/// Counts in the value's own meter; only bpm comes from the setup.
TimeValueSeconds ToSeconds(const TimeValueMusicPulse& t, const TimeSetup& setup);
/// Counts at the value's own integer frame rate; the setup is not used.
TimeValueSeconds ToSeconds(const TimeValueSMPTE& t, const TimeSetup& setup);
/// Empty or unknown: 0 seconds.
TimeValueSeconds ToSeconds(const TimeValueVariant& t, const TimeSetup& setup);
TimeValueSeconds ToSeconds(const CommonTimeValueVariant& t, const TimeSetup& setup);
/// At a fixed 44100 Hz; -1 gives none.
TimeValueSeconds ToSeconds(int sampleIndex);

TimeValueSampleIndex ToSampleIndex(const TimeValueSeconds& t, const TimeSetup& setup);
TimeValueSampleIndex ToSampleIndex(const TimeValueSampleIndex& t, const TimeSetup& setup);
TimeValueSampleIndex ToSampleIndex(const TimeValueMusicFloat& t, const TimeSetup& setup);
TimeValueSampleIndex ToSampleIndex(const TimeValueMusicPulse& t, const TimeSetup& setup);
TimeValueSampleIndex ToSampleIndex(const TimeValueSMPTE& t, const TimeSetup& setup);
/// Empty: -1; unknown kind: 0.
TimeValueSampleIndex ToSampleIndex(const TimeValueVariant& t, const TimeSetup& setup);
TimeValueSampleIndex ToSampleIndex(const CommonTimeValueVariant& t, const TimeSetup& setup);
/// At a fixed 44100 Hz; none gives -1.
TimeValueSampleIndex ToSampleIndex(float seconds);

TimeValueMusicFloat ToMusicFloat(const TimeValueSeconds& t, const TimeSetup& setup);
TimeValueMusicFloat ToMusicFloat(const TimeValueSampleIndex& t, const TimeSetup& setup);
TimeValueMusicFloat ToMusicFloat(const TimeValueMusicFloat& t, const TimeSetup& setup);
TimeValueMusicFloat ToMusicFloat(const TimeValueMusicPulse& t, const TimeSetup& setup);
TimeValueMusicFloat ToMusicFloat(const TimeValueSMPTE& t, const TimeSetup& setup);
/// Empty or unknown: whole 0, fraction 0.
TimeValueMusicFloat ToMusicFloat(const TimeValueVariant& t, const TimeSetup& setup);
TimeValueMusicFloat ToMusicFloat(const CommonTimeValueVariant& t, const TimeSetup& setup);

/// Bars of defaultBeatsPerMeasure beats and beats of defaultTicksPerBeat pulses at the
/// setup's bpm; a setup with 0 beats per measure gives bar 0, beat 0, pulse 0 in 4/960.
TimeValueMusicPulse ToMusicPulse(const TimeValueSeconds& t, const TimeSetup& setup);
TimeValueMusicPulse ToMusicPulse(const TimeValueSampleIndex& t, const TimeSetup& setup);
TimeValueMusicPulse ToMusicPulse(const TimeValueMusicFloat& t, const TimeSetup& setup);
TimeValueMusicPulse ToMusicPulse(const TimeValueMusicPulse& t, const TimeSetup& setup);
TimeValueMusicPulse ToMusicPulse(const TimeValueSMPTE& t, const TimeSetup& setup);
/// Empty or unknown: bar 0, beat 0, pulse 0 in 4/960.
TimeValueMusicPulse ToMusicPulse(const TimeValueVariant& t, const TimeSetup& setup);
TimeValueMusicPulse ToMusicPulse(const CommonTimeValueVariant& t, const TimeSetup& setup);

/// At the setup's defaultSMPTERate; a rate without frames per second gives none.
TimeValueSMPTE ToSMPTE(const TimeValueSeconds& t, const TimeSetup& setup);
TimeValueSMPTE ToSMPTE(const TimeValueSampleIndex& t, const TimeSetup& setup);
TimeValueSMPTE ToSMPTE(const TimeValueMusicFloat& t, const TimeSetup& setup);
TimeValueSMPTE ToSMPTE(const TimeValueMusicPulse& t, const TimeSetup& setup);
TimeValueSMPTE ToSMPTE(const TimeValueSMPTE& t, const TimeSetup& setup);
/// Empty or unknown: the all-zero word.
TimeValueSMPTE ToSMPTE(const TimeValueVariant& t, const TimeSetup& setup);
TimeValueSMPTE ToSMPTE(const CommonTimeValueVariant& t, const TimeSetup& setup);

/// The variant conversion of t into the kind whose id is given (one of the five time
/// kinds); any other id gives an empty variant.
TimeValueVariant Convert(const TimeValueVariant& t, MIDITypeID kind, const TimeSetup& setup);

// Range fractions: where a time or a length lies within a range, 0 to 1. --------------------

/// (t - start) / length, clamped to 0..1; 0 for an empty range. The setup is not used.
float TimeToFloatWithRangeClipped(const TimeValueSampleIndex& t, const TimeRangeSampleIndex& range,
                                  const TimeSetup& setup);
/// length / range length, clamped to 0..1; 0 for an empty range. The setup is not used.
float LengthToFloatWithRangeClipped(const TimeValueSampleIndex& length, const TimeRangeSampleIndex& range,
                                    const TimeSetup& setup);
/// An empty variant gives defaultValue; otherwise t converted to samples with setup.
float TimeToFloatWithRangeClipped(const TimeValueVariant& t, const TimeRangeSampleIndex& range,
                                  float defaultValue, const TimeSetup& setup);
/// An empty variant gives defaultValue; otherwise length converted to samples with
/// lengthSetup.
float LengthToFloatWithRangeClipped(const TimeValueVariant& length, const TimeRangeSampleIndex& range,
                                    float defaultValue, const TimeSetup& setup, const TimeSetup& lengthSetup);

} // namespace sp
