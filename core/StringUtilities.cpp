/*
 * Byte-level string helpers built on std::string: splitting, joining, token replacement, case
 * conversion, placeholder formatting and whole-file reads and writes. Replacement and Format reuse
 * the split and join functions, and camel and title case share one word-joining routine. Character
 * tests cast to unsigned char before calling <cctype>, which keeps bytes above 127 within its
 * range.
 */
#include "core/StringUtilities.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sp {

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
// Bytes with the high bit set belong to multi-byte sequences, never to numbers.
bool isDigit(char c) {
    return (static_cast<unsigned char>(c) & 0x80u) == 0 && std::isdigit(static_cast<unsigned char>(c)) != 0;
}
char toUpper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char toLower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Joins the whitespace-separated words, capitalising each word after the first (and the
// first too when asked), then turns "." and ":" into "_" and "_x" into "X".
std::string wordsToCamel(const std::string& text, bool capitaliseFirst) {
    std::istringstream words(text);
    std::string joined;
    std::string word;
    bool first = true;
    // Stream extraction yields only non-empty words, so word[0] always exists.
    while (words >> word) {
        if (!first || capitaliseFirst) {
            word[0] = toUpper(word[0]);
        }
        joined += word;
        first = false;
    }

    std::string out;
    out.reserve(joined.size());
    bool afterUnderscore = false;
    // Example: "foo bar.baz" joins to "fooBar.baz", then the dot becomes an underscore and lifts
    // the next letter, giving "fooBar_Baz"; an underscore already present is dropped, so "a_b"
    // gives "aB".
    for (const char c : joined) {
        if (c == '.' || c == ':') {
            out += '_';
            afterUnderscore = true;
        } else if (c == '_') {
            afterUnderscore = true;
        } else {
            out += afterUnderscore ? toUpper(c) : c;
            afterUnderscore = false;
        }
    }
    return out;
}

} // namespace

StringUtilities::StringList StringUtilities::SplitStringWithDelimiter(const std::string& text,
                                                                      const std::string& delimiter) {
    // An empty delimiter would be found at the same place forever, so the text comes back as one
    // piece.
    if (delimiter.empty()) {
        return {text};
    }
    StringList pieces;
    std::size_t start = 0;
    // Trace of "a,,b," with ",": cuts at 1, 2 and 4 give "a", "" and "b", and the tail from 5
    // gives the last "".
    for (std::size_t found = text.find(delimiter); found != std::string::npos;
         found = text.find(delimiter, start)) {
        pieces.emplace_back(text, start, found - start);
        start = found + delimiter.size();
    }
    pieces.emplace_back(text, start);
    return pieces;
}

StringUtilities::StringList StringUtilities::SplitStringWithMultipleDelimiters(const std::string& text,
                                                                               const StringList& delimiters,
                                                                               bool const& keepDelimiters) {
    // Only one-byte delimiters take part; longer ones are skipped without notice.
    std::string delimiterBytes;
    for (const auto& d : delimiters) {
        if (d.size() == 1) {
            delimiterBytes += d[0];
        }
    }

    StringList pieces;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            pieces.push_back(current);
            current.clear();
        }
    };
    for (const char c : text) {
        // A line break ends a piece like a delimiter but is never kept, even with keepDelimiters.
        if (c == '\n') {
            flush();
        } else if (delimiterBytes.find(c) != std::string::npos) {
            flush();
            if (keepDelimiters) {
                pieces.emplace_back(1, c);
            }
        } else {
            current += c;
        }
    }
    flush();
    return pieces;
}

std::string StringUtilities::JoinStringsWithDelimiter(const StringList& pieces,
                                                      const std::string& delimiter) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += delimiter;
        }
        out += pieces[i];
    }
    return out;
}

std::string StringUtilities::ReplaceTokenInString(const std::string& text, const std::string& token,
                                                  const std::string& replacement) {
    // "a-b-c" with "-" and "+" splits to a, b, c and joins to "a+b+c"; an empty token leaves the
    // text unchanged.
    return JoinStringsWithDelimiter(SplitStringWithDelimiter(text, token), replacement);
}

std::string StringUtilities::Strip(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t') {
            out += c;
        }
    }
    return out;
}

bool StringUtilities::Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool StringUtilities::StartsWith(const std::string& text, const std::string& prefix) {
    // The size check comes first because text.size() - suffix.size() would wrap around in EndsWith
    // for a longer suffix.
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringUtilities::EndsWith(const std::string& text, const std::string& suffix) {
    return suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string StringUtilities::ToCamelCase(const std::string& text) {
    return wordsToCamel(text, false);
}

std::string StringUtilities::ToTitleCase(const std::string& text) {
    return wordsToCamel(text, true);
}

std::string StringUtilities::ToSnakeCase(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    bool hasPrevious = false;
    char previous = 0;
    auto setPrevious = [&](char c) {
        hasPrevious = true;
        previous = c;
    };
    // Trace of "myValue 2": "my", then 'V' adds "_v", "alue" follows, the space adds "_", and the
    // digit comes after it, giving "my_value_2". A digit at the very start gets a leading
    // underscore, so "3d" gives "_3d".
    for (const char c : text) {
        if (isDigit(c)) {
            if (!hasPrevious) {
                out += '_';
            }
            out += c;
            setPrevious(c);
        } else if (isSpace(c)) {
            // Runs of spaces collapse into one underscore, and spaces before any output add
            // nothing.
            if (hasPrevious && previous == '_') {
                continue;
            }
            if (!out.empty()) {
                out += '_';
                setPrevious('_');
            }
        } else if (isUpper(c)) {
            if (!(hasPrevious && previous == '_') && !out.empty()) {
                out += '_';
            }
            out += toLower(c);
            setPrevious(c);
        } else if (c == ':' || c == '.') {
            // Colons and dots always add an underscore, even after another one, so "a::b" gives
            // "a__b".
            out += '_';
            setPrevious('_');
        } else {
            out += toLower(c);
            setPrevious(c);
        }
    }
    return out;
}

std::string StringUtilities::Format(const std::string& text, const std::map<std::string, std::string>& values,
                                    std::string open, std::string close) {
    std::string out = text;
    // The map is walked in key order and each replacement works on the previous result. So with
    // "{" and "}", text "{a}" and entries a → "{b}" and b → "x" gives "x".
    for (const auto& [key, value] : values) {
        const std::string marked = open + key + close;
        // Only all of open, key and close being empty makes the marker empty.
        if (!marked.empty()) {
            out = ReplaceTokenInString(out, marked, value);
        }
    }
    return out;
}

std::string StringUtilities::FromFile(const std::string& path) {
    // Binary mode keeps line endings byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An unreadable file and an empty file both give an empty string.
        return {};
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return {};
    }
    return content;
}

void StringUtilities::ToFile(const std::string& path, const std::string& text) {
    // trunc drops the old content before writing; a failed open leaves the file untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

} // namespace sp
