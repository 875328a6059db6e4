// One exchange at a time on a port. An exchange holds a pass for as long as it runs.
// A request that comes meanwhile runs, waits behind the running exchange (there is one
// place to wait in, and the newest request takes it), or is refused, as the owner's
// policy decides. The gate knows nothing of what the port speaks: the panel's cable
// and the modem's port each have one.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>

class PortGate : public QObject {
    Q_OBJECT
public:
    // The owner's name for a kind of exchange; kNone is no exchange.
    using Kind = int;
    static constexpr Kind kNone = 0;

    enum class Decision {
        Run,    // the port is free, or the policy lets the request wait for it
        Queue,  // the request waits for the running exchange to end
        Refuse, // the request is refused at once
    };
    // What to do with a request for wanted while running holds the port.
    using Policy = std::function<Decision(Kind running, Kind wanted)>;

    // The port held for one exchange; the port is free again when the pass goes.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept : gate_(std::move(other.gate_)) { other.gate_.clear(); }
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { release(); }
        bool held() const { return !gate_.isNull(); }
        // The exchange goes on as another kind (a greeting that turns into a read).
        void switchTo(Kind kind);
        void release();

    private:
        friend class PortGate;
        explicit Pass(PortGate* gate) : gate_(gate) {}
        QPointer<PortGate> gate_;
    };

    enum class Result {
        Entered, // the pass holds the port
        Refused, // the policy refused the request
        Dropped, // it waited, and a newer request took its place or the gate shut
    };
    struct Entry {
        Result result = Result::Dropped;
        Pass pass;
        bool entered() const { return result == Result::Entered; }
    };

    // Without a policy every request made while the port is held is refused.
    explicit PortGate(Policy policy = {}, QObject* parent = nullptr);
    // A request still waiting is dropped.
    ~PortGate() override;

    bool busy() const { return running_ != kNone; }
    Kind running() const { return running_; }
    bool waiting() const { return queued_ != nullptr || handed_ != nullptr; }
    // What a request for wanted would meet now.
    Decision decide(Kind wanted) const;

    // Asks for the port for an exchange of kind wanted.
    QCoro::Task<Entry> enter(Kind wanted);

    // The owner is going away: a waiting request is dropped, later ones too.
    void shut();
    bool isShut() const { return shut_; }

Q_SIGNALS:
    // An exchange ended and the port is free.
    void idle();

private:
    struct Queued;
    class QueueWait;
    void leave();
    void drop();

    Policy policy_;
    Kind running_ = kNone;
    Queued* queued_ = nullptr;
    Queued* handed_ = nullptr; // handed the port, to start on the next turn
    bool shut_ = false;
};
