#pragma once

#include "ui/DynamicViewSequence.h"
#include "ui/juce/V_DynamicView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace sp {
namespace View {

// The makers of the nodes that a view sequence names, by object name.
class DynamicViewFactoryImplementation {
public:
    using Maker = std::function<std::unique_ptr<DynamicV1>()>;

    // A second registration under the same name replaces the first.
    void registerMaker(const std::string& name, Maker maker);
    void removeMaker(const std::string& name);
    // A new node for name; null when no maker is registered under it or the maker made none.
    std::unique_ptr<DynamicV1> make(const std::string& name) const;
    bool contains(const std::string& name) const;

private:
    std::unordered_map<std::string, Maker> _makers;
};

// Each thread has a registry of its own, created empty on first use there.
struct DefaultDynamicFactory {
    static DynamicViewFactoryImplementation& instance();
};

// Turns a view sequence into nodes: a "{" (or a row or column opening) becomes a container node
// whose children are the tokens up to its "}", and an object becomes the node that the calling
// thread's registry makes for its name, sized by the token.
class ViewSequenceConverter {
public:
    enum State : std::uint8_t { Converting = 0, Done = 1, ObjectNotFound = 3 };

    // Replaces node's children with the nodes of the sequence, from the current position on,
    // and applies them. An unknown name prints "DynamicView implementation: object <name> not
    // found", leaves node without children and sets the state ObjectNotFound.
    void _process(DynamicV1& node, DynamicViewSequence& sequence);

    std::size_t position = 0;
    std::uint8_t state = Converting;

private:
    // Appends the nodes up to the closing token that ends node's level (or the end) to node.
    bool _convertLevel(DynamicV1& node, const DynamicViewSequence& sequence);
};

} // namespace View
} // namespace sp
