#pragma once

#include "midi/CaptureCircle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace sp {

/// One kind of the capture's elements, ordered by circle position (ties in the order they
/// came), held in chunks of at most ChunkCapacity elements. A block that overwrites a span
/// and merges its elements in moves only the elements of the chunks it touches and the
/// chunk list's pointers, never everything stored behind the span, wherever the record
/// position lies; so recording costs what the block and the span hold, whatever the size
/// of the capture.
///
/// Chunks that empty are kept behind the live ones and reused, so that a capture that keeps
/// its size allocates nothing. Spare chunks are made ahead by a thread other than the
/// recording one (topUp), so that a capture that grows, or a block that catches up after a
/// wait, finds them; only when none is left does a merge make them itself.
///
/// The order of the stored sequence is what a plain vector sorted by position would hold
/// after the same steps: readers get it back as one vector.
template <typename Element>
class CaptureStore {
public:
    static constexpr std::size_t ChunkCapacity = 256;
    /// Spare chunks a store keeps at least: room for a few thousand elements more than it holds.
    static constexpr std::size_t MinSpares = 16;

    /// Made chunks on their way into a store, allocated without its owner's lock.
    using Spares = std::vector<std::unique_ptr<std::vector<Element>>>;

    CaptureStore() = default;
    CaptureStore(const CaptureStore& other) : _size(other._size), _used(other._used) {
        _chunks.reserve(other._used);
        for (std::size_t c = 0; c < other._used; ++c)
            _chunks.push_back(_newChunk(*other._chunks[c]));
    }
    CaptureStore& operator=(const CaptureStore&) = delete;

    std::size_t size() const { return _size; }
    /// The chunks in use: what a block's removals and merges move the pointers of.
    std::size_t chunkCount() const { return _used; }
    bool empty() const { return _size == 0; }

    /// Chunks made and not in use.
    std::size_t spareCount() const { return _chunks.size() - _used; }

    /// How many chunks topUp should be given so that the store keeps a quarter of what it
    /// uses spare (at least MinSpares) and holds, live and spare, the chunks for elements
    /// elements filled as recording leaves them.
    std::size_t sparesWanted(std::size_t elements) const {
        const std::size_t forElements = elements / (ChunkCapacity * 3 / 4) + MinSpares;
        const std::size_t forUse = _used + std::max(MinSpares, _used / 4);
        const std::size_t wanted = std::max(forElements, forUse);
        return wanted > _chunks.size() ? wanted - _chunks.size() : 0;
    }
    /// count empty chunks, made without the store's owner's lock.
    static Spares MakeSpares(std::size_t count) {
        Spares made;
        made.reserve(count);
        for (std::size_t k = 0; k < count; ++k)
            made.push_back(_newChunk());
        return made;
    }
    /// Takes made chunks as spares.
    void topUp(Spares& made) {
        _chunks.reserve(_chunks.size() + made.size());
        for (auto& chunk : made)
            _chunks.push_back(std::move(chunk));
        made.clear();
    }

    /// Empties the store; its chunks stay for reuse.
    void clear() {
        for (std::size_t c = 0; c < _used; ++c)
            _chunks[c]->clear();
        _used = 0;
        _size = 0;
    }

    /// Replaces the stored elements by these, in the order given. Makes the chunks they fill and
    /// no more: storage ahead of recording is topUp's, for a store that is recorded into.
    void assign(const std::vector<Element>& elements) {
        clear();
        // Chunks filled to three quarters leave room for the blocks merged in later.
        constexpr std::size_t fill = ChunkCapacity * 3 / 4;
        const std::size_t filled = (elements.size() + fill - 1) / fill;
        if (filled > _chunks.size()) {
            _chunks.reserve(filled);
            while (_chunks.size() < filled)
                _chunks.push_back(_newChunk());
        }
        for (std::size_t i = 0; i < elements.size(); i += fill) {
            std::vector<Element>& chunk = _takeChunk(_used);
            const std::size_t n = std::min(fill, elements.size() - i);
            const auto from = elements.begin() + static_cast<std::ptrdiff_t>(i);
            chunk.assign(from, from + static_cast<std::ptrdiff_t>(n));
            _size += n;
        }
    }

