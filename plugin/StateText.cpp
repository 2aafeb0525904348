#include "plugin/StateText.h"

#include "plugin/CaptureCBOR.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace tessolvik::StateText {

using json = nlohmann::json;

namespace {

// The text of a run of bytes, as the compact writer gives it: each value with its comma.
struct Run {
    /// Its first four characters, as one word.
    std::uint32_t head = 0;
    std::size_t length = 0;
    std::array<char, 96> text{};
    std::size_t count = 0;
    std::array<std::uint8_t, 24> bytes{};

    /// The caller has made sure that length characters can be read at p.
    bool at(const char* p) const {
        // Word by word, the last overlapping the one before it.
        std::uint64_t ours = 0;
        std::uint64_t theirs = 0;
        for (std::size_t i = 0; i + 8 < length; i += 8) {
            std::memcpy(&ours, text.data() + i, 8);
            std::memcpy(&theirs, p + i, 8);
            if (ours != theirs)
                return false;
        }
        std::memcpy(&ours, text.data() + length - 8, 8);
        std::memcpy(&theirs, p + length - 8, 8);
        return ours == theirs;
    }
};

template <std::size_t N>
Run MakeRun(const std::array<std::uint8_t, N>& bytes) {
    static_assert(N >= 4 && N <= 24, "a run's text must fill a word and fit its store");
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += std::to_string(byte) + ',';
    Run run;
    run.length = text.size();
    std::copy(text.begin(), text.end(), run.text.begin());
    std::memcpy(&run.head, text.data(), sizeof run.head);
    run.count = N;
    std::copy(bytes.begin(), bytes.end(), run.bytes.begin());
    return run;
}

// The keys every captured element repeats make up most of a capture's text; each is taken
// whole by one comparison instead of item by item.
const std::array<Run, 3>& ElementRuns() {
    constexpr auto hundreds = [](std::uint8_t first) { return first >= 100 && first < 200; };
    static_assert(hundreds(CaptureCBOR::ElementOpening[0]) && hundreds(CaptureCBOR::DataKey[0]) &&
                      hundreds(CaptureCBOR::TimeKeys[0]),
                  "the scan looks for runs only at items that begin with a 1");
    static const std::array<Run, 3> runs{MakeRun(CaptureCBOR::ElementOpening), MakeRun(CaptureCBOR::DataKey),
                                         MakeRun(CaptureCBOR::TimeKeys)};
    return runs;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* SkipSpace(const char* p, const char* end) {
    while (p != end && IsSpace(*p))
        ++p;
    return p;
}

unsigned Digit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

/// Room a step of the byte scan may write: a whole run's store.
constexpr std::size_t ScanRoom = sizeof(Run::bytes);

enum class ScanStop { room, closed, refused };

struct ByteScan {
    const char* p;
    std::uint8_t* w;
    ScanStop stop;
};

// The items of a byte array from the start of one, each into w, while a whole run still fits
// before wEnd; stops at the closing bracket, or at anything that is not a plain number 0 to 255.
// Its own function, so that the pointers stay in registers.
//
// Reading one character past a digit stays inside the string: the text ends in a null
// character, and any past end are nulls too.
[[gnu::noinline]] ByteScan ScanBytes(const char* p, const char* const end, std::uint8_t* w,
                                     std::uint8_t* const wEnd) {
    const std::array<Run, 3>& runs = ElementRuns();
    while (static_cast<std::size_t>(wEnd - w) >= ScanRoom) {
        // A run's text reads as its items one by one would, commas and all. Every run begins
        // with a 1, so the other items skip the comparisons.
        if (*p == '1' && end - p >= 4) {
            std::uint32_t head = 0;
            std::memcpy(&head, p, sizeof head);
            const Run* run = nullptr;
            for (const Run& candidate : runs)
                if (head == candidate.head)
                    run = &candidate;
            if (run != nullptr && static_cast<std::size_t>(end - p) >= run->length && run->at(p)) {
                // The whole store is a few moves; the bytes past the run are written over.
                std::memcpy(w, run->bytes.data(), run->bytes.size());
                w += run->count;
                p += run->length;
                if (Digit(*p) > 9)
                    p = SkipSpace(p, end);
                continue;
            }
        }
        const unsigned a = Digit(p[0]);
        if (a > 9)
            return {p, w, ScanStop::refused};
        unsigned value = a;
        const unsigned b = Digit(p[1]);
        if (b <= 9) {
            if (a == 0)
                return {p, w, ScanStop::refused};
            const unsigned c = Digit(p[2]);
            if (c <= 9) {
                value = a * 100 + b * 10 + c;
                if (value > 255 || Digit(p[3]) <= 9)
                    return {p, w, ScanStop::refused};
                p += 3;
            } else {
                value = a * 10 + b;
                p += 2;
            }
        } else {
            p += 1;
        }
        *w++ = static_cast<std::uint8_t>(value);
        if (*p == ',') {
            ++p;
            if (Digit(*p) > 9)
                p = SkipSpace(p, end);
            continue;
        }
        p = SkipSpace(p, end);
        if (p != end && *p == ',') {
            p = SkipSpace(p + 1, end);
            continue;
        }
        return {p, w, p != end && *p == ']' ? ScanStop::closed : ScanStop::refused};
    }
    return {p, w, ScanStop::room};
}

// Reads the text of a std::string, which may be read one character past its end (a null).
class Parser {
public:
    // A byte-order mark before the value and nulls after it are no part of it: editors write
    // the one, and hosts hand over C strings with the other.
    explicit Parser(const std::string& text) : _p(text.data()), _end(text.data() + text.size()) {
        while (_end != _p && _end[-1] == '\0')
            --_end;
        if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0)
            _p += 3;
    }

    json document() {
        json value = _value(0, false);
        _skipSpace();
        if (_p != _end)
            _fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void _fail(const char* what) const { throw Error(std::string("state text: ") + what); }

    void _skipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }

    void _expect(char c) {
        _skipSpace();
        if (_p == _end || *_p != c)
            _fail("unexpected character");
        ++_p;
    }

    json _value(std::size_t depth, bool bytesWanted) {
        _skipSpace();
        if (_p == _end)
            _fail("unexpected end");
        switch (*_p) {
        case '{':
            return _object(depth + 1);
        case '[':
            if (bytesWanted) {
                json bytes;
                if (_byteArray(bytes))
                    return bytes;
            }
            return _array(depth + 1);
        case '"':
            return json(_string());
        case 't':
            _word("true");
            return json(true);
        case 'f':
            _word("false");
            return json(false);
        case 'n':
            _word("null");
            return json(nullptr);
        default:
            return _number();
        }
    }

    void _word(const char* word) {
        for (const char* w = word; *w != '\0'; ++w, ++_p)
            if (_p == _end || *_p != *w)
                _fail("unknown word");
    }

    json _object(std::size_t depth) {
        if (depth > MaxDepth)
            _fail("nested too deeply");
        ++_p;
        json object = json::object();
        _skipSpace();
        if (_p != _end && *_p == '}') {
            ++_p;
            return object;
        }
        for (;;) {
            _skipSpace();
            if (_p == _end || *_p != '"')
                _fail("a key must be a string");
            std::string key = _string();
            _expect(':');
            const bool bytesWanted = key == "rawDataStream";
            object[key] = _value(depth, bytesWanted);
            _skipSpace();
            if (_p != _end && *_p == ',') {
                ++_p;
                continue;
            }
            _expect('}');
            return object;
        }
    }

    json _array(std::size_t depth) {
        if (depth > MaxDepth)
            _fail("nested too deeply");
        ++_p;
        json array = json::array();
        _skipSpace();
        if (_p != _end && *_p == ']') {
            ++_p;
            return array;
        }
        for (;;) {
            array.push_back(_value(depth, false));
            _skipSpace();
            if (_p != _end && *_p == ',') {
                ++_p;
                continue;
            }
            _expect(']');
            return array;
        }
    }

    // The short road: plain numbers 0 to 255 only. Anything else rewinds and is read as a
    // general array, which the document's reader then judges item by item. The items are
    // gathered in a scratch store that the parse keeps from one array to the next and copied
    // into exactly the room they need: an empty array allocates nothing.
    bool _byteArray(json& out) {
        const char* const start = _p;
        const char* p = SkipSpace(start + 1, _end);
        if (p != _end && *p == ']') {
            _p = p + 1;
            out = json::binary(std::vector<std::uint8_t>());
            return true;
        }
        std::uint8_t* w = _scratch.get();
        for (;;) {
            if (_scratchSize - static_cast<std::size_t>(w - _scratch.get()) < ScanRoom)
                w = _growScratch(w, static_cast<std::size_t>(_end - p));
            const ByteScan scan = ScanBytes(p, _end, w, _scratch.get() + _scratchSize);
            p = scan.p;
            w = scan.w;
            if (scan.stop == ScanStop::closed) {
                _p = p + 1;
                out = json::binary(std::vector<std::uint8_t>(_scratch.get(), w));
                return true;
            }
            if (scan.stop == ScanStop::refused) {
                _p = start;
                return false;
            }
        }
    }

    // Doubles, from a small start; never beyond what the rest of the text can hold (a byte and
    // its comma take two characters) and a scan's step, so a hostile text cannot make it reserve
    // more than its size. Answers where the next item goes in the grown store.
    std::uint8_t* _growScratch(const std::uint8_t* w, std::size_t textLeft) {
        const auto used = static_cast<std::size_t>(w - _scratch.get());
        const std::size_t most = used + textLeft / 2 + ScanRoom;
        const std::size_t size = std::min(most, std::max<std::size_t>(4096, 2 * _scratchSize));
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[size]);
        if (used != 0)
            std::memcpy(grown.get(), _scratch.get(), used);
        _scratch = std::move(grown);
        _scratchSize = size;
        return _scratch.get() + used;
    }

