#pragma once

#include <memory>

namespace AbstractUI {

// Lets work queued for later find out whether its target still exists. The target holds a
// Liveness; queued work holds a Token and asks alive() when it runs. The answer holds only on
// the thread that destroys the target (for views and their components, the message thread).
class Liveness {
public:
    class Token {
    public:
        // A token of nothing: never alive.
        Token() = default;
        bool alive() const { return !_flag.expired(); }

    private:
        friend class Liveness;
        explicit Token(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) {}

        std::weak_ptr<const bool> _flag;
    };

    Liveness() : _flag(std::make_shared<const bool>(true)) {}
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    Token token() const { return Token(_flag); }

private:
    std::shared_ptr<const bool> _flag;
};

} // namespace AbstractUI
