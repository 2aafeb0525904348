#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

/// The elements of one time of a live stream being built, in order: which are whole notes
/// (the elements an inserted note-on does not go past), by position, with insertion at a
/// position; each held as a payload. A tree with random priorities keyed by position, so
/// every step is log n whatever the element count of the time.
class TimeRun {
public:
    std::size_t size() const { return _sizeOf(_root); }

    void insert(std::size_t at, bool wholeNote, std::size_t payload) {
        _nodes.push_back({});
        Node& node = _nodes.back();
        node.wholeNote = wholeNote;
        node.wholeNotes = wholeNote ? 1 : 0;
        node.payload = payload;
        _seed ^= _seed << 13;
        _seed ^= _seed >> 17;
        _seed ^= _seed << 5;
        node.priority = _seed;
        const std::int64_t added = static_cast<std::int64_t>(_nodes.size() - 1);
        std::int64_t left = 0;
        std::int64_t right = 0;
        _split(_root, at, left, right);
        _root = _merge(_merge(left, added), right);
    }

    bool wholeNoteAt(std::size_t at) const {
        std::int64_t node = _root;
        for (;;) {
            const std::size_t before = _sizeOf(_nodes[node].left);
            if (at < before) {
                node = _nodes[node].left;
            } else if (at == before) {
                return _nodes[node].wholeNote;
            } else {
                at -= before + 1;
                node = _nodes[node].right;
            }
        }
    }

    /// The position of the first whole note after the given one, or size().
    std::size_t nextWholeNote(std::size_t after) const {
        // Whole notes at or before it, then the position of the one after those.
        std::size_t counted = 0;
        std::int64_t node = _root;
        std::size_t at = after;
        while (node != none) {
            const std::size_t before = _sizeOf(_nodes[node].left);
            if (at < before) {
                node = _nodes[node].left;
            } else {
                counted += _wholeNotesOf(_nodes[node].left) + (_nodes[node].wholeNote ? 1 : 0);
                if (at == before)
                    break;
                at -= before + 1;
                node = _nodes[node].right;
            }
        }
        std::size_t wanted = counted;
        if (wanted >= _wholeNotesOf(_root))
            return size();
        std::size_t position = 0;
        node = _root;
        for (;;) {
            const std::size_t inLeft = _wholeNotesOf(_nodes[node].left);
            if (wanted < inLeft) {
                node = _nodes[node].left;
            } else if (wanted == inLeft && _nodes[node].wholeNote) {
                return position + _sizeOf(_nodes[node].left);
            } else {
                wanted -= inLeft + (_nodes[node].wholeNote ? 1 : 0);
                position += _sizeOf(_nodes[node].left) + 1;
                node = _nodes[node].right;
            }
        }
    }

    /// The payloads in order.
    template <typename Visit>
    void forEach(Visit visit) const {
        std::vector<std::int64_t> path;
        std::int64_t node = _root;
        while (node != none || !path.empty()) {
            while (node != none) {
                path.push_back(node);
                node = _nodes[node].left;
            }
            node = path.back();
            path.pop_back();
            visit(_nodes[node].payload);
            node = _nodes[node].right;
        }
    }

private:
    static constexpr std::int64_t none = -1;
    struct Node {
        std::int64_t left = none;
        std::int64_t right = none;
        std::uint32_t priority = 0;
        std::size_t size = 1;
        std::size_t wholeNotes = 0;
        bool wholeNote = false;
        std::size_t payload = 0;
    };

    std::size_t _sizeOf(std::int64_t node) const { return node == none ? 0 : _nodes[node].size; }
    std::size_t _wholeNotesOf(std::int64_t node) const { return node == none ? 0 : _nodes[node].wholeNotes; }
    void _update(std::int64_t node) {
        Node& n = _nodes[node];
        n.size = 1 + _sizeOf(n.left) + _sizeOf(n.right);
        n.wholeNotes = (n.wholeNote ? 1 : 0) + _wholeNotesOf(n.left) + _wholeNotesOf(n.right);
    }
    /// The first count elements into left, the rest into right.
    void _split(std::int64_t node, std::size_t count, std::int64_t& left, std::int64_t& right) {
        if (node == none) {
            left = right = none;
            return;
        }
        const std::size_t before = _sizeOf(_nodes[node].left);
        if (count <= before) {
            _split(_nodes[node].left, count, left, _nodes[node].left);
            right = node;
        } else {
            _split(_nodes[node].right, count - before - 1, _nodes[node].right, right);
            left = node;
        }
        _update(node);
    }
    std::int64_t _merge(std::int64_t left, std::int64_t right) {
        if (left == none)
            return right;
        if (right == none)
            return left;
        if (_nodes[left].priority > _nodes[right].priority) {
            _nodes[left].right = _merge(_nodes[left].right, right);
            _update(left);
            return left;
        }
        _nodes[right].left = _merge(left, _nodes[right].left);
        _update(right);
        return right;
    }

    std::vector<Node> _nodes;
    std::int64_t _root = none;
    std::uint32_t _seed = 2463534242u;
};

} // namespace sp
