// The demo's virtual installation: a program folder of its own in the temporary
// folder, and "tirval-sim world" playing one panel on the cable and behind a GSM modem,
// its GPRS side dialling the demo's exchange server. It lives as long as this object:
// the folder is removed and the world ends (its standard input closes) with it.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace demo {

class DemoWorld : public QObject {
    Q_OBJECT
public:
    explicit DemoWorld(QObject* parent = nullptr);
    ~DemoWorld() override;

    // Prepares the folder and starts the world; settled follows, at once when it fails
    // before the world starts.
    void start();
    // Why the demo could not start; empty once it is ready.
    const QString& error() const { return error_; }
    bool isReady() const { return !modemPort_.isEmpty(); }

    QString folder() const { return dir_.path(); }
    quint16 serverPort() const { return serverPort_; }
    QString panelPort() const { return panelPort_; }
    QString modemPort() const { return modemPort_; }

    // Whether the world's process runs.
    bool running() const;
    // Ends the world: its standard input closes and it is terminated; one that is still
    // there after a second is killed, and awaited for another second.
    QCoro::Task<void> stop();

    // Makes this process and what it starts use the demo: TIRVAL_HOME names the folder,
    // TIRVAL_PORTS lists the two ports as "[Демо] …".
    void publish() const;

    // The tirval-sim beside this program (installed), or in the build tree; empty when
    // there is none.
    static QString simProgram();

Q_SIGNALS:
    // Both ports are known (isReady), or the demo failed (error).
    void settled();

private:
    void readPorts();
    void fail(const QString& message);

    QTemporaryDir dir_;
    quint16 serverPort_ = 0;
    QString panelPort_;
    QString modemPort_;
    QString error_;
    std::unique_ptr<QProcess> sim_;
};

// The first port from first on that a server may listen on here (0: none of 20).
quint16 freePort(quint16 first);

} // namespace demo
