/*
 * Writes and reads captured MIDI as CBOR: an array of three-member maps holding port, rawData and
 * time, where the time is itself a map with sampleIndex. The Encoder appends each element behind
 * nine reserved bytes, and finish writes the array head in its shortest form just before the first
 * element and drops the unused lead. The Reader parses head by head; for each item it first tries
 * _writtenElement, a direct match of the encoder's exact form, and falls back to the general
 * _element parse, which accepts keys in any order, extra keys, chunked strings and floats. Every
 * failure throws StateText::Error through fail.
 */
#include "plugin/CaptureCBOR.h"

#include "plugin/StateText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tessolvik::CaptureCBOR {

namespace {

constexpr std::uint8_t MajorUnsigned = 0;
constexpr std::uint8_t MajorNegative = 1;
constexpr std::uint8_t MajorText = 3;
constexpr std::uint8_t MajorArray = 4;
constexpr std::uint8_t MajorMap = 5;
constexpr std::uint8_t MajorTag = 6;
constexpr std::uint8_t MajorSimple = 7;

/// Writes a head in its shortest form; at most nine bytes.
std::uint8_t* writeHead(std::uint8_t* p, std::uint8_t major, std::uint64_t value) {
    // The major type sits in the top three bits; a value below 24 fits in the low five bits of the
    // same byte.
    const auto initial = static_cast<std::uint8_t>(major << 5);
    if (value < 24) {
        *p = static_cast<std::uint8_t>(initial | value);
        return p + 1;
    }
    int bytes = 8;
    std::uint8_t info = 27;
    // Example: 200 takes info 24 and one byte; 300 takes info 25 and the bytes 0x01 0x2C, so an
    // unsigned 300 is 0x19 0x01 0x2C.
    if (value <= 0xFF) {
        bytes = 1;
        info = 24;
    } else if (value <= 0xFFFF) {
        bytes = 2;
        info = 25;
    } else if (value <= 0xFFFFFFFFu) {
        bytes = 4;
        info = 26;
    }
    *p++ = static_cast<std::uint8_t>(initial | info);
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        *p++ = static_cast<std::uint8_t>(value >> shift);
    return p;
}

template <std::size_t N>
std::uint8_t* writeRun(std::uint8_t* p, const std::array<std::uint8_t, N>& run) {
    std::memcpy(p, run.data(), N);
    return p + N;
}

/// The most an element takes besides its data bytes (two at most each): the runs, a port and a
/// time of at most five bytes each, a count of at most nine.
constexpr std::size_t ElementMostBytes = ElementOpening.size() + DataKey.size() + TimeKeys.size() + 5 + 5 + 9;

[[noreturn]] void fail(const char* what) {
    throw StateText::Error(std::string("captured MIDI: ") + what);
}

struct Head {
    std::uint8_t major = 0;
    std::uint8_t info = 0;
    std::uint64_t value = 0;
    bool indefinite = false;

    // A break is major 7 with info 31, the byte 0xFF; null is major 7 with info 22.
    bool isBreak() const { return major == MajorSimple && info == 31; }
    bool isNull() const { return major == MajorSimple && info == 22; }
};

/// A number as the document's reader takes it: whole numbers exactly, floats as they are,
/// false and true as 0 and 1.
struct Number {
    bool whole = true;
    bool negative = false;
    std::uint64_t magnitude = 0;
    double real = 0.0;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _p(data), _end(data + size) {}

