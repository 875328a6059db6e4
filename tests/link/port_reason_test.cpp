// Why a serial port did not open, or failed in use, in the words the window and the
// command line both show.
#include "link/byte_link.h"
#include "link/serial_port.h"
#include "sim_panel.h"

#include <QSerialPort>

#include <gtest/gtest.h>

namespace {

struct ReasonCase {
    const char* name;
    QSerialPort::SerialPortError error;
    bool accessible;
    const char* group;
    const char* reason;
};

class PortReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PortReason, SaysTheCauseAndTheRemedy) {
    const ReasonCase& c = GetParam();
    EXPECT_EQ(serial_port::reason(c.error, c.accessible, QString::fromUtf8(c.group)),
              QString::fromUtf8(c.reason));
}

#ifdef Q_OS_WIN
#define JOIN(group) ""
#else
#define JOIN(group) ": добавьте пользователя в группу " group " и войдите в систему заново"
#endif

using E = QSerialPort::SerialPortError;
INSTANTIATE_TEST_SUITE_P(
    Errors, PortReason,
    ::testing::Values(
        ReasonCase{"Missing", E::DeviceNotFoundError, false, "", "устройство не найдено"},
        // Without the right to the device: the group that grants it.
        ReasonCase{"NoRightDialout", E::PermissionError, false, "dialout",
                   "нет прав доступа к устройству" JOIN("dialout")},
        ReasonCase{"NoRightOwnGroup", E::PermissionError, false, "uucp",
                   "нет прав доступа к устройству" JOIN("uucp")},
        ReasonCase{"NoRightSystemGroup", E::PermissionError, false, "root",
                   "нет прав доступа к устройству" JOIN("dialout")},
        ReasonCase{"NoRightNoGroup", E::PermissionError, false, "",
                   "нет прав доступа к устройству" JOIN("dialout")},
        // A device this user may use, refused all the same: another program's lock.
        ReasonCase{"Busy", E::PermissionError, true, "dialout", "порт занят другой программой"},
        ReasonCase{"OpenHere", E::OpenError, false, "", "устройство уже открыто"},
        ReasonCase{"Gone", E::ResourceError, true, "", "устройство отключено"},
        ReasonCase{"ReadFailed", E::ReadError, true, "", "устройство отключено"},
        ReasonCase{"WriteFailed", E::WriteError, true, "", "ошибка записи в устройство"},
        ReasonCase{"LineSettings", E::UnsupportedOperationError, true, "",
                   "устройство не поддерживает нужные настройки линии"},
        ReasonCase{"Other", E::UnknownError, true, "", "устройство не отвечает"}),
    [](const auto& p) { return std::string(p.param.name); });

// Real refusals, even for root, who may open any device: a path that does not exist, and
// a port this program already holds (its lock).
TEST(PortOpen, SaysWhyARealPortDidNotOpen) {
    ByteLink first;
    EXPECT_EQ(serial_port::open(first, QStringLiteral("/dev/no-such-port"), 9600),
              QStringLiteral("устройство не найдено"));
    SimPanel sim({});
    ASSERT_EQ(serial_port::open(first, sim.path(), 9600), QString());
    ByteLink second;
    EXPECT_EQ(serial_port::open(second, sim.path(), 9600),
              QStringLiteral("порт занят другой программой"));
    EXPECT_FALSE(second.isOpen());
}

} // namespace
