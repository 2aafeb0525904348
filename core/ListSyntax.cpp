#include "core/ListSyntax.h"

#include "core/ListObject.h"
#include "core/StringObject.h"

#include <cstring>
#include <string>
#include <vector>

namespace sp {
namespace {

// Appends elements at the end of a list in constant time, however long it grows. It
// builds records directly, so the caller's result slots keep their handles.
class ListAppender {
public:
    ListAppender() : _list{NewEmptyListRecord()}, _tail(_list.ptr) {}
    ~ListAppender() { DeleteListRecord(_list.ptr); }
    ListAppender(ListAppender&& other) noexcept
        : _list(other._list), _tail(other._tail), _empty(other._empty) {
        other._list.ptr = nullptr;
        other._tail = nullptr;
    }
    ListAppender(const ListAppender&) = delete;
    ListAppender& operator=(const ListAppender&) = delete;
    ListAppender& operator=(ListAppender&&) = delete;

    bool valid() const noexcept { return _list.ptr != nullptr; }

    // Takes the string record; false, with the record deleted, when memory runs out.
    bool appendString(_sp_string* string) noexcept {
        sp_string_obj value{string};
        if (value.ptr != nullptr && valid()) {
            if (_empty) {
                sp_list_value_set_string_move(&_list, &value);
            } else if (_sp_list* node = NewListRecordHolding(value.ptr)) {
                value.ptr = nullptr;
                link(node);
            }
        }
        return taken(string != nullptr && value.ptr == nullptr, [&] { sp_string_delete(&value); });
    }

    // Takes the list record; false, with the record deleted, when memory runs out.
    bool appendList(_sp_list* nested) noexcept {
        sp_list_obj value{nested};
        if (value.ptr != nullptr && valid()) {
            if (_empty) {
                sp_list_value_set_list_move(&_list, &value);
            } else if (_sp_list* node = NewListRecordHolding(value.ptr)) {
                value.ptr = nullptr;
                link(node);
            }
        }
        return taken(nested != nullptr && value.ptr == nullptr, [&] { sp_list_delete(&value); });
    }

    // Hands the list over; the appender holds nothing afterwards.
    _sp_list* release() noexcept {
        _sp_list* list = _list.ptr;
        _list.ptr = nullptr;
        _tail = nullptr;
        return list;
    }

private:
    void link(_sp_list* node) noexcept {
        LinkListNodes(_tail, node);
        _tail = node;
    }

    template <typename DeleteValue>
    bool taken(bool wasTaken, DeleteValue deleteValue) noexcept {
        if (!wasTaken) {
            deleteValue();
            return false;
        }
        _empty = false;
        return true;
    }

    sp_list_obj _list;
    _sp_list* _tail;
    bool _empty = true;
};

// The working state of one lexer run.
class Lexer {
public:
    explicit Lexer(const char* text) : _text(text) {}

    // The token list, or null when memory runs out.
    _sp_list* run() {
        if (!_tokens.valid()) {
            return nullptr;
        }
        for (const char* byte = _text; *byte != '\0'; ++byte) {
            if (!step(*byte)) {
                return nullptr;
            }
        }
        // An unfinished string, group or comment is dropped.
        if (_state == State::Normal && !endAtom()) {
            return nullptr;
        }
        return _tokens.release();
    }

private:
    enum class State { Normal, QuoteGroup, String, Comment };

    bool step(char byte) {
        switch (_state) {
        case State::Normal:
            return normal(byte);
        case State::String:
            if (byte == '"') {
                _state = State::Normal;
                return takeToken(_string);
            }
            _string.push_back(byte);
            return true;
        case State::QuoteGroup:
            return quoteGroup(byte);
        case State::Comment:
            if (byte == '\n') {
                _state = State::Normal;
            }
            return true;
        }
        return true;
    }

