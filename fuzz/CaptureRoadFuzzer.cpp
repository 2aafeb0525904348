// The controller's road driven as a host drives it: blocks of MIDI of any length (calls of no
// samples among them), pause, wait, clear, capture-length changes and state loads, while a
// reader holds the capture now and then, so that blocks are kept and caught up later.
//
// Checks, whenever the capture is up to date: the controller changes and program changes it
// holds are those of a plain model, at the same times, in the same order (the model: every
// recorded message at its place on the circle until a block passes over it; a block of no
// samples puts its messages at the record position, read out as the newest sample, and the
// next block leaves them there; pause, wait, clear and a length change act as the road says;
// waking starts the capture at the block's first element, which is the start of a note struck
// before the block when the block ends it); clocks too, until a state load (the state does not keep them).
// Every stored element lies inside the capture, and every state the plug-in saves loads back. With
// CheckForgottenNoteOffs (on unless built with TESSOLVIK_FUZZ_CHECK_NOTES=0), the notes too: every whole note
// ends inside the capture, and every note struck while recording and not overwritten since is stored from
// where it was struck, so that a release whose note-on the capture never saw cannot end it.

#include "FuzzCheck.h"

#include "plugin/Controller.h"
#include "plugin/ControllerDriver.h"
#include "plugin/StateDocument.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef TESSOLVIK_FUZZ_CHECK_NOTES
#define TESSOLVIK_FUZZ_CHECK_NOTES 1
#endif

