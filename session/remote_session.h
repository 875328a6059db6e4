// The remote sessions: a panel woken by one SMS fetches its settings, uploads them, or
// fetches new firmware and then its settings, over GPRS from the exchange server. Each
// session is one engine operation (checks, files, the SMS, the wait for the server's
// end of the transfer) that the window and the command line run and only present.
// Lines and boxes on the way go to the effects; the session presents its outcome as it
// ends, and the fronts only read what it says.
#pragma once

#include "common/countdown.h"
#include "common/outcome.h"
#include "exchange/exchange_rules.h"
#include "session/server_session.h"
#include "session/settings_write.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <coroutine>

class Effects;
class ExchangeServer;
class ModemPort;
class SettingsModel;
struct Settings;

// How a remote session ended. Its line is info; a box it showed is error (a refusal's,
// shown by the check that refused, or that of a HEX file that could not be read).
struct RemoteOutcome : Outcome {
    enum class Kind {
        Done,          // the transfer is complete (the session's done line)
        Refused,       // a check refused (its box was shown); nothing was sent
        NoFirmware,    // no firmware file chosen
        ChecksumError, // a line of the HEX file has a wrong checksum; nothing was sent
        BadFirmware,   // the HEX file could not be read or converted; nothing was sent
        SmsFailed,     // "Ошибка посылки SMS"
        TimedOut,      // "Время ожидания истекло"
        Cancelled,     // the user ended the wait; files and server as after a time-out
        Stopped,       // the program is closing
    };
    Kind kind = Kind::Refused;
    // The fault of the HEX file (ChecksumError) that the session does not show itself:
    // the window puts it beside the object, the command line prints it.
    QString detail;
    QString deviceFile; // the device file written (write, update) or installed (read)

    RemoteOutcome() { setKind(Kind::Refused); }
    // Sets the kind and the result that goes with it: Done is done, a cancel and a stop
    // have ended, the rest have failed.
    void setKind(Kind k) {
        kind = k;
        result = k == Kind::Done                              ? Result::Done
                 : k == Kind::Cancelled || k == Kind::Stopped ? Result::Ended
                                                              : Result::Failed;
    }
};

class RemoteSessions : public QObject {
    Q_OBJECT
public:
    // The limits of the waits, in milliseconds (tests run them short).
    struct Timing {
        int readMs = 150'000;
        int writeMs = 120'000;
        int phaseMs = 120'000;      // each of the two phases of an update
        int restartPauseMs = 2'000; // the server is down this long after a read's time-out
    };
    // What the SMS names and where it goes.
    struct Call {
        QString address;            // the programmer's IPv4 address the panel connects to
        QString hexFile;            // an update: the Intel HEX file (a path)
        bool panelPortOpen = false; // a panel is on the cable too (the checks ask about it)
        bool requireApn = true;     // the form's access point must be filled in
        bool confirmUpdate = false; // an update asks first (the window's; a command is asked)
    };

    RemoteSessions(SettingsModel& model, Effects& effects, ExchangeServer& server, ModemPort& modem,
                   QObject* parent = nullptr);
    // Ends a wait that still runs (Stopped) before the sessions go.
    ~RemoteSessions() override;

    void setTiming(const Timing& timing) { timing_ = timing; }
    // Whether the server goes on after a session (the window's) or ends with it (a
    // command's): a read that did not complete then stops it instead of listening anew.
    void setServerOutlivesSessions(bool on) { serverOutlivesSessions_ = on; }

    // The checks before every session, in their order; the first refusal shows its box,
    // points at its control, and gives false.
    bool preCheck(const Call& call);
    // Keeps the address for the next start ("MyIPAddr.ini").
    void saveProgrammerAddress(const QString& address);

    // The panel uploads its settings; they are checked and installed as its device file.
    QCoro::Task<RemoteOutcome> read(Call call);
    // The settings are checked, saved as the panel's device file, and fetched by it.
    QCoro::Task<RemoteOutcome> write(Call call);
    // The settings saved in layout revision 1, the firmware image built from the HEX
    // file, then the panel fetches the image and, in a second connection, its settings.
    QCoro::Task<RemoteOutcome> updateFirmware(Call call);

    // A session waits for the panel (disable what would start another one).
    bool waiting() const { return bool(waiter_); }
    // The program is closing: a wait ends at once (Stopped) and none starts any more.
    void stop();
    // The user ends the session: its wait for the panel ends at once (Cancelled) and
    // leaves the files and the server as a time-out would; a wait that the session has
    // yet to begin ends as it begins. Without a session running nothing happens.
    void cancel();
    // The wait for the panel, as the user watches it; its cancel is cancel().
    Countdown& countdown() { return countdown_; }
    // The kind of the session under way and what the server's ends do for it (a read's
    // upload installed).
    ServerSession& serverSession() { return session_; }

