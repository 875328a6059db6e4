// Binds the window's cable controls to the panel session: "Порт прибора" (Port),
// "Запись", "Из прибора", "Дистанционно", the progress bar Gauge1, Timer1, and the
// controls that learning enters codes into (the key and fob tables, Code1..Code9,
// "Ввести мастер-ключ").
#pragma once

#include "link/panel_session.h"

#include <QObject>

#include <functional>

class MainWindow;
class QCheckBox;
class QComboBox;
class QPushButton;

class PanelLinkBinding : public QObject, public PanelControls {
    Q_OBJECT
public:
    explicit PanelLinkBinding(MainWindow& window);

    PanelSession& session() { return session_; }

    // What "Из прибора" and "Запись" do while "Дистанционно" is ticked.
    void setRemoteHandlers(std::function<void()> read, std::function<void()> write) {
        remoteRead_ = std::move(read);
        remoteWrite_ = std::move(write);
    }

    void setProgress(int value, int maximum) override;
    void setFromDeviceEnabled(bool on) override;
    bool remote() const override;
    bool masterKey() const override;
    void setMasterKey(bool on) override;
    learning::Focus focus() const override;
    void remoteRead() override;
    void remoteWrite() override;

private:
    MainWindow& window_;
    PanelSession session_;
    QComboBox* port_ = nullptr;
    QPushButton* fromDevice_ = nullptr;
    QCheckBox* remote_ = nullptr;
    QCheckBox* masterKey_ = nullptr;
    std::function<void()> remoteRead_;
    std::function<void()> remoteWrite_;
};
