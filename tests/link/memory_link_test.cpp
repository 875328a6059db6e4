// The byte link, the gate and the panel port's operations against an in-memory peer:
// waits on several links side by side, the close, the gate's decisions, and the
// cable protocol's edge cases, each in milliseconds.
#include "link/byte_link.h"
#include "link/panel_port.h"
#include "link/port_gate.h"
#include "memory_peer.h"
#include "model/settings_model.h"
#include "sim_panel.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Status = ByteLink::Status;

// How a wait ended, and when (ms from the clock's start).
struct Ended {
    // Empty while the wait is still pending, which is how the tests tell a suspended wait from one
    // that has ended.
    std::optional<Status> status;
    QByteArray data;
    // Only watchByte sets it; the other watchers leave it at -1.
    qint64 at = -1;
};

// A QCoro task starts running in the call itself and goes on when the returned task is dropped, so
// calling this without co_await starts a wait in the background. The link, the result and the
// clock are held by reference and must outlive that wait; the deadline is copied into the
// coroutine.
QCoro::Task<> watchByte(ByteLink& link, QDeadlineTimer deadline, Ended& out,
                        const QElapsedTimer& clock) {
    const ByteLink::Byte b = co_await link.readByte(deadline);
    out.status = b.status;
    out.data = QByteArray(1, static_cast<char>(b.value));
    out.at = clock.elapsed();
}

QCoro::Task<> watchLine(ByteLink& link, QDeadlineTimer deadline, Ended& out) {
    const ByteLink::Line l = co_await link.readLine(deadline);
    out.status = l.status;
    out.data = l.text;
}

QCoro::Task<> watchSleep(ByteLink& link, int msec, Ended& out) {
    out.status = co_await link.sleep(msec);
}

QCoro::Task<> watchGreeting(PanelCable& cable, Ended& out) {
    out.status = co_await cable.waitGreeting();
}

// The link takes the device over. The returned pointer is only for playing the far end, and is of
// use as long as the link keeps that device.
MemoryDevice* attachMemory(ByteLink& link, const QString& name) {
    auto* device = new MemoryDevice;
    link.attach(device, name);
    return device;
}

// The parameter says whether the timed wait is started before the one without a deadline.
class TwoPorts : public ::testing::TestWithParam<bool> {};

// A wait without deadline on one link does not hold up a 1 s wait on another, whichever
// starts first.
TEST_P(TwoPorts, WaitsEndInTheirOwnTime) {
    const bool boundedFirst = GetParam();
    ByteLink cable;
    ByteLink modem;
    MemoryDevice* cableDevice = attachMemory(cable, QStringLiteral("cable"));
    attachMemory(modem, QStringLiteral("modem"));
    QElapsedTimer clock;
    clock.start();
    Ended unbounded;
    Ended bounded;
    if (boundedFirst)
        watchByte(modem, QDeadlineTimer(1000, Qt::PreciseTimer), bounded, clock);
    watchByte(cable, QDeadlineTimer::Forever, unbounded, clock);
    if (!boundedFirst)
        watchByte(modem, QDeadlineTimer(1000, Qt::PreciseTimer), bounded, clock);

    // The limit of 3000 ms lies well above the deadline of 1000 ms, so a late end is caught by the
    // bounds on bounded.at and only a wait that hangs fails here.
    ASSERT_TRUE(SimPanel::waitFor([&] { return bounded.status.has_value(); }, 3000));
    EXPECT_EQ(bounded.status, Status::Timeout);
    EXPECT_GE(bounded.at, 1000);
    EXPECT_LT(bounded.at, 2000); // slack for a busy machine; held hostage it would never end
    // The timeout on the modem link must not have ended the wait on the cable link, which is then
    // shown to be still alive by feeding it a byte.
    EXPECT_FALSE(unbounded.status.has_value());

    cableDevice->feed("%");
    ASSERT_TRUE(SimPanel::waitFor([&] { return unbounded.status.has_value(); }, 1000));
    EXPECT_EQ(unbounded.status, Status::Ok);
    EXPECT_EQ(unbounded.data, QByteArray("%"));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoPorts, ::testing::Values(false, true), [](const auto& p) {
    return std::string(p.param ? "BoundedFirst" : "UnboundedFirst");
});

