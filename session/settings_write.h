// "Write the settings": the one operation that takes the settings to a panel, by the
// cable or over GPRS. The checks before writing, the date, the image, the device file
// and the transfer, in the order their road needs; the window, the remote sessions and
// the command line all run it.
#pragma once

#include "common/outcome.h"
#include "image/checks.h"
#include "link/panel_port.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class Effects;
class SettingsModel;

namespace settings_write {

// The settings as one image, dated today, and the device file named for their panel.
struct Image {
    QByteArray bytes;
    QString file;
    QString error; // why the settings cannot be encoded; empty when they can
    bool ok() const { return error.isEmpty(); }
};

// Dates the settings (today) and encodes them.
Image prepare(SettingsModel& model);
// Writes the device file; its refusal goes to an error box and is returned.
QString saveDeviceFile(const Image& image, Effects& effects);

// The road the settings take.
struct Road {
    enum class Kind {
        Cable, // the image goes out on the panel's port, then the device file is written
        Gprs,  // the device file is written, then the panel is told to fetch it
    };
    Kind kind = Kind::Cable;
    checks::Context context;
    // Cable: the panel's port, held by the caller; closed, only the device file is
    // written. With portName, that port is opened and the greeting answered first.
    PanelPort* panel = nullptr;
    QString portName;
    int waitSeconds = -1;
    PanelPort::Progress progress;
    int settleMs = 2000;    // Cable: the pause after a write, for the panel to take it in
    bool deviceFile = true; // Cable: the device file keeps what was meant for the panel
    // The device file was written and holds what the settings are now.
    std::function<void(const QString& path)> saved;
    // Gprs: tells the panel to fetch the device file and waits for it.
    std::function<QCoro::Task<Outcome>()> fetch;
    // After the checks, before the image is made: false ends the write there, having
    // said why (the firmware update's question, and the layout it gives the settings).
    std::function<QCoro::Task<bool>()> ready;
    // The road as the journal names it; empty for the kind's own.
    QString journalRoad;
};

// The outcome of the transfer (the cable's or the fetch's) where there was one.
struct Written : Outcome {
    bool sent = false;  // the transfer took place (done or not)
    QString refusal;    // the box that stopped the write before it was sent; empty for none
    QString deviceFile; // the device file written; empty when none was
};

// Runs the write. Boxes and questions go to effects; the outcome of each step that the
// user follows (the port opened, "Запись...", the transfer) goes to show as it ends.
QCoro::Task<Written> write(SettingsModel& model, Effects& effects, Road road,
                           std::function<void(const Outcome&)> show);

} // namespace settings_write
