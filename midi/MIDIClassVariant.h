#pragma once

#include "midi/Functors.h"
#include "midi/MIDIMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sp {

struct TimeValueSeconds;
struct TimeValueMusicFloat;
struct TimeValueMusicPulse;
struct TimeValueSampleIndex;
struct TimeValueSMPTE;

// Type ids ----------------------------------------------------------------------------

/// Identity of a type held in a variant; 0 means empty. Ids are compared for equality
/// only and never leave memory.
using MIDITypeID = std::uint64_t;

namespace detail {
template <typename T>
struct MIDITypeNumber; // no id: such a type can never be held in a variant

template <MIDITypeID N>
using MIDITypeNumberIs = std::integral_constant<MIDITypeID, N>;
} // namespace detail

// clang-format off
template <> struct detail::MIDITypeNumber<NoteOn>                : MIDITypeNumberIs<1> {};
template <> struct detail::MIDITypeNumber<NoteOff>               : MIDITypeNumberIs<2> {};
template <> struct detail::MIDITypeNumber<ControlChange>         : MIDITypeNumberIs<3> {};
template <> struct detail::MIDITypeNumber<ProgramChange>         : MIDITypeNumberIs<4> {};
template <> struct detail::MIDITypeNumber<AfterTouch>            : MIDITypeNumberIs<5> {};
template <> struct detail::MIDITypeNumber<PolyAftertouch>        : MIDITypeNumberIs<6> {};
template <> struct detail::MIDITypeNumber<PitchBend>             : MIDITypeNumberIs<7> {};
template <> struct detail::MIDITypeNumber<FullNote>              : MIDITypeNumberIs<8> {};
template <> struct detail::MIDITypeNumber<TimeValueSeconds>      : MIDITypeNumberIs<9> {};
template <> struct detail::MIDITypeNumber<TimeValueMusicFloat>   : MIDITypeNumberIs<10> {};
template <> struct detail::MIDITypeNumber<TimeValueMusicPulse>   : MIDITypeNumberIs<11> {};
template <> struct detail::MIDITypeNumber<TimeValueSampleIndex>  : MIDITypeNumberIs<12> {};
template <> struct detail::MIDITypeNumber<TimeValueSMPTE>        : MIDITypeNumberIs<13> {};
template <> struct detail::MIDITypeNumber<MTCQuarterFrame>       : MIDITypeNumberIs<14> {};
template <> struct detail::MIDITypeNumber<SongPositionPointer>   : MIDITypeNumberIs<15> {};
template <> struct detail::MIDITypeNumber<SongSelect>            : MIDITypeNumberIs<16> {};
template <> struct detail::MIDITypeNumber<TuneRequest>           : MIDITypeNumberIs<17> {};
template <> struct detail::MIDITypeNumber<RealtimeTimingClock>   : MIDITypeNumberIs<18> {};
template <> struct detail::MIDITypeNumber<RealtimeStart>         : MIDITypeNumberIs<19> {};
template <> struct detail::MIDITypeNumber<RealtimeContinue>      : MIDITypeNumberIs<20> {};
template <> struct detail::MIDITypeNumber<RealtimeStop>          : MIDITypeNumberIs<21> {};
template <> struct detail::MIDITypeNumber<RealtimeActiveSensing> : MIDITypeNumberIs<22> {};
template <> struct detail::MIDITypeNumber<RealtimeReset>         : MIDITypeNumberIs<23> {};
// clang-format on

template <typename Unused = void>
struct MIDITypeIDInstanced {
    template <typename T>
    struct _Id {
        static constexpr MIDITypeID value = detail::MIDITypeNumber<T>::value;
    };
};

/// Shorthand for MIDITypeIDInstanced<void>::_Id<T>::value.
template <typename T>
inline constexpr MIDITypeID MIDITypeIDOf = MIDITypeIDInstanced<void>::_Id<T>::value;

// Variant classes ---------------------------------------------------------------------

