// The handlers of the page "Управление": the command buttons and "Z_Bypass", the
// status they bring back, and the status files ("Сохранить", "Загрузить").
#pragma once

#include "common/countdown.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Effects;
class ModemPort;
class Programmer;
class QTimer;
class ControlPage;
class StatusView;
class QPushButton;

namespace command_exchange {
struct CommandOutcome;
}

class RemoteControl : public QObject {
    Q_OBJECT
public:
    // What the page needs of its window; the window creates it and tells it when it
    // closes (close()).
    struct Window {
        Effects& effects;
        Programmer& programmer; // its modem sends the commands; outlives this
        QObject* owner;         // goes before the programmer
        QString programFolder;
        QTimer* timer2;                    // the clock of the lamps
        std::function<void()> listDevices; // lists the device database again
    };
    RemoteControl(const Window& window, ControlPage* page);
    // A command still waiting for its answer ends first.
    ~RemoteControl() override;

    StatusView& view() { return *view_; }

    void zBypassChange(int z);
    // What a command button does: the display goes idle, the command goes to the panel
    // through the programmer's modem port and its answer is shown. Runs until the command
    // ends; the buttons drop the task, tests may wait for it.
    QCoro::Task<> sendRemoteCommand(QString command);
    // The line before the box of a command sent while no modem port is open.
    static QString noModemPortText();
    void lockCommandButtons();
    void unlockCommandButtons();
    void saveStatusClick();
    // The window closes: a command waiting for its answer ends, and none starts.
    void close();
    void loadStatusClick();
    void loadStatus(const QString& path);

    // Asks the user for a status file: the folder to start in and the dialog's filter.
    // The dialog opens and the call returns; chosen gets the file once the user has
    // chosen one. Tests replace it.
    using Chosen = std::function<void(const QString& path)>;
    std::function<void(const QString& folder, const QString& filter, Chosen chosen)> chooseFile;

private:
    void connectCommandButtons();
    void showOutcome(const command_exchange::CommandOutcome& o);
    // Closes the modem a command waits on, which ends the command at once.
    void endCommands();
    // The wait for the answer shows where the window shows the panel's waits, with
    // their cancel.
    void showStatusWait();

    ControlPage* page_;
    Effects& effects_;
    Programmer& programmer_;
    QString programFolder_;
    std::function<void()> listDevices_;
    bool closed_ = false;
    StatusView* view_;
    // The commands under way, and the modem they wait on.
    int commands_ = 0;
    QPointer<ModemPort> waitingOn_;
    Countdown statusWait_;
    // Set when this goes: a command that resumes then touches nothing of the page.
    bool ending_ = false;
};