    unsigned _hex4() {
        if (_end - _p < 4)
            _fail("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++_p) {
            const char c = *_p;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                _fail("bad \\u escape");
        }
        return value;
    }

    // One UTF-8 sequence copied as it is; overlong forms, surrogates and values above
    // U+10FFFF are refused.
    void _copyUTF8(std::string& out) {
        const auto lead = static_cast<unsigned char>(*_p);
        int extra = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1Fu;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0Fu;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07u;
            min = 0x10000;
        } else {
            _fail("not UTF-8");
        }
        if (_end - _p <= extra)
            _fail("not UTF-8");
        for (int i = 1; i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(_p[i]);
            if ((next & 0xC0u) != 0x80u)
                _fail("not UTF-8");
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            _fail("not UTF-8");
        out.append(_p, _p + extra + 1);
        _p += extra + 1;
    }

    std::string _string() {
        ++_p;
        std::string out;
        for (;;) {
            if (_p == _end)
                _fail("unterminated string");
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                return out;
            }
            if (c < 0x20)
                _fail("control character in a string");
            if (c >= 0x80) {
                _copyUTF8(out);
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++_p;
                continue;
            }
            ++_p;
            if (_p == _end)
                _fail("unterminated string");
            const char e = *_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = _hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    _fail("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                        _fail("lone high surrogate");
                    _p += 2;
                    const unsigned low = _hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        _fail("lone high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUTF8(out, cp);
                break;
            }
            default:
                _fail("unknown escape");
            }
        }
    }

    json _number() {
        const char* start = _p;
        const bool negative = _p != _end && *_p == '-';
        if (negative)
            ++_p;
        const char* digits = _p;
        while (_p != _end && *_p >= '0' && *_p <= '9')
            ++_p;
        if (_p == digits || (*digits == '0' && _p - digits > 1))
            _fail("bad number");
        bool integral = true;
        if (_p != _end && *_p == '.') {
            integral = false;
            const char* fraction = ++_p;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
            if (_p == fraction)
                _fail("bad number");
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            integral = false;
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-'))
                ++_p;
            const char* exponent = _p;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
            if (_p == exponent)
                _fail("bad number");
        }
        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                const auto [end, error] = std::from_chars(start, _p, value);
                if (error == std::errc() && end == _p)
                    return json(value);
            } else {
                std::uint64_t value = 0;
                const auto [end, error] = std::from_chars(start, _p, value);
                if (error == std::errc() && end == _p)
                    return json(value);
            }
        }
        // Too large a whole number, or a fraction: a double, as the standard reader gives it.
        // Out of range it is infinite or zero, which the document's reader judges.
        double value = 0.0;
        const auto [end, error] = std::from_chars(start, _p, value);
        if (error == std::errc::result_out_of_range) {
            const std::string copy(start, _p);
            value = std::strtod(copy.c_str(), nullptr);
        } else if (error != std::errc() || end != _p) {
            _fail("bad number");
        }
        return json(value);
    }

    const char* _p;
    const char* _end;
    std::unique_ptr<std::uint8_t[]> _scratch;
    std::size_t _scratchSize = 0;
};

} // namespace

