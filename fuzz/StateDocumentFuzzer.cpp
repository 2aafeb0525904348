// Any bytes as a state document: the load may stop anywhere, but it leaves a model whose
// document loads whole into a fresh model and saves back the same.
//
// Checks: the load never crashes or hangs; the saved document is what the JSON library writes
// for the same value (key order, number forms); it loads without a fault; saving the reloaded
// model gives the same text again.

#include "FuzzCheck.h"

#include "plugin/StateDocument.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tessolvik::DataModel model;
    tessolvik::StateDocument::Load(model, text);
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
