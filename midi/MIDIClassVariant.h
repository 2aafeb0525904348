#pragma once

#include "midi/Functors.h"
#include "midi/MIDIMessages.h"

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

/// The channel of the held channel message or whole note; 0 when there is none.
std::uint8_t GetChannel(const DiscreteMessageVariant& v);
std::uint8_t GetChannel(const ContinuousMessageVariant& v);
std::uint8_t GetChannel(const AnyMessageVariant& v);

/// Throws badTypeRequested unless the variant holds a note-on.
void ConvertMessage(NoteOn& target, const DiscreteMessageVariant& source);
/// Throws badTypeRequested unless the variant holds a note-off.
void ConvertMessage(NoteOff& target, const DiscreteMessageVariant& source);
void ConvertMessage(DiscreteMessageVariant& target, const NoteOn& source);
void ConvertMessage(DiscreteMessageVariant& target, const NoteOff& source);
/// Copies the seven channel kinds; anything else (a whole note too) leaves the target empty.
void ConvertMessage(DiscreteMessageVariant& target, const AnyMessageVariant& source);
/// Copies the seven channel kinds; anything else leaves the target empty.
void ConvertMessage(AnyMessageVariant& target, const DiscreteMessageVariant& source);
/// Copies a whole note; anything else leaves the target empty.
void ConvertMessage(AnyMessageVariant& target, const ContinuousMessageVariant& source);
/// Copies a whole note; anything else leaves the target empty.
void ConvertMessage(ContinuousMessageVariant& target, const AnyMessageVariant& source);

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
