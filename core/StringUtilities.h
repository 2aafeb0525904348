#pragma once

#include <map>
#include <string>
#include <vector>

namespace sp {

// Byte-string helpers shared by the text parsers. Nothing here decodes UTF-8.
class StringUtilities {
public:
    using StringList = std::vector<std::string>;

    // Keeps empty and trailing pieces, so joining the pieces with the same delimiter gives the text back.
    static StringList SplitStringWithDelimiter(const std::string& text, const std::string& delimiter);
    // Splits at any one-byte delimiter and at line breaks; never yields empty pieces.
    static StringList SplitStringWithMultipleDelimiters(const std::string& text, const StringList& delimiters,
                                                        bool const& keepDelimiters);
    static std::string JoinStringsWithDelimiter(const StringList& pieces, const std::string& delimiter);
    static std::string ReplaceTokenInString(const std::string& text, const std::string& token,
                                            const std::string& replacement);
    // Removes every space and tab, wherever it stands.
    static std::string Strip(const std::string& text);

    static bool Contains(const std::string& text, const std::string& part);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool EndsWith(const std::string& text, const std::string& suffix);

    static std::string ToCamelCase(const std::string& text);
    static std::string ToTitleCase(const std::string& text);
    static std::string ToSnakeCase(const std::string& text);

    // Replaces open + key + close by the value, one map entry after the other in the map's order.
    static std::string Format(const std::string& text, const std::map<std::string, std::string>& values,
                              std::string open, std::string close);

    // The whole file as bytes; empty when it cannot be read.
    static std::string FromFile(const std::string& path);
    // Replaces the file's content; failures are silent.
    static void ToFile(const std::string& path, const std::string& text);
};

} // namespace sp
