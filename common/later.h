// A value that comes later through a callback, to co_await in a coroutine: the work is
// started with a function that calls back once, now or later (a box answered, a set of
// checks ended). Awaiting it suspends the coroutine without a loop of its own; an
// answer given at once goes on without suspending.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

template <class T> class Later {
public:
    using Done = std::function<void(T)>;
    explicit Later(std::function<void(Done)> start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting) {
        const std::shared_ptr<State> state = state_;
        state->waiting = waiting;
        start_([state](T value) {
            if (state->done)
                return; // called once only
            state->value = std::move(value);
            state->done = true;
            if (state->suspended)
                state->waiting.resume();
        });
        if (state->done)
            return false;
        state->suspended = true;
        return true;
    }
    T await_resume() { return std::move(state_->value); }

private:
    struct State {
        std::coroutine_handle<> waiting;
        T value{};
        bool done = false;
        bool suspended = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::function<void(Done)> start_;
};
