#include "ui/juce/V_DynamicViewFactory.h"

#include <cstdio>

namespace sp {
namespace View {

void DynamicViewFactoryImplementation::registerMaker(const std::string& name, Maker maker) {
    _makers[name] = std::move(maker);
}

void DynamicViewFactoryImplementation::removeMaker(const std::string& name) {
    _makers.erase(name);
}

std::unique_ptr<DynamicV1> DynamicViewFactoryImplementation::make(const std::string& name) const {
    const auto found = _makers.find(name);
    if (found == _makers.end() || !found->second)
        return nullptr;
    return found->second();
}

bool DynamicViewFactoryImplementation::contains(const std::string& name) const {
    return _makers.count(name) > 0;
}

DynamicViewFactoryImplementation& DefaultDynamicFactory::instance() {
    thread_local DynamicViewFactoryImplementation factory;
    return factory;
}

namespace {

// A container node for an opening token. Text carries no sizes for a scrolled content, so a
// scroll opening is read as a stack, which shows its content the same way without scrolling.
std::unique_ptr<DynamicV1> ContainerFor(std::uint8_t kind) {
    auto node = std::make_unique<DynamicV1>(nullptr);
    switch (kind) {
    case DynamicViewSequence::Token::OpenHorizontal:
        node->_setHorizontal(std::make_unique<AbstractUI::HorizontalLayoutView>());
        break;
    case DynamicViewSequence::Token::OpenVertical:
        node->_setVertical(std::make_unique<AbstractUI::VerticalLayoutView>());
        break;
    default:
        node->_setStack(std::make_unique<AbstractUI::StackLayoutView>());
        break;
    }
    return node;
}

} // namespace

void ViewSequenceConverter::_process(DynamicV1& node, DynamicViewSequence& sequence) {
    state = Converting;
    // The old children stay alive until their views have left the node's layout.
    const DynamicV1::Elements previous = node.takeElements();
    if (_convertLevel(node, sequence))
        state = Done;
    DynamicV1::Elements converted = node.takeElements();
    if (state != Done)
        converted.clear(); // an unknown object leaves the node empty
    node.setElements(std::move(converted));
}

// A closing token ends the level it closes and is passed; a stray one at the top ends the
// conversion, and a level left open ends with the sequence.
bool ViewSequenceConverter::_convertLevel(DynamicV1& node, const DynamicViewSequence& sequence) {
    while (position < sequence.tokens.size()) {
        const DynamicViewSequence::Token& token = sequence.tokens[position++];
        if (token.kind == DynamicViewSequence::Token::Close)
            return true;
        std::unique_ptr<DynamicV1> child;
        if (token.isOpening()) {
            child = ContainerFor(token.kind);
            if (!_convertLevel(*child, sequence))
                return false;
        } else {
            child = DefaultDynamicFactory::instance().make(token.name);
            if (child == nullptr) {
                std::printf("DynamicView implementation: object %s not found\n", token.name.c_str());
                state = ObjectNotFound;
                return false;
            }
        }
        child->getModel().size = token.size;
        node.appendElement(std::move(child));
    }
    return true;
}

} // namespace View
} // namespace sp