    void document(ElementSink& sink) {
        sp::MIDI::RawDataElement element;
        const Head outer = _head();
        // A definite array or map announces its count; the hint is capped at the bytes left, since
        // each item takes at least one byte.
        if (!outer.indefinite && (outer.major == MajorArray || outer.major == MajorMap))
            sink.expect(static_cast<std::size_t>(std::min<std::uint64_t>(outer.value, _end - _p)));
        _items(outer, 0, [&](const Head& item, std::size_t depth) {
            // Only a definite map of three members can be in the encoder's form; any other item,
            // or one the fast match declines, takes the general path.
            const bool written = item.major == MajorMap && !item.indefinite && item.value == 3;
            if (!written || !_writtenElement(element)) {
                // The element is reused across items, so the general path starts from a cleared
                // port and time; rawData is cleared by whichever path fills it.
                element.port = 0;
                element.time = {};
                _element(item, depth, element);
            }
            sink.take(element);
        });
        if (_p != _end)
            fail("bytes after the item");
    }

private:
    std::uint8_t _byte() {
        if (_p == _end)
            fail("truncated");
        return *_p++;
    }

    Head _head() {
        const std::uint8_t initial = _byte();
        Head head;
        head.major = static_cast<std::uint8_t>(initial >> 5);
        head.info = static_cast<std::uint8_t>(initial & 0x1F);
        if (head.major == MajorTag)
            fail("tags are not accepted");
        // A simple or float head returns with its payload unread; _simple or _number reads it.
        if (head.major == MajorSimple)
            return head;
        if (head.info < 24) {
            head.value = head.info;
        } else if (head.info <= 27) {
            // Info 24 to 27 means 1, 2, 4 or 8 following bytes, most significant first.
            const int bytes = 1 << (head.info - 24);
            for (int i = 0; i < bytes; ++i)
                head.value = (head.value << 8) | _byte();
        } else if (head.info == 31 && head.major >= 2) {
            head.indefinite = true;
        } else {
            fail("malformed head");
        }
        return head;
    }

    void _skipBytes(std::uint64_t count) {
        // The count is compared against what remains before the pointer moves, so the pointer
        // never passes the end, even for a count near the 64-bit maximum.
        if (count > static_cast<std::uint64_t>(_end - _p))
            fail("truncated");
        _p += count;
    }

    /// The content of a byte or text string whose head was read; chunks of an indefinite one.
    template <typename Take>
    void _stringContent(const Head& head, Take take) {
        if (!head.indefinite) {
            const std::uint8_t* start = _p;
            _skipBytes(head.value);
            take(start, _p);
            return;
        }
        // Chunks run until a break; each must be a definite string of the outer string's own major
        // type.
        for (;;) {
            const Head chunk = _head();
            if (chunk.isBreak())
                return;
            if (chunk.major != head.major || chunk.indefinite)
                fail("malformed string chunk");
            const std::uint8_t* start = _p;
            _skipBytes(chunk.value);
            take(start, _p);
        }
    }

    /// A key, in place when it is one piece (as every writer of ours makes it).
    std::string_view _key() {
        const Head head = _head();
        if (head.major != MajorText)
            fail("a key must be a text string");
        if (!head.indefinite) {
            const std::uint8_t* start = _p;
            _skipBytes(head.value);
            // This view points into the input, so it lives as long as the caller's buffer.
            return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(head.value)};
        }
        _chunkedKey.clear();
        _stringContent(
            head, [&](const std::uint8_t* from, const std::uint8_t* to) { _chunkedKey.append(from, to); });
        // A chunked key is assembled in _chunkedKey, which the next chunked key overwrites; the
        // view is good only until then.
        return _chunkedKey;
    }

    void _skip(const Head& head, std::size_t depth) {
        switch (head.major) {
        case MajorUnsigned:
        case MajorNegative:
            return;
        case 2:
        case MajorText:
            _stringContent(head, [](const std::uint8_t*, const std::uint8_t*) {});
            return;
        case MajorArray:
        case MajorMap:
            _members(head, depth, [&](const Head& value, std::size_t inner) { _skip(value, inner); });
            return;
        // Only major 7 is left here, and _simple consumes a float's payload; tags never reach
        // here, since _head refuses them.
        default:
            _simple(head);
            return;
        }
    }

