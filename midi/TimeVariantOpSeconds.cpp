/*
 * Lets a float function of seconds act on times of every kind. TimeOpSeconds applies the function
 * to a seconds value directly. TimeVariantOpSeconds converts each other kind to seconds with its
 * own _setup member, hands it to the qualified base processConst and converts the result back to
 * the kind it came in. Every overload therefore shares one path through seconds.
 */
#include "midi/TimeVariantOpSeconds.h"

#include "midi/TimeConversions.h"

namespace sp {

TimeOpSeconds::TimeOpSeconds(const IMIDIScalarValueFunctor<float>& f) : _f(f) {}

TimeValueSeconds TimeOpSeconds::processConst(const TimeValueSeconds& t) const {
    return {_f.apply(t.seconds)};
}

TimeVariantOpSeconds::TimeVariantOpSeconds(const IMIDIScalarValueFunctor<float>& f) : TimeOpSeconds(f) {}

TimeValueSampleIndex TimeVariantOpSeconds::processConst(const TimeValueSampleIndex& t) const {
    return ToSampleIndex(TimeOpSeconds::processConst(ToSeconds(t, _setup)), _setup);
}

TimeValueMusicFloat TimeVariantOpSeconds::processConst(const TimeValueMusicFloat& t) const {
    return ToMusicFloat(TimeOpSeconds::processConst(ToSeconds(t, _setup)), _setup);
}

TimeValueMusicPulse TimeVariantOpSeconds::processConst(const TimeValueMusicPulse& t) const {
    return ToMusicPulse(TimeOpSeconds::processConst(ToSeconds(t, _setup)), _setup);
}

TimeValueSMPTE TimeVariantOpSeconds::processConst(const TimeValueSMPTE& t) const {
    return ToSMPTE(TimeOpSeconds::processConst(ToSeconds(t, _setup)), _setup);
}

TimeValueVariant TimeVariantOpSeconds::processConst(const TimeValueVariant& t) const {
    // An empty variant has no tag to convert back to, so it is returned as it came.
    if (t.empty())
        return t;
    TimeValueVariant seconds;
    seconds.set(TimeOpSeconds::processConst(ToSeconds(t, _setup)));
    return Convert(seconds, t.tag, _setup);
}

} // namespace sp