    bool normal(char byte) {
        switch (byte) {
        case ' ':
        case '\n':
            return endAtom();
        case '(':
            return endAtom() && addToken("(");
        case ')':
            return endAtom() && addToken(")");
        case '"':
            _state = State::String;
            return endAtom();
        case '\'':
            _state = State::QuoteGroup;
            _depth = 0;
            return endAtom();
        case ';':
            _state = State::Comment;
            return endAtom();
        default:
            _atom.push_back(byte);
            return true;
        }
    }

    bool quoteGroup(char byte) {
        if (byte == '(') {
            ++_depth;
            _atom.push_back(byte);
        } else if (_depth > 0) {
            _atom.push_back(byte);
            if (byte == ')' && --_depth == 0) {
                _state = State::Normal;
                return takeToken(_atom);
            }
        }
        // Bytes before the group's first "(" are dropped.
        return true;
    }

    bool endAtom() { return _atom.empty() || takeToken(_atom); }

    bool addToken(const std::string& token) {
        return _tokens.appendString(NewStringRecord(token.data(), token.size()));
    }

    // Adds the buffer as a token and empties it.
    bool takeToken(std::string& buffer) {
        const bool added = addToken(buffer);
        buffer.clear();
        return added;
    }

    const char* _text;
    State _state = State::Normal;
    int32_t _depth = 0;
    std::string _string;
    std::string _atom;
    ListAppender _tokens;
};

// Only the one-byte tokens open and close lists, so a quote group, which also begins
// with "(", stays one string value.
bool isToken(const char* token, char byte) noexcept {
    return token[0] == byte && token[1] == '\0';
}

// The parse result, or null when memory runs out.
_sp_list* parse(const _sp_list* tokens) {
    std::vector<ListAppender> open;
    open.emplace_back();
    if (!open.back().valid()) {
        return nullptr;
    }
    for (const _sp_list* node = tokens; node != nullptr; node = node->next) {
        const char* token = sp_list_car_char(sp_list_obj{const_cast<_sp_list*>(node)});
        if (token == nullptr) {
            continue;
        }
        if (isToken(token, '(')) {
            open.emplace_back();
            if (!open.back().valid()) {
                return nullptr;
            }
        } else if (isToken(token, ')')) {
            if (open.size() > 1) {
                _sp_list* closed = open.back().release();
                open.pop_back();
                if (!open.back().appendList(closed)) {
                    return nullptr;
                }
            }
        } else if (!open.back().appendString(NewStringRecord(token, std::strlen(token)))) {
            return nullptr;
        }
    }
    // Lists left open below the innermost one are deleted with the appenders.
    return open.back().release();
}

} // namespace

_sp_list* LexText(const char* text) {
    return text != nullptr ? Lexer(text).run() : nullptr;
}

_sp_list* ParseTokens(const _sp_list* tokens) {
    return parse(tokens);
}

_sp_list* ParseText(const char* text) {
    _sp_list* tokens = LexText(text);
    if (tokens == nullptr) {
        return nullptr;
    }
    _sp_list* parsed = nullptr;
    try {
        parsed = parse(tokens);
    } catch (...) {
        DeleteListRecord(tokens);
        throw;
    }
    DeleteListRecord(tokens);
    return parsed;
}

} // namespace sp

extern "C" {

sp_list_obj* sp_lexer(sp_string_obj text) {
    sp_list_obj tokens{nullptr};
    if (text.ptr != nullptr) {
        try {
            tokens.ptr = sp::LexText(text.ptr->data);
        } catch (...) {
            tokens.ptr = nullptr;
        }
    }
    return sp_list_unlock(&tokens);
}

sp_list_obj* sp_parser(sp_list_obj tokens) {
    sp_list_obj parsed{nullptr};
    try {
        parsed.ptr = sp::ParseTokens(tokens.ptr);
    } catch (...) {
        parsed.ptr = nullptr;
    }
    return sp_list_move(&parsed);
}

} // extern "C"