// Two timed waits on one link: each ends at its own deadline, whichever began first.
TEST(ByteLinkDeadlines, TwoWaitsOnOneLinkEndAtTheirOwn) {
    // Both orders are needed: a link that kept a single timer could pass with one of them and end
    // a wait at the other's deadline in the second.
    for (const bool shortFirst : {true, false}) {
        ByteLink link;
        attachMemory(link, QStringLiteral("modem"));
        QElapsedTimer clock;
        clock.start();
        Ended shortWait;
        Ended longWait;
        if (shortFirst)
            watchByte(link, QDeadlineTimer(1000, Qt::PreciseTimer), shortWait, clock);
        watchByte(link, QDeadlineTimer(3000, Qt::PreciseTimer), longWait, clock);
        if (!shortFirst)
            watchByte(link, QDeadlineTimer(1000, Qt::PreciseTimer), shortWait, clock);

        // Only the long wait is awaited. By then the short one must have ended too, and its
        // recorded time shows whether it did so at 1000 ms or was held until 3000 ms.
        ASSERT_TRUE(SimPanel::waitFor([&] { return longWait.status.has_value(); }, 6000));
        EXPECT_EQ(shortWait.status, Status::Timeout) << "short first: " << shortFirst;
        EXPECT_GE(shortWait.at, 1000);
        EXPECT_LT(shortWait.at, 2000) << "short first: " << shortFirst; // slack for a busy machine
        EXPECT_EQ(longWait.status, Status::Timeout);
        EXPECT_GE(longWait.at, 3000);
    }
}

TEST(ByteLinkClose, EndsEveryWaitAtOnceAndEveryLaterOne) {
    ByteLink link;
    PanelCable cable(link);
    attachMemory(link, QStringLiteral("port"));
    QElapsedTimer clock;
    clock.start();
    // One result for each kind of wait: a byte, a line, a sleep and the greeting, which goes
    // through the cable on the same link.
    Ended byte, line, sleep, greeting;
    watchByte(link, QDeadlineTimer::Forever, byte, clock);
    watchLine(link, QDeadlineTimer(60000), line);
    watchSleep(link, 60000, sleep);
    watchGreeting(cable, greeting);
    // Each watcher has run up to its first suspension by now. If one had already ended, the check
    // after close() would prove nothing about it.
    ASSERT_FALSE(byte.status || line.status || sleep.status || greeting.status);

    link.close(); // no turn of the event loop after it
    for (const Ended* e : {&byte, &line, &sleep, &greeting})
        EXPECT_EQ(e->status, Status::Closed);
    // A wait begun on a closed link ends inside the call, although it has no deadline, so its
    // status can be read on the next line.
    Ended later;
    watchByte(link, QDeadlineTimer::Forever, later, clock);
    EXPECT_EQ(later.status, Status::Closed);
}

TEST(ByteLinkLines, ComeWholeAcrossChunksAndPromptsAreAwaitedByPredicate) {
    ByteLink link;
    MemoryDevice* device = attachMemory(link, QStringLiteral("modem"));
    // The first chunk breaks off inside "+CMTI", so the line has to be put together from two
    // arrivals. The leading line end closes an empty line, which is delivered as a line of its own
    // and not skipped.
    device->feed("\r\n+CMT");
    device->feed("I: \"SM\",3\r\nOK\r\n> ");
    Ended first, empty;
    watchLine(link, QDeadlineTimer(1000), empty);
    ASSERT_TRUE(SimPanel::waitFor([&] { return empty.status.has_value(); }, 1000));
    EXPECT_EQ(empty.data, QByteArray());
    watchLine(link, QDeadlineTimer(1000), first);
    ASSERT_TRUE(SimPanel::waitFor([&] { return first.status.has_value(); }, 1000));
    EXPECT_EQ(first.data, QByteArray("+CMTI: \"SM\",3"));
    // This line came in with the second chunk, so it can be taken without waiting.
    EXPECT_EQ(link.takeLine(), QByteArray("OK"));
    // A prompt has no line end: a predicate on what came in waits for it.
    const Status prompt = QCoro::waitFor(
        link.until([&] { return link.buffered().startsWith("> "); }, QDeadlineTimer(1000)));
    EXPECT_EQ(prompt, Status::Ok);
    EXPECT_EQ(link.take(2), QByteArray("> "));
    // The line ends were consumed along with their lines, and take(2) removed the prompt, so
    // nothing may remain.
    EXPECT_EQ(link.available(), 0);
}

