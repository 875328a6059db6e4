// The command's wait for its answer as the user watches it, against tirval-sim's modem
// whose panel answers late: its countdown names the number, and its cancel ends the
// command at once and leaves the modem ready for the next one.
#include "common/countdown.h"
#include "session/command_exchange.h"
#include "sim_modem.h"
#include "support/script_effects.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QCoro::Task<Outcome> openModem(ModemPort& modem, QString path) {
    const PortGate::Entry pass = co_await modem.enter(ModemPort::Opening);
    co_return co_await modem.open(path);
}

QCoro::Task<ByteLink::Status> clearStore(ModemPort& modem) {
    const PortGate::Entry pass = co_await modem.enter();
    if (!pass.entered())
        co_return ByteLink::Status::Closed;
    co_return co_await modem.clearStore();
}

TEST(CommandWait, ACancelEndsTheWaitForTheAnswerAtOnce) {
    SimModem sim({"--reply-delay", "60000"});
    ModemPort modem;
    ASSERT_TRUE(QCoro::waitFor(openModem(modem, sim.path())).done());
    ScriptEffects effects;
    Countdown countdown;
    QString line;
    int elapsed = 0;
    QObject::connect(&countdown, &Countdown::shown, [&](const QString& l, int e, int) {
        line = l;
        elapsed = e;
    });
    QElapsedTimer sinceCancel;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Cancelled once the wait has been shown for a while.
        if (countdown.running() && elapsed >= 1000 && !sinceCancel.isValid()) {
            sinceCancel.start();
            countdown.cancel();
        }
    });
    poll.start(20);
    const command_exchange::CommandOutcome o = QCoro::waitFor(command_exchange::sendRemoteCommand(
        modem, QStringLiteral("S"), QStringLiteral("9161234567"), QStringLiteral("+7"), effects, {},
        ModemPort::kReceiveSeconds, &countdown));
    ASSERT_TRUE(sinceCancel.isValid()) << effects.shown.join('\n').toStdString();
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_TRUE(line.startsWith("Ожидание статуса с номера 9161234567: осталось "))
        << line.toStdString();
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(o.result, Outcome::Result::Ended);
    EXPECT_EQ(o.info, "Ожидание отменено");
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_TRUE(o.tones.isEmpty());
    EXPECT_TRUE(o.statusText.isEmpty());
    // The port is open and its next exchange is answered.
    EXPECT_TRUE(modem.isOpen());
    EXPECT_EQ(QCoro::waitFor(clearStore(modem)), ByteLink::Status::Ok);
}

} // namespace
