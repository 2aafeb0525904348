#pragma once

#include <string>

namespace sp {

// Reads the number at the start of the text as the standard string-to-float conversion does
// (leading white space skipped, trailing characters ignored). False when no number starts the
// text or it lies outside the float range; the value is then left unchanged.
bool readLeadingFloat(std::string const& text, float& value);

} // namespace sp
