// The window's controls bound to the panel session (session/panel_session.h): "Порт
// прибора" (Port), "Из прибора", "Запись", "Дистанционно", the progress bar Gauge1 and
// "Отмена" (CancelWait) beside it, the window's Timer1 as the clock of the poll, and the
// controls that learning enters codes into (the key and fob tables, Code1..Code9,
// "Ввести мастер-ключ"). The session runs the operations and shows their outcomes; this
// only answers what it asks.
#pragma once

#include "session/panel_session.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>

class MainWindow;
class QCheckBox;
class QComboBox;

class PanelLinkBinding : public QObject, public PanelControls {
    Q_OBJECT
public:
    explicit PanelLinkBinding(MainWindow& window);
    // The session's exchanges end while the controls they touch are still here.
    ~PanelLinkBinding() override { session_.close(); }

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
    PanelSession session_;
    QComboBox* port_ = nullptr;
    QPushButton* fromDevice_ = nullptr;
    QCheckBox* masterKey_ = nullptr;
    QPointer<QPushButton> cancelWait_;
};
