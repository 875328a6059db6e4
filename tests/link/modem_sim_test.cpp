// The modem port against tirval-sim modem over real pseudo-terminals: what goes out,
// how the waits end, the panel's status answer, and a modem that goes away.
#include "gsm/modem_port.h"
#include "link/panel_port.h"
#include "sim_modem.h"
#include "sim_panel.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Ten digits without a country code. sendSms gets the "+7" as a separate argument, and the
// simulator then reports +79161234567.
const QString kSim = QStringLiteral("9161234567");

// The strings are passed by value because the coroutine still needs them after it has been
// suspended; the modem is a reference and must outlive it. The pass is held from the opening to
// the end of the sending. The port stays open afterwards, so a test can go on to receive.
QCoro::Task<Outcome> openAndSend(ModemPort& modem, QString path, QString text) {
    const PortGate::Entry pass = co_await modem.enter();
    const Outcome opened = co_await modem.open(path);
    if (!opened.done())
        co_return opened;
    co_return co_await modem.sendSms(text, kSim, QStringLiteral("+7"));
}

QCoro::Task<ModemReceiveOutcome> openAndReceive(ModemPort& modem, QString path, int seconds,
                                                bool clear = false) {
    const PortGate::Entry pass = co_await modem.enter();
    const Outcome opened = co_await modem.open(path, clear);
    if (!opened.done()) {
        // Opening gives a plain Outcome, so its part is copied into the larger type, and the text
        // and the sender stay empty.
        ModemReceiveOutcome o;
        static_cast<Outcome&>(o) = opened;
        co_return o;
    }
    co_return co_await modem.receiveSms(kSim, seconds);
}

TEST(ModemSim, SentMessageArrivesAsTheRightPdu) {
    SimModem sim({});
    ModemPort modem;
    const Outcome o = QCoro::waitFor(openAndSend(modem, sim.path(), QStringLiteral("S")));
    EXPECT_TRUE(o.done()) << o.fullText().toStdString() << o.error.toStdString();
    EXPECT_TRUE(o.info.isEmpty());
    // The port may be done before the simulator's line has been read, so the test waits for it
    // before looking at the full list.
    ASSERT_TRUE(
        SimPanel::waitFor([&] { return sim.lines().contains("sms +79161234567 S"); }, 3000));
    const QStringList lines = sim.lines();
    // Opening clears the message store by default, before anything is sent.
    EXPECT_EQ(lines.first(), QStringLiteral("command AT+CMGD=1,4"));
    // The length counts the octets after the leading 00, which stands for the service centre: the
    // PDU has 15 octets, so 14.
    EXPECT_TRUE(lines.contains(QStringLiteral("command AT+CMGS=14")));
    // The number 79161234567 has 11 digits, hence 0B, and is written with the digits of each pair
    // swapped and an F to fill the last: 97 61 21 43 65 F7. At the end come the text length 01 and
    // 53, the letter S.
    EXPECT_TRUE(lines.contains(QStringLiteral("pdu 0001000B919761214365F700000153")));
}

TEST(ModemSim, OpenSaysSoAndClearsTheStore) {
    SimModem sim({});
    sim.send(QStringLiteral("sms 79161234567 old"));
    // The message has to be in the store before the port opens; arriving later, it would escape
    // the clearing and be received.
    ASSERT_TRUE(
        SimPanel::waitFor([&] { return sim.lines().contains("stored 1 79161234567"); }, 3000));
    ModemPort modem;
    const ModemReceiveOutcome o = QCoro::waitFor(openAndReceive(modem, sim.path(), 2, true));
    EXPECT_EQ(o.info, QStringLiteral("Ошибка приема статуса")); // "old" was deleted
    EXPECT_TRUE(o.text.isEmpty());

    ModemPort other;
    const Outcome missing = QCoro::waitFor(other.open(QStringLiteral("/dev/nonexistent-modem")));
    EXPECT_EQ(missing.info, QStringLiteral("Ошибка открытия порта /dev/nonexistent-modem"));
    EXPECT_FALSE(missing.reason.isEmpty());
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(other.portReady().error, QStringLiteral("Не открыт порт модема"));
}

TEST(ModemSim, FinalRepliesThatHoldOkInAnyCaseEndTheWait) {
    for (const char* ok : {"ok", "  the OK is here  ", "Ok"}) {
        // The simulator uses the given text as its final reply, so the case of the letters and the
        // words around it vary.
        SimModem sim({"--ok", ok});
        ModemPort modem;
        QElapsedTimer clock;
        clock.start();
        const Outcome o = QCoro::waitFor(openAndSend(modem, sim.path(), "S"));
        EXPECT_TRUE(o.done()) << ok << " " << o.fullText().toStdString();
        EXPECT_LT(clock.elapsed(), 2500) << ok; // no wait ran to its end
    }
}

