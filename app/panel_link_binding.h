// The window's controls bound to the panel session (session/panel_session.h): "Порт
// прибора" (Port), "Из прибора", "Запись", "Дистанционно", the progress bar Gauge1 and
// "Отмена" (CancelWait) beside it, the window's Timer1 as the clock of the poll, and the
// controls that learning enters codes into (the key and fob tables, Code1..Code9,
// "Ввести мастер-ключ"). The session is the programmer's (session/programmer.h); it runs
// the operations and shows their outcomes; this only answers what it asks.
#pragma once

#include "session/panel_session.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>

class MainWindow;
class Programmer;
class QCheckBox;
class QComboBox;

class PanelLinkBinding : public QObject, public PanelControls {
    Q_OBJECT
public:
    PanelLinkBinding(MainWindow& window, Programmer& programmer);
    // The session's exchanges end while the controls they touch are still here, and the
    // session asks them nothing more.
    ~PanelLinkBinding() override;

    PanelSession& session() { return session_; }

    void setProgress(int value, int maximum) override;
    void setFromDeviceEnabled(bool on) override;
    bool masterKey() const override;
    void setMasterKey(bool on) override;
    learning::Focus focus() const override;
    bool unsavedEdits() const override;
    void markKept() override;
    void settingsRead() override;
    QString programmerAddress() const override;
    void offerCancel(bool on) override;

private:
    MainWindow& window_;
    PanelSession& session_;
    QComboBox* port_;
    QPushButton* fromDevice_;
    QCheckBox* masterKey_;
    QPointer<QPushButton> cancelWait_;
};