    /// Appends the stored elements to to, in stored order.
    void appendTo(std::vector<Element>& to) const {
        to.reserve(to.size() + _size);
        for (std::size_t c = 0; c < _used; ++c)
            to.insert(to.end(), _chunks[c]->begin(), _chunks[c]->end());
    }

    /// Appends the stored elements to to oldest first for a record position p: those from
    /// the first at or after p on, then those before it.
    void appendFromPosition(std::vector<Element>& to, std::int64_t p) const {
        to.reserve(to.size() + _size);
        const Position split = _lowerBound(p);
        for (std::size_t c = split.chunk; c < _used; ++c) {
            const std::vector<Element>& chunk = *_chunks[c];
            const std::size_t from = c == split.chunk ? split.offset : 0;
            to.insert(to.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from), chunk.end());
        }
        for (std::size_t c = 0; c <= split.chunk && c < _used; ++c) {
            const std::vector<Element>& chunk = *_chunks[c];
            const std::size_t until = c == split.chunk ? split.offset : chunk.size();
            to.insert(to.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(until));
        }
    }

    /// Calls f on every stored element, in stored order.
    template <typename F>
    void forEach(F f) {
        for (std::size_t c = 0; c < _used; ++c)
            for (Element& element : *_chunks[c])
                f(element);
    }

    /// Removes every element whose time lies in the span, calling removed on each (in
    /// stored order) before it goes, then merges the elements of [first, last) in: each,
    /// in the order given, after every stored element at or before its time. Iterators
    /// that move (std::make_move_iterator) hand their elements over.
    template <typename It, typename Removed>
    void replaceSpan(const CaptureCircle::Span& span, It first, It last, Removed removed) {
        _removeSpan(span, removed);
        while (first != last) {
            // A run that lands in one chunk in time order goes in with one merge.
            const std::size_t c = _chunkForInsert((*first).time.sampleIndex);
            // In time order from the run's first, a later element stays in chunk c as long as
            // the chunk holds one later than it (the last chunk takes every later time): the
            // search for its chunk, once per element, comes to that one comparison.
            const bool lastChunk = c + 1 >= _used;
            const std::int64_t below = lastChunk ? 0 : _time(_chunks[c]->back());
            // At most a chunk's worth at a time, so that the merge's storage keeps its size
            // whatever the batch.
            It end = std::next(first);
            std::size_t run = 1;
            while (end != last && run < ChunkCapacity &&
                   (*end).time.sampleIndex >= (*std::prev(end)).time.sampleIndex &&
                   (lastChunk || _time(*end) < below)) {
                ++end;
                ++run;
            }
            _mergeInto(c, first, end);
            first = end;
        }
    }

    /// How many stored elements of time t count.
    template <typename Counts>
    std::uint32_t countAt(std::int64_t t, Counts counts) const {
        std::uint32_t n = 0;
        _forEachAt(t, [&](const Element& element) { n += counts(element) ? 1 : 0; });
        return n;
    }

    /// No limit to the elements of a slot that go ahead of one put in there.
    static constexpr std::uint32_t AllAhead = 0xFFFFFFFFu;

    /// How many stored elements of time t that do not count lie behind the last one that does
    /// (all of time t when none does).
    template <typename Counts>
    std::uint32_t countBehindLastAt(std::int64_t t, Counts counts) const {
        std::uint32_t n = 0;
        _forEachAt(t, [&](const Element& element) { n = counts(element) ? 0 : n + 1; });
        return n;
    }

    /// Inserts the element among those of its time: right before the slot-th (from 0) of them
    /// that counts, after all of its time when fewer count; of the elements that do not count
    /// right before that place, only the first ahead of them stay ahead of it (all by default).
    /// Costs the elements of its time and one chunk's move.
    template <typename Counts>
    void insertAtSlot(const Element& element, std::uint32_t slot, Counts counts,
                      std::uint32_t ahead = AllAhead) {
        if (_used == 0) {
            _takeChunk(0).push_back(element);
            ++_size;
            return;
        }
        const std::int64_t t = _time(element);
        const Position p = _slotPlace(_lowerBound(t), t, slot, ahead, counts);
        _hint = p.chunk;
        _hintOffset = p.offset;
        Chunk& chunk = *_chunks[p.chunk];
        ++_size;
        const auto at = [](Chunk& c, std::size_t i) { return c.begin() + static_cast<std::ptrdiff_t>(i); };
        if (chunk.size() < ChunkCapacity) {
            chunk.insert(at(chunk, p.offset), element);
            return;
        }
        // A full chunk splits in halves; the chunks live on the heap, so chunk stays valid.
        Chunk& next = _takeChunk(p.chunk + 1);
        const std::size_t half = chunk.size() / 2;
        next.assign(std::make_move_iterator(at(chunk, half)), std::make_move_iterator(chunk.end()));
        chunk.erase(at(chunk, half), chunk.end());
        if (p.offset <= half)
            chunk.insert(at(chunk, p.offset), element);
        else
            next.insert(at(next, p.offset - half), element);
    }

    /// Inserts elements[i] at slots[i] for every i, in the order given, where insertAtSlot would
    /// put them one after another; none of them may count. With ahead, elements[i] goes after
    /// at most ahead[i] of the stored elements of its slot that do not count, as insertAtSlot
    /// puts it into the store as it was before the batch (the batch's elements of one place
    /// follow one another in the order given). Elements in time order go in with one pass: each
    /// chunk they go into moves once, however many it takes. Others go in one at a time.
    template <typename Counts>
    void insertAtSlots(const std::vector<Element>& elements, const std::vector<std::uint32_t>& slots,
                       Counts counts, const std::vector<std::uint32_t>* ahead = nullptr) {
        const auto aheadOf = [ahead](std::size_t i) { return ahead != nullptr ? (*ahead)[i] : AllAhead; };
        const auto byTime = [](const Element& a, const Element& b) { return _time(a) < _time(b); };
        if (!std::is_sorted(elements.begin(), elements.end(), byTime)) {
            for (std::size_t i = 0; i < elements.size(); ++i)
                insertAtSlot(elements[i], slots[i], counts, aheadOf(i));
            return;
        }
        if (elements.empty())
            return;
        // Into an empty store every element of a time goes to one place: the batch as it is.
        if (_used == 0) {
            replaceSpan({}, elements.begin(), elements.end(), [](const Element&) {});
            return;
        }
        // Every place is found in the store as it is: an element put in ahead of another's place
        // does not count, so it does not move that place.
        _places.clear();
        // In time order, each search goes on from the last one's first element of its time.
        std::size_t i = 0;
        Position first = _lowerBound(_time(elements[i]));
        for (; i < elements.size(); ++i) {
            const std::int64_t t = _time(elements[i]);
            first = _lowerBoundFrom(first, t);
            const Position p = _slotPlace(first, t, slots[i], aheadOf(i), counts);
            // Places grow with time; only among those of one time, by their slots, can an
            // element's come before an earlier one's. Those of one place keep the order given,
            // as one after another each goes behind those put there before it.
            _places.emplace_back();
            std::size_t j = _places.size() - 1;
            for (; j > 0 && _places[j - 1].time == t &&
                   (_places[j - 1].chunk > p.chunk ||
                    (_places[j - 1].chunk == p.chunk && _places[j - 1].offset > p.offset));
                 --j)
                _places[j] = _places[j - 1];
            // Field by field: a whole Place built first and copied in stalls on its own stores.
            Place& place = _places[j];
            place.chunk = p.chunk;
            place.offset = p.offset;
            place.time = t;
            place.index = i;
        }
        // From the last chunk on, so that a chunk that splits leaves the earlier ones' indices.
        for (std::size_t to = _places.size(); to > 0;) {
            const std::size_t c = _places[to - 1].chunk;
            std::size_t from = to - 1;
            while (from > 0 && _places[from - 1].chunk == c)
                --from;
            _insertPlaces(c, from, to, elements);
            to = from;
        }
    }

    /// Makes room for batches of count elements for insertAtSlots, so that they allocate nothing.
    void reserveInserts(std::size_t count) { _places.reserve(count); }
    /// Makes room for a merge's elements, so that merges allocate nothing: for a store that is
    /// recorded into, not one that is only kept.
    void reserveMerges() { _merged.reserve(2 * ChunkCapacity); }