TEST(ModemSim, AnErrorLineIsPassedOverAndTheWaitRunsOut) {
    SimModem sim({"--error-on", "AT+CMGD"});
    ModemPort modem;
    QElapsedTimer clock;
    clock.start();
    const Outcome o = QCoro::waitFor(modem.open(sim.path()));
    // The ERROR line does not end the wait for OK, so opening takes the whole clearing time and
    // still succeeds.
    EXPECT_GE(clock.elapsed(), ModemPort::kClearWaitMs);
    EXPECT_EQ(o.info, "Порт " + sim.path() + " успешно открыт");
    EXPECT_EQ(modem.channel().lineBuffer(), QByteArray()); // the ERROR line went with it
}

TEST(ModemSim, SilentModemFailsAfterFiveAttempts) {
    SimModem sim({"--silent"});
    ModemPort modem;
    QElapsedTimer clock;
    clock.start();
    const Outcome o = QCoro::waitFor(openAndSend(modem, sim.path(), "S"));
    // Opening waits in vain for the answer to its clearing command, so that time is taken off and
    // the attempts to send are measured alone.
    const qint64 sendMs = clock.elapsed() - ModemPort::kClearWaitMs;
    EXPECT_EQ(o.error, QStringLiteral("Нет связи с GSM-модемом"));
    // Each of the five attempts takes at least five pauses and one wait for the answer.
    EXPECT_GE(sendMs, 5 * (5 * ModemPort::kInitPauseMs + ModemPort::kInitWaitMs));
    EXPECT_LT(sendMs, 12000);
    EXPECT_EQ(sim.lines().count(QStringLiteral("command ATE0")), 0); // it heard nothing
}

TEST(ModemSim, SendFailures) {
    const struct {
        const char* option;
        const char* info;
    } cases[] = {
        {"--no-prompt", "Нет готовности к посылке SMS"},
        // A refusal of the message is its final answer: the wait for "OK" ends with it.
        {"--error", "Ошибка посылки SMS"},
        {"--cms-error", "Ошибка посылки SMS"},
    };
    for (const auto& c : cases) {
        SimModem sim({c.option});
        ModemPort modem;
        QElapsedTimer clock;
        clock.start();
        const Outcome o = QCoro::waitFor(openAndSend(modem, sim.path(), "S"));
        EXPECT_EQ(o.result, Outcome::Result::Failed) << c.option;
        EXPECT_EQ(o.info, QString::fromUtf8(c.info)) << c.option;
        EXPECT_LT(clock.elapsed(), 10000) << c.option;
    }
}

TEST(ModemSim, PromptAfterUnsolicitedLinesStillProceeds) {
    SimModem sim({"--unsolicited"});
    ModemPort modem;
    const Outcome o = QCoro::waitFor(openAndSend(modem, sim.path(), "hello"));
    EXPECT_TRUE(o.done()) << o.fullText().toStdString();
    EXPECT_TRUE(sim.lines().contains(QStringLiteral("sms +79161234567 hello")));
    // What came before ">" stays in the buffer of that wait: RING and the line ends.
    ModemPort again;
    SimModem second({"--unsolicited"});
    // Talks to the channel directly to see the buffer, which sendSms does not hand out. The store
    // is not cleared, so no earlier exchange mixes with the expected bytes.
    auto prompt = [&]() -> QCoro::Task<QByteArray> {
        co_await again.open(second.path(), false);
        again.channel().sendLine("AT+CMGS=14");
        co_await again.channel().waitByte('>', 2000);
        co_return again.channel().lineBuffer();
    };
    // First the echo of the command with its carriage return, then RING between line ends, then
    // the line end before the prompt. The ">" that ended the wait is not in the buffer.
    EXPECT_EQ(QCoro::waitFor(prompt()), QByteArray("AT+CMGS=14\r\r\nRING\r\n\r\n"));
}

TEST(ModemSim, ListingOfTwoGivesTheFirst) {
    SimModem sim({});
    sim.send(QStringLiteral("sms 79161234567 first"));
    sim.send(QStringLiteral("sms 79161234567 second"));
    // Waiting for the second message to be stored makes sure that the listing has two entries.
    ASSERT_TRUE(
        SimPanel::waitFor([&] { return sim.lines().contains("stored 2 79161234567"); }, 3000));
    ModemPort modem;
    // Opens without clearing, since the messages to be listed are already in the store.
    const ModemReceiveOutcome o = QCoro::waitFor(openAndReceive(modem, sim.path(), 10));
    EXPECT_EQ(o.text, QStringLiteral("first"));
    EXPECT_EQ(o.sender, QStringLiteral("79161234567"));
}

