#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

/// What a piano roll shows of one time range of the capture. Every position and length
/// is a fraction of the range: 0 its start, 1 its end. Copied member-wise; nothing in it
/// is shared.
struct PianoRollDisplayBuffer {
    struct NoteElement {
        float start = 0.0f;
        float length = 0.0f;
        /// 0 to 1.
        float velocity = 0.0f;
        std::uint8_t pitch = 0;
        /// 1 to 16.
        std::uint8_t channel = 0;
        /// The low byte of the port number.
        std::uint8_t port = 0;
    };

    /// One lane of values: a controller, a note's pressure, or one of the single lanes.
    struct ContinuousElement {
        struct Value {
            float position = 0.0f;
            /// 0 to 1.
            float value = 0.0f;
        };

        std::vector<Value> values;
        /// Shown for the lane; empty until the converter names it.
        std::string name;
        /// Controller or note number; 0 for the single lanes.
        std::uint8_t number = 0;
        /// Channel and port of the last value added.
        std::uint8_t channel = 0;
        std::uint8_t port = 0;
    };

    struct OtherElement {
        float position = 0.0f;
    };

    /// The 128 lanes of one kind, numbered 0 to 127 in order for good.
    class ContinuousElementVector {
    public:
        static constexpr std::size_t LaneCount = 128;

        ContinuousElementVector();

        const std::vector<ContinuousElement>& getData() const { return _lanes; }
        void setData(const std::vector<ContinuousElement>& lanes);
        /// index 0 to 127.
        ContinuousElement& getElement(std::uint16_t index) { return _lanes[index]; }
        const ContinuousElement& getElement(std::uint16_t index) const { return _lanes[index]; }
        /// Both empty the values of every lane; names, numbers and storage stay.
        void clearValues();
        void clear() { clearValues(); }
        /// Lanes are never removed.
        void clearEmptyElements() {}

        std::vector<ContinuousElement>::iterator begin() { return _lanes.begin(); }
        std::vector<ContinuousElement>::iterator end() { return _lanes.end(); }
        std::vector<ContinuousElement>::const_iterator begin() const { return _lanes.begin(); }
        std::vector<ContinuousElement>::const_iterator end() const { return _lanes.end(); }

    private:
        std::vector<ContinuousElement> _lanes;
    };

    /// Empties every vector, keeping its storage and the names and numbers of the 256
    /// numbered lanes; the three single lanes become new lanes.
    void clear();

    std::vector<NoteElement> notes;
    /// Index = controller number.
    ContinuousElementVector controlChange;
    /// Index = note number.
    ContinuousElementVector polyPressure;
    ContinuousElement programChange;
    ContinuousElement afterTouch;
    ContinuousElement pitchBend;
    std::vector<OtherElement> systemCommon;
    std::vector<OtherElement> realtime;
    std::vector<OtherElement> sysEx;
};

} // namespace sp
