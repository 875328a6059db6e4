#include "sms/status_record.h"

#include "common/hex_text.h"

namespace status {
namespace {

// Reads the record's fields one after another, hexadecimal numbers and flags.
class FieldReader {
public:
    explicit FieldReader(const QString& text) : text_(text) {}

    // The next n characters as a hexadecimal number.
    std::uint32_t hex(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            const int d = digit(text_[pos_]);
            if (d < 0 && error_.isEmpty())
                error_ = QStringLiteral("Неверный текст статуса: символ %1 («%2») не "
                                        "шестнадцатеричная цифра")
                             .arg(pos_ + 1)
                             .arg(text_[pos_]);
            v = v << 4 | std::uint32_t(d < 0 ? 0 : d);
        }
        return v;
    }
    bool flag() { return text_[pos_++] != QLatin1Char('0'); }
    const QString& error() const { return error_; }

private:
    static int digit(QChar c) { return hex_text::digit(c.unicode()); }

    const QString& text_;
    int pos_ = 0;
    QString error_;
};

// Who armed or disarmed: a user's key up to 16, a control phone above.
QString byWhom(int c, const QString& user, const QString& phone) {
    if (c <= 16)
        return user.arg(c);
    if (c <= 32)
        return phone.arg(c - 16);
    return phone.arg(c - 48);
}

} // namespace

Parsed parseStatusText(const QString& text) {
    if (text.size() < kRecordLength)
        return {StatusRecord{}, QStringLiteral("Неверный текст статуса: %1 символов вместо %2")
                                    .arg(text.size())
                                    .arg(kRecordLength)};
    FieldReader f(text);
    StatusRecord r;
    r.lightPattern = std::uint16_t(f.hex(4));
    r.lightOnce = f.flag();
    r.sirenPattern = std::uint16_t(f.hex(4));
    r.sirenRunDown = f.flag();
    r.greenPattern = std::uint16_t(f.hex(4));
    for (std::uint16_t& z : r.zonePatterns)
        z = std::uint16_t(f.hex(4));
    r.armed = f.flag();
    r.armedBy = std::uint8_t(f.hex(2));
    r.disarmedBy = std::uint8_t(f.hex(2));
    r.relayOn = f.flag();
    r.upsVoltage = std::uint16_t(f.hex(3));
    r.gsmLevel = std::uint8_t(f.hex(2));
    const std::uint32_t low = f.hex(4);
    r.uptime = std::int32_t(f.hex(2) << 16 | low);
    r.locked = f.flag();
    r.progDisabled = f.flag();
    r.spareFlag = f.flag();
    r.caseFlags = std::uint8_t(f.hex(1));
    r.deviceNumber = std::uint16_t(f.hex(4));
    r.bypassMask = std::uint16_t(f.hex(4));
    r.versionMajor = std::uint8_t(f.hex(2));
    r.versionMinor = std::uint8_t(f.hex(2));
    if (!f.error().isEmpty())
        return {StatusRecord{}, f.error()};
    return {r, QString()};
}

StatusTexts describe(const StatusRecord& r, int objNum) {
    StatusTexts t;
    t.armed = r.armed ? QStringLiteral("Поставлен на охрану") : QStringLiteral("Снят с охраны");
    if (r.armed) {
        t.by = byWhom(r.armedBy, QStringLiteral("Поставлен пользователем %1"),
                      QStringLiteral("Поставлен с тел. управления %1"));
        t.showBy = true;
    } else {
        t.by = byWhom(r.disarmedBy, QStringLiteral("Снят пользователем %1"),
                      QStringLiteral("Снят с тел. управления %1"));
        t.showBy = r.disarmedBy != 0;
    }
    t.relay = r.relayOn ? QStringLiteral("Реле ВКЛ.") : QStringLiteral("Реле ВЫКЛ.");
    t.voltage = QString::asprintf("Напряжение ИБП %4.1f В", r.upsVoltage * 0.015);
    // In thousandths of a volt, so that the limits 13.25 V and 11.8 V are exact.
    const int millivolts = r.upsVoltage * 15;
    t.voltageColour = millivolts >= 13250  ? VoltageColour::Green
                      : millivolts < 11800 ? VoltageColour::Red
                                           : VoltageColour::Fuchsia;
    t.gsmLevel = r.gsmLevel == 99 ? QStringLiteral("Уровень GSM не определен")
                                  : QStringLiteral("Уровень GSM = %1").arg(r.gsmLevel);
    t.uptime = QStringLiteral("Время работы");
    if (r.uptime >= 1440)
        t.uptime += QStringLiteral(" %1 сут").arg(r.uptime / 1440);
    t.uptime += QStringLiteral(" %1 час %2 мин").arg(r.uptime % 1440 / 60).arg(r.uptime % 60);
    t.locked = r.locked;
    t.programming = r.progDisabled ? QStringLiteral("Программирование запрещено")
                                   : QStringLiteral("Программирование разрешено");
    t.caseState =
        r.caseFlags & 1 ? QStringLiteral("Прибор открыт") : QStringLiteral("Прибор закрыт");
    if (r.caseFlags & 2)
        t.caseState += QStringLiteral(", обход тампера");
    if (r.deviceNumber != objNum)
        t.mismatch = QStringLiteral("Номер прибора %1 не совпадает с номером объекта %2")
                         .arg(r.deviceNumber)
                         .arg(objNum);
    t.version = QString::asprintf("V %2.2d.%2.2d", r.versionMajor, r.versionMinor);
    return t;
}

QStringList pageLines(const StatusTexts& t) {
    QStringList out{t.armed};
    if (t.showBy)
        out << t.by;
    out << t.relay << t.voltage << t.gsmLevel << t.uptime;
    if (t.locked)
        out << QStringLiteral("Прибор заблокирован");
    out << t.programming << t.caseState << t.version;
    return out;
}

QString colourName(VoltageColour c) {
    switch (c) {
    case VoltageColour::Green:
        return QStringLiteral("green");
    case VoltageColour::Fuchsia:
        return QStringLiteral("fuchsia");
    case VoltageColour::Red:
        break;
    }
    return QStringLiteral("red");
}

} // namespace status
