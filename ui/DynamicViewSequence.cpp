#include "ui/DynamicViewSequence.h"

#include "core/StringUtilities.h"

#include <cstdio>

namespace sp {

std::string DynamicViewSequence::Token::toString() const {
    switch (kind) {
    case OpenStack:
        return "{";
    case OpenHorizontal:
        return "h = {";
    case OpenVertical:
        return "v = {";
    case OpenScroll:
        return "scroll = {";
    case Close:
        return "}";
    case Object:
        return name.empty() ? size.toString() : name + " : " + size.toString();
    default:
        return "";
    }
}

bool DynamicViewSequence::Token::fromString(const std::string& text) {
    const std::string s = StringUtilities::Strip(text);
    if (s == "{") {
        kind = OpenStack;
        return true;
    }
    if (s == "h={") {
        kind = OpenHorizontal;
        return true;
    }
    if (s == "v={") {
        kind = OpenVertical;
        return true;
    }
    if (s == "scroll={") {
        kind = OpenScroll;
        return true;
    }
    if (s == "}") {
        kind = Close;
        return true;
    }
    if (s.empty())
        return false;

    kind = Object;
    if (StringUtilities::Contains(s, ":")) {
        const auto pieces = StringUtilities::SplitStringWithDelimiter(s, ":");
        name = pieces[0];
        return size.fromString(pieces[1]);
    }
    return size.fromString(s);
}

namespace {

// What stands before the brace of a row or scroll opening, blanks removed.
bool isOpeningPrefix(const std::string& stripped) {
    return stripped == "h=" || stripped == "v=" || stripped == "scroll=";
}

// Objects are parted by commas. So is an object from a row or scroll opening after it, whose prefix
// would otherwise read as part of the object's size.
bool commaBetween(const DynamicViewSequence::Token& before, const DynamicViewSequence::Token& after) {
    using Token = DynamicViewSequence::Token;
    return before.kind == Token::Object &&
           (after.kind == Token::Object || after.kind == Token::OpenHorizontal ||
            after.kind == Token::OpenVertical || after.kind == Token::OpenScroll);
}

void countBraces(const std::vector<DynamicViewSequence::Token>& tokens, std::size_t& openings,
                 std::size_t& closings) {
    openings = 0;
    closings = 0;
    for (const auto& token : tokens) {
        if (token.isOpening())
            ++openings;
        else if (token.kind == DynamicViewSequence::Token::Close)
            ++closings;
    }
}

} // namespace

std::uint8_t DynamicViewSequence::fromString(const std::string& text) {
    const auto pieces = StringUtilities::SplitStringWithMultipleDelimiters(text, {"{", "}", ","}, true);
    // The blanks the writer puts between braces ("{ { a : fill } }", "{ }") come as pieces of their
    // own; they separate tokens and are no token themselves.
    const auto blank = [](const std::string& piece) { return StringUtilities::Strip(piece).empty(); };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        if (piece == "," || blank(piece))
            continue;
        // The brace of "h = {" and its kin is split off as a piece of its own: join them again.
        if (isOpeningPrefix(StringUtilities::Strip(piece))) {
            std::size_t next = i + 1;
            while (next < pieces.size() && blank(pieces[next]))
                ++next;
            if (next < pieces.size() && pieces[next] == "{") {
                piece += "{";
                i = next;
            }
        }
        Token token;
        if (!token.fromString(piece)) {
            tokens.clear();
            std::puts("parse error");
            status = EmptyOrFailed;
            return status;
        }
        tokens.push_back(token);
    }
    verify();
    return status;
}

void DynamicViewSequence::verify() {
    if (tokens.empty()) {
        status = EmptyOrFailed;
        return;
    }
    if (tokens.size() >= 2 && tokens.front().kind == Token::Object) {
        status = StartsWithObject;
        return;
    }
    std::size_t openings = 0;
    std::size_t closings = 0;
    countBraces(tokens, openings, closings);
    status = openings > closings ? MoreOpenings : (closings > openings ? MoreClosings : Balanced);
}

void DynamicViewSequence::fixErrors() {
    if (status == Balanced || status == EmptyOrFailed || status == StartsWithObject || tokens.empty())
        return;
    std::size_t openings = 0;
    std::size_t closings = 0;
    countBraces(tokens, openings, closings);
    if (openings > closings) {
        Token close;
        close.kind = Token::Close;
        tokens.insert(tokens.end(), openings - closings, close);
        return;
    }
    // Drop surplus closing tokens only, the last ones first; objects and openings stay.
    std::size_t surplus = closings - openings;
    for (auto it = tokens.end(); surplus > 0 && it != tokens.begin();) {
        --it;
        if (it->kind == Token::Close) {
            it = tokens.erase(it);
            --surplus;
        }
    }
}

std::string DynamicViewSequence::toString() {
    fixErrors();
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            text += commaBetween(tokens[i - 1], tokens[i]) ? ", " : " ";
        text += tokens[i].toString();
    }
    return text;
}

} // namespace sp