TEST(ByteLinkFailure, DropAndRefusedWritesAreSaidInWordsAUserReads) {
    ByteLink link;
    MemoryDevice* device = attachMemory(link, QStringLiteral("port"));
    QString heard;
    // The signal must be connected before the drop is processed, or the reason would go unheard.
    QObject::connect(&link, &ByteLink::lost, [&](const QString& reason) { heard = reason; });
    // The drop takes effect on the next turn of the event loop, so the read below is already
    // waiting, without a deadline, when the device goes.
    device->drop();
    EXPECT_EQ(QCoro::waitFor(link.readByte()).status, Status::Failed);
    EXPECT_EQ(heard, QStringLiteral("устройство отключено"));

    device = attachMemory(link, QStringLiteral("port"));
    EXPECT_FALSE(link.failed()); // a new device starts afresh
    // The device now returns -1 for a write. The call to write() itself is not checked here; the
    // error is found in failure().
    device->refuseWrites = true;
    link.write("Z");
    EXPECT_EQ(link.failure(), QStringLiteral("ошибка записи в устройство"));
}

// The gate on its own, with the panel port's policy and without one.
TEST(PortGate, RefusesQueuesTheNewestAndDropsOnShut) {
    // Without a policy a second request is refused while the first pass is held. The entry has to
    // stay in a variable, since its pass keeps the gate taken.
    PortGate plain;
    PortGate::Entry first = QCoro::waitFor(plain.enter(1));
    ASSERT_TRUE(first.entered());
    EXPECT_EQ(QCoro::waitFor(plain.enter(2)).result, PortGate::Result::Refused);

    // This policy queues whatever comes, so what is tested is the waiting place, which holds one
    // request.
    PortGate gate([](PortGate::Kind, PortGate::Kind) { return PortGate::Decision::Queue; });
    int idle = 0;
    QObject::connect(&gate, &PortGate::idle, [&] { ++idle; });
    PortGate::Entry running = QCoro::waitFor(gate.enter(1));
    std::optional<PortGate::Result> older, newer;
    // The entry is local to the coroutine, so a pass that was granted goes back when the coroutine
    // ends. The lambda is a named variable because a suspended coroutine still uses its captures.
    auto ask = [&](PortGate::Kind kind, std::optional<PortGate::Result>& out) -> QCoro::Task<> {
        const PortGate::Entry e = co_await gate.enter(kind);
        out = e.result;
        // An entered request sees its own kind as running. A dropped one still sees 1, because the
        // holder of the pass is not disturbed, neither by a newer request nor by shut().
        EXPECT_EQ(gate.running(), e.entered() ? kind : 1);
    };
    ask(2, older);
    ask(3, newer);
    EXPECT_EQ(older, PortGate::Result::Dropped); // at once: the newer request took its place
    EXPECT_FALSE(newer.has_value());
    running.pass.release();
    EXPECT_EQ(gate.running(), 3); // handed over, so nothing else slips in before it starts
    ASSERT_TRUE(SimPanel::waitFor([&] { return newer.has_value(); }, 1000));
    EXPECT_EQ(newer, PortGate::Result::Entered);
    // Handing the pass from 1 to 3 must not count as idle; a count of 2 would mean that the gate
    // reported itself free in between.
    EXPECT_EQ(idle, 1); // the newer request's pass went when its coroutine ended

    // Holds the gate again, so that the next request has to queue and there is one for shut() to
    // drop.
    PortGate::Entry held = QCoro::waitFor(gate.enter(1));
    std::optional<PortGate::Result> waiting;
    ask(2, waiting);
    gate.shut();
    EXPECT_EQ(waiting, PortGate::Result::Dropped);
}

struct PolicyCase {
    PanelPort::Activity running;
    PanelPort::Activity wanted;
    PortGate::Decision decision;
};

