// A host restores a state it read before, right after it changed a parameter, as a plug-in
// validator's restoration check does: every parameter must read what the state holds as soon as
// the restore returns, and go on reading it while the message thread works off what the restore
// and the host's change left behind.

#include "plugin/HostParameters.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/HostParameterValues.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tessolvik::test {
namespace {

/// Runs work on a thread of its own, a host's, one piece at a time, while the test's thread
/// stays the message thread.
class HostThread {
public:
    HostThread()
        : _thread([this] {
              std::unique_lock<std::mutex> lock(_mutex);
              for (;;) {
                  _wake.wait(lock, [this] { return _work != nullptr || _stop; });
                  if (_stop)
                      return;
                  lock.unlock();
                  _work();
                  lock.lock();
                  _work = nullptr;
                  _wake.notify_all();
              }
          }) {}
    ~HostThread() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    /// Runs work there and waits for it, with the message loop left alone meanwhile: what the
    /// work posts waits in the queue, in order, for the test to dispatch.
    void run(std::function<void()> work) {
        std::unique_lock<std::mutex> lock(_mutex);
        _work = std::move(work);
        _wake.notify_all();
        _wake.wait(lock, [this] { return _work == nullptr; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::function<void()> _work;
    bool _stop = false;
    std::thread _thread;
};

/// A state other than a new processor's: paused off, some kinds and channels hidden.
nlohmann::json RestoredDocument() {
    CommonProcessor source;
    nlohmann::json document = nlohmann::json::parse(StateOf(source));
    auto& shown = document["project"]["displayData"]["setup"];
    shown["showCC"] = false;
    shown["showChannel"][3] = false;
    shown["showChannel"][15] = false;
    shown["showRT"] = false;
    return document;
}

/// What each parameter must read after the restore: the state's own values, and for wait and
/// clear, which no state holds, what the host left them at.
struct Expected {
    std::vector<float> values;

    explicit Expected(const nlohmann::json& document)
        : values(testsupport::HostParameterValuesOf(document)) {}

    void hostSet(std::size_t index, float value) {
        const HostFlag flag = HostParameters[index].flag;
        if (flag == HostFlag::wait || flag == HostFlag::clear)
            values[index] = value > 0.0f ? 1.0f : 0.0f;
    }
};

/// Every parameter against what it must read; empty when all agree.
std::string Wrong(juce::AudioProcessor& processor, const Expected& expected) {
    std::string wrong;
    const auto& parameters = processor.getParameters();
    for (const auto& info : HostParameters) {
        const float value = parameters[static_cast<int>(info.index)]->getValue();
        if (value != expected.values[info.index])
            wrong += std::string(wrong.empty() ? "" : ", ") + info.name + " reads " + std::to_string(value);
    }
    return wrong;
}

/// Checks every parameter from the message thread, between the messages that a host call posted
/// and those of the next call: posted after a call, it runs after that call's messages and
/// before the next one's. Keeps the first disagreement.
class Probes {
public:
    Probes(juce::AudioProcessor& processor, const Expected& expected)
        : _processor(processor), _expected(expected) {}

    /// Any thread; where names the moment.
    void post(std::string where) {
        juce::MessageManager::callAsync([this, where = std::move(where)] {
            if (!_first.empty())
                return;
            if (const std::string wrong = Wrong(_processor, _expected); !wrong.empty())
                _first = where + ": " + wrong;
        });
    }

    /// Message thread, once every probe posted has run.
    const std::string& first() const { return _first; }

private:
    juce::AudioProcessor& _processor;
    const Expected& _expected;
    std::string _first;
};

enum class HostCalls { fromAnotherThread, fromTheMessageThread };

/// The restoration check, rounds times over every parameter: a random value set as the VST3
/// client passes a host's, the state read first restored, every parameter read at once and
/// after each message the message thread then handles. Returns the first failure.
std::string RestorationRounds(CommonProcessor& processor, HostCalls calls, int rounds) {
    const nlohmann::json document = RestoredDocument();
    const std::string state = document.dump();
    SetState(processor, state);
    PumpPendingMessages();
    Expected expected(document);
    if (const std::string wrong = Wrong(processor, expected); !wrong.empty())
        return "before the rounds: " + wrong;

    HostThread host;
    const auto onHost = [&](const std::function<void()>& work) {
        if (calls == HostCalls::fromAnotherThread)
            host.run(work);
        else
            work();
    };
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < rounds; ++round) {
        for (const auto& info : HostParameters) {
            const float value = unit(random);
            const std::string where = "round " + std::to_string(round) + ", " + info.name + " set to " +
                                      std::to_string(value) + " ";
            std::string atOnce;
            Probes probes(processor, expected);
            onHost([&] {
                HostSets(processor, info.name, value);
                expected.hostSet(info.index, value);
                probes.post("between the host's change and the restore's messages");
                SetState(processor, state);
                atOnce = Wrong(processor, expected);
                probes.post("after the restore's messages");
            });
            // Before anything returns: the probes posted must run while they exist.
            PumpPendingMessages();
            if (!atOnce.empty())
                return where + "at once: " + atOnce;
            if (!probes.first().empty())
                return where + probes.first();
            // Whatever the message thread still had to do, the values stay.
            if (const std::string wrong = Wrong(processor, expected); !wrong.empty())
                return where + "once settled: " + wrong;
        }
    }
    return {};
}

TEST(ProcessorRestore, EveryParameterReadsTheRestoredStateWhenTheHostCallsFromAnotherThread) {
    CommonProcessor processor;
    EXPECT_EQ(RestorationRounds(processor, HostCalls::fromAnotherThread, 200), "");
}

TEST(ProcessorRestore, EveryParameterReadsTheRestoredStateWhenTheHostCallsFromTheMessageThread) {
    CommonProcessor processor;
    EXPECT_EQ(RestorationRounds(processor, HostCalls::fromTheMessageThread, 200), "");
}

// The host's Wait pauses the capture, and the button and parameter of the pause follow on the
// message thread; a restore that comes before they do keeps the pause it restores.
TEST(ProcessorRestore, APauseBegunJustBeforeTheRestoreNeverShowsAfterIt) {
    const nlohmann::json document = RestoredDocument();
    const std::string state = document.dump();
    CommonProcessor processor;
    Expected expected(document);
    expected.hostSet(1, 1.0f);
    Probes probes(processor, expected);
    HostThread host;
    host.run([&] {
        HostSets(processor, "Wait", 1.0f);
        // Runs after what the change posted and before the load: all of it after the restore.
        probes.post("after the restore, before the load");
        SetState(processor, state);
    });
    PumpPendingMessages();
    EXPECT_EQ(probes.first(), "");
    EXPECT_EQ(Wrong(processor, expected), "");
    EXPECT_FALSE(processor.controller().dataModel.project.currentElement.paused.value.load());
}

// The same with the host's audio thread processing empty blocks all along: what it leaves for
// the message thread comes on a timer of its own, at any moment.
TEST(ProcessorRestore, EveryParameterReadsTheRestoredStateWhileBlocksRun) {
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        while (!stop.load()) {
            midi.clear();
            processor.processBlock(buffer, midi);
            // Paced as a host plays, faster than real time.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    EXPECT_EQ(RestorationRounds(processor, HostCalls::fromAnotherThread, 20), "");
    stop = true;
    audio.join();
}

// A host that changes a parameter after the restore has returned, before the message thread has
// loaded the state, keeps its change: the load that lands later does not take it back.
TEST(ProcessorRestore, AChangeAfterTheRestoreOutlivesTheLoadThatLandsLater) {
    const nlohmann::json document = RestoredDocument();
    const std::string state = document.dump();
    CommonProcessor processor;
    auto& model = processor.controller().dataModel;
    HostThread host;
    host.run([&] {
        SetState(processor, state);
        HostSets(processor, "Pause", 1.0f);
        HostSets(processor, "Control Change", 1.0f);
        HostSets(processor, "Channel 1", 0.0f);
    });
    PumpPendingMessages();
    Expected expected(document);
    expected.values[0] = 1.0f;
    expected.values[4] = 1.0f;
    expected.values[9] = 0.0f;
    EXPECT_EQ(Wrong(processor, expected), "");
    for (const auto& info : HostParameters) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(BoundValue(model, info).value.load(), expected.values[info.index] > 0.0f);
        if (const std::atomic<bool>* shown = ShowFlag(model, info)) {
            EXPECT_EQ(shown->load(), expected.values[info.index] > 0.0f);
        }
    }
    // The rest of the state did load.
    EXPECT_EQ(StateOf(processor), [&] {
        nlohmann::json loaded = document;
        loaded["project"]["currentElement"]["paused"] = true;
        auto& shown = loaded["project"]["displayData"]["setup"];
        shown["showCC"] = true;
        shown["showChannel"][0] = false;
        return loaded.dump();
    }());
}

} // namespace
} // namespace tessolvik::test
