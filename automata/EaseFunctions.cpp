/*
 * Provides the named easing curves, which map progress from 0 to 1 onto eased progress, and a
 * sampled form of them. EaseFunctorFactory looks a name up in one static table of plain functions
 * and falls back to the identity. CachedEaseFunctor samples a curve once into evenly spaced
 * entries and answers later lookups from them. EaseFunctorClass keeps a name with its function and
 * rebuilds the function only when the name changes.
 */
#include "automata/EaseFunctions.h"

#include <cmath>
#include <map>

namespace sp {

namespace {

using Curve = float (*)(float const&);

constexpr double kPi = 3.14159265358979323846;
constexpr double kElastic = 13.0 * kPi / 2.0;
constexpr double kBack = 1.70158;
constexpr float kBackInOut = 2.5949094f;

// The piecewise bounce shape used by bounceOut and reflected by bounceIn and bounceInOut; it gives
// 0 at 0 and 1 at 1, and the last branch takes every x from 0.9 up.
double bounce(double x) {
    if (x < 4.0 / 11.0)
        return 121.0 * x * x / 16.0;
    if (x < 8.0 / 11.0)
        return 363.0 / 40.0 * x * x - 99.0 / 10.0 * x + 17.0 / 5.0;
    if (x < 9.0 / 10.0)
        return 4356.0 / 361.0 * x * x - 35442.0 / 1805.0 * x + 16061.0 / 1805.0;
    return 54.0 / 5.0 * x * x - 513.0 / 25.0 * x + 268.0 / 25.0;
}

// Ignores its argument, so a held curve stays at 0 for the whole transition.
float hold(float const&) {
    return 0.0f;
}
float step(float const& t) {
    // Exactly 0.5 still gives 0; the jump to 1 comes just after it.
    return t > 0.5f ? 1.0f : 0.0f;
}
float linear(float const& t) {
    // Unlike the other curves, clamps its input to the range 0 to 1.
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float quadIn(float const& t) {
    return t * t;
}
float quadOut(float const& t) {
    return -t * (t - 2.0f);
}
float quadInOut(float const& t) {
    // Both halves meet at t = 0.5: 2 * 0.25 = 0.5 and -0.5 + 2 - 1 = 0.5.
    return t < 0.5f ? 2.0f * t * t : -2.0f * t * t + 4.0f * t - 1.0f;
}

float cubicIn(float const& t) {
    return t * t * t;
}
float cubicOut(float const& t) {
    float const u = t - 1.0f;
    return u * u * u + 1.0f;
}
float cubicInOut(float const& t) {
    if (t < 0.5f)
        return 4.0f * t * t * t;
    double const u = 2.0 * t - 2.0;
    return float(0.5 * u * u * u + 1.0);
}

float sineIn(float const& t) {
    return float(std::sin((t - 1.0) * kPi / 2.0) + 1.0);
}
float sineOut(float const& t) {
    return float(std::sin(t * kPi / 2.0));
}
float sineInOut(float const& t) {
    return float(0.5 * (1.0 - std::cos(kPi * t)));
}

float expIn(float const& t) {
    // 2 to the power -10 is about 0.001, not 0, so t = 0 is handled apart to start exactly at 0.
    return t == 0.0f ? 0.0f : float(std::pow(2.0, 10.0 * (t - 1.0)));
}
float expOut(float const& t) {
    return t == 1.0f ? 1.0f : float(1.0 - std::pow(2.0, -10.0 * t));
}
float expInOut(float const& t) {
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    if (t < 0.5f)
        return float(0.5 * std::pow(2.0, 20.0 * t - 10.0));
    return float(1.0 - 0.5 * std::pow(2.0, -20.0 * t + 10.0));
}

float circIn(float const& t) {
    return 1.0f - std::sqrt(1.0f - t * t);
}
float circOut(float const& t) {
    return std::sqrt((2.0f - t) * t);
}
float circInOut(float const& t) {
    if (t < 0.5f)
        return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t));
    return 0.5f * (std::sqrt((3.0f - 2.0f * t) * (2.0f * t - 1.0f)) + 1.0f);
}

float elasticIn(float const& t) {
    return float(std::sin(kElastic * t) * std::pow(2.0, 10.0 * (t - 1.0)));
}
float elasticOut(float const& t) {
    return float(std::sin(-kElastic * (t + 1.0)) * std::pow(2.0, -10.0 * t) + 1.0);
}
float elasticInOut(float const& t) {
    if (t < 0.5f)
        return float(0.5 * std::sin(kElastic * (2.0 * t)) * std::pow(2.0, 10.0 * (2.0 * t - 1.0)));
    double const u = 2.0 * t - 1.0;
    return float(0.5 * (std::sin(-kElastic * (u + 1.0)) * std::pow(2.0, -10.0 * u) + 2.0));
}

float backIn(float const& t) {
    // Computed in double; the curve dips below 0 for small t before rising to exactly 1 at t = 1.
    double const x = t;
    return float(x * x * ((kBack + 1.0) * x - kBack));
}
float backOut(float const& t) {
    double const u = t - 1.0;
    return float(u * u * ((kBack + 1.0) * u + kBack) + 1.0);
}
float backInOut(float const& t) {
    double const r = kBackInOut;
    if (t < 0.5f) {
        double const u = 2.0 * t;
        return float(0.5 * u * u * ((r + 1.0) * u - r));
    }
    double const u = 2.0 * t - 2.0;
    return float(0.5 * (u * u * ((r + 1.0) * u + r) + 2.0));
}

float bounceOut(float const& t) {
    return float(bounce(t));
}
float bounceIn(float const& t) {
    return float(1.0 - bounce(1.0 - t));
}
float bounceInOut(float const& t) {
    if (t < 0.5f)
        return float(0.5 * (1.0 - bounce(1.0 - 2.0 * t)));
    return float(0.5 * bounce(2.0 * t - 1.0) + 0.5);
}

float identity(float const& t) {
    return t;
}

std::map<std::string, Curve> const& curves() {
    // Built once on the first call as a function-local static; std::map keeps the names sorted,
    // which gives Names() its order.
    static std::map<std::string, Curve> const table{
        {"Hold", hold},
        {"Step", step},
        {"Linear", linear},
        {"QuadIn", quadIn},
        {"QuadOut", quadOut},
        {"QuadInOut", quadInOut},
        {"CubicIn", cubicIn},
        {"CubicOut", cubicOut},
        {"CubicInOut", cubicInOut},
        {"SineIn", sineIn},
        {"SineOut", sineOut},
        {"SineInOut", sineInOut},
        {"ExpIn", expIn},
        {"ExpOut", expOut},
        {"ExpInOut", expInOut},
        {"CircIn", circIn},
        {"CircOut", circOut},
        {"CircInOut", circInOut},
        {"ElasticIn", elasticIn},
        {"ElasticOut", elasticOut},
        {"ElasticInOut", elasticInOut},
        {"BackIn", backIn},
        {"BackOut", backOut},
        {"BackInOut", backInOut},
        {"BounceIn", bounceIn},
        {"BounceOut", bounceOut},
        {"BounceInOut", bounceInOut},
    };
    return table;
}

} // namespace