json Parse(const std::string& text) {
    return Parser(text).document();
}

void AppendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendString(std::string& out, const std::string& value) {
    out += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

void AppendFloat(std::string& out, float value) {
    out += json(static_cast<double>(value)).dump();
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void AppendInteger(std::string& out, std::int64_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void AppendByteArray(std::string& out, const std::vector<std::uint8_t>& bytes) {
    // Each byte's text with its comma, made once, since the captured MIDI makes up nearly all of
    // a document. Every text is stored as four characters and the pointer moves by its length.
    struct Texts {
        std::array<std::array<char, 4>, 256> chars;
        std::array<std::uint8_t, 256> lengths;
    };
    static const Texts texts = [] {
        Texts made{};
        for (unsigned i = 0; i < 256; ++i) {
            const std::string text = std::to_string(i) + ",";
            made.chars[i].fill(',');
            std::copy(text.begin(), text.end(), made.chars[i].begin());
            made.lengths[i] = static_cast<std::uint8_t>(text.size());
        }
        return made;
    }();
    if (bytes.empty()) {
        out += "[]";
        return;
    }
    // A digit and a comma a byte, a digit more from 10 and from 100, and the brackets in place
    // of one comma. The extra digits are counted by comparisons into a byte-wide sum per run of
    // 112 bytes (at most 224; a whole number of vectors), which vectorises without widening
    // every byte.
    constexpr std::size_t run = 112;
    std::size_t length = 1 + 2 * bytes.size();
    for (std::size_t from = 0; from < bytes.size(); from += run) {
        const std::size_t to = std::min(bytes.size(), from + run);
        std::uint8_t extra = 0;
        for (std::size_t i = from; i < to; ++i)
            extra = static_cast<std::uint8_t>(extra + (bytes[i] >= 10) + (bytes[i] >= 100));
        length += extra;
    }
    const std::size_t start = out.size();
    // Room for the rest of the document too: an exact fit would have the next few characters
    // copy the whole text into twice its size.
    if (start + length > out.capacity())
        out.reserve(std::max(start + length + (std::size_t{1} << 16), 2 * out.capacity()));
    out.resize(start + length);
    char* p = &out[start];
    *p++ = '[';
    // A text of at least two characters is followed by at least the last byte's digit and the
    // bracket, so the four-character store of any byte but the last stays inside the array.
    const std::uint8_t* const last = bytes.data() + bytes.size() - 1;
    for (const std::uint8_t* byte = bytes.data(); byte != last; ++byte) {
        // Read before the store, which could alias the byte for all the compiler knows.
        const std::uint8_t value = *byte;
        const std::size_t step = texts.lengths[value];
        std::memcpy(p, texts.chars[value].data(), 4);
        p += step;
    }
    const std::size_t digits = texts.lengths[*last] - 1u;
    std::memcpy(p, texts.chars[*last].data(), digits);
    p[digits] = ']';
}

} // namespace tessolvik::StateText
