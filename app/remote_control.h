// The handlers of the page "Управление": the command buttons and "Z_Bypass", the
// status they bring back, and the status files ("Сохранить", "Загрузить").
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class MainWindow;
class ControlPage;
class StatusView;
class QPushButton;
class QSpinBox;

class RemoteControl : public QObject {
    Q_OBJECT
public:
    RemoteControl(MainWindow& window, ControlPage* page);

    StatusView& view() { return *view_; }

    void zBypassChange(int z);
    void lockCommandButtons();
    void unlockCommandButtons();
    void saveStatusClick();
    void loadStatusClick();

    // Asks the user for a status file: the folder to start in and the dialog's filter;
    // an empty text when cancelled. Tests replace it.
    std::function<QString(const QString& folder, const QString& filter)> chooseFile;

private:
    QPushButton* button(const QString& name) const;

    MainWindow& window_;
    ControlPage* page_;
    StatusView* view_;
    QSpinBox* objNum_;
    QSpinBox* startCode_;
};