TEST(PanelPortGate, RefusesDefersAndLetsTheNewestPortChoiceWin) {
    using A = PanelPort::Activity;
    using D = PortGate::Decision;
    // A poll gives way to a read or a write, which wait for it to end. A new greeting, that is a
    // new choice of port, is queued behind a write, a poll or another greeting. The remaining
    // pairs are refused: a read or a write does not wait for a greeting or for each other, and a
    // poll does not wait for a read.
    const PolicyCase cases[] = {
        {A::Poll, A::Read, D::Queue},         {A::Poll, A::Write, D::Queue},
        {A::Greeting, A::Read, D::Refuse},    {A::Read, A::Write, D::Refuse},
        {A::Write, A::Read, D::Refuse},       {A::Read, A::Poll, D::Refuse},
        {A::Write, A::Greeting, D::Queue},    {A::Poll, A::Greeting, D::Queue},
        {A::Greeting, A::Greeting, D::Queue},
    };
    for (const PolicyCase& c : cases) {
        // A new port for each case, so that its gate is free when the running activity enters.
        PanelPort port;
        PortGate::Entry held = QCoro::waitFor(port.enter(c.running));
        // Asks for the decision alone, so no second request has to be started and cleaned up.
        EXPECT_EQ(port.gate().decide(c.wanted), c.decision) << c.running << " " << c.wanted;
    }
}

TEST(PanelPortGate, NewPortChoiceGivesUpTheGreetingWait) {
    PanelPort port;
    ScriptedPanel panel;
    // Replaces the opening of a real port: the panel's device is attached under the given name,
    // and the empty string means that opening succeeded.
    port.setOpener([&](ByteLink& link, const QString& name) {
        link.attach(panel.device(), name);
        return QString();
    });
    std::optional<Outcome> greeted;
    // The usual sequence of a port choice: take the pass, open, wait for the greeting. The panel
    // has no script and sends nothing, so greet() stays pending until something cancels it.
    auto choose = [&]() -> QCoro::Task<> {
        PortGate::Entry pass = co_await port.enter(PanelPort::Greeting);
        port.open(QStringLiteral("mem"));
        greeted = co_await port.greet();
    };
    choose();
    std::optional<PortGate::Result> next;
    auto chooseAgain = [&]() -> QCoro::Task<> {
        next = (co_await port.enter(PanelPort::Greeting)).result;
    };
    // Entering as a second greeting cancels the first one within this call, before the event loop
    // turns. The pass itself arrives later, which is why the result is awaited further down.
    chooseAgain();
    ASSERT_TRUE(greeted.has_value()); // cancelled at once
    // Ended, not Failed, and without a text: giving up the wait for a new choice is no error to
    // show.
    EXPECT_EQ(greeted->result, Outcome::Result::Ended);
    EXPECT_TRUE(greeted->info.isEmpty());
    ASSERT_TRUE(SimPanel::waitFor([&] { return next.has_value(); }, 1000));
    EXPECT_EQ(next, PortGate::Result::Entered);
}

// The panel port's operations on a scripted panel, with a short byte deadline.
class PanelOnMemory : public ::testing::Test {
protected:
    PanelOnMemory() {
        // Cases that end in silence wait for this deadline to run out, so it is kept short.
        port.cable().setByteTimeout(100);
        port.setOpener([this](ByteLink& link, const QString& name) {
            link.attach(panel.device(), name);
            return QString();
        });
        // The pass is held as a Read for the whole test. Tests that need another activity switch
        // it, as they cannot enter a second time beside it.
        pass = QCoro::waitFor(port.enter(PanelPort::Read));
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(port.open(QStringLiteral("mem")).done());
    }
    // The order of the members matters, as they are destroyed in reverse: first the pass, while
    // its port still exists, then the port with the device, and last the panel, which the device
    // calls on each accepted write.
    ScriptedPanel panel;
    PanelPort port;
    PortGate::Entry pass;
};

// The length includes the four header characters and must be at least 4. For revision 1 and 1051
// the header is followed by 1047 fill characters.
QByteArray imageOf(int revision, int length) {
    QByteArray image = revision == 0 ? "0500" : "0501";
    image += QByteArray(length - 4, '^');
    return image;
}

struct ReadCase {
    const char* name;
    QByteArray answer;
    ScriptedPanel::Step::Then then;
    const char* info;   // empty: the read succeeds
    const char* closed; // empty: the port stays open
    // The size of the image in the outcome, also after a failed read, which keeps what had come
    // in.
    int imageLength;
};

