#include "plugin/Controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessolvik {

Controller::Controller(const bool&) {
    _output.reserve(1024);
    _transport.suspended.store(false);
}

Controller::~Controller() = default;

std::string Controller::saveToJSONString() {
    nlohmann::ordered_json j;
    j["paused"] = dataModel.project.currentElement.paused.value.load();
    j["bufferSizeSeconds"] = dataModel.setup.bufferSizeSeconds.value;
    j["displayPlus"] = dataModel.displayPlus.value;
    return j.dump();
}

void Controller::loadFromJSONString(const std::string& text) {
    try {
        const auto j = nlohmann::json::parse(text);
        dataModel.project.currentElement.paused.value = j.at("paused").get<bool>();
        dataModel.project.currentElement.paused.action();
        dataModel.setup.bufferSizeSeconds.value = j.at("bufferSizeSeconds").get<std::size_t>();
        dataModel.setup.bufferSizeSeconds.action();
        dataModel.displayPlus.value = j.at("displayPlus").get<bool>();
        dataModel.displayPlus.action();
    } catch (const std::exception&) {
    }
}

sp::MIDI::AllMessageTuple Controller::processConst(const sp::MIDI::AllMessageTuple& input) const {
    return input;
}

void Controller::prepare(const std::uint64_t& sampleRate, const std::uint64_t&) {
    _sampleRate = sampleRate;
}

void Controller::process(const sp::BusReference&, sp::BusReference& output, std::uint64_t count) {
    for (std::uint64_t c = 0; c < output.channelCount; ++c)
        std::fill_n(output.channels[c].samples, std::min(count, output.channels[c].sampleCount), 0.0f);
}

void Controller::processMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input) {
    _output = input;
}

void Controller::processMIDIOutputStream(std::vector<sp::MIDI::RawDataElement>& output) {
    output = _output;
}

} // namespace tessolvik