// Size 0 leaves a single 0 entry while size() reports 0, and size 1 samples only fn(0). For size 5
// the entries are fn(0), fn(0.25), fn(0.5), fn(0.75), fn(1).
CachedEaseFunctor::CachedEaseFunctor(EaseFunction const& fn, uint64_t const& size) : _fn(fn), _size(size) {
    if (size == 0) {
        _table.push_back(0.0f);
        return;
    }
    _table.reserve(size);
    float const last = float(size - 1);
    for (uint64_t k = 0; k < size; ++k)
        _table.push_back(_fn(size == 1 ? 0.0f : float(k) / last));
}

CachedEaseFunctor::CachedEaseFunctor(EaseFunction const& fn, std::vector<float> const& table)
    : _fn(fn), _size(table.size()), _table(table) {
    // _size was taken before this step, so an empty table reports size() 0 while holding one
    // entry.
    if (_table.empty())
        _table.push_back(0.0f);
}

float CachedEaseFunctor::operator()(float const& t) const {
    // Written as a negated comparison so that NaN, which fails every comparison, also lands here.
    if (!(t >= 0.0f))
        return _table.front();
    if (t > 1.0f)
        return _table.back();
    float const last = float(_table.size() - 1);
    // Truncates rather than rounds. With 5 entries, t = 0.6 gives index trunc(2.4) = 2, the value
    // sampled at 0.5; only t = 1 reaches the last entry.
    size_t const index = size_t(std::trunc(last * t));
    return _table[index < _table.size() ? index : _table.size() - 1];
}

EaseFunction EaseFunctorFactory::Create(std::string const& name) {
    auto const& table = curves();
    auto const found = table.find(name);
    return EaseFunction(found == table.end() ? identity : found->second);
}

std::vector<std::string> EaseFunctorFactory::Names() {
    std::vector<std::string> names;
    for (auto const& entry : curves())
        names.push_back(entry.first);
    return names;
}

CachedEaseFunctor EaseFunctorFactory::CreateCached(std::string const& name, uint64_t const& size) {
    return CachedEaseFunctor(Create(name), size);
}

CachedEaseFunctor EaseFunctorFactory::CreateWithLUT(std::string const& name, std::vector<float> table) {
    return CachedEaseFunctor(Create(name), table);
}

// Starts as the plain, unsampled linear curve, which clamps its input.
EaseFunctorClass::EaseFunctorClass() : _name("Linear"), _fn(EaseFunctorFactory::Create("Linear")) {}

void EaseFunctorClass::set(std::string const& name, bool cached) {
    if (name == _name)
        return;
    _name = name;
    if (cached)
        _fn = EaseFunctorFactory::CreateCached(name, 1024);
    else
        _fn = EaseFunctorFactory::Create(name);
}

void EaseFunctorClass::set(std::vector<float> const& table) {
    _name = "LUT";
    // The curve passed along is never evaluated, because this constructor and the lookups read
    // only the table.
    _fn = EaseFunctorFactory::CreateWithLUT("Linear", table);
}

} // namespace sp