class ReadOnMemory : public PanelOnMemory, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadOnMemory, EndsAsThePanelAnswers) {
    const ReadCase& c = GetParam();
    panel.add(ScriptedPanel::on("Z", c.answer, c.then));
    const PanelReadOutcome r = QCoro::waitFor(port.read(nullptr));
    EXPECT_EQ(r.info, QString::fromUtf8(c.info));
    EXPECT_EQ(r.done(), QByteArray(c.info).isEmpty());
    EXPECT_EQ(r.closed, QString::fromUtf8(c.closed));
    EXPECT_EQ(port.isOpen(), QByteArray(c.closed).isEmpty());
    EXPECT_EQ(r.image.size(), c.imageLength);
}

// The number in the error text is the position at which the read failed. With no answer byte 1 is
// missing; after ten bytes byte 11 is missing; in 05ZZ the fourth byte completes a revision that
// is not hexadecimal, so the read stops there with four bytes and ignores the rest. Only the lost
// device also closes the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnMemory,
    ::testing::Values(
        ReadCase{"Revision1", imageOf(1, 1051), ScriptedPanel::Step::Go, "", "", 1051},
        ReadCase{"Revision0", imageOf(0, 921), ScriptedPanel::Step::Go, "", "", 921},
        ReadCase{"NothingAtAll", "", ScriptedPanel::Step::Go, "Ошибка чтения из прибора 1", "", 0},
        ReadCase{"RevisionNotHex", "05ZZ^^^", ScriptedPanel::Step::Go, "Ошибка чтения из прибора 4",
                 "", 4},
        // A revision without a length: the read runs until the panel stops sending.
        ReadCase{"RevisionWithoutLength", "0502^^^^^^", ScriptedPanel::Step::Go,
                 "Ошибка чтения из прибора 11", "", 10},
        ReadCase{"CableOut", "0501^^^^^^", ScriptedPanel::Step::Drop, "Ошибка чтения из прибора 11",
                 "Ошибка чтения из прибора 11. Порт mem закрыт: связь с устройством потеряна "
                 "(устройство отключено)",
                 10}),
    [](const auto& p) { return std::string(p.param.name); });

struct WriteCase {
    const char* name;
    // Of the first step only the reply is used, since the test ties it to the command byte.
    QList<ScriptedPanel::Step> script; // after the write command
    const char* info;
    const char* error;
    QByteArray heard; // after the write command
};

class WriteOnMemory : public PanelOnMemory, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteOnMemory, SendsWhatIsAskedForAndComparesTheChecksum) {
    const WriteCase& c = GetParam();
    panel.add(ScriptedPanel::on("\x82", c.script.first().reply));
    // Each further step counts the bytes since the one before. In BlocksWithAZeroRequest the panel
    // asks for 02, gets "ab" and asks for 00. The next step is due after 0 bytes, so its request
    // 01 follows at once; "c" then brings the two checksum bytes.
    for (const ScriptedPanel::Step& s : c.script.mid(1))
        panel.add(s);
    const Outcome o = QCoro::waitFor(port.write("abc"));
    EXPECT_EQ(o.info, QString::fromUtf8(c.info));
    EXPECT_EQ(o.error, QString::fromUtf8(c.error));
    // Shows how far the write went: when two bytes are asked for and only "c" remains, nothing
    // more is sent and the panel has heard just "ab".
    EXPECT_EQ(panel.heard(), "\x82" + c.heard);
}

