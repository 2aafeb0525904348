#include "midi/MIDIClassVariant.h"

namespace sp {

namespace {

/// Copies the value of type T from one variant class to another when the source holds one.
template <typename T, typename Target, typename Source>
bool copyIfHeld(Target& target, const Source& source)
{
    if (!source.template holds<T>())
        return false;
    target.set(source.template get<T>());
    return true;
}

template <typename Target, typename Source>
bool copyChannelMessage(Target& target, const Source& source)
{
    return copyIfHeld<NoteOn>(target, source) || copyIfHeld<NoteOff>(target, source)
           || copyIfHeld<ControlChange>(target, source) || copyIfHeld<ProgramChange>(target, source)
           || copyIfHeld<PitchBend>(target, source) || copyIfHeld<PolyAftertouch>(target, source)
           || copyIfHeld<AfterTouch>(target, source);
}

template <typename Variant>
std::uint8_t channelOfChannelMessage(const Variant& v)
{
    switch (v.tag)
    {
        case MIDITypeIDOf<NoteOn>: return v.template get<NoteOn>().channel;
        case MIDITypeIDOf<NoteOff>: return v.template get<NoteOff>().channel;
        case MIDITypeIDOf<ControlChange>: return v.template get<ControlChange>().channel;
        case MIDITypeIDOf<ProgramChange>: return v.template get<ProgramChange>().channel;
        case MIDITypeIDOf<PitchBend>: return v.template get<PitchBend>().channel;
        case MIDITypeIDOf<PolyAftertouch>: return v.template get<PolyAftertouch>().channel;
        case MIDITypeIDOf<AfterTouch>: return v.template get<AfterTouch>().channel;
        default: return 0;
    }
}

} // namespace

std::uint8_t GetChannel(const DiscreteMessageVariant& v)
{
    return channelOfChannelMessage(v);
}

std::uint8_t GetChannel(const ContinuousMessageVariant& v)
{
    return v.holds<FullNote>() ? v.get<FullNote>().channel : 0;
}

std::uint8_t GetChannel(const AnyMessageVariant& v)
{
    return v.holds<FullNote>() ? v.get<FullNote>().channel : channelOfChannelMessage(v);
}

void ConvertMessage(NoteOn& target, const DiscreteMessageVariant& source)
{
    target = source.get<NoteOn>();
}

void ConvertMessage(NoteOff& target, const DiscreteMessageVariant& source)
{
    target = source.get<NoteOff>();
}

void ConvertMessage(DiscreteMessageVariant& target, const NoteOn& source)
{
    target.set(source);
}

void ConvertMessage(DiscreteMessageVariant& target, const NoteOff& source)
{
    target.set(source);
}

void ConvertMessage(DiscreteMessageVariant& target, const AnyMessageVariant& source)
{
    if (!copyChannelMessage(target, source))
        target.clear();
}

void ConvertMessage(AnyMessageVariant& target, const DiscreteMessageVariant& source)
{
    if (!copyChannelMessage(target, source))
        target.clear();
}

void ConvertMessage(AnyMessageVariant& target, const ContinuousMessageVariant& source)
{
    if (!copyIfHeld<FullNote>(target, source))
        target.clear();
}

void ConvertMessage(ContinuousMessageVariant& target, const AnyMessageVariant& source)
{
    if (!copyIfHeld<FullNote>(target, source))
        target.clear();
}

BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         const IPredicateFunctor<BasicMessageVariant>& predicate)
{
    return predicate.evaluate(v) ? v : BasicMessageVariant{};
}

BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         bool (*predicate)(const BasicMessageVariant&))
{
    return predicate(v) ? v : BasicMessageVariant{};
}

AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          AnyMessageVariant (*f)(const AnyMessageVariant&))
{
    return f(v);
}

AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          const IUnaryFunctor<AnyMessageVariant>& f)
{
    return f.processConst(v);
}

} // namespace sp
