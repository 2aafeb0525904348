#pragma once

// The MIDI log: the messages of the capture inside the selected time range, as text in
// one of three forms, or the placeholder.

#include "midi/ElementBuffer.h"
#include "midi/MessageFilters.h"
#include "midi/StreamConvert.h"
#include "midi/Streams.h"
#include "midi/TextBuffer.h"
#include "midi/TimeValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace sp {
class MIDIGenerator;
}

namespace tessolvik {

/// Shown while nothing is selected.
inline constexpr const char* LogPlaceholder = "SELECT MIDI EVENTS";
inline constexpr float LogPlaceholderFontHeight = 14.0f;
/// The height of one log line in points.
inline constexpr float LogLineHeight = 20.0f;

/// The forms of the log, numbered as the segments of the log switch.
enum class LogForm : std::int32_t { Event = 0, Message = 1, Hex = 2 };

/// Everything the log text depends on besides the capture, as read from the models.
struct MIDILogSetup {
    /// The display filter, built from the show flags.
    sp::FilterData filter;
    /// A LogForm; any other value shows nothing at all.
    std::int32_t displayMode = 0;
    bool selectionMode = false;
    /// The share of the capture the piano roll shows, its newest part.
    float zoomHorizontal = 1.0f;
    /// The selection, as fractions of the shown part.
    float selectionFractionStart = 0.0f;
    float selectionFractionEnd = 0.0f;
    /// Times in bars, beats and pulses rather than seconds.
    bool musicTime = false;
    /// Sample rate and meter of the times; its tempo is replaced by tempo.
    sp::TimeSetup timeSetup;
    /// The grid's tempo. A tempo that is not a positive number counts as 120.
    float tempo = 120.0f;
};

/// A range of samples, start included, end not.
struct SampleRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

/// The selected range of a capture of the given length: the fractions apply to the part
/// the piano roll shows (the newest zoomHorizontal of it), in 32-bit float, each end
/// truncated toward zero (a value that is not a number gives 0). Not reordered: a start
/// after the end selects nothing here.
SampleRange SelectedSampleRange(std::int32_t lengthInSamples, float zoomHorizontal, float fractionStart,
                                float fractionEnd);

/// 120 for a tempo that is 0, negative or not finite; otherwise the tempo.
float TempoOrDefault(float bpm);

/// What the log shows.
struct MIDILogText {
    enum class Kind {
        /// The log form is unknown: leave the log as it is.
        Nothing,
        /// LogPlaceholder, centred.
        Placeholder,
        /// The lines, top left.
        Lines,
    };
    Kind kind = Kind::Placeholder;
    /// The lines, each ending in "\n"; empty unless kind is Lines.
    std::string text;
    /// The elements selected over all four groups, whether the form prints them or not.
    std::size_t elementCount = 0;

    /// The label's height for the lines: one line more than the elements.
    float height() const { return static_cast<float>(elementCount + 1) * LogLineHeight; }
};

/// Builds the log text from a time-ordered copy of the capture (oldest sample first). It
/// keeps its storage from one build to the next, so a rebuild allocates only as the text
/// or the selection outgrows what an earlier one needed. Takes no lock and touches nothing
/// but its arguments and itself: run it on the message thread or a worker, never on the
/// audio thread.
class MIDILogBuilder {
public:
    const MIDILogText& build(const sp::ElementBuffer::TimeOrderedCopy& capture, const MIDILogSetup& setup);

    const MIDILogText& result() const { return _result; }

    /// Gives the text of the last build to text and takes what text held in exchange, its
    /// storage to write the next build into: showing a log copies none of its lines. The
    /// result's text is empty afterwards.
    void handOverText(std::string& text) {
        std::swap(_result.text, text);
        _result.text.clear();
    }

private:
    void _selectOther(const sp::MIDI::NonChannelMessageTuple& other, const sp::FilterData& filter,
                      const SampleRange& range);
    void _appendTime(std::int32_t samples);
    /// Prints the event form's channel lines; returns the channel elements selected.
    std::size_t _appendEventLines(const sp::MIDI::LiveStreamTuple& stream, const sp::FilterData& filter,
                                  const SampleRange& range);
    /// Prints the message form's channel lines; returns the channel elements selected.
    std::size_t _appendMessageLines(const sp::MIDI::LiveStreamTuple& stream, const sp::FilterData& filter,
                                    const SampleRange& range);
    /// The message's text, upper-cased, from _messageTexts where it was written before.
    void _appendMessage(const sp::DiscreteMessageVariant& message);
    struct MessageText;
    /// What write() appends for the message of the given kind and bytes, or its copy in texts
    /// where it was written before.
    template <typename Write>
    void _appendCached(std::vector<MessageText>& texts, sp::MIDITypeID kind, std::uint32_t bytes,
                       Write write);
    /// What follows the time on the hex line of a channel message.
    void _appendHex(const sp::DiscreteMessageVariant& message, sp::MIDIGenerator& generator);
    /// Prints the hex form's lines, all groups; returns the channel elements selected.
    std::size_t _appendHexLines(const sp::MIDI::LiveStreamTuple& stream, const sp::FilterData& filter,
                                const SampleRange& range);
    template <typename Elements>
    void _appendOtherLines(const Elements& elements, const char* separator);

    MIDILogText _result;
    /// The lines as they are written, moved into the result once complete.
    sp::TextBuffer _text;
    sp::TimeSetup _timeSetup;
    bool _musicTime = false;
    sp::MIDI::AllMessageTuple _selected;
    sp::StreamConvert::Workspace _workspace;
    /// Writes a generator's bytes as hex straight into the text.
    class HexLineWriter;

    /// The upper-case text of a channel message, by its kind and bytes.
    struct MessageText {
        sp::MIDITypeID kind = 0;
        std::uint32_t bytes = 0;
        std::uint8_t size = 0;
        char text[51];
    };
    /// Texts of messages written before, a slot for each hash (4096 slots, 256 KiB): a log
    /// repeats a few thousand distinct messages (controller values, note-offs, note-ons of
    /// a few velocities) many times over, and copying a text back costs a fraction of
    /// writing and upper-casing it. A text depends on nothing but its message, so the slots
    /// stay valid from one build to the next.
    std::vector<MessageText> _messageTexts;
    /// The same for the hex form: what follows the time on a message's line.
    std::vector<MessageText> _hexTexts;
};

} // namespace tessolvik