namespace detail {
template <typename... Ts>
struct TypeList {
    template <typename T>
    static constexpr bool contains = (std::is_same_v<T, Ts> || ...);
};
} // namespace detail

/// Marker classes: each says which types a variant of its class may hold.
namespace MIDIClass {
struct DiscreteMessage {
    using Admitted = detail::TypeList<NoteOn, NoteOff, ControlChange, ProgramChange, PitchBend,
                                      PolyAftertouch, AfterTouch>;
};
struct ContinuousMessage {
    using Admitted = detail::TypeList<FullNote>;
};
struct AnyMessage {
    using Admitted = detail::TypeList<NoteOn, NoteOff, ControlChange, ProgramChange, PitchBend,
                                      PolyAftertouch, AfterTouch, FullNote>;
};
/// Only carried through FilterMessageVariant; the system stores nothing in it.
struct BasicMessage {
    using Admitted = detail::TypeList<>;
};
struct SystemCommonMessage {
    using Admitted = detail::TypeList<MTCQuarterFrame, SongPositionPointer, SongSelect, TuneRequest>;
};
struct RealtimeMessage {
    using Admitted = detail::TypeList<RealtimeTimingClock, RealtimeStart, RealtimeContinue, RealtimeStop,
                                      RealtimeActiveSensing, RealtimeReset>;
};
struct TimeValue {
    using Admitted = detail::TypeList<TimeValueSeconds, TimeValueMusicFloat, TimeValueMusicPulse,
                                      TimeValueSampleIndex, TimeValueSMPTE>;
};
struct CommonTimeValue {
    using Admitted = detail::TypeList<TimeValueSeconds, TimeValueMusicFloat, TimeValueSampleIndex>;
};
} // namespace MIDIClass

/// The text thrown, as a bare C string, by a variant asked for a type it does not hold.
inline constexpr const char* badTypeRequested = "bad type requested";

/// A tagged union of the types its Class admits, stored by value in Size bytes.
/// Copies copy tag and storage as they are.
template <typename Class, std::size_t Size>
struct MIDIClassVariant {
    MIDITypeID tag = 0;
    unsigned char storage[Size] = {};

    template <typename T>
    void set(const T& value) {
        checkAdmitted<T>();
        std::memset(storage, 0, Size);
        // A message without fields has one byte of padding: keep the storage all zero.
        if constexpr (!std::is_empty_v<T>)
            std::memcpy(storage, &value, sizeof(T));
        tag = MIDITypeIDOf<T>;
    }

    /// Throws badTypeRequested (a const char*) unless the variant holds a T.
    template <typename T>
    T get() const {
        checkAdmitted<T>();
        if (tag != MIDITypeIDOf<T>)
            throw badTypeRequested;
        T value{};
        if constexpr (!std::is_empty_v<T>)
            std::memcpy(&value, storage, sizeof(T));
        return value;
    }

    template <typename T>
    bool holds() const noexcept {
        return tag == MIDITypeIDOf<T>;
    }

    bool empty() const noexcept { return tag == 0; }

    /// Tag 0 and every storage byte 0.
    void clear() noexcept {
        tag = 0;
        std::memset(storage, 0, Size);
    }

    template <typename T>
    static MIDIClassVariant Of(const T& value) {
        MIDIClassVariant v;
        v.set(value);
        return v;
    }

private:
    template <typename T>
    static constexpr void checkAdmitted() {
        static_assert(Class::Admitted::template contains<T>, "type not admitted by this variant class");
        static_assert(sizeof(T) <= Size, "type does not fit the variant's storage");
        static_assert(std::is_trivially_copyable_v<T>, "variant values are copied as bytes");
    }
};

