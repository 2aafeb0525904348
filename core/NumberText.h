#pragma once

#include <string>
#include <string_view>

namespace sp {

// Numbers in the program's own text formats (layout values, automaton texts) read and write the
// same whatever C locale the host process has set: a decimal comma must not turn "0.5" into 0.
namespace NumberText {

// Reads the number at the start of the text by the C string-to-float rules (leading white
// space, an optional sign, decimal or hexadecimal digits, "inf" and "nan"; reading stops at the
// first character that cannot continue the number), always with a decimal point. False when no
// number starts the text or it lies outside the float range; the value is then left unchanged.
bool ReadLeadingFloat(std::string_view text, float& value);

// The number with the given count of digits after the point, as printf's "%.*f" writes it in
// the C locale.
std::string Fixed(double value, int decimals);

// The shortest fixed-point text (no exponent) that reads back as the same float.
std::string Shortest(float value);

} // namespace NumberText

} // namespace sp
