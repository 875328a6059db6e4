#include "demo/demo_world.h"

#include "demo/demo_folder.h"
#include "image/device_file.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>

namespace demo {

quint16 freePort(quint16 first) {
    for (quint16 port = first; port < first + 20; ++port) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}

DemoWorld::DemoWorld(QObject* parent)
    : QObject(parent), dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("tirval-demo-XXXXXX"))) {
}

DemoWorld::~DemoWorld() {
    // The world ends when its input does; QProcess ends what is left of it.
    if (sim_)
        sim_->closeWriteChannel();
}

bool DemoWorld::running() const {
    return sim_ && sim_->state() != QProcess::NotRunning;
}

QCoro::Task<void> DemoWorld::stop() {
    if (!running())
        co_return;
    // The world ends at the end of its input, or at once on the signal; it is looked at
    // now and then for a second, and killed if it is still there (QCoro's waits with a
    // time-out on a process end here in a crash once the process has ended). The world
    // may go meanwhile with what owns it.
    const QPointer<DemoWorld> self(this);
    sim_->closeWriteChannel();
    sim_->terminate();
    for (const bool kill : {false, true}) {
        if (kill)
            sim_->kill();
        for (int i = 0; i < 20; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self || !running())
                co_return;
        }
    }
}

QString DemoWorld::simProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("tirval-sim.exe");
#else
    const QString name = QStringLiteral("tirval-sim");
#endif
    for (const QString& candidate :
         {here.filePath(name), here.filePath(QStringLiteral("../sim/") + name)})
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    return QString();
}

void DemoWorld::start() {
    if (!dir_.isValid()) {
        fail(QStringLiteral("Не удалось создать папку демонстрации: ") + dir_.errorString());
        return;
    }
    serverPort_ = freePort(kFirstServerPort);
    if (serverPort_ == 0)
        serverPort_ = kFirstServerPort; // its server will say why it cannot listen
    const QString error = prepareFolder(dir_.path(), serverPort_);
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    const QString program = simProgram();
    if (program.isEmpty()) {
        fail(QStringLiteral("Виртуальный прибор tirval-sim не найден рядом с программой"));
        return;
    }
    sim_ = std::make_unique<QProcess>();
    sim_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(sim_.get(), &QProcess::readyReadStandardOutput, this, &DemoWorld::readPorts);
    connect(sim_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError) {
        if (!isReady())
            fail(QStringLiteral("Виртуальный прибор не запустился: ") + sim_->errorString());
    });
    connect(sim_.get(), &QProcess::finished, this, [this] {
        if (!isReady())
            fail(QStringLiteral("Виртуальный прибор завершился, не открыв порты"));
    });
    // The panel starts with the settings of its device file in the demo's folder: the
    // window reads over the cable what the folder says.
    sim_->start(program, {QStringLiteral("world"), QStringLiteral("--ftp-port"),
                          QString::number(serverPort_), QStringLiteral("--image"),
                          device_file::path(dir_.path(), kStartCode, kObject)});
}

void DemoWorld::fail(const QString& message) {
    if (!error_.isEmpty())
        return; // said once
    error_ = message;
    Q_EMIT settled();
}

void DemoWorld::readPorts() {
    while (sim_->canReadLine()) {
        const QString line = QString::fromUtf8(sim_->readLine()).trimmed();
        if (panelPort_.isEmpty()) {
            panelPort_ = line;
        } else if (modemPort_.isEmpty()) {
            modemPort_ = line;
            Q_EMIT settled();
        }
        // Later lines tell what the world did; the demo has no use for them.
    }
}

void DemoWorld::publish() const {
    qputenv("TIRVAL_HOME", QFile::encodeName(dir_.path()));
    const QString ports = panelPort_ + QStringLiteral("=[Демо] Прибор на кабеле:") + modemPort_ +
                          QStringLiteral("=[Демо] GSM-модем");
    qputenv("TIRVAL_PORTS", ports.toUtf8());
}

} // namespace demo