using S = ScriptedPanel;
// "abc" folds into 0x0246; the command byte is not part of the checksum.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteOnMemory,
    ::testing::Values(
        WriteCase{"BlocksWithAZeroRequest",
                  {S::on("", "02"), S::after(2, "00"), S::after(0, "01"), S::after(1, "\x02\x46")},
                  "Программирование успешно завершено",
                  "",
                  "abc"},
        WriteCase{"WrongChecksum",
                  {S::on("", "03"), S::after(3, "\x02\x47")},
                  "Ошибка записи",
                  "Ошибка контрольной суммы",
                  "abc"},
        WriteCase{"RequestForMoreThanRemains",
                  {S::on("", "02"), S::after(2, "02")},
                  "Ошибка записи",
                  "Ошибка обмена",
                  "ab"},
        WriteCase{"CountNotHexadecimal", {S::on("", "G0")}, "Ошибка записи", "Ошибка обмена", ""},
        WriteCase{"NoChecksum", {S::on("", "03")}, "Ошибка записи", "Ошибка обмена", "abc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PanelOnMemory, WriteRefusedByTheDeviceClosesThePortAndSaysWhy) {
    // The device accepts the command byte and delivers the request for three bytes, and refuses
    // writes only from then on, so the failure falls on the data and not on the command.
    panel.add(S::on("\x82", "03", S::Step::RefuseWrites));
    const Outcome o = QCoro::waitFor(port.write("abc"));
    EXPECT_EQ(o.error, QStringLiteral("Ошибка обмена"));
    EXPECT_EQ(o.closed, QStringLiteral("Ошибка записи. Порт mem закрыт: связь с устройством "
                                       "потеряна (ошибка записи в устройство)"));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(PanelOnMemory, CloseEndsTheExchangeAndDropsTheOneWaitingForThePort) {
    std::optional<PanelReadOutcome> read;
    auto reading = [&]() -> QCoro::Task<> { read = co_await port.read(nullptr); };
    // With the pass held as a Read the write below would be refused. Behind a Poll it is queued,
    // which gives close() a waiting request to drop.
    pass.pass.switchTo(PanelPort::Poll);
    std::optional<PortGate::Result> queued;
    auto waiting = [&]() -> QCoro::Task<> {
        queued = (co_await port.enter(PanelPort::Write)).result;
    };
    // Longer than the test, so that neither request can end by a timeout and only close() can end
    // them.
    port.cable().setByteTimeout(60000);
    reading();
    waiting();
    ASSERT_FALSE(read || queued);
    port.close();
    // Checked without a turn of the event loop: both coroutines must have finished inside close().
    ASSERT_TRUE(read && queued);
    EXPECT_EQ(read->result, Outcome::Result::Ended);
    EXPECT_TRUE(read->info.isEmpty());
    EXPECT_EQ(*queued, PortGate::Result::Dropped);
    EXPECT_FALSE(port.isOpen());
}

// A panel greets at any time (after a power cycle with the cable attached): in place
// of a poll's answer or of an image, the greeting is answered and the exchange goes on.
TEST_F(PanelOnMemory, AGreetingDuringThePollsIsAnsweredAndNoCode) {
    QTemporaryDir home;
    SettingsModel model(home.path());
    const Settings before = model.settings();
    ScriptEffects effects;
    pass.pass.switchTo(PanelPort::Poll);
    // Polling for a key sends "c" and polling for a radio code sends "1", as the steps below
    // expect.
    const auto poll = [&](bool radio) {
        return QCoro::waitFor(port.poll(radio, model, effects, {}));
    };
    panel.add(S::on("c", "%\xDA%\xDA%\xDA%\xDA"));
    const PanelPollOutcome greeted = poll(false);
    EXPECT_EQ(greeted.answer, panel_transfer::PollResult::Greeting);
    EXPECT_EQ(greeted.info, PanelPort::greetedAgainText());
    EXPECT_TRUE(greeted.again) << "the polls go on";
    EXPECT_TRUE(panel.heard().endsWith("OK\r\n"));

    // Bytes of the greeting left in the buffer would be taken as the answer to this poll.
    panel.add(S::on("1", "X"));
    EXPECT_EQ(poll(true).answer, panel_transfer::PollResult::Nothing) << "the rest was dropped";

    // A code that begins like a greeting but is none is read whole, and is no key.
    panel.add(S::on("c", "%0123456789ABCDE"));
    const PanelPollOutcome odd = poll(false);
    EXPECT_EQ(odd.answer, panel_transfer::PollResult::Code);
    EXPECT_EQ(odd.info, QStringLiteral("Ошибка ввода ключа"));
    EXPECT_EQ(model.settings(), before);
    EXPECT_TRUE(effects.shown.isEmpty());
}

TEST_F(PanelOnMemory, AReadAnsweredByAGreetingAnswersItAndAsksAgain) {
    panel.add(S::on("Z", "%\xDA"));
    // The panel forgets what it heard after each step, so this one is due only if the answer to
    // the greeting comes first and a second "Z" follows it.
    panel.add(S::on("OK\r\nZ", imageOf(1, 1051)));
    const PanelReadOutcome r = QCoro::waitFor(port.read(nullptr));
    EXPECT_TRUE(r.done()) << r.info.toStdString();
    // The two greeting bytes must not end up at the start of the image.
    EXPECT_EQ(r.image, imageOf(1, 1051));
    EXPECT_EQ(panel.heard(), "ZOK\r\nZ");
}

} // namespace
