#include "midi/StandardMIDIFileReader.h"

#include <algorithm>

namespace sp {

namespace {

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8) | static_cast<std::uint8_t>(name[3]);
}

/// The bytes of a file or chunk not read yet; no read goes past them.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    bool atEnd() const { return _size == 0; }
    std::size_t remaining() const { return _size; }

    bool byte(std::uint8_t& value) {
        if (_size == 0)
            return false;
        value = *_data;
        advance(1);
        return true;
    }

    bool bigEndian(std::size_t count, std::uint32_t& value) {
        if (count > _size)
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = (value << 8) | _data[i];
        advance(count);
        return true;
    }

    /// A variable-length quantity: at most four bytes, so at most 0x0FFFFFFF. One that goes on
    /// past its fourth byte marks the reader overlong.
    bool quantity(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        _overlong = true;
        return false;
    }

    bool overlong() const { return _overlong; }

    /// The next count bytes as a reader of their own.
    bool take(std::size_t count, ByteReader& part) {
        if (count > _size)
            return false;
        part = ByteReader(_data, count);
        advance(count);
        return true;
    }

    /// Appends the next count bytes to out.
    bool copy(std::size_t count, std::vector<std::uint8_t>& out) {
        if (count > _size)
            return false;
        out.insert(out.end(), _data, _data + count);
        advance(count);
        return true;
    }

private:
    void advance(std::size_t count) {
        _data += count;
        _size -= count;
    }

    const std::uint8_t* _data;
    std::size_t _size;
    bool _overlong = false;
};

/// Data bytes after a status byte other than F0, F7 and FF.
std::size_t DataLength(std::uint8_t status) {
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    if (status == 0xF2)
        return 2;
    return status == 0xF1 || status == 0xF3 ? 1 : 0;
}

/// Appends the bytes of the event that begins with first. Running status passes over
/// SysEx and meta events, as lenient readers allow.
bool ReadEvent(ByteReader& track, std::uint8_t first, std::uint8_t& runningStatus,
               std::vector<std::uint8_t>& out) {
    std::uint32_t length = 0;
    if (first == 0xFF) {
        std::uint8_t type = 0;
        if (!track.byte(type) || !track.quantity(length))
            return false;
        out.push_back(0xFF);
        out.push_back(type);
        return track.copy(length, out);
    }
    if (first == 0xF0 || first == 0xF7) {
        if (!track.quantity(length))
            return false;
        if (first == 0xF0)
            out.push_back(0xF0);
        return track.copy(length, out);
    }

    std::size_t count = 0;
    if (first < 0x80) {
        if (runningStatus == 0)
            return false;
        out.push_back(runningStatus);
        out.push_back(first);
        count = DataLength(runningStatus) - 1;
    } else {
        if (first < 0xF0)
            runningStatus = first;
        out.push_back(first);
        count = DataLength(first);
    }
    for (; count > 0; --count) {
        std::uint8_t data = 0;
        if (!track.byte(data) || data >= 0x80)
            return false;
        out.push_back(data);
    }
    return true;
}

/// False when the track breaks at its first event (nothing in it is MIDI) or at a number longer
/// than four bytes: what follows that cannot be found, and would be lost unseen.
bool ReadTrack(ByteReader track, std::uint32_t index, StandardMIDIFile& file) {
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    for (bool first = true; !track.atEnd(); first = false) {
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        const std::size_t offset = file.bytes.size();
        if (!track.quantity(delta) || !track.byte(status) ||
            !ReadEvent(track, status, runningStatus, file.bytes)) {
            file.bytes.resize(offset);
            return !first && !track.overlong();
        }
        tick += delta;
        file.events.push_back({tick, index, offset, file.bytes.size() - offset});
    }
    return true;
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

/// The bytes of the data chunk of a RIFF file (after "RIFF", its size and its form type):
/// its subchunks are stated in little-endian sizes and padded to even lengths. A data
/// chunk cut short by the end of the file gives what is there.
bool RiffDataChunk(const std::uint8_t*& data, std::size_t& size) {
    std::size_t at = 12;
    while (at <= size && size - at >= 8) {
        const std::uint32_t id = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                                 (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
        const std::size_t length = LittleEndian32(data + at + 4);
        at += 8;
        if (id == ChunkType("data")) {
            data += at;
            size = std::min(length, size - at);
            return true;
        }
        if (length > size - at)
            return false;
        at += length + (length & 1);
    }
    return false;
}

} // namespace

bool ReadStandardMIDIFile(const std::uint8_t* data, std::size_t size, StandardMIDIFile& file) {
    file = StandardMIDIFile{};
    if (size >= 12 && std::equal(data, data + 4, "RIFF") && !RiffDataChunk(data, size))
        return false;
    ByteReader reader(data, size);
    std::uint32_t type = 0;
    if (!reader.bigEndian(4, type) || type != ChunkType("MThd"))
        return false;

    std::uint32_t length = 0;
    ByteReader header(nullptr, 0);
    std::uint32_t format = 0;
    std::uint32_t trackChunks = 0;
    std::uint32_t division = 0;
    if (!reader.bigEndian(4, length) || !reader.take(length, header) || !header.bigEndian(2, format) ||
        !header.bigEndian(2, trackChunks) || !header.bigEndian(2, division))
        return false;
    if (format > 2 || (format == 0 && trackChunks != 1))
        return false;
    file.format = static_cast<std::uint16_t>(format);
    file.division = static_cast<std::uint16_t>(division);

    // Writers put other chunks between tracks and bytes after them; only the tracks count.
    while (file.trackCount < trackChunks && !reader.atEnd()) {
        ByteReader body(nullptr, 0);
        if (!reader.bigEndian(4, type) || !reader.bigEndian(4, length) || !reader.take(length, body))
            return false;
        if (type == ChunkType("MTrk")) {
            if (!ReadTrack(body, static_cast<std::uint32_t>(file.trackCount), file))
                return false;
            ++file.trackCount;
        }
    }
    return true;
}

} // namespace sp
