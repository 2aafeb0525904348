// Any bytes as a state document: the load may stop anywhere, but it leaves a model whose
// document loads whole into a fresh model and saves back the same.
//
// Checks: the load never crashes or hangs; while it runs, and the dry reading that tells the host
// its switches before it, the heap held stays within a small multiple of the text (a hostile text
// must not make the host reserve gigabytes); the switches behind the host parameters end as that
// dry reading said; the display's selection mode agrees with the capture's select switch however
// far the load got; the saved document is what the JSON library writes for the same value (key
// order, number forms); it loads without a fault; saving the reloaded model gives the same text
// again.
//
// scripts/fuzz.sh runs it with fuzz/state_document.dict, the document's keys and names, and a
// time limit of a second per input.

#include "FuzzCheck.h"

#include "midi/CaptureStore.h"
#include "midi/Elements.h"
#include "plugin/HostParameters.h"
#include "plugin/StateDocument.h"
#include "plugin/StateText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

namespace {

// The heap the thread holds while it asks for it, block by block: operator new keeps each
// block's size in front of it, with a mark for the blocks made while counting, so that freeing
// what was there before changes nothing.
struct Held {
    bool counting = false;
    std::size_t now = 0;
    std::size_t peak = 0;
};
thread_local Held held;

struct BlockHeader {
    std::size_t size;
    bool counted;
};
constexpr std::size_t HeaderSize = alignof(std::max_align_t);
static_assert(sizeof(BlockHeader) <= HeaderSize, "the header fits in front of the block");

/// The heap a load may hold: a few dozen times the text, for its tree of values and the
/// captures it becomes, and for each capture of the model one storage chunk (a capture holds at
/// least one, whatever its text, and a stored one is copied once as the list grows); beyond
/// that only the spare storage of the current capture, the one recorded into.
constexpr std::size_t HeldPerTextByte = 64;
constexpr std::size_t HeldPerCapture =
    2 * sp::CaptureStore<sp::MIDI::MixedElement>::ChunkCapacity * sizeof(sp::MIDI::MixedElement) + (16 << 10);
constexpr std::size_t HeldAnyway = 64 << 10;

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size + HeaderSize);
    if (block == nullptr)
        throw std::bad_alloc();
    auto* header = static_cast<BlockHeader*>(block);
    header->size = size;
    header->counted = held.counting;
    if (held.counting) {
        held.now += size;
        held.peak = std::max(held.peak, held.now);
    }
    return static_cast<char*>(block) + HeaderSize;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// The replacement pair is malloc and free; GCC cannot tell that it is one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    if (memory == nullptr)
        return;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(memory) - HeaderSize);
    if (header->counted)
        held.now -= std::min(held.now, header->size);
    std::free(header);
}
void operator delete[](void* memory) noexcept {
    operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}
#pragma GCC diagnostic pop

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tessolvik::DataModel model;
    held = Held{true, 0, 0};
    // What the host is shown before the load runs, from the same model.
    std::optional<std::array<bool, tessolvik::HostParameterCount>> forecast;
    try {
        forecast = tessolvik::StateDocument::HostSwitchesAfterLoad(model, tessolvik::StateText::Parse(text));
    } catch (const std::exception&) {
        // No document: the load reads nothing either.
    }
    tessolvik::StateDocument::Load(model, text);
    held.counting = false;
    if (std::getenv("STATE_FUZZ_REPORT") != nullptr)
        std::fprintf(stderr, "%zu bytes of text, %zu bytes held at most\n", size, held.peak);
    const std::size_t captures = 1 + model.project.storedElements.size();
    // Storage made ahead for what the recorded capture's length can hold is the plug-in's own,
    // not the text's.
    const std::size_t madeAhead = model.project.currentElement.elementBuffer.spareStorageBytes();
    fuzzsupport::check(held.peak <=
                           HeldPerTextByte * size + HeldPerCapture * captures + HeldAnyway + madeAhead,
                       "the load holds no more than a small multiple of its text");
    tessolvik::SwitchesTakeShowFlags(model);
    if (forecast) {
        for (const auto& parameter : tessolvik::HostParameters)
            fuzzsupport::check((*forecast)[parameter.index] ==
                                   tessolvik::BoundValue(model, parameter).value.load(),
                               "the host is shown what the load leaves in each switch");
    }
    fuzzsupport::check(model.project.displayData.setup.selectionMode.load() ==
                           model.project.currentElement.selectEnabled.value.load(),
                       "the selection mode agrees with the select switch");
    const std::string first = tessolvik::StateDocument::Save(model);

    const nlohmann::json parsed = nlohmann::json::parse(first, nullptr, false);
    fuzzsupport::check(!parsed.is_discarded(), "the saved document is JSON");
    fuzzsupport::checkEqual(parsed.dump(), first, "the saved document is in the compact form");

    tessolvik::DataModel again;
    fuzzsupport::check(tessolvik::StateDocument::Load(again, first), "a saved document loads whole");
    fuzzsupport::checkEqual(first, tessolvik::StateDocument::Save(again),
                            "save, load and save give the same text");
    return 0;
}
