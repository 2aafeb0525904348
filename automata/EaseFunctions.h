#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sp {

// Maps the progress t of a transition (0 to 1) to an eased progress.
using EaseFunction = std::function<float(float const&)>;

// A curve sampled into a table: lookups never call the curve again.
class CachedEaseFunctor {
public:
    // Entry k holds fn(k / (size - 1)), so the lookup below reads the value at its own position.
    CachedEaseFunctor(EaseFunction const& fn, uint64_t const& size);
    // Takes the caller's table as it is; an empty table reads as a single 0.
    CachedEaseFunctor(EaseFunction const& fn, std::vector<float> const& table);

    // t below 0 (or not a number) gives the first entry, above 1 the last; no interpolation.
    float operator()(float const& t) const;

    uint64_t size() const { return _size; }
    std::vector<float> const& table() const { return _table; }

private:
    EaseFunction _fn;
    uint64_t _size = 0;
    std::vector<float> _table;
};

class EaseFunctorFactory {
public:
    // An unknown name (the empty one included) gives the identity, which does not clamp.
    static EaseFunction Create(std::string const& name);
    // The 27 curve names in byte-wise ascending order.
    static std::vector<std::string> Names();
    static CachedEaseFunctor CreateCached(std::string const& name, uint64_t const& size);
    static CachedEaseFunctor CreateWithLUT(std::string const& name, std::vector<float> table);
};

// A named curve as the timed automaton keeps it.
class EaseFunctorClass {
public:
    EaseFunctorClass();

    // Same name: nothing changes, whatever the flag. Cached curves are sampled at 1024 points.
    void set(std::string const& name, bool cached);
    // A caller's table; the name becomes "LUT".
    void set(std::vector<float> const& table);

    EaseFunction fn() const { return _fn; }
    std::string name() const { return _name; }

private:
    std::string _name;
    EaseFunction _fn;
};

} // namespace sp
