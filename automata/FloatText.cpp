/*
 * Wraps strtof to read a leading float without disturbing the caller's errno.
 */
#include "automata/FloatText.h"

#include <cerrno>
#include <cstdlib>

namespace sp {

bool readLeadingFloat(std::string const& text, float& value) {
    char const* const begin = text.c_str();
    char* end = nullptr;
    // Cleared first, so an ERANGE seen below can only come from this strtof call.
    int const savedErrno = errno;
    errno = 0;
    float const result = std::strtof(begin, &end);
    bool const outOfRange = errno == ERANGE;
    errno = savedErrno;
    if (end == begin || outOfRange)
        return false;
    value = result;
    return true;
}

} // namespace sp
