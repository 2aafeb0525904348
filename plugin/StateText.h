#pragma once

// The text side of the state document: a strict JSON reader and the pieces of the compact
// writer. The captured MIDI makes up nearly all of a document, as arrays of byte values, so
// both sides give those arrays a short road of their own.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessolvik::StateText {

/// Any thread. Any fault of a state document: text, CBOR, a missing key, a wrong type or a value out of
/// its range.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Any thread. Deeper nesting than any document of ours is refused before it can exhaust the stack.
constexpr std::size_t MaxDepth = 64;

/// Any thread. Parses one JSON value (RFC 8259, UTF-8, nothing but white space after it). An array under
/// the key "rawDataStream" whose items are all whole numbers 0 to 255 becomes a binary value
/// holding those bytes; any other array stays an array. A key given twice keeps its last value.
/// Throws Error.
nlohmann::json Parse(const std::string& text);

/// Any thread. The compact form of a string: quoted, with the quotation mark, the backslash and control
/// characters escaped; a byte that is not UTF-8 becomes U+FFFD.
void AppendString(std::string& out, const std::string& value);
/// Any thread. A float widened to double, printed to read back to the same value, always with a fraction
/// or an exponent ("120.0"). The caller passes a finite value.
void AppendFloat(std::string& out, float value);
/// Any thread.
void AppendUnsigned(std::string& out, std::uint64_t value);
void AppendInteger(std::string& out, std::int64_t value);
/// Any thread. The UTF-8 bytes of one code point (up to U+10FFFF).
void AppendUTF8(std::string& out, std::uint32_t codePoint);
/// Any thread. "[b0,b1,...]".
void AppendByteArray(std::string& out, const std::vector<std::uint8_t>& bytes);

} // namespace tessolvik::StateText
