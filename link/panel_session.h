// The panel on the cable as the window drives it: choosing the port (open, greeting,
// read), "Из прибора", "Запись", and the poll for keys and radio codes every 500 ms.
// One exchange runs on the port at a time (see busy()).
#pragma once

#include "link/learning.h"
#include "link/panel_link.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class SettingsModel;
class Effects;

// What the session needs from the window besides the settings model and the effects.
class PanelControls {
public:
    virtual ~PanelControls() = default;
    virtual void setProgress(int value, int maximum) {
        (void)value;
        (void)maximum;
    }
    virtual void setFromDeviceEnabled(bool on) { (void)on; }
    virtual bool remote() const { return false; }    // "Дистанционно"
    virtual bool masterKey() const { return false; } // "Ввести мастер-ключ"
    virtual void setMasterKey(bool on) { (void)on; }
    virtual learning::Focus focus() const { return {}; }
    // The remote transfers that "Из прибора" and "Запись" hand over to when "Дистанционно"
    // is ticked.
    virtual void remoteRead() {}
    virtual void remoteWrite() {}
};

class PanelSession : public QObject {
    Q_OBJECT
public:
    // Opens a port by name onto the link; returns an empty text or the reason.
    using Opener = std::function<QString(PanelLink& link, const QString& portName)>;

    // The exchange running on the port.
    enum class Activity { None, Greeting, Read, Write, Poll };

    static constexpr int kPollIntervalMs = 500;

    PanelSession(SettingsModel& model, Effects& effects, PanelControls& controls,
                 QObject* parent = nullptr);

    // Serial ports by default; tests and other fronts may open anything else.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // A new entry chosen in "Порт прибора".
    void portChange(const QString& entry);
    void fromDeviceClick();
    void writeDataClick();
    // One tick of the poll (Timer1).
    void pollTick();
    // The window closes: every wait ends, the port is closed, nothing more is sent.
    void close();

    bool portOpen() const { return link_.isOpen(); }
    bool busy() const { return activity_ != Activity::None; }
    Activity activity() const { return activity_; }
    PanelLink& link() { return link_; }
    QTimer& pollTimer() { return *timer1_; }
    // Polls on the window's own timer (Timer1) instead of the session's.
    void setPollTimer(QTimer* timer);
    int pollParity() const { return parity_; }

    // The line shown when a transfer is asked for while another one runs.
    static QString busyText();

Q_SIGNALS:
    // An exchange on the port has ended (tests and the window wait for it).
    void idle();

private:
    class Exchange;
    bool readFromPanel();
    void decodeReceived();
    void writeToPanel(const QByteArray& image);
    // Shows text in the status line; a failure text is kept to lead the line that
    // tells of a port lost during the same exchange.
    void info(const QString& text, bool failure = false);
    void portLost();
    void deferOrRefuse(std::function<void()> action);
    void runPending();
    void progress(int value, int maximum) { controls_.setProgress(value, maximum); }

    SettingsModel& model_;
    Effects& effects_;
    PanelControls& controls_;
    PanelLink link_;
    QTimer ownTimer_;
    QTimer* timer1_ = &ownTimer_;
    Opener opener_;
    Activity activity_ = Activity::None;
    int parity_ = 0;
    std::function<void()> pending_;
    QByteArray received_;
    QString failText_;
};