using DiscreteMessageVariant = MIDIClassVariant<MIDIClass::DiscreteMessage, 4>;
using ContinuousMessageVariant = MIDIClassVariant<MIDIClass::ContinuousMessage, 4>;
using AnyMessageVariant = MIDIClassVariant<MIDIClass::AnyMessage, 24>;
using BasicMessageVariant = MIDIClassVariant<MIDIClass::BasicMessage, 24>;
using SystemCommonMessageVariant = MIDIClassVariant<MIDIClass::SystemCommonMessage, 32>;
using RealtimeMessageVariant = MIDIClassVariant<MIDIClass::RealtimeMessage, 32>;
using TimeValueVariant = MIDIClassVariant<MIDIClass::TimeValue, 12>;
/// Eight bytes, so that the music float it admits fits.
using CommonTimeValueVariant = MIDIClassVariant<MIDIClass::CommonTimeValue, 8>;

// Free functions over message variants --------------------------------------------------

/// Calls f with the channel message (one of the seven discrete kinds) that v holds and
/// returns its result; onEmpty for an empty variant, onOther for any other tag.
template <typename Result, typename Variant, typename F>
Result VisitChannelMessage(const Variant& v, F&& f, Result onEmpty, Result onOther) {
    switch (v.tag) {
    case 0:
        return onEmpty;
    case MIDITypeIDOf<NoteOn>:
        return f(v.template get<NoteOn>());
    case MIDITypeIDOf<NoteOff>:
        return f(v.template get<NoteOff>());
    case MIDITypeIDOf<ControlChange>:
        return f(v.template get<ControlChange>());
    case MIDITypeIDOf<ProgramChange>:
        return f(v.template get<ProgramChange>());
    case MIDITypeIDOf<PitchBend>:
        return f(v.template get<PitchBend>());
    case MIDITypeIDOf<PolyAftertouch>:
        return f(v.template get<PolyAftertouch>());
    case MIDITypeIDOf<AfterTouch>:
        return f(v.template get<AfterTouch>());
    default:
        return onOther;
    }
}

namespace detail {
/// The seven channel kinds hold the tags 1 to 7 and a whole note 8, each with its channel in
/// its first byte: the conversions below, on every block's every message, go by the tag alone.
static_assert(MIDITypeIDOf<NoteOn> == 1 && MIDITypeIDOf<NoteOff> == 2 && MIDITypeIDOf<ControlChange> == 3 &&
              MIDITypeIDOf<ProgramChange> == 4 && MIDITypeIDOf<AfterTouch> == 5 &&
              MIDITypeIDOf<PolyAftertouch> == 6 && MIDITypeIDOf<PitchBend> == 7 &&
              MIDITypeIDOf<FullNote> == 8);
static_assert(offsetof(NoteOn, channel) == 0 && offsetof(NoteOff, channel) == 0 &&
              offsetof(ControlChange, channel) == 0 && offsetof(ProgramChange, channel) == 0 &&
              offsetof(AfterTouch, channel) == 0 && offsetof(PolyAftertouch, channel) == 0 &&
              offsetof(PitchBend, channel) == 0 && offsetof(FullNote, channel) == 0);

inline bool isChannelMessageTag(MIDITypeID tag) {
    return tag - 1 < 7;
}

/// Per tag, the bytes a message of its kind fills (as 0xFF), all within the first four of the
/// storage.
inline constexpr std::size_t messageBytes = 4;
using MessageMask = std::array<unsigned char, messageBytes>;
constexpr MessageMask maskOf(std::size_t size) {
    const auto byte = [size](std::size_t i) { return static_cast<unsigned char>(i < size ? 0xFF : 0); };
    return {byte(0), byte(1), byte(2), byte(3)};
}
inline constexpr MessageMask messageMasks[9] = {maskOf(0),
                                                maskOf(sizeof(NoteOn)),
                                                maskOf(sizeof(NoteOff)),
                                                maskOf(sizeof(ControlChange)),
                                                maskOf(sizeof(ProgramChange)),
                                                maskOf(sizeof(AfterTouch)),
                                                maskOf(sizeof(PolyAftertouch)),
                                                maskOf(sizeof(PitchBend)),
                                                maskOf(sizeof(FullNote))};
static_assert(sizeof(NoteOn) <= messageBytes && sizeof(NoteOff) <= messageBytes &&
              sizeof(ControlChange) <= messageBytes && sizeof(ProgramChange) <= messageBytes &&
              sizeof(AfterTouch) <= messageBytes && sizeof(PolyAftertouch) <= messageBytes &&
              sizeof(PitchBend) <= messageBytes && sizeof(FullNote) <= messageBytes);

/// What set(source.get<T>()) gives for the T of the source's tag (1 to 8): the tag, the
/// message's own bytes, zeros after them.
template <typename Target, typename Source>
void copyMessage(Target& target, const Source& source) {
    static_assert(sizeof(target.storage) >= messageBytes && sizeof(source.storage) >= messageBytes);
    std::uint32_t bytes = 0;
    std::uint32_t mask = 0;
    std::memcpy(&bytes, source.storage, messageBytes);
    std::memcpy(&mask, messageMasks[source.tag].data(), messageBytes);
    bytes &= mask;
    target.clear();
    std::memcpy(target.storage, &bytes, messageBytes);
    target.tag = source.tag;
}
} // namespace detail

