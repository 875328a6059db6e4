// The byte link and the cable protocol over a pseudo-terminal: the write checksum, the
// greeting, and waits that sleep until data, a deadline, a close or a cancel.
#include "link/byte_link.h"
#include "link/panel_cable.h"
#include "link/port_list.h"
#include "link/serial_port.h"
#include "sim_panel.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using Status = ByteLink::Status;

// Returns the error text, empty when the port opened; the tests compare it with QString().
QString openPanel(ByteLink& link, const QString& path) {
    return serial_port::open(link, path, PanelCable::kBaud);
}

// Each step XORs the byte into the value, then shifts left by one. For "abc": 0000^61=0061 gives
// 00C2, 00C2^62=00A0 gives 0140, 0140^63=0123 gives 0246. No high bit is set on the way, so
// nothing is fed back.
TEST(WriteChecksum, FoldsEachByte) {
    quint16 w = 0;
    const quint16 expected[] = {0x00C2, 0x0140, 0x0246};
    const char text[] = "abc";
    for (int i = 0; i < 3; ++i) {
        w = PanelCable::fold(w, static_cast<quint8>(text[i]));
        EXPECT_EQ(w, expected[i]) << i;
    }
    // The feedback bit: bits 15, 13 and 12 of the XORed value.
    EXPECT_EQ(PanelCable::fold(0x8000, 0), 0x0001);
    // Bits 15, 13 and 12 are all set here. The shift drops bit 15 and leaves 6000, and the
    // feedback sets bit 0, giving 6001.
    EXPECT_EQ(PanelCable::fold(0xB000, 0), 0x6001);
}

struct GreetingCase {
    const char* name;
    const char* greeting;
    // Hex bytes sent ahead of the greeting; empty for none.
    const char* noise;
    bool recognized;
};

class Greeting : public ::testing::TestWithParam<GreetingCase> {};

// The greeting is repeated at a 100 ms interval within a deadline of 1000 ms, so a case expecting
// no recognition must hold over several repeats, not just one.
TEST_P(Greeting, IsRecognizedOnlyAsTwoBytesInARow) {
    const GreetingCase& c = GetParam();
    SimPanel sim({"--greeting", c.greeting, "--noise", c.noise, "--greet-interval", "100"});
    ByteLink link;
    PanelCable cable(link);
    ASSERT_EQ(openPanel(link, sim.path()), QString());
    EXPECT_EQ(QCoro::waitFor(cable.waitGreeting(QDeadlineTimer(1000))) == Status::Ok, c.recognized);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Greeting,
    ::testing::Values(GreetingCase{"Plain", "25DA", "", true},
                      GreetingCase{"SecondByteNotRetriedAsFirst", "2525DA", "", false},
                      GreetingCase{"AfterOtherByte", "4125DA", "", true},
                      GreetingCase{"AfterNoise", "25DA", "25412525DA00", true}),
    [](const auto& info) { return std::string(info.param.name); });

// User and system time of the whole process, so work done on any of its threads counts.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Waits, SleepUntilTheirDeadline) {
    // A panel that does not greet keeps the line silent, so no byte can end the wait early.
    SimPanel sim({"--no-greeting"});
    ByteLink link;
    PanelCable cable(link);
    ASSERT_EQ(openPanel(link, sim.path()), QString());
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuSeconds();
    EXPECT_EQ(QCoro::waitFor(cable.readByteTimed()).status, Status::Timeout);
    const qint64 ms = clock.elapsed();
    // readByteTimed brings its own limit of 2 s; the 500 ms above it allow for a late wake-up.
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 2500);
    EXPECT_LT(cpuSeconds() - cpu, 0.05); // a spinning wait would burn the whole 2 s
}

TEST(Waits, EndOnCancelAndOnClose) {
    SimPanel sim({"--no-greeting"});
    ByteLink link;
    PanelCable cable(link);
    ASSERT_EQ(openPanel(link, sim.path()), QString());
    // The timer fires inside the event loop that waitFor runs, so the cancel reaches a wait
    // already under way. The close below works the same way.
    QTimer::singleShot(100, &link, [&] { link.cancel(); });
    EXPECT_EQ(QCoro::waitFor(cable.waitGreeting()), Status::Cancelled);
    // The cancel is cleared before the next wait, which is meant to end by the close instead.
    link.clearCancel();
    QTimer::singleShot(100, &link, [&] { link.close(); });
    EXPECT_EQ(QCoro::waitFor(link.readByte()).status, Status::Closed);
    EXPECT_EQ(QCoro::waitFor(cable.readByteTimed()).status, Status::Closed); // and every later wait
}

TEST(Waits, EndWhenThePeerGoesAway) {
    SimPanel sim({"--no-greeting"});
    ByteLink link;
    PanelCable cable(link);
    ASSERT_EQ(openPanel(link, sim.path()), QString());
    QTimer::singleShot(200, &link, [&] { sim.stop(); });
    QElapsedTimer clock;
    clock.start();
    // The peer leaves at 200 ms while the deadline is 5000 ms, so ending within 2 s shows that the
    // loss ended the wait. The status is Failed, whereas closing one's own side gives Closed.
    EXPECT_EQ(QCoro::waitFor(cable.waitGreeting(QDeadlineTimer(5000))), Status::Failed);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(link.failure(), QStringLiteral("устройство отключено"));
}

TEST(Open, UnknownPortIsRefused) {
    ByteLink link;
    EXPECT_EQ(openPanel(link, QStringLiteral("/dev/no-such-port")),
              QStringLiteral("устройство не найдено"));
    EXPECT_FALSE(link.isOpen());
}

TEST(PortList, ListsExtraPathsAfterThePortsAndNamesThemWhole) {
    qputenv("TIRVAL_PORTS", "/dev/pts/7:/tmp/panel port");
    const QStringList entries = port_list::entries();
    // The environment belongs to the whole process, so the variable is removed as soon as the list
    // is taken, before it can affect another test.
    qunsetenv("TIRVAL_PORTS");
    EXPECT_EQ(entries.first(), QStringLiteral("[Не выбран]"));
    // Only the last two entries are compared, because the ports listed before them depend on the
    // machine.
    EXPECT_EQ(entries.mid(entries.size() - 2),
              (QStringList{QStringLiteral("/dev/pts/7"), QStringLiteral("/tmp/panel port")}));
    EXPECT_EQ(port_list::portName(QStringLiteral("/tmp/panel port")),
              QStringLiteral("/tmp/panel port"));
    // A listed port name ends at the first space, while the path above keeps its space and stays
    // whole.
    EXPECT_EQ(port_list::portName(QStringLiteral("ttyUSB0 USB Serial")), QStringLiteral("ttyUSB0"));
    EXPECT_EQ(port_list::portName(QStringLiteral("[Не выбран]")), QString());
}

TEST(PortList, ShowsADescribedPathUnderItsDescriptionAndOpensThePath) {
    // A colon separates entries and '=' separates a path from its description, so this value
    // yields two entries, the second without a description.
    qputenv("TIRVAL_PORTS", QStringLiteral("/dev/pts/7=[Демо] Прибор:/dev/pts/8").toUtf8());
    const QStringList entries = port_list::entries();
    const QString described = QStringLiteral("[Демо] Прибор (/dev/pts/7)");
    // Resolved while the variable is still set, since the description comes from it.
    const QString name = port_list::portName(described);
    qunsetenv("TIRVAL_PORTS");
    EXPECT_EQ(entries.mid(entries.size() - 2),
              (QStringList{described, QStringLiteral("/dev/pts/8")}));
    EXPECT_EQ(name, QStringLiteral("/dev/pts/7"));
}

} // namespace
