#pragma once

#include <cstdint>
#include <string>

namespace sp {

// The last error of an automaton text parse; an empty text means no error.
class ParseErrorStatus {
public:
    bool noError() const { return text.empty(); }
    // "[line, column]: text", or empty without an error.
    std::string getErrorText() const;
    void setError(uint64_t const& line, uint64_t const& column, std::string const& text);
    // Line and column keep their values; nothing reads them without a text.
    void reset() { text.clear(); }

    std::string text;
    uint64_t line = 0;
    uint64_t column = 0;
};

// The calling thread's own status.
ParseErrorStatus& SharedParseErrorStatus();

} // namespace sp
