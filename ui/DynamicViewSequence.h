#pragma once

#include "ui/LayoutValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

// A nested layout written flat: tokens that open a container, close it, or name an object
// with its size, as in "{ a : 20px, b : fill }".
class DynamicViewSequence {
public:
    struct Token {
        enum Kind : std::uint8_t {
            OpenStack = 0,
            OpenHorizontal = 1,
            OpenVertical = 2,
            OpenScroll = 3,
            Close = 4,
            Object = 5,
        };

        std::string name;
        sp::LayoutValue size = sp::LayoutValue::Fill();
        std::uint8_t kind = Object;

        bool isOpening() const { return kind <= OpenScroll; }
        std::string toString() const;
        // Fills this token from text; false when the text is not a token.
        bool fromString(const std::string& text);
    };

    enum Status : std::uint8_t {
        Balanced = 0,
        MoreOpenings = 1,
        MoreClosings = 2,
        EmptyOrFailed = 3,
        StartsWithObject = 4,
    };

    std::vector<Token> tokens;
    std::uint8_t status = EmptyOrFailed;

    // Appends the tokens of text and returns the new status; an unreadable piece empties the
    // sequence and prints "parse error".
    std::uint8_t fromString(const std::string& text);
    void verify();
    // Balances the counts of opening and closing tokens.
    void fixErrors();
    // Repairs, then writes the whole sequence.
    std::string toString();
};

} // namespace sp
