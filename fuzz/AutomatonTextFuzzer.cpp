// Timed automaton texts read, written and read again.
//
// Checks: every time read is finite; a text that reads without error is written as a text that
// reads without error (less its "%state" line, which is there for people) into the same
// description, times aside, which keep six decimals; from there on writing and reading change
// nothing. Compiling any description never fails.

#include "FuzzCheck.h"

#include "automata/TimedDFAText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzzsupport::check;
using Destination = sp::TransitionTimedDFA::Destination;

// The written text without its "%state = ...;" line, which the reader refuses.
std::string withoutStateLine(const std::string& text) {
    const std::size_t start = text.find("%state = ");
    if (start == std::string::npos)
        return text;
    const std::size_t end = text.find('\n', start);
    return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
}

sp::TimedDFA readBack(const std::string& written) {
    sp::ParseErrorStatus status;
    sp::TimedDFA automaton = sp::timedDFAFromString(withoutStateLine(written), status);
    if (!status.noError())
        fuzzsupport::fail("a written text reads back: " + status.getErrorText() + "\n" + written);
    return automaton;
}

// Times are written with six decimals, and in whole form within 1e-5 of a whole number.
bool sameTime(float written, float read, bool exact) {
    if (exact)
        return written == read;
    return written == read || std::fabs(written - read) <= 1e-5f * std::fmax(1.0f, std::fabs(written));
}

// A cancel time of -1 stands for the forward time, and is written as such.
float cancelTime(const Destination& d) {
    return d.cancelTime == -1.0f ? d.time : d.cancelTime;
}

bool sameDestination(const Destination& a, const Destination& b, bool exactTimes) {
    return sameTime(a.time, b.time, exactTimes) && sameTime(cancelTime(a), cancelTime(b), exactTimes) &&
           a.ease == b.ease && a.cancelEase == b.cancelEase && a.destination == b.destination &&
           a.action == b.action;
}

void checkSameDescription(const sp::TimedDFAClass& a, const sp::TimedDFAClass& b, bool exactTimes,
                          const std::string& written) {
    bool same = a.initial == b.initial && a.transitions.size() == b.transitions.size();
    for (std::size_t i = 0; same && i < a.transitions.size(); ++i) {
        const sp::TransitionTimedDFA& x = a.transitions[i];
        const sp::TransitionTimedDFA& y = b.transitions[i];
        same = x.selector == y.selector && x.origin == y.origin &&
               x.destinations.size() == y.destinations.size();
        for (std::size_t d = 0; same && d < x.destinations.size(); ++d)
            same = sameDestination(x.destinations[d], y.destinations[d], exactTimes);
    }
    if (!same)
        fuzzsupport::fail(std::string("a written text reads back to the same description") +
                          (exactTimes ? " (second round)" : "") + "\n" + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sp::ParseErrorStatus status;
    const sp::TimedDFA first =
        sp::timedDFAFromString(std::string(reinterpret_cast<const char*>(data), size), status);
    sp::dfaFromTimedDFA(first);
    if (!status.noError())
        return 0;

    for (const sp::TransitionTimedDFA& transition : first.getClass().transitions)
        for (const Destination& d : transition.destinations)
            check(std::isfinite(d.time) && std::isfinite(d.cancelTime), "times read are finite");

    const std::string written = sp::timedDFAToString(first);
    const sp::TimedDFA second = readBack(written);
    checkSameDescription(first.getClass(), second.getClass(), false, written);

    const std::string writtenAgain = sp::timedDFAToString(second);
    const sp::TimedDFA third = readBack(writtenAgain);
    checkSameDescription(second.getClass(), third.getClass(), true, writtenAgain);
    check(withoutStateLine(sp::timedDFAToString(third)) == withoutStateLine(writtenAgain),
          "writing what was read back gives the same text");
    return 0;
}