// A command to the panel's number is answered by its status, from its number, in the
// layout that the service centre's number gives.
TEST(ModemSim, StatusAnswerAndTheSenderCheck) {
    const struct {
        QStringList options;
        bool accepted;
    } cases[] = {
        {{}, true},
        {{"--centre", "+7916899910"}, true}, // six-octet service centre
        {{"--other-number"}, false},
        {{"--centre", "+7916899910", "--other-number"}, false},
    };
    // An answer from another number gives the same error as no answer at all, and none of its text
    // is handed on. The shorter centre number changes the layout ahead of the sender, so the check
    // is made with both.
    for (const auto& c : cases) {
        SimModem sim(c.options + QStringList{"--reply-delay", "300", "--object", "1234"});
        ModemPort modem;
        ASSERT_TRUE(QCoro::waitFor(openAndSend(modem, sim.path(), "S")).done());
        // Continues on the port that openAndSend left open, as opening it again could clear away
        // the answer.
        const ModemReceiveOutcome o = QCoro::waitFor(modem.receiveSms(kSim, 10));
        EXPECT_EQ(o.done(), c.accepted) << c.options.join(' ').toStdString();
        if (c.accepted) {
            EXPECT_EQ(o.text.size(), 111);
            // The simulator was given object 1234, which is 04D2 in hexadecimal: 4 * 256 + 210.
            EXPECT_EQ(o.text.mid(99, 4), QStringLiteral("04D2")); // the object number
        } else {
            EXPECT_EQ(o.info, QStringLiteral("Ошибка приема статуса"));
            EXPECT_TRUE(o.text.isEmpty());
        }
    }
}

TEST(ModemSim, ModemThatGoesAwayEndsTheWaitWithItsText) {
    SimModem sim({});
    ModemPort modem;
    // Stops the simulator while the wait of 30 seconds is running. An end within 6 seconds then
    // shows that the loss ended it and not the time limit.
    QTimer::singleShot(1500, [&] { sim.stop(); });
    QElapsedTimer clock;
    clock.start();
    const ModemReceiveOutcome o = QCoro::waitFor(openAndReceive(modem, sim.path(), 30));
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(o.result, Outcome::Result::Failed);
    EXPECT_TRUE(o.closed.startsWith("Порт модема " + sim.path() + " закрыт"))
        << o.closed.toStdString();
    EXPECT_FALSE(modem.isOpen());
}

TEST(ModemSim, OneExchangeAtATimeAndCableAndModemSideBySide) {
    SimModem sim({});
    SimPanel panelSim({});
    ModemPort modem;
    PanelPort panel;
    bool modemDone = false;
    bool panelDone = false;
    // Both coroutines run on the same event loop and set their flags when done, so the order in
    // which they end can be checked from outside.
    auto modemSide = [&]() -> QCoro::Task<> {
        co_await openAndReceive(modem, sim.path(), 3);
        modemDone = true;
    };
    auto panelSide = [&]() -> QCoro::Task<> {
        const PortGate::Entry pass = co_await panel.enter(PanelPort::Read);
        panel.open(panelSim.path());
        const Outcome greeted = co_await panel.greet(5);
        if (greeted.done())
            panelDone = (co_await panel.read(nullptr)).done();
    };
    modemSide();
    panelSide();
    // While the modem polls, a second exchange on it is refused.
    EXPECT_TRUE(SimPanel::waitFor([&] { return modem.busy(); }, 2000));
    // openAndReceive holds the pass for as long as it receives, so the second request is turned
    // down at once and not queued.
    EXPECT_EQ(QCoro::waitFor(modem.enter()).result, PortGate::Result::Refused);
    // The panel is read while the modem's wait goes on.
    ASSERT_TRUE(SimPanel::waitFor([&] { return panelDone; }, 5000));
    // Together with panelDone this proves the overlap: the panel has been greeted and read before
    // the modem's 3 seconds were over.
    EXPECT_FALSE(modemDone);
    // The modem's coroutine refers to local variables of this test, so it has to finish before
    // they go.
    EXPECT_TRUE(SimPanel::waitFor([&] { return modemDone; }, 8000));
}

} // namespace
