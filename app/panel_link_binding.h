// The window's cable handlers and their binding to its controls: "Порт прибора" (Port),
// "Из прибора", "Запись", "Дистанционно", the progress bar Gauge1, Timer1, and the
// controls that learning enters codes into (the key and fob tables, Code1..Code9,
// "Ввести мастер-ключ"). The handlers run the engine's operations (link/panel_port.h)
// in the window's order and show their outcomes; they hold no text of the link.
#pragma once

#include "link/learning.h"
#include "link/panel_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class SettingsModel;
class Effects;
class MainWindow;
class QCheckBox;
class QComboBox;
class QPushButton;

// What the handlers need from the window besides the settings model and the effects.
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
    // Edits that were neither read from a panel, written, nor loaded from a file.
    virtual bool unsavedEdits() const { return false; }
    // The settings now stand where they were read from or written to.
    virtual void markKept() {}
};

class PanelHandlers : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 500;

    PanelHandlers(SettingsModel& model, Effects& effects, PanelControls& controls,
                  QObject* parent = nullptr);
    // Ends every exchange before the handlers go.
    ~PanelHandlers() override;

    // Each handler runs until its exchange ends; the window drops the task, tests may
    // wait for it.
    // A new entry chosen in "Порт прибора".
    QCoro::Task<> portChange(QString entry);
    QCoro::Task<> fromDeviceClick();
    QCoro::Task<> writeDataClick();
    // One tick of the poll (Timer1).
    QCoro::Task<> pollTick();
    // The question before a panel's greeting would read its settings over edits that
    // exist nowhere else.
    static QString replaceEditsQuestion();
    // The window closes: every wait ends, the port is closed, nothing more is sent.
    void close();

    PanelPort& port() { return port_; }
    bool portOpen() const { return port_.isOpen(); }
    bool busy() const { return port_.busy(); }
    QTimer& pollTimer() { return *timer1_; }
    // Polls on the window's own timer (Timer1) instead of the handlers' own.
    void setPollTimer(QTimer* timer);
    int pollParity() const { return parity_; }

private:
    void tick() { pollTick(); }
    void startPoll();
    void stopPoll();
    void show(const PanelOutcome& outcome);
    // A read that failed or ended leaves no progress shown; a good one decodes.
    void readDone(const PanelReadOutcome& read);
    // Everything of a write after the checks, with the port held; returns the line
    // that tells the port closed, if it did.
    QCoro::Task<QString> writeHeld();
    // The port closed because its device failed: the poll stops, "Из прибора" too.
    void portClosed(const QString& line);
    void progress(int value, int maximum) { controls_.setProgress(value, maximum); }
    PanelPort::Progress progressTo() {
        return [this](int value, int maximum) { progress(value, maximum); };
    }

    SettingsModel& model_;
    Effects& effects_;
    PanelControls& controls_;
    PanelPort port_;
    QTimer ownTimer_;
    // The window's Timer1 may go before the handlers do.
    QPointer<QTimer> timer1_ = &ownTimer_;
    int parity_ = 0;
};

class PanelLinkBinding : public QObject, public PanelControls {
    Q_OBJECT
public:
    explicit PanelLinkBinding(MainWindow& window);
    // The handlers' exchanges end while the controls they touch are still here.
    ~PanelLinkBinding() override { handlers_.close(); }

    PanelHandlers& handlers() { return handlers_; }

    void setProgress(int value, int maximum) override;
    void setFromDeviceEnabled(bool on) override;
    bool remote() const override;
    bool masterKey() const override;
    void setMasterKey(bool on) override;
    learning::Focus focus() const override;
    bool unsavedEdits() const override;
    void markKept() override;

private:
    MainWindow& window_;
    PanelHandlers handlers_;
    QComboBox* port_ = nullptr;
    QPushButton* fromDevice_ = nullptr;
    QCheckBox* remote_ = nullptr;
    QCheckBox* masterKey_ = nullptr;
};