    // The refusals of preCheck that the settings and the SIM number alone decide.
    static QString noApnText();
    static QString simCardErrorText();
    static QString smsFailedText();
    static QString timedOutText();
    static QString noFirmwareText();
    // The lines a session that completed ends with.
    static QString readDoneText(const QString& deviceFile);
    static QString writeDoneText();
    static QString updateDoneText();
    // The settings of a panel whose firmware is updated, in the layout the new firmware
    // reads (revision 1).
    static void useFirmwareLayout(SettingsModel& model);
    // Asked before an update that the user started with one press.
    static QString updateQuestion(const Settings& s, const QString& hexFile);
    static QString readWaitText();
    static QString writeWaitText();
    static QString flashWaitText();
    static QString eepromWaitText();
    // What a wait shown as waitText awaits, and from which number.
    static QString awaitedText(const QString& waitText, const QString& sim);

Q_SIGNALS:
    // The settings were saved as the panel's device file: they are kept there now.
    void deviceFileSaved(const QString& path);

private:
    enum class WaitEnd { Done, TimedOut, Cancelled, Stopped };
    struct Wait;
    struct Running;
    // Shows text and waits up to limitMs for the session's transfer number phase (an
    // update has two); phase 0 never completes.
    QCoro::Task<WaitEnd> waitForTransfer(QString text, int limitMs, int phase);
    // The server serves a session of kind from now on, and its transfers are counted.
    void expect(exchange::SessionKind kind);
    void transferEnded(const exchange::ConnectionEnd& end, const QString& installed);
    void finishWait(WaitEnd how);
    QCoro::Task<bool> sendSessionSms(exchange::SessionKind kind, const QString& address);
    // A write's or an update's files are offered on any address as its SMS goes, and
    // withdrawn when its wait ends; false (and said) when the server took no offer.
    bool offerFiles(exchange::SessionKind kind);
    void withdrawOffer();
    // The road of a write over GPRS: its device file told to the window and kept in o.
    settings_write::Road gprsRoad(RemoteOutcome& o, const Call& call);
    // The settings written as road says, the box that refused them kept in o.
    QCoro::Task<> writeOverGprs(RemoteOutcome& o, settings_write::Road road);
    // An update after its checks: the address kept, the file chosen, the question, the
    // layout of revision 1; false when it goes no further.
    QCoro::Task<bool> readyForFirmware(RemoteOutcome& o, const Call& call);
    // An update's device file is saved: the firmware built and fetched, then the settings.
    QCoro::Task<Outcome> fetchFirmware(RemoteOutcome& o, const Call& call);
    // A write's device file is there: the panel is told to fetch it and awaited.
    QCoro::Task<Outcome> fetchWritten(RemoteOutcome& o, QString address);
    QCoro::Task<> pause(int ms);
    // The two phases of an update in turn: Done when both have ended.
    QCoro::Task<WaitEnd> awaitPhases();
    // An update's device file is saved: the image built, the SMS, the two phases.
    QCoro::Task<> sendFirmware(RemoteOutcome& o, const Call& call);
    // A read that was not completed: the server drops what it holds and listens again
    // (after a pause, where the wait timed out).
    QCoro::Task<> restartServer(bool pauseFirst);
    // The session ends as kind with line, which is shown.
    void endWith(RemoteOutcome& o, RemoteOutcome::Kind kind, const QString& line);
    // The outcome of a wait that did not end in a transfer: a time-out's or a cancel's
    // with its line shown, a stop's without a word.
    void endUnfinished(RemoteOutcome& o, WaitEnd how);

    SettingsModel& model_;
    Effects& effects_;
    ExchangeServer& server_;
    ModemPort& modem_;
    Timing timing_;
    bool stopped_ = false;
    bool serverOutlivesSessions_ = true;
    // Sessions under way, and a cancel that waits for their next wait.
    int running_ = 0;
    bool cancelAsked_ = false;

    // The session whose transfers count, and how many of them are done.
    ServerSession session_;
    int donePhases_ = 0;
    exchange::OfferId offer_ = 0; // what a write or an update waits to have fetched
    // The one wait that may run: what it shows, the transfer it awaits, how it ended.
    std::coroutine_handle<> waiter_;
    QString waitText_;
    int waitPhase_ = 1;
    WaitEnd waitEnd_ = WaitEnd::Stopped;
    QString installed_; // the device file a read's upload became
    QTimer limit_;
    Countdown countdown_;
};
