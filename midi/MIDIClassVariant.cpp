#include "midi/MIDIClassVariant.h"

namespace sp {

namespace {

/// Copies the value of type T from one variant class to another when the source holds one.
template <typename T, typename Target, typename Source>
bool copyIfHeld(Target& target, const Source& source) {
    if (!source.template holds<T>())
        return false;
    target.set(source.template get<T>());
    return true;
}

/// Copies a channel message from one variant class to another when the source holds one.
template <typename Target, typename Source>
bool copyChannelMessage(Target& target, const Source& source) {
    const auto copy = [&](const auto& message) {
        target.set(message);
        return true;
    };
    return VisitChannelMessage(source, copy, false, false);
}

template <typename Variant>
std::uint8_t channelOfChannelMessage(const Variant& v) {
    const auto channel = [](const auto& message) { return message.channel; };
    return VisitChannelMessage(v, channel, std::uint8_t{0}, std::uint8_t{0});
}

} // namespace

std::uint8_t GetChannel(const DiscreteMessageVariant& v) {
    return channelOfChannelMessage(v);
}

std::uint8_t GetChannel(const ContinuousMessageVariant& v) {
    return v.holds<FullNote>() ? v.get<FullNote>().channel : 0;
}

std::uint8_t GetChannel(const AnyMessageVariant& v) {
    return v.holds<FullNote>() ? v.get<FullNote>().channel : channelOfChannelMessage(v);
}

void ConvertMessage(NoteOn& target, const DiscreteMessageVariant& source) {
    target = source.get<NoteOn>();
}

void ConvertMessage(NoteOff& target, const DiscreteMessageVariant& source) {
    target = source.get<NoteOff>();
}

void ConvertMessage(DiscreteMessageVariant& target, const NoteOn& source) {
    target.set(source);
}

void ConvertMessage(DiscreteMessageVariant& target, const NoteOff& source) {
    target.set(source);
}

void ConvertMessage(DiscreteMessageVariant& target, const AnyMessageVariant& source) {
    if (!copyChannelMessage(target, source))
        target.clear();
}

void ConvertMessage(AnyMessageVariant& target, const DiscreteMessageVariant& source) {
    if (!copyChannelMessage(target, source))
        target.clear();
}

void ConvertMessage(AnyMessageVariant& target, const ContinuousMessageVariant& source) {
    if (!copyIfHeld<FullNote>(target, source))
        target.clear();
}

void ConvertMessage(ContinuousMessageVariant& target, const AnyMessageVariant& source) {
    if (!copyIfHeld<FullNote>(target, source))
        target.clear();
}

BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         const IPredicateFunctor<BasicMessageVariant>& predicate) {
    return predicate.evaluate(v) ? v : BasicMessageVariant{};
}

BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         bool (*predicate)(const BasicMessageVariant&)) {
    return predicate(v) ? v : BasicMessageVariant{};
}

AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          AnyMessageVariant (*f)(const AnyMessageVariant&)) {
    return f(v);
}

AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          const IUnaryFunctor<AnyMessageVariant>& f) {
    return f.processConst(v);
}

} // namespace sp
