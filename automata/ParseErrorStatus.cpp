/*
 * Builds the bracketed error text and gives each thread its own status object through a
 * thread-local.
 */
#include "automata/ParseErrorStatus.h"

namespace sp {

std::string ParseErrorStatus::getErrorText() const {
    if (text.empty())
        return {};
    return "[" + std::to_string(line) + ", " + std::to_string(column) + "]: " + text;
}

void ParseErrorStatus::setError(uint64_t const& line_, uint64_t const& column_, std::string const& text_) {
    line = line_;
    column = column_;
    text = text_;
}

ParseErrorStatus& SharedParseErrorStatus() {
    thread_local ParseErrorStatus status;
    return status;
}

} // namespace sp
