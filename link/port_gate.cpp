#include "link/port_gate.h"

#include <QMetaObject>

// The request that waits for the port, in the frame of the coroutine that asked.
struct PortGate::Queued {
    Kind kind = kNone;
    std::coroutine_handle<> handle;
    Result result = Result::Dropped;
};

class PortGate::QueueWait {
public:
    QueueWait(PortGate& gate, Queued& q) : gate_(gate), q_(q) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        q_.handle = h;
        gate_.drop(); // the newest request takes the one place
        gate_.queued_ = &q_;
    }
    void await_resume() const noexcept {}

private:
    PortGate& gate_;
    Queued& q_;
};

PortGate::Pass& PortGate::Pass::operator=(Pass&& other) noexcept {
    if (this != &other) {
        release();
        gate_ = std::move(other.gate_);
        other.gate_.clear();
    }
    return *this;
}

void PortGate::Pass::switchTo(Kind kind) {
    if (gate_)
        gate_->running_ = kind;
}

void PortGate::Pass::release() {
    if (PortGate* g = gate_.data()) {
        gate_.clear();
        g->leave();
    }
}

PortGate::PortGate(Policy policy, QObject* parent) : QObject(parent), policy_(std::move(policy)) {}

PortGate::~PortGate() {
    shut();
}

PortGate::Decision PortGate::decide(Kind wanted) const {
    if (!busy())
        return Decision::Run;
    return policy_ ? policy_(running_, wanted) : Decision::Refuse;
}

QCoro::Task<PortGate::Entry> PortGate::enter(Kind wanted) {
    if (shut_)
        co_return Entry{Result::Dropped, {}};
    switch (decide(wanted)) {
    case Decision::Refuse:
        co_return Entry{Result::Refused, {}};
    case Decision::Run:
        if (!busy()) {
            running_ = wanted;
            co_return Entry{Result::Entered, Pass(this)};
        }
        [[fallthrough]]; // a policy may only let a request wait for a held port
    case Decision::Queue:
        break;
    }
    Queued q;
    q.kind = wanted;
    co_await QueueWait(*this, q);
    // leave() handed the port over (running_ is already q.kind), or drop() let go.
    if (q.result != Result::Entered)
        co_return Entry{q.result, {}};
    co_return Entry{Result::Entered, Pass(this)};
}

void PortGate::leave() {
    running_ = kNone;
    if (Queued* q = queued_) {
        queued_ = nullptr;
        running_ = q->kind;
        q->result = Result::Entered;
        handed_ = q;
        // The waiting exchange starts on the next turn of the event loop, once the
        // one that ended has unwound.
        QMetaObject::invokeMethod(
            this,
            [this, q] {
                if (handed_ != q)
                    return;
                handed_ = nullptr;
                q->handle.resume();
            },
            Qt::QueuedConnection);
        return;
    }
    Q_EMIT idle();
}

void PortGate::drop() {
    if (Queued* q = queued_) {
        queued_ = nullptr;
        q->result = Result::Dropped;
        q->handle.resume();
    }
}

void PortGate::shut() {
    shut_ = true;
    drop();
    if (Queued* q = handed_) {
        handed_ = nullptr;
        running_ = kNone;
        q->result = Result::Dropped;
        q->handle.resume();
    }
}
