// The programmer's window: the pages "Параметры", "Шлейфы" and (when switched on)
// "Управление", the bar below them, the status line "Info" and the progress bar.
#pragma once

#include "app/control_bindings.h"
#include "model/settings_model.h"
#include "model/unsaved_edits.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <limits>
#include <memory>

class BatchWindow;
class DialogEffects;
class Effects;
class QComboBox;
class QGridLayout;
class QLayout;
class QLabel;
class QPrinter;
class QProgressBar;
class QScrollArea;
class QCheckBox;
class QTabWidget;
class QThread;
class QTimer;
class ControlPage;
class DeviceLookups;
class DifferencesView;
class LampWidget;
class Programmer;
class QPushButton;
class ParametersPage;
class ZonesPage;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // effects: where messages go; the window shows real dialogs when it is null.
    explicit MainWindow(const QString& programFolder, Effects* effects = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    SettingsModel& model() { return model_; }
    // The effects given (or the window's dialogs); a refusal that names a control also
    // shows it in the window.
    Effects& effects() { return *effects_; }
    const QString& programFolder() const { return programFolder_; }
    // Edits that were neither read from a panel, written, nor loaded from a file.
    UnsavedEdits& unsavedEdits() { return *unsaved_; }
    // The question before the window closes over such edits.
    static QString closeWithEditsQuestion();
    // One line in the status line "Info".
    void setInfo(const QString& text);
    // The window's programmer: the ports, the exchange server and the sessions, for the
    // window's model and effects. It outlives the bindings and the window's pages.
    Programmer& programmer() { return *programmer_; }
    // The parent of whatever binds the window's controls to the programmer: they go
    // with it before the programmer does.
    QObject* bindingParent() const { return bindingParent_.get(); }

    // The controls that the bindings connect.
    QComboBox* port() const { return port_; }               // "Порт прибора"
    QComboBox* portM() const { return portM_; }             // "Порт модема"
    QComboBox* ipRemote() const { return ipRemote_; }       // the programmer's address
    QCheckBox* remote() const { return remote_; }           // "Дистанционно"
    QPushButton* writeData() const { return writeData_; }   // "Запись"
    QPushButton* fromDevice() const { return fromDevice_; } // "Из прибора"
    QComboBox* firmware() const { return firmware_; }       // "Файл прошивки"
    QPushButton* nextGen() const { return nextGen_; }       // "Обновить прошивку"
    QPushButton* cancelWait() const { return cancelWait_; } // "Отмена"
    LampWidget* shape1() const { return shape1_; }          // the exchange server's lamp
    QLabel* portMLabel() const { return portMLabel_; }
    QLabel* ipRemoteLabel() const { return ipRemoteLabel_; }
    QLabel* firmwareLabel() const { return firmwareLabel_; }
    QCheckBox* masterKey() const; // "Ввести мастер-ключ"
    QLabel* objectLabel() const;  // the caption of the object number, "Параметры"
    QProgressBar* gauge() const { return gauge_; }
    QTimer* timer1() const { return timer1_; }
    QTimer* timer2() const { return timer2_; }
    // Set by Close; every wait of an exchange ends when it is set.
    bool closingFlag() const { return closingFlag_; }

    // The pages not shown at start ("Шлейфы", "Управление") are built, and the hidden
    // list "IP_Remote" filled, just after the window is first painted, so that it
    // appears sooner. This does it now if it is not yet done; whatever needs those
    // controls calls it first.
    void completePages();

    // Numbered controls by family ("Wire", "Alarm", ..., "Bulb"); slot 0 holds the
    // control numbered 1. Empty for an unknown family.
    const QVector<QWidget*>& controlArray(const QString& prefix);
    // The number in a control's name, less one.
    static int controlNumber(const QString& name);

    // The window's commands.
    void listPorts();     // refills "Port" and "Port_M" (Ctrl+P)
    void toggleTextSms(); // shows or hides "TextSMS" (Ctrl+T)
    // "Из файла"; runs until the device file is loaded, or the question before it
    // replaces unsaved edits is answered No.
    QCoro::Task<> fromFileClick();
    void printFormClick(); // "Печать": the default printer, or a PDF file without one
    bool printTo(QPrinter& printer); // the window as on screen, landscape
    void closeProgram();             // "Close"
    // Shows the page of the control named name and puts the focus on it, on the cell
    // of row and column in a table where they are given (not -1).
    void showControl(const QString& name, int row = -1, int column = -1);
    // Lists the device database again (ObjName2); its own message when no folder is set.
    void listDeviceFolder();
    DeviceLookups& deviceLookups();
    // After a read: what differs from the panel's device file ("Отличия").
    DifferencesView& differences() { return *differences_; }

    // "Пакетное программирование…": the batch window, made when first asked for, shown
    // and brought forward.
    BatchWindow& openBatchWindow();
    BatchWindow* batchWindow() const;
    // While a batch runs, the controls that work on one panel through the modem or the
    // exchange server rest, and a line on "Управление" says why.
    void setBatchRunning(bool running);
    static QString batchRunningText();
    // The question at start about a batch left with rows not ended.
    static QString resumeQuestion(const QString& folder, int unended, int rows);

Q_SIGNALS:
    // Close was asked for: whoever holds a port closes it now.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBar();
    QWidget* buildProtocol(QWidget* bar);
    QLayout* buildActions(QWidget* bar);
    // The ports and the remote controls: rows 1 and 2 of the bar.
    void buildLinks(QWidget* bar, QGridLayout& g);
    QLayout* buildStatusRow(QWidget* bar);
    void fillControlArrays();
    void listPortsInBackground();
    void showPorts(const QStringList& entries);
    void fillCallbackAddresses();
    void readBaseDirectory();
    void refresh(const settings_table::Changes& changes);
    void fitToScreen();
    // The question before edits kept nowhere are lost; true when it was answered Yes at
    // once (else a Yes closes the window again when it comes).
    bool agreeToClose();
    // Stops the poll, ends every exchange and answers the boxes still open.
    void endExchanges();
    // The size the pages and the bar ask for, before the screen limits it.
    QSize wantedSize() const;
    // A batch that a stop or a crash left with rows not ended is offered to go on.
    void offerResume();

    QString programFolder_;
    // The width a page has on this screen; pages wider than that fold into a column.
    int pageRoom_ = std::numeric_limits<int>::max();
    SettingsModel model_;
    // The bar's controls of settings (the protocol, the ban on programming again).
    ControlBindings bindings_{model_};
    std::unique_ptr<DialogEffects> ownEffects_;
    std::unique_ptr<Effects> pointingEffects_;
    std::unique_ptr<UnsavedEdits> unsaved_;
    Effects* effects_;
    // After the model and the effects that it serves; the bindings go before it.
    std::unique_ptr<Programmer> programmer_;
    std::unique_ptr<QObject> bindingParent_;
    QTabWidget* pages_;
    QWidget* bar_;
    ParametersPage* parameters_;
    // Null until completePages().
    ZonesPage* zones_ = nullptr;
    ControlPage* control_ = nullptr;
    DeviceLookups* lookups_ = nullptr;
    DifferencesView* differences_ = nullptr;
    QScrollArea* zonesArea_;
    QScrollArea* controlArea_ = nullptr;
    QComboBox* port_;
    QComboBox* portM_;
    QComboBox* ipRemote_;
    QCheckBox* remote_;
    QPushButton* writeData_;
    QPushButton* fromDevice_;
    QComboBox* firmware_;
    QPushButton* nextGen_;
    QPushButton* cancelWait_;
    LampWidget* shape1_;
    QLabel* portMLabel_;
    QLabel* ipRemoteLabel_;
    QLabel* firmwareLabel_;
    QLabel* info_;
    QProgressBar* gauge_;
    QTimer* timer1_;
    QTimer* timer2_;
    bool closingFlag_ = false;
    // The batch window and the boxes it opens over itself (with the window's own dialogs).
    std::unique_ptr<DialogEffects> batchEffects_;
    QPointer<BatchWindow> batch_;
    // The single-panel controls as they were when the batch began.
    QHash<QWidget*, bool> beforeBatch_;
    enum class CloseQuestion { None, Asking, Open, Yes } closeQuestion_ = CloseQuestion::None;
    bool portsListed_ = false;
    bool portScanStarted_ = false;
    QPointer<QThread> portThread_;
    bool refreshing_ = false;
    QHash<QString, QVector<QWidget*>> arrays_;
    // The key press last seen, so that a key passed on to parent widgets counts once.
    QEvent* lastKey_ = nullptr;
    QObject* lastKeyReceiver_ = nullptr;
};