/// The channel of the held channel message or whole note; 0 when there is none.
inline std::uint8_t GetChannel(const DiscreteMessageVariant& v) {
    return detail::isChannelMessageTag(v.tag) ? v.storage[0] : 0;
}
inline std::uint8_t GetChannel(const ContinuousMessageVariant& v) {
    return v.holds<FullNote>() ? v.storage[0] : 0;
}
inline std::uint8_t GetChannel(const AnyMessageVariant& v) {
    return detail::isChannelMessageTag(v.tag) || v.holds<FullNote>() ? v.storage[0] : 0;
}

/// Throws badTypeRequested unless the variant holds a note-on.
void ConvertMessage(NoteOn& target, const DiscreteMessageVariant& source);
/// Throws badTypeRequested unless the variant holds a note-off.
void ConvertMessage(NoteOff& target, const DiscreteMessageVariant& source);
void ConvertMessage(DiscreteMessageVariant& target, const NoteOn& source);
void ConvertMessage(DiscreteMessageVariant& target, const NoteOff& source);
/// Copies the seven channel kinds; anything else (a whole note too) leaves the target empty.
inline void ConvertMessage(DiscreteMessageVariant& target, const AnyMessageVariant& source) {
    if (detail::isChannelMessageTag(source.tag))
        detail::copyMessage(target, source);
    else
        target.clear();
}
/// Copies the seven channel kinds; anything else leaves the target empty.
inline void ConvertMessage(AnyMessageVariant& target, const DiscreteMessageVariant& source) {
    if (detail::isChannelMessageTag(source.tag))
        detail::copyMessage(target, source);
    else
        target.clear();
}
/// Copies a whole note; anything else leaves the target empty.
inline void ConvertMessage(AnyMessageVariant& target, const ContinuousMessageVariant& source) {
    if (source.holds<FullNote>())
        detail::copyMessage(target, source);
    else
        target.clear();
}
/// Copies a whole note; anything else leaves the target empty.
inline void ConvertMessage(ContinuousMessageVariant& target, const AnyMessageVariant& source) {
    if (source.holds<FullNote>())
        detail::copyMessage(target, source);
    else
        target.clear();
}

/// v when the predicate accepts it, otherwise an empty variant.
BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         const IPredicateFunctor<BasicMessageVariant>& predicate);
BasicMessageVariant FilterMessageVariant(const BasicMessageVariant& v,
                                         bool (*predicate)(const BasicMessageVariant&));

AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          AnyMessageVariant (*f)(const AnyMessageVariant&));
AnyMessageVariant TransformMessageVariant(const AnyMessageVariant& v,
                                          const IUnaryFunctor<AnyMessageVariant>& f);

} // namespace sp