private:
    using Chunk = std::vector<Element>;

    struct Position {
        std::size_t chunk = 0;
        std::size_t offset = 0;
    };

    /// Where insertAtSlots puts an element: its place in the store and its index in the batch.
    struct Place {
        std::size_t chunk = 0;
        std::size_t offset = 0;
        std::int64_t time = 0;
        std::size_t index = 0;
    };

    /// Where an element of time t at the slot goes, from p, the first element at or after t on:
    /// right before the slot-th element of time t that counts, else behind all of time t, and
    /// behind at most ahead of the elements that do not count right before that place; before
    /// an element, or at the end of the last chunk. The store is not empty.
    template <typename Counts>
    Position _slotPlace(Position p, std::int64_t t, std::uint32_t slot, std::uint32_t ahead,
                        Counts& counts) const {
        std::uint32_t seen = 0;
        std::uint32_t passed = 0;
        while (p.chunk < _used) {
            const Chunk& chunk = *_chunks[p.chunk];
            if (p.offset == chunk.size()) {
                ++p.chunk;
                p.offset = 0;
                continue;
            }
            const Element& e = chunk[p.offset];
            if (_time(e) != t)
                break;
            if (counts(e)) {
                if (seen++ >= slot)
                    break;
            } else if (seen == slot && passed++ >= ahead) {
                break;
            }
            ++p.offset;
        }
        if (p.chunk == _used)
            p = {_used - 1, _chunks[_used - 1]->size()};
        return p;
    }

    /// Puts the elements of _places[from, to), all bound for chunk c and in stored order, into
    /// it, each before the stored element at its offset: from the back, so that every stored
    /// element moves once. A chunk that overflows splits into as many, evenly filled to seven
    /// eighths at most, leaving room for the blocks that come.
    void _insertPlaces(std::size_t c, std::size_t from, std::size_t to,
                       const std::vector<Element>& elements) {
        Chunk& chunk = *_chunks[c];
        const auto at = [](Chunk& of, std::size_t i) { return of.begin() + static_cast<std::ptrdiff_t>(i); };
        std::size_t kept = chunk.size();
        const std::size_t total = kept + (to - from);
        _size += to - from;
        if (total <= ChunkCapacity) {
            chunk.resize(total);
            for (std::size_t end = total, j = to; j > from; --j) {
                const Place& place = _places[j - 1];
                std::move_backward(at(chunk, place.offset), at(chunk, kept), at(chunk, end));
                end -= kept - place.offset;
                kept = place.offset;
                chunk[--end] = elements[place.index];
            }
            return;
        }
        constexpr std::size_t fill = ChunkCapacity * 7 / 8;
        const std::size_t pieces = (total + fill - 1) / fill;
        const auto pieceSize = [&](std::size_t k) { return total / pieces + (k < total % pieces ? 1 : 0); };
        // The chunks live on the heap: chunk stays valid while the list makes room.
        for (std::size_t k = 1; k < pieces; ++k)
            _takeChunk(c + k).resize(pieceSize(k));
        if (pieceSize(0) > kept)
            chunk.resize(pieceSize(0));
        std::size_t j = to;
        for (std::size_t k = pieces; k-- > 0;) {
            Chunk& into = *_chunks[c + k];
            for (std::size_t w = pieceSize(k); w-- > 0;) {
                if (j > from && _places[j - 1].offset == kept)
                    into[w] = elements[_places[--j].index];
                else if (k == 0 && j == from)
                    break; // The rest of the first piece is where it was.
                else
                    into[w] = std::move(chunk[--kept]);
            }
        }
        chunk.resize(pieceSize(0));
        if (_hint >= c)
            _hint += pieces - 1;
    }

    static std::int64_t _time(const Element& element) { return element.time.sampleIndex; }

    static std::unique_ptr<Chunk> _newChunk(const Chunk& from = {}) {
        auto chunk = std::make_unique<Chunk>();
        chunk->reserve(ChunkCapacity);
        chunk->assign(from.begin(), from.end());
        return chunk;
    }

    /// A chunk, empty, put live at index at; a kept one when there is one.
    Chunk& _takeChunk(std::size_t at) {
        // The spares that topUp makes ahead are what serves the recording thread. Without them
        // (no thread tops up, or it fell behind) a merge makes as many as topUp would have, so
        // that a capture that keeps its size soon finds chunks kept for it again.
        if (_used == _chunks.size()) {
            const std::size_t more = std::max(MinSpares, _used / 4);
            _chunks.reserve(_chunks.size() + more);
            for (std::size_t k = 0; k < more; ++k)
                _chunks.push_back(_newChunk());
        }
        const auto begin = _chunks.begin();
        std::rotate(begin + static_cast<std::ptrdiff_t>(at), begin + static_cast<std::ptrdiff_t>(_used),
                    begin + static_cast<std::ptrdiff_t>(_used + 1));
        ++_used;
        return *_chunks[at];
    }

    /// Puts the live chunks [first, last), emptied, behind the live ones for reuse.
    void _releaseChunks(std::size_t first, std::size_t last) {
        if (first >= last)
            return;
        for (std::size_t c = first; c < last; ++c)
            _chunks[c]->clear();
        const auto begin = _chunks.begin();
        std::rotate(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last),
                    begin + static_cast<std::ptrdiff_t>(_used));
        _used -= last - first;
    }

    /// The first live chunk whose last element is past t (at or after it when atOrAfter), _used
    /// when none is. A block's searches fall where the last block worked: that chunk and its
    /// neighbours are tried before a search over the whole list.
    std::size_t _firstChunkPast(std::int64_t t, bool atOrAfter) const {
        if (_used == 0)
            return 0;
        const auto past = [&](std::size_t c) {
            const std::int64_t last = _time(_chunks[c]->back());
            return atOrAfter ? last >= t : last > t;
        };
        const std::size_t h = std::min(_hint, _used - 1);
        std::size_t low = 0;
        std::size_t high = _used;
        if (past(h)) {
            if (h == 0 || !past(h - 1))
                return h;
            high = h - 1;
        } else {
            if (h + 1 == _used || past(h + 1))
                return h + 1;
            low = h + 2;
        }
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (past(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    /// Calls f with each stored element of time t, in order.
    template <typename F>
    void _forEachAt(std::int64_t t, F f) const {
        for (Position p = _lowerBound(t); p.chunk < _used; ++p.chunk, p.offset = 0) {
            const Chunk& chunk = *_chunks[p.chunk];
            for (; p.offset < chunk.size(); ++p.offset) {
                if (_time(chunk[p.offset]) != t)
                    return;
                f(chunk[p.offset]);
            }
        }
    }

    /// The first element at or after t (the end when none is).
    Position _lowerBound(std::int64_t t) const {
        const std::size_t c = _firstChunkPast(t, true);
        if (c == _used)
            return {_used, 0};
        const Chunk& chunk = *_chunks[c];
        // A block's note-ons are counted where its span went, its notes put where its other
        // messages went: where the last step left off.
        const std::size_t o = _hintOffset;
        if (c == _hint && o < chunk.size() && _time(chunk[o]) >= t && (o == 0 || _time(chunk[o - 1]) < t))
            return {c, o};
        return {
            c, static_cast<std::size_t>(std::partition_point(chunk.begin(), chunk.end(),
                                                             [t](const Element& e) { return _time(e) < t; }) -
                                        chunk.begin())};
    }

    /// The first element at or after t, when every element before from lies before t: a few
    /// steps from from, doubling, when it lies in from's chunk.
    Position _lowerBoundFrom(Position from, std::int64_t t) const {
        if (from.chunk >= _used)
            return _lowerBound(t);
        const Chunk& chunk = *_chunks[from.chunk];
        const std::size_t size = chunk.size();
        if (from.offset >= size || _time(chunk.back()) < t)
            return _lowerBound(t);
        std::size_t low = from.offset;
        if (_time(chunk[low]) >= t)
            return from;
        std::size_t step = 1;
        while (low + step < size && _time(chunk[low + step]) < t) {
            low += step;
            step *= 2;
        }
        // chunk[low] lies before t, chunk[high] not: the last element does not.
        const std::size_t high = std::min(low + step, size - 1);
        const auto begin = chunk.begin();
        return {from.chunk, static_cast<std::size_t>(
                                std::partition_point(begin + static_cast<std::ptrdiff_t>(low + 1),
                                                     begin + static_cast<std::ptrdiff_t>(high),
                                                     [t](const Element& e) { return _time(e) < t; }) -
                                begin)};
    }

    /// The chunk that an element of time t goes into: the first that holds a later one,
    /// else the last.
    std::size_t _chunkForInsert(std::int64_t t) const {
        if (_used == 0)
            return 0;
        return std::min(_firstChunkPast(t, false), _used - 1);
    }

    template <typename Removed>
    void _removeSpan(const CaptureCircle::Span& span, Removed& removed) {
        if (span.count <= 0 || _size == 0)
            return;
        if (span.count >= span.length) {
            forEach(removed);
            clear();
            return;
        }
        if (_time(_chunks.front()->front()) < 0 || _time(_chunks[_used - 1]->back()) >= span.length) {
            // Times outside the circle (a state loaded for another length): each is tested.
            _removeIf(
                [&](const Element& e) {
                    return CaptureCircle::Wrap(_time(e) - span.start, span.length) < span.count;
                },
                removed);
            return;
        }
        const std::int64_t begin = CaptureCircle::Wrap(span.start, span.length);
        const std::int64_t end = begin + span.count;
        if (end > span.length) {
            // The start of the circle first, so that removed sees the elements in stored order.
            _erase({0, 0}, _lowerBound(end - span.length), removed);
            _erase(_lowerBound(begin), {_used, 0}, removed);
        } else {
            const Position from = _lowerBound(begin);
            _erase(from, _lowerBound(end), removed);
            _hint = from.chunk;
            _hintOffset = from.offset;
        }
    }

    template <typename Pred, typename Removed>
    void _removeIf(Pred pred, Removed& removed) {
        for (std::size_t c = 0; c < _used; ++c) {
            Chunk& chunk = *_chunks[c];
            for (Element& e : chunk)
                if (pred(e))
                    removed(e);
            const auto kept = std::remove_if(chunk.begin(), chunk.end(), pred);
            _size -= static_cast<std::size_t>(chunk.end() - kept);
            chunk.erase(kept, chunk.end());
        }
        for (std::size_t c = _used; c > 0; --c)
            if (_chunks[c - 1]->empty())
                _releaseChunks(c - 1, c);
    }

    /// Removes the elements from a up to b.
    template <typename Removed>
    void _erase(Position a, Position b, Removed& removed) {
        if (a.chunk > b.chunk || (a.chunk == b.chunk && a.offset >= b.offset))
            return;
        if (a.chunk == b.chunk) {
            Chunk& chunk = *_chunks[a.chunk];
            const auto from = chunk.begin() + static_cast<std::ptrdiff_t>(a.offset);
            const auto to = chunk.begin() + static_cast<std::ptrdiff_t>(b.offset);
            std::for_each(from, to, [&](Element& e) { removed(e); });
            chunk.erase(from, to);
            _size -= b.offset - a.offset;
            _settle(a.chunk);
            return;
        }
        // The tail of a's chunk, the chunks between, the head of b's chunk.
        Chunk& head = *_chunks[a.chunk];
        std::for_each(head.begin() + static_cast<std::ptrdiff_t>(a.offset), head.end(),
                      [&](Element& e) { removed(e); });
        _size -= head.size() - a.offset;
        head.erase(head.begin() + static_cast<std::ptrdiff_t>(a.offset), head.end());
        for (std::size_t c = a.chunk + 1; c < b.chunk; ++c) {
            std::for_each(_chunks[c]->begin(), _chunks[c]->end(), [&](Element& e) { removed(e); });
            _size -= _chunks[c]->size();
        }
        if (b.chunk < _used) {
            Chunk& tail = *_chunks[b.chunk];
            const auto to = tail.begin() + static_cast<std::ptrdiff_t>(b.offset);
            std::for_each(tail.begin(), to, [&](Element& e) { removed(e); });
            tail.erase(tail.begin(), to);
            _size -= b.offset;
        }
        _releaseChunks(a.chunk + 1, b.chunk);
        if (a.chunk + 1 < _used)
            _settle(a.chunk + 1);
        _settle(a.chunk);
    }

    /// After a removal: drops the chunk at c if it is empty, or joins it with a neighbour
    /// when both fit in half a chunk, so that chunks do not splinter.
    void _settle(std::size_t c) {
        if (c >= _used)
            return;
        if (_chunks[c]->empty()) {
            _releaseChunks(c, c + 1);
            return;
        }
        if (c + 1 < _used)
            _join(c);
        if (c > 0)
            _join(c - 1);
    }

    /// Joins the chunk at c and the next one when both fit in half a chunk.
    void _join(std::size_t c) {
        Chunk& into = *_chunks[c];
        Chunk& next = *_chunks[c + 1];
        if (into.size() + next.size() > ChunkCapacity / 2)
            return;
        into.insert(into.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
        _releaseChunks(c + 1, c + 2);
    }

    /// Merges [first, last), in time order, into chunk c, each after the elements at or
    /// before it, splitting the chunk when it overflows.
    template <typename It>
    void _mergeInto(std::size_t c, It first, It last) {
        if (_used == 0)
            _takeChunk(0);
        Chunk& chunk = *_chunks[c];
        // What lies before the run's first time stays where it is.
        const std::int64_t t0 = _time(*first);
        const auto keep = std::partition_point(chunk.begin(), chunk.end(),
                                               [t0](const Element& e) { return _time(e) <= t0; });
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        _hint = c;
        _hintOffset = static_cast<std::size_t>(keep - chunk.begin());
        if (chunk.size() + count <= ChunkCapacity) {
            _mergeInPlace(chunk, static_cast<std::size_t>(keep - chunk.begin()), first, last, count);
            return;
        }
        _merged.clear();
        // Room for a full chunk and a run of as many.
        _merged.reserve(2 * ChunkCapacity);
        auto i = keep;
        for (It j = first; j != last; ++j) {
            const std::int64_t t = _time(*j);
            while (i != chunk.end() && _time(*i) <= t)
                _merged.push_back(std::move(*i++));
            _merged.push_back(*j);
            ++_size;
        }
        _merged.insert(_merged.end(), std::make_move_iterator(i), std::make_move_iterator(chunk.end()));
        chunk.erase(keep, chunk.end());

        const std::size_t total = chunk.size() + _merged.size();
        if (total <= ChunkCapacity) {
            chunk.insert(chunk.end(), std::make_move_iterator(_merged.begin()),
                         std::make_move_iterator(_merged.end()));
            return;
        }
        // Split into chunks filled to seven eighths, the rest in the last one: blocks come
        // in one after another, so the chunks left behind stay nearly full and the next
        // blocks go into the last one.
        _merged.insert(_merged.begin(), std::make_move_iterator(chunk.begin()),
                       std::make_move_iterator(chunk.end()));
        chunk.clear();
        constexpr std::size_t fill = ChunkCapacity * 7 / 8;
        auto from = _merged.begin();
        for (std::size_t k = 0, left = total; left > 0; ++k) {
            const std::size_t piece = std::min(fill, left);
            Chunk& into = k == 0 ? *_chunks[c] : _takeChunk(c + k);
            into.insert(into.end(), std::make_move_iterator(from),
                        std::make_move_iterator(from + static_cast<std::ptrdiff_t>(piece)));
            from += static_cast<std::ptrdiff_t>(piece);
            left -= piece;
            _hint = c + k;
        }
    }

    /// Merges [first, last), count elements in time order, into a chunk with room for them,
    /// behind its elements from keep on: from the back, so that only the elements behind the
    /// run's first time move, once, and nothing else is touched.
    template <typename It>
    void _mergeInPlace(Chunk& chunk, std::size_t keep, It first, It last, std::size_t count) {
        std::size_t stored = chunk.size();
        chunk.resize(stored + count);
        _size += count;
        for (std::size_t to = chunk.size(); last != first;) {
            // A stored element of the same time stays ahead of the one that comes.
            const It j = std::prev(last);
            if (stored > keep && _time(chunk[stored - 1]) > _time(*j)) {
                chunk[--to] = std::move(chunk[--stored]);
            } else {
                chunk[--to] = *j;
                last = j;
            }
        }
    }

    /// Live chunks first (_used of them), then the ones kept for reuse.
    std::vector<std::unique_ptr<Chunk>> _chunks;
    std::size_t _size = 0;
    std::size_t _used = 0;
    /// The chunk the last merge or insertion went into: where the next block's searches start.
    std::size_t _hint = 0;
    /// Where in it the last step left off.
    std::size_t _hintOffset = 0;
    /// The places of a batch of insertAtSlots; kept from batch to batch.
    std::vector<Place> _places;
    /// A merge's elements on their way into the chunks; kept from block to block.
    std::vector<Element> _merged;
};

} // namespace sp