    /// Reads the payload of a simple value or float head; a break outside an indefinite item
    /// and the reserved forms are errors.
    double _simple(const Head& head) {
        switch (head.info) {
        case 20:
            return 0.0;
        case 21:
            return 1.0;
        case 22:
        case 23:
            return 0.0;
        case 25: {
            const unsigned half = (unsigned{_byte()} << 8) | _byte();
            const unsigned exponent = (half >> 10) & 0x1F;
            const unsigned mantissa = half & 0x3FF;
            // Example: 0x3C00 has exponent 15 and mantissa 0, giving 1024 times 2 to the -10,
            // which is 1.0; exponent 0 is the subnormal form, and exponent 31 is infinity or NaN.
            double value = exponent == 0    ? std::ldexp(mantissa, -24)
                           : exponent != 31 ? std::ldexp(mantissa + 1024, static_cast<int>(exponent) - 25)
                           : mantissa == 0  ? std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::quiet_NaN();
            return (half & 0x8000) != 0 ? -value : value;
        }
        case 26: {
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = (bits << 8) | _byte();
            float value = 0.0f;
            // The four bytes arrive most significant first and are reinterpreted as a float
            // through memcpy.
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case 27: {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | _byte();
            double value = 0.0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        // This takes the one-byte simple form (info 24), the reserved infos, the unassigned simple
        // values below 20, and a break met where no indefinite item is open.
        default:
            fail("unexpected simple value");
        }
    }

    /// Calls each(value head, depth) for every item of an array, or every member value of a
    /// map (its key read and required to be text).
    template <typename Each>
    void _members(const Head& head, std::size_t depth, Each each) {
        // The depth is checked before any member is read, so nesting past StateText::MaxDepth
        // fails instead of recursing further.
        if (depth + 1 > StateText::MaxDepth)
            fail("nested too deeply");
        const bool map = head.major == MajorMap;
        // An indefinite container loops until its break; a definite one reads exactly its count.
        for (std::uint64_t i = 0; head.indefinite || i < head.value; ++i) {
            Head next = _head();
            if (head.indefinite && next.isBreak())
                return;
            if (map) {
                // Map keys must be text, and are skipped without their content being looked at.
                if (next.major != MajorText)
                    fail("a key must be a text string");
                _stringContent(next, [](const std::uint8_t*, const std::uint8_t*) {});
                next = _head();
            }
            each(next, depth + 1);
        }
    }

    /// The item rule of the document: the items of an array, the member values of a map, none
    /// for null, else the item itself.
    template <typename Each>
    void _items(const Head& head, std::size_t depth, Each each) {
        // A null item yields nothing, so a null document decodes to no elements; any other
        // non-container is a single item.
        if (head.major == MajorArray || head.major == MajorMap)
            _members(head, depth, each);
        else if (!head.isNull())
            each(head, depth);
    }

    Number _number(const Head& head) {
        Number number;
        if (head.major == MajorUnsigned) {
            number.magnitude = head.value;
        } else if (head.major == MajorNegative) {
            // A negative head n stands for -1 - n, so the magnitude is n + 1; the 64-bit maximum
            // would wrap to 0 and is refused. Example: n = 4 gives magnitude 5, which is the
            // number -5.
            if (head.value == std::numeric_limits<std::uint64_t>::max())
                fail("number out of range");
            number.negative = true;
            number.magnitude = head.value + 1;
        } else if (head.major == MajorSimple && (head.info == 20 || head.info == 21)) {
            number.magnitude = head.info == 21 ? 1 : 0;
        } else if (head.major == MajorSimple && head.info >= 25 && head.info <= 27) {
            number.whole = false;
            number.real = _simple(head);
        } else {
            fail("a number was expected");
        }
        return number;
    }

    /// A whole number from min to max; an integral float in range counts as one.
    std::int64_t _whole(const Head& head, std::int64_t min, std::int64_t max) {
        const Number number = _number(head);
        if (number.whole) {
            if (number.negative) {
                // A negative is allowed only for a negative min, with magnitude at most -min,
                // computed as -(min + 1) + 1 so that the 64-bit minimum does not overflow; for the
                // int32 range that bound is 2147483648.
                if (min >= 0 || number.magnitude > static_cast<std::uint64_t>(-(min + 1)) + 1)
                    fail("number out of range");
                // Subtracting before negating keeps a magnitude of 2 to the 63 in range.
                return -static_cast<std::int64_t>(number.magnitude - 1) - 1;
            }
            if (min > 0 && number.magnitude < static_cast<std::uint64_t>(min))
                fail("number out of range");
            if (number.magnitude > static_cast<std::uint64_t>(max))
                fail("number out of range");
            return static_cast<std::int64_t>(number.magnitude);
        }
        const double real = number.real;
        // A NaN fails both comparisons and is refused; 3.0 passes as 3, while 3.5 fails the
        // truncation test.
        if (!(real >= static_cast<double>(min) && real <= static_cast<double>(max)) ||
            std::trunc(real) != real)
            fail("number out of range");
        return static_cast<std::int64_t>(real);
    }

    /// The members of an element in the form Encode gives them, read without the general
    /// machinery: the three keys in order, every length and number in a head of at most four
    /// bytes, at most 23 data bytes. Anything else reads nothing and answers false, and the
    /// general reader takes the element, with the same result for what both accept.
    bool _writtenElement(sp::MIDI::RawDataElement& element) {
        const std::uint8_t* q = _p;
        const std::uint8_t* const end = _end;
        // Fixed lengths, so each compares in a few word moves.
        const auto literal = [&](const auto& bytes, std::size_t from) {
            constexpr std::size_t Size = std::tuple_size_v<std::decay_t<decltype(bytes)>>;
            const std::size_t count = Size - from;
            if (static_cast<std::size_t>(end - q) < count || std::memcmp(q, bytes.data() + from, count) != 0)
                return false;
            q += count;
            return true;
        };
        const auto number = [&](std::uint8_t major, std::uint64_t& value) {
            // Accepts a head of the given major whose value fits in 0, 1, 2 or 4 following bytes,
            // and only when all those bytes are present.
            if (q == end || (*q >> 5) != major)
                return false;
            const unsigned info = *q & 0x1Fu;
            if (info < 24) {
                value = info;
                ++q;
                return true;
            }
            const std::size_t bytes = std::size_t{1} << (info - 24);
            if (info > 26 || static_cast<std::size_t>(end - q) <= bytes)
                return false;
            value = 0;
            for (std::size_t i = 1; i <= bytes; ++i)
                value = value << 8 | q[i];
            q += bytes + 1;
            return true;
        };
        std::uint64_t port = 0;
        // ElementOpening is matched from its second byte because the caller has already consumed
        // the item's head byte.
        if (!literal(ElementOpening, 1) || !number(MajorUnsigned, port) || !literal(DataKey, 0))
            return false;
        // The data count must fit in the head byte itself, which bounds it at 23, the size of the
        // data array.
        if (q == end || (*q >> 5) != MajorArray || (*q & 0x1Fu) >= 24)
            return false;
        const unsigned count = *q++ & 0x1Fu;
        std::array<std::uint8_t, 23> data;
        for (unsigned i = 0; i < count; ++i) {
            // A byte is one head byte below 24, else two in the shortest form.
            if (q != end && *q < 24) {
                data[i] = *q++;
                continue;
            }
            if (end - q >= 2 && *q == 0x18) {
                data[i] = q[1];
                q += 2;
                continue;
            }
            std::uint64_t byte = 0;
            if (!number(MajorUnsigned, byte) || byte > 255)
                return false;
            data[i] = static_cast<std::uint8_t>(byte);
        }
        if (!literal(TimeKeys, 0) || q == end)
            return false;
        // A negative time n is written as -1 - n. Its head is read whole: the times make a
        // capture's longest numbers.
        const unsigned major = *q >> 5;
        const bool negative = major == MajorNegative;
        if (!negative && major != MajorUnsigned)
            return false;
        const unsigned info = *q & 0x1Fu;
        const std::ptrdiff_t left = end - q;
        std::uint64_t magnitude = 0;
        if (info < 24) {
            magnitude = info;
            q += 1;
        } else if (info == 24 && left > 1) {
            magnitude = q[1];
            q += 2;
        } else if (info == 25 && left > 2) {
            magnitude = std::uint64_t{q[1]} << 8 | q[2];
            q += 3;
        } else if (info == 26 && left > 4) {
            magnitude =
                std::uint64_t{q[1]} << 24 | std::uint64_t{q[2]} << 16 | std::uint64_t{q[3]} << 8 | q[4];
            q += 5;
        } else {
            return false;
        }
        // The bound serves both signs: magnitude 2147483647 gives the int32 maximum, or, when
        // negative, -1 - 2147483647, the int32 minimum.
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return false;
        // Nothing is stored into element or _p until every check has passed, so a false answer
        // leaves both as they were.
        element.port = static_cast<std::uint32_t>(port);
        // Byte by byte: a copy of a few bytes by count costs more than the bytes.
        element.rawData.clear();
        for (unsigned i = 0; i < count; ++i)
            element.rawData.push_back(data[i]);
        const auto value = static_cast<std::int64_t>(magnitude);
        element.time.sampleIndex = static_cast<std::int32_t>(negative ? -1 - value : value);
        _p = q;
        return true;
    }

    void _element(const Head& head, std::size_t depth, sp::MIDI::RawDataElement& element) {
        if (head.major != MajorMap)
            fail("an element must be a map");
        bool port = false, time = false, data = false;
        // Keys may come in any order and unknown ones are skipped; a repeated key is read again,
        // and its later value stands.
        _membersWithKeys(head, depth, [&](std::string_view key, const Head& value, std::size_t inner) {
            if (key == "port") {
                element.port = static_cast<std::uint32_t>(_whole(value, 0, 0xFFFFFFFFll));
                port = true;
            } else if (key == "time") {
                element.time.sampleIndex = _time(value, inner);
                time = true;
            } else if (key == "rawData") {
                element.rawData.clear();
                if (value.major == MajorArray && !value.indefinite)
                    element.rawData.reserve(static_cast<std::size_t>(
                        std::min<std::uint64_t>(value.value, static_cast<std::uint64_t>(_end - _p))));
                // The document's item rule applies here too: an array's items, a map's member
                // values, nothing for null, or a lone value as one byte.
                _items(value, inner, [&](const Head& byte, std::size_t) {
                    element.rawData.push_back(static_cast<std::uint8_t>(_whole(byte, 0, 255)));
                });
                data = true;
            } else {
                _skip(value, inner);
            }
        });
        if (!port || !time || !data)
            fail("an element lacks a key");
    }

    std::int32_t _time(const Head& head, std::size_t depth) {
        if (head.major != MajorMap)
            fail("a time must be a map");
        bool found = false;
        std::int32_t sampleIndex = 0;
        _membersWithKeys(head, depth, [&](std::string_view key, const Head& value, std::size_t inner) {
            if (key == "sampleIndex") {
                sampleIndex =
                    static_cast<std::int32_t>(_whole(value, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
                found = true;
            } else {
                _skip(value, inner);
            }
        });
        if (!found)
            fail("a time lacks its sample index");
        return sampleIndex;
    }

    template <typename Each>
    void _membersWithKeys(const Head& head, std::size_t depth, Each each) {
        if (depth + 1 > StateText::MaxDepth)
            fail("nested too deeply");
        for (std::uint64_t i = 0; head.indefinite || i < head.value; ++i) {
            // The break is peeked at as a raw byte because _key would refuse it as a non-text key.
            if (head.indefinite && _p != _end && *_p == 0xFF) {
                ++_p;
                return;
            }
            const std::string_view key = _key();
            // The key is used before any nested value is read, and each must keep to that: a
            // nested chunked key would overwrite _chunkedKey under it.
            each(key, _head(), depth + 1);
        }
    }

    const std::uint8_t* _p;
    const std::uint8_t* _end;
    std::string _chunkedKey;
};

} // namespace

/// Room for the array's head, written when the count is known.
constexpr std::size_t MostHeadBytes = 9;

// The buffer starts with room for the head plus the expected bytes, and elements are written from
// just past the head's nine bytes.
Encoder::Encoder(std::size_t expectedBytes) : _out(MostHeadBytes + expectedBytes), _used(MostHeadBytes) {}

void Encoder::take(const sp::MIDIRawData& bytes, sp::TimeValueSampleIndex time, std::uint32_t port) {
    // Each data byte takes one or two bytes, so this is the element's worst case; growth at least
    // doubles the buffer, so many small takes stay cheap.
    const std::size_t most = ElementMostBytes + 2 * bytes.size();
    if (_used + most > _out.size())
        _out.resize(std::max(_used + most, 2 * _out.size()));
    std::uint8_t* p = _out.data() + _used;
    p = writeRun(p, ElementOpening);
    p = writeHead(p, MajorUnsigned, port);
    p = writeRun(p, DataKey);
    p = writeHead(p, MajorArray, bytes.size());
    for (const std::uint8_t byte : bytes) {
        // A byte below 24 is its own head; any other is 24 followed by the byte.
        if (byte < 24) {
            *p++ = byte;
        } else {
            *p++ = 24;
            *p++ = byte;
        }
    }
    p = writeRun(p, TimeKeys);
    // A negative time n is written as -1 - n.
    const std::int32_t at = time.sampleIndex;
    // Example: time -5 is written as a negative head of value 4; -2147483648 becomes 2147483647,
    // computed in 64 bits so that it cannot overflow.
    p = at >= 0 ? writeHead(p, MajorUnsigned, static_cast<std::uint64_t>(at))
                : writeHead(p, MajorNegative, static_cast<std::uint64_t>(-1 - std::int64_t{at}));
    _used = static_cast<std::size_t>(p - _out.data());
    ++_count;
}

std::vector<std::uint8_t> Encoder::finish() {
    std::array<std::uint8_t, MostHeadBytes> head{};
    // Example: five elements take a one-byte head, so it lands at index 8 and the eight bytes
    // before it are erased; 1000 elements take a three-byte head starting at index 6.
    const auto headBytes = static_cast<std::size_t>(writeHead(head.data(), MajorArray, _count) - head.data());
    const std::size_t start = MostHeadBytes - headBytes;
    std::memcpy(_out.data() + start, head.data(), headBytes);
    _out.resize(_used);
    _out.erase(_out.begin(), _out.begin() + static_cast<std::ptrdiff_t>(start));
    return std::move(_out);
}

std::vector<std::uint8_t> Encode(const std::vector<sp::MIDI::RawDataElement>& elements) {
    std::size_t most = 0;
    for (const sp::MIDI::RawDataElement& element : elements)
        most += ElementMostBytes + 2 * element.rawData.size();
    Encoder encoder(most);
    for (const sp::MIDI::RawDataElement& element : elements)
        encoder.take(element.rawData, element.time, element.port);
    return encoder.finish();
}

std::vector<sp::MIDI::RawDataElement> Decode(const std::uint8_t* data, std::size_t size) {
    struct List : ElementSink {
        std::vector<sp::MIDI::RawDataElement> elements;
        void take(const sp::MIDI::RawDataElement& element) override { elements.push_back(element); }
    } list;
    // A malformed document throws StateText::Error from fail, and no partial list is returned.
    Reader(data, size).document(list);
    return std::move(list.elements);
}

void Decode(const std::uint8_t* data, std::size_t size, ElementSink& sink) {
    Reader(data, size).document(sink);
}

} // namespace tessolvik::CaptureCBOR
