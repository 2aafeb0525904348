#pragma once

// The captured MIDI inside the state document: an array of raw elements, each a map of
// "port", "rawData" and "time" ({"sampleIndex": t}), encoded as CBOR (RFC 8949) with definite
// lengths, shortest heads and the members in ascending key order.

#include "midi/Elements.h"
#include "midi/MessageConverter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessolvik::CaptureCBOR {

/// What every element Encode writes holds around its numbers, in this order: a map of three
/// members and the key "port"; the key "rawData"; the key "time" and a map of one, keyed
/// "sampleIndex". They make up most of a capture's bytes.
inline constexpr std::array<std::uint8_t, 6> ElementOpening{0xA3, 0x64, 'p', 'o', 'r', 't'};
inline constexpr std::array<std::uint8_t, 8> DataKey{0x67, 'r', 'a', 'w', 'D', 'a', 't', 'a'};
inline constexpr std::array<std::uint8_t, 18> TimeKeys{0x64, 't', 'i', 'm', 'e', 0xA1, 0x6B, 's', 'a',
                                                       'm',  'p', 'l', 'e', 'I', 'n',  'd',  'e', 'x'};
/// The fewest bytes an element Encode writes takes: its runs, one-byte heads for the port,
/// the data and the time, and no data.
inline constexpr std::size_t ElementLeastBytes = ElementOpening.size() + DataKey.size() + TimeKeys.size() + 3;

/// Any thread.
std::vector<std::uint8_t> Encode(const std::vector<sp::MIDI::RawDataElement>& elements);

/// Encodes the elements as they are handed to it, with no list of them; finish gives the
/// same bytes as Encode of the list.
class Encoder : public sp::MessageConverter::RawSink {
public:
    /// Room for this many bytes is made at once.
    explicit Encoder(std::size_t expectedBytes = 0);
    void take(const sp::MIDIRawData& bytes, sp::TimeValueSampleIndex time, std::uint32_t port) override;
    /// Once only.
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> _out;
    /// The bytes written, after room left at the start for the array's head.
    std::size_t _used;
    std::size_t _count = 0;
};

/// Any thread. Reads exactly one item and nothing after it; tags, truncated or malformed items and items of
/// the wrong kind are refused (StateText::Error), and so is nesting deeper than
/// StateText::MaxDepth. Time and memory grow linearly with the input. Each item of the outer
/// array (or member value of an outer map) is one element; a null holds none.
std::vector<sp::MIDI::RawDataElement> Decode(const std::uint8_t* data, std::size_t size);

/// Takes the elements one at a time as they are read.
class ElementSink {
public:
    virtual ~ElementSink() = default;
    /// The element is valid for the call only: its bytes live in storage the next element reuses.
    virtual void take(const sp::MIDI::RawDataElement& element) = 0;
    /// Told once, before the first element, when the outer item says how many it holds: at
    /// most that many follow. Never more than the bytes left, so a hostile count costs nothing.
    virtual void expect(std::size_t /*most*/) {}
};

/// Any thread. As Decode, with no list of elements: one element's storage serves them all. The sink
/// may have taken elements before a fault further on is found.
void Decode(const std::uint8_t* data, std::size_t size, ElementSink& sink);

} // namespace tessolvik::CaptureCBOR
