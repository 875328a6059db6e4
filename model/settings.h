// Every setting of one panel, as the window shows it: the one record that the
// window, the image codec, the checks, learning and the command line all read and write.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

// Image format version that this programmer writes and accepts.
constexpr int kProgrammerVersion = 5;
// Image length + 2 by layout revision; 0 = no such revision.
int imageSizeTable(int revision);

enum class Protocol { Informer, Surgard };
enum class Arming { Dallas, ContactNO, ContactNC };

struct Fob {
    QString code;       // six hexadecimal digits, or empty
    bool panic = false; // "ТрКн"
    bool relay = false; // "Реле"
    bool operator==(const Fob&) const = default;
};

// The defaults of a freshly started window, and the ranges, widths and keys of every
// setting, are in the settings table (model/settings_table.h).
struct Settings {
    Settings(); // every setting at its default
    static constexpr int kCtrlNums = 10;
    static constexpr int kAdmins = 8;
    static constexpr int kServers = 8;
    static constexpr int kDtmfNums = 6;
    static constexpr int kSendOrderRows = 9;
    static constexpr int kKeyRows = 17; // row 16 is the master key
    static constexpr int kMasterRow = 16;
    static constexpr int kFobs = 16;
    static constexpr int kZones = 16;
    static constexpr int kWires = 7;
    static constexpr int kRestores = 7;
    static constexpr int kRadioCodes = 9; // zones 8..16

    // Object identity
    int objNum = 0;
    int startCode = 0;
    QString objName;
    QString simCard;
    QString country; // not in the image
    QString when;    // date field of the last decoded image

    // General settings
    int autotestH = 0;
    int autotestM = 0;
    int duration = 0;
    bool jamming = false;
    int ignoreMinutes = 0;
    bool progDisable = false;
    bool textEvent = false;
    Protocol protocol = Protocol::Informer;

    // Arming
    Arming arming = Arming::Dallas;
    int armDelay = 0;
    int disarmDelay = 0;
    bool silent = false;
    bool pendingArm = false;

    std::array<QString, kCtrlNums> ctrlNum;
    std::array<bool, kAdmins> admin{};

    std::array<QString, kServers> ipAddr;
    std::array<int, kServers> ipPort{};
    QString apn;
    bool forever = false;

    std::array<QString, kDtmfNums> dtmfNum;
    std::array<QString, kSendOrderRows> sendOrder; // column 1 of the grid, row 1 first

    std::array<QString, kKeyRows> keys; // as the key table shows them
    std::array<Fob, kFobs> fobs;

    // Zone table. Choices are item positions; -1 is a list without a selection.
    std::array<int, kWires> wire{};
    std::array<QString, kRadioCodes> code; // radio detector codes, zones 8..16
    std::array<int, kZones> alarm{};       // 0 is "[Нет]", p is event code p - 1
    std::array<int, kRestores> restore{};
    std::array<int, kZones> zone{};
    std::array<bool, kZones> siren{};
    std::array<bool, kZones> relay{};
    std::array<bool, kZones> lamp{};
    bool relayDisabled = false; // board mode ("Табло")

    // What the window shows beside the settings.
    int layoutRevision = 0;
    QString version;
    QStringList eventTexts; // the 256 entries of every event list

    bool boardMode() const { return relayDisabled; }
    bool operator==(const Settings&) const = default;
};

// Channel names of the send order.
QString channelName(int index); // 0..7 "GPRS1".."GPRS8", 8 "SMS"