namespace {

/// Checks the notes against the model as well; TESSOLVIK_FUZZ_CHECK_NOTES=0 leaves them out.
constexpr bool CheckForgottenNoteOffs = TESSOLVIK_FUZZ_CHECK_NOTES;

constexpr std::uint64_t Rate = 1000;

/// Bytes of the input, read one at a time; 0 once they are used up.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool done() const { return _at >= _size; }
    std::uint8_t next() { return _at < _size ? _data[_at++] : 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

/// Holds the capture's lock on a thread of its own while asked to, as a reader copying it does.
class Holder {
public:
    explicit Holder(sp::ElementBuffer& capture) : _capture(capture) {}
    ~Holder() {
        release();
        if (_thread.joinable()) {
            _done.store(true);
            _thread.join();
        }
    }
    bool holding() const { return _hold.load(); }
    void hold() {
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
        _hold.store(true);
        while (!_held.load())
            std::this_thread::yield();
    }
    void release() {
        _hold.store(false);
        while (_held.load())
            std::this_thread::yield();
    }

private:
    void run() {
        while (!_done.load()) {
            if (!_hold.load()) {
                std::this_thread::yield();
                continue;
            }
            {
                const sp::ElementBuffer::Hold lock = _capture.hold();
                _held.store(true);
                while (_hold.load())
                    std::this_thread::yield();
            }
            _held.store(false);
        }
    }

    sp::ElementBuffer& _capture;
    std::atomic<bool> _hold{false};
    std::atomic<bool> _held{false};
    std::atomic<bool> _done{false};
    std::thread _thread;
};

/// What the capture must hold of the messages the model follows: each at its place on the
/// circle, overwritten as blocks pass over it.
struct Model {
    struct Element {
        std::string what;
        bool clock = false;
        std::int64_t position = 0;
        /// A note-on's key (0..3), -1 for the others.
        int key = -1;
    };
    std::vector<Element> elements;
    std::int64_t length = 10 * Rate;
    /// The record position, as the capture keeps it: 0..L.
    std::int64_t position = 0;
    /// Blocks of no samples have overwritten the position's sample in this round.
    bool written = false;
    bool paused = false;
    bool wait = false;
    bool wasPaused = true;
    bool clearDue = false;
    bool clocksKept = true;

    static std::int64_t Wrap(std::int64_t x, std::int64_t l) { return ((x % l) + l) % l; }

    /// Forgets the note-ons followed (a flush closes their notes over a block, a load or a length
    /// change pairs them anew): the notes are checked again from the next note-on on.
    void forgetNotes() {
        elements.erase(
            std::remove_if(elements.begin(), elements.end(), [](const Element& e) { return e.key >= 0; }),
            elements.end());
    }
    void clear(std::int64_t at) {
        elements.clear();
        // A position beyond L comes round as an advance brings it; L itself stays.
        position = at < 0 ? Wrap(at, length) : at > length ? Wrap(at - 1, length) + 1 : at;
        written = false;
    }
    void overwrite(std::int64_t start, std::int64_t count) {
        elements.erase(std::remove_if(elements.begin(), elements.end(),
                                      [&](const Element& e) {
                                          return count >= length || Wrap(e.position - start, length) < count;
                                      }),
                       elements.end());
    }
    /// A block of samples samples, with the followed messages at their offsets; any says it
    /// stores anything at all (a block of no samples that stores nothing changes nothing).
    void record(std::int64_t samples, const std::vector<std::pair<std::int64_t, Element>>& block, bool any) {
        if (samples == 0) {
            if (!any)
                return;
            if (!written)
                overwrite(position, 1);
            written = true;
            // The advance by nothing brings a position left beyond L into the circle.
            if (position > length)
                position = Wrap(position - 1, length) + 1;
        } else if (written) {
            overwrite(position + 1, samples - 1);
        } else {
            overwrite(position, samples);
        }
        for (const auto& [offset, element] : block) {
            Element e = element;
            e.position = Wrap(position + (samples == 0 ? 0 : offset), length);
            elements.push_back(e);
        }
        if (samples > 0) {
            written = false;
            if (position + samples <= length)
                position += samples;
            else
                position = Wrap(position - 1 + samples % length, length) + 1;
        }
    }
    /// Where the capture's read-outs show a place on the circle: the record position's sample is
    /// the oldest, but the newest once blocks of no samples have written it.
    std::int64_t shownAt(std::int64_t at) const {
        const std::int64_t t = Wrap(at - position, length);
        return t == 0 && written ? length - 1 : t;
    }
    /// The followed messages as the capture's time-ordered copy shows them.
    std::vector<std::string> expected(bool clocks) const {
        std::vector<std::pair<std::int64_t, std::string>> shown;
        for (const Element& e : elements)
            if (e.clock == clocks && e.key < 0)
                shown.push_back({shownAt(e.position), e.what});
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::string> result;
        for (const auto& [t, what] : shown)
            result.push_back(what + " @" + std::to_string(t));
        return result;
    }
};

std::vector<std::string> Captured(const sp::ElementBuffer::TimeOrderedCopy& copy, bool clocks) {
    std::vector<std::string> result;
    if (clocks) {
        for (const auto& e : copy.other.realtime)
            result.push_back("clock @" + std::to_string(e.time.sampleIndex));
        return result;
    }
    for (const auto& e : copy.stream.filteredStream) {
        if (e.message.holds<sp::ControlChange>())
            result.push_back("cc " + std::to_string(e.message.get<sp::ControlChange>().value) + " @" +
                             std::to_string(e.time.sampleIndex));
        else if (e.message.holds<sp::ProgramChange>())
            result.push_back("pc " + std::to_string(e.message.get<sp::ProgramChange>().program) + " @" +
                             std::to_string(e.time.sampleIndex));
    }
    return result;
}

std::string Describe(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + ", ";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::ControllerDriver d(false);
    tessolvik::Controller& controller = d.controller;
    controller.prepare(Rate, 512);
    sp::PianoRollViewController& view = controller.getPianoRollViewController();
    Holder holder(d.capture());
    Model model;
    Reader in(data, size);
    // Keys as the host last sent them: a note-on goes only to a key that is up.
    bool down[4] = {false, false, false, false};
    // The note-ons waiting in the road's pairing, per key, oldest first, at their sample times: a
    // release ends the oldest struck at or before it, and a flush closes them all.
    std::deque<std::int64_t> held[4];

    const auto check = [&] {
        if (holder.holding() || view.recorder.hasDeferred())
            return;
        const sp::ElementBuffer::TimeOrderedCopy copy = d.captured();
        fuzzsupport::check(copy.lengthInSamples == model.length, "the capture has the model's length");
        fuzzsupport::checkEqual(Describe(model.expected(false)), Describe(Captured(copy, false)),
                                "controller and program changes");
        if (model.clocksKept)
            fuzzsupport::checkEqual(Describe(model.expected(true)), Describe(Captured(copy, true)), "clocks");
        for (const auto& e : copy.stream.filteredStream) {
            fuzzsupport::check(e.time.sampleIndex >= 0 && e.time.sampleIndex < copy.lengthInSamples,
                               "every element lies in the capture");
            if (CheckForgottenNoteOffs && e.message.holds<sp::FullNote>() &&
                !(e.length >= 0 && e.time.sampleIndex + e.length <= copy.lengthInSamples))
                fuzzsupport::fail("every note ends inside the capture: a note of key " +
                                  std::to_string(e.message.get<sp::FullNote>().pitch) + " at " +
                                  std::to_string(e.time.sampleIndex) + " of " + std::to_string(e.length) +
                                  " samples in " + std::to_string(copy.lengthInSamples));
        }
        if (!CheckForgottenNoteOffs)
            return;
        // Every note struck while recording, and not overwritten since, is stored from where it
        // was struck: whole, or still sounding.
        for (const Model::Element& struck : model.elements) {
            if (struck.key < 0)
                continue;
            const std::int64_t t = model.shownAt(struck.position);
            const int pitch = 60 + struck.key;
            bool found = false;
            for (const auto& e : copy.stream.filteredStream)
                found = found || (e.message.holds<sp::FullNote>() &&
                                  e.message.get<sp::FullNote>().pitch == pitch && e.time.sampleIndex == t);
            for (const auto& e : copy.stream.activeNotes)
                found = found || (e.message.pitch == pitch && e.time.sampleIndex == t);
            if (!found)
                fuzzsupport::fail("the note of key " + std::to_string(pitch) + " struck at " +
                                  std::to_string(t) + " is stored from there");
        }
        // A note sounds in the capture only while a note-on of its key waits for its release.
        for (const auto& e : copy.stream.activeNotes) {
            const int key = e.message.pitch - 60;
            if (key < 0 || key >= 4 || held[key].empty())
                fuzzsupport::fail("the note of key " + std::to_string(e.message.pitch) + " sounding at " +
                                  std::to_string(e.time.sampleIndex) + " was released");
        }
    };

    const auto runBlock = [&](const std::vector<testsupport::Event>& events,
                              const std::vector<std::pair<std::int64_t, Model::Element>>& followed,
                              std::int64_t length) {
        const auto blockStart = static_cast<std::int64_t>(d.elapsed);
        d.block(events, static_cast<std::uint64_t>(length));
        // Where the block's first recorded element lies, from the block's start: a release that
        // ends a note struck in an earlier block brings the whole note, from where it was struck,
        // which a waking block does not record; else its first other message, else its start.
        std::optional<std::int64_t> firstChannel;
        std::optional<std::int64_t> firstOther;
        for (const auto& e : events) {
            // A call of no samples puts what it brings at its only sample, whatever the offset.
            const std::int64_t offset = length > 0 ? e.offset : 0;
            if (e.bytes[0] >= 0xF0) {
                firstOther = std::min<std::int64_t>(firstOther.value_or(offset), offset);
                continue;
            }
            std::int64_t at = offset;
            const int key = e.bytes[0] == 0x90 || e.bytes[0] == 0x80 ? e.bytes[1] - 60 : -1;
            if (key >= 0 && e.bytes[0] == 0x90) {
                held[key].push_back(blockStart + offset);
            } else if (key >= 0) {
                const auto ended = std::find_if(held[key].begin(), held[key].end(),
                                                [&](std::int64_t on) { return on <= blockStart + offset; });
                if (ended != held[key].end()) {
                    at = *ended - blockStart;
                    held[key].erase(ended);
                }
            }
            if (at >= 0)
                firstChannel = std::min(firstChannel.value_or(at), at);
        }
        // A flush records the notes it closes over the block.
        const auto flush = [&] {
            const bool closed =
                std::any_of(std::begin(held), std::end(held), [](const auto& h) { return !h.empty(); });
            model.record(length, {}, closed);
            model.forgetNotes();
            for (auto& h : held)
                h.clear();
        };
        if (model.clearDue) {
            model.clearDue = false;
            flush();
            model.clear(0);
        }
        if (model.paused) {
            if (!events.empty() && model.wait) {
                model.paused = false;
                model.wait = false;
                // The first channel element it records starts the capture, else the first of the
                // others.
                model.clear(-firstChannel.value_or(firstOther.value_or(0)));
            } else {
                if (!model.wasPaused)
                    flush();
                model.wasPaused = true;
                return;
            }
        }
        model.wasPaused = false;
        model.record(length, followed, !events.empty());
    };

    while (!in.done()) {
        const std::uint8_t op = in.next();
        switch (op % 10) {
        case 0:
        case 1:
        case 2:
        case 3: {
            static constexpr std::int64_t Lengths[] = {0, 0, 1, 7, 64, 512, 512, 3000};
            const std::uint8_t l = in.next();
            const std::int64_t length = l < 200 ? Lengths[l % 8] : (l - 199) * 97;
            const int count = in.next() % 12;
            std::vector<testsupport::Event> events;
            std::vector<std::pair<std::int64_t, Model::Element>> followed;
            for (int k = 0; k < count; ++k) {
                const std::uint8_t kind = in.next();
                const std::uint8_t value = in.next() & 0x7F;
                const std::int32_t offset =
                    length == 0 ? in.next() % 4 : static_cast<std::int32_t>(in.next() * length / 256);
                switch (kind % 6) {
                case 0:
                case 1:
                    events.push_back({{0xB0, 7, value}, offset});
                    followed.push_back({offset, {"cc " + std::to_string(value), false, 0}});
                    break;
                case 2:
                    events.push_back({{0xC1, value}, offset});
                    followed.push_back({offset, {"pc " + std::to_string(value), false, 0}});
                    break;
                case 3:
                    events.push_back({{0xF8}, offset});
                    followed.push_back({offset, {"clock", true, 0}});
                    break;
                default: {
                    const int key = value % 4;
                    events.push_back({{static_cast<std::uint8_t>(down[key] ? 0x80 : 0x90),
                                       static_cast<std::uint8_t>(60 + key), 100},
                                      offset});
                    if (!down[key])
                        followed.push_back({offset, {"", false, 0, key}});
                    down[key] = !down[key];
                    break;
                }
                }
            }
            // Host order: by offset, equal offsets as given.
            std::stable_sort(events.begin(), events.end(),
                             [](const auto& x, const auto& y) { return x.offset < y.offset; });
            std::stable_sort(followed.begin(), followed.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            runBlock(events, followed, length);
            break;
        }
        case 4:
            d.press(controller.viewModel.pauseButton);
            model.paused = !model.paused;
            break;
        case 5:
            d.press(controller.viewModel.waitButton);
            model.wait = !model.wait;
            // Waiting pauses until the first event.
            model.paused = model.paused || model.wait;
            break;
        case 6:
            d.press(controller.viewModel.clearButton);
            model.clearDue = true;
            break;
        case 7: {
            static constexpr std::int64_t Seconds[] = {10, 60, 600};
            const std::int64_t seconds = Seconds[in.next() % 3];
            sp::ViewModel::MButton* const buttons[] = {&controller.viewModel.bufferLength10Button,
                                                       &controller.viewModel.bufferLength60Button,
                                                       &controller.viewModel.bufferLength600Button};
            if (holder.holding())
                break;
            // Whether anything lies at or after the record position decides whether a longer
            // circle keeps what it holds: asked of the capture itself, notes included.
            bool behind = false;
            {
                const auto stream = d.capture().getStreamTuple();
                const auto other = d.capture().getNonChannelMessageTuple();
                const std::int32_t p = d.capture().par.getRecordPosition().sampleIndex;
                for (const auto& e : stream.filteredStream)
                    behind = behind || e.time.sampleIndex >= p;
                for (const auto& e : stream.activeNotes)
                    behind = behind || e.time.sampleIndex >= p;
                for (const auto& e : other.realtime)
                    behind = behind || e.time.sampleIndex >= p;
            }
            const bool pending = view.recorder.hasDeferred();
            d.press(*buttons[seconds == 10 ? 0 : seconds == 60 ? 1 : 2]);
            d.messageThread.drain();
            const std::int64_t length = seconds * static_cast<std::int64_t>(Rate);
            if (pending)
                return 0; // kept blocks land in the new circle: the model stops here
            const std::int64_t previous = model.length;
            model.length = length;
            model.written = false;
            model.forgetNotes();
            if (!(length > previous && !behind))
                model.clear(model.position % previous);
            break;
        }
        case 8:
            if (holder.holding()) {
                holder.release();
            } else if (in.next() % 2 == 0) {
                holder.hold();
            } else {
                if (view.recorder.hasDeferred())
                    return 0; // a load while blocks are kept: the model stops here
                // A document the plug-in writes loads back whole.
                fuzzsupport::check(
                    tessolvik::StateDocument::Load(controller.dataModel, controller.saveToJSONString()),
                    "the saved state loads back");
                d.messageThread.drain();
                // What blocks of no samples stored last at the record position stays the newest.
                model.clocksKept = false;
                model.forgetNotes();
            }
            break;
        default:
            if (!holder.holding())
                view.publishDisplay();
            break;
        }
        d.messageThread.drain();
        check();
    }
    holder.release();
    // What is kept comes in with the next blocks.
    for (int k = 0; k < 200 && view.recorder.hasDeferred(); ++k) {
        runBlock({}, {}, 0);
        check();
    }
    if (!view.recorder.hasDeferred())
        check();
    return 0;
}
