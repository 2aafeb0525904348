/*
 * Out-of-line conversions between note messages and discrete variants, plus filter and transform
 * helpers. Reading a note goes through get, which throws badTypeRequested on a tag mismatch;
 * writing goes through set.
 */
#include "midi/MIDIClassVariant.h"

namespace sp {

void ConvertMessage(NoteOn& target, const DiscreteMessageVariant& source) {
    // On a throw, target keeps its old value.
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

BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         const IPredicateFunctor<BasicMessageVariant>& predicate) {
    // A rejected value comes back with tag 0 and zeroed storage, so empty() is true.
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
    // f is const, so processConst is called rather than process.
    return f.processConst(v);
}

} // namespace sp
