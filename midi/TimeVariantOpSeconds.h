#pragma once

#include "midi/Functors.h"
#include "midi/TimeValues.h"

namespace sp {

/// Applies a function of seconds to a time in seconds.
class TimeOpSeconds : public IUnaryFunctor<TimeValueSeconds> {
public:
    /// The function is not owned and must outlive this functor.
    explicit TimeOpSeconds(const IMIDIScalarValueFunctor<float>& f);

    using IUnaryFunctor<TimeValueSeconds>::process;
    TimeValueSeconds processConst(const TimeValueSeconds& t) const override;

protected:
    const IMIDIScalarValueFunctor<float>& _f;
};

/// Applies a function of seconds to a time of any kind: converts it to seconds with a
/// default TimeSetup, applies the function and converts the result back to the same
/// kind. None values go in as minus infinity; an empty variant stays empty.
class TimeVariantOpSeconds : public TimeOpSeconds,
                             public IUnaryFunctor<TimeValueSampleIndex>,
                             public IUnaryFunctor<TimeValueMusicFloat>,
                             public IUnaryFunctor<TimeValueMusicPulse>,
                             public IUnaryFunctor<TimeValueSMPTE>,
                             public IUnaryFunctor<TimeValueVariant> {
public:
    explicit TimeVariantOpSeconds(const IMIDIScalarValueFunctor<float>& f);

    using TimeOpSeconds::process;
    using TimeOpSeconds::processConst;
    using IUnaryFunctor<TimeValueSampleIndex>::process;
    using IUnaryFunctor<TimeValueMusicFloat>::process;
    using IUnaryFunctor<TimeValueMusicPulse>::process;
    using IUnaryFunctor<TimeValueSMPTE>::process;
    using IUnaryFunctor<TimeValueVariant>::process;

    TimeValueSampleIndex processConst(const TimeValueSampleIndex& t) const override;
    TimeValueMusicFloat processConst(const TimeValueMusicFloat& t) const override;
    TimeValueMusicPulse processConst(const TimeValueMusicPulse& t) const override;
    TimeValueSMPTE processConst(const TimeValueSMPTE& t) const override;
    TimeValueVariant processConst(const TimeValueVariant& t) const override;

private:
    TimeSetup _setup;
};

} // namespace sp
