// The panel's status as it answers every command: a fixed sequence of hexadecimal
// numbers and one-character flags, 111 characters in all, and the texts that the
// page "Управление" shows for it.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace status {

// Characters of a status record; characters after these are ignored.
constexpr int kRecordLength = 111;

struct StatusRecord {
    std::uint16_t lightPattern = 0;
    bool lightOnce = false;
    std::uint16_t sirenPattern = 0;
    bool sirenRunDown = false;
    std::uint16_t greenPattern = 0;
    std::array<std::uint16_t, 16> zonePatterns{}; // zone 1 first
    bool armed = false;
    std::uint8_t armedBy = 0;
    std::uint8_t disarmedBy = 0;
    bool relayOn = false;
    std::uint16_t upsVoltage = 0; // volts = value x 0.015
    std::uint8_t gsmLevel = 0;    // 0 to 31; 99 when the panel could not tell
    std::int32_t uptime = 0;      // minutes
    bool locked = false;
    bool progDisabled = false;
    bool spareFlag = false;
    std::uint8_t caseFlags = 0; // bit 0 case open, bit 1 tamper bypassed
    std::uint16_t deviceNumber = 0;
    std::uint16_t bypassMask = 0; // bit z-1 set: zone z bypassed
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;

    bool operator==(const StatusRecord&) const = default;
};

struct Parsed {
    StatusRecord record;
    QString error; // why the text is not a status record; empty when record holds it
    bool ok() const { return error.isEmpty(); }
};

// Splits a status text into its fields, in the order of the text. Hexadecimal
// fields take either letter case; a flag is false for "0" and true for anything
// else. A text shorter than a record, or a numeric field with a character that is
// not a hexadecimal digit, is refused as a whole.
Parsed parseStatusText(const QString& text);

enum class VoltageColour { Green, Fuchsia, Red };

// What the labels of the page show for a record.
struct StatusTexts {
    QString armed;       // Label65
    QString by;          // Label66
    bool showBy = false; // Label66 is made visible; when false its visibility stays
    QString relay;       // Label68
    QString voltage;     // Label70
    VoltageColour voltageColour = VoltageColour::Green;
    QString gsmLevel;    // Label71
    QString uptime;      // Label72
    bool locked = false; // Label74 "Прибор заблокирован" visible
    QString programming; // Label73
    QString caseState;   // Label69
    QString version;     // Version2
    QString mismatch;    // the panel's number differs from the object's; empty when equal
};

// objNum is the object the page names (ObjNum2).
StatusTexts describe(const StatusRecord& r, int objNum);

// The lines a freshly opened page would show, top to bottom: the labels that are
// visible, then the version.
QStringList pageLines(const StatusTexts& t);

// "green", "fuchsia" or "red".
QString colourName(VoltageColour c);

} // namespace status
