// View sequence texts read, repaired, written and read again.
//
// Checks: a text that reads (status other than EmptyOrFailed) is written, repaired, as a text
// that reads back to the same tokens and the same status; sizes are compared by kind only in
// the first round (layout values keep six decimals), exactly in the second.

#include "FuzzCheck.h"

#include "ui/DynamicViewSequence.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using Sequence = sp::DynamicViewSequence;

bool sameTokens(const Sequence& a, const Sequence& b, bool exactSizes) {
    if (a.tokens.size() != b.tokens.size())
        return false;
    for (std::size_t i = 0; i < a.tokens.size(); ++i) {
        const Sequence::Token& x = a.tokens[i];
        const Sequence::Token& y = b.tokens[i];
        if (x.kind != y.kind)
            return false;
        if (x.kind == Sequence::Token::Object &&
            (x.name != y.name || x.size.type != y.size.type || (exactSizes && x.size != y.size)))
            return false;
    }
    return true;
}

// Reads the sequence's own text back and compares; returns the sequence read.
Sequence readBack(Sequence& sequence, bool exactSizes) {
    const std::string written = sequence.toString();
    sequence.verify();
    Sequence again;
    again.fromString(written);
    if (again.status != sequence.status || !sameTokens(sequence, again, exactSizes))
        fuzzsupport::fail(std::string("a written sequence reads back to the same tokens") +
                          (exactSizes ? " (second round)" : "") + "\nwritten:   " + written +
                          "\nread back: " + again.toString());
    return again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sequence sequence;
    if (sequence.fromString(std::string(reinterpret_cast<const char*>(data), size)) ==
        Sequence::EmptyOrFailed)
        return 0;
    Sequence second = readBack(sequence, false);
    readBack(second, true);
    return 0;
}
