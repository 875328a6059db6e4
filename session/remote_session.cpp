#include "session/remote_session.h"

#include "common/effects.h"
#include "common/ini_file.h"
#include "database/journal.h"
#include "exchange/firmware_image.h"
#include "gsm/modem_port.h"
#include "image/checks.h"
#include "image/image_codec.h"
#include "image/rules.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/settings_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using exchange::SessionKind;

// Suspends the session until finishWait() says how its wait ended.
struct RemoteSessions::Wait {
    RemoteSessions& s;
    bool await_ready() const noexcept { return s.stopped_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { s.waiter_ = h; }
    WaitEnd await_resume() const noexcept { return s.stopped_ ? WaitEnd::Stopped : s.waitEnd_; }
};

// A session under way, for the length of its coroutine: a cancel asked meanwhile ends
// its next wait, and none outlives it.
struct RemoteSessions::Running {
    RemoteSessions& s;
    explicit Running(RemoteSessions& sessions) : s(sessions) {
        if (s.running_++ == 0)
            s.cancelAsked_ = false;
    }
    ~Running() {
        if (--s.running_ == 0)
            s.cancelAsked_ = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

RemoteSessions::RemoteSessions(SettingsModel& model, Effects& effects, ExchangeServer& server,
                               ModemPort& modem, QObject* parent)
    : QObject(parent), model_(model), effects_(effects), server_(server), modem_(modem),
      session_(model, effects, server) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { finishWait(WaitEnd::TimedOut); });
    connect(&countdown_, &Countdown::cancelRequested, this, &RemoteSessions::cancel);
    connect(&session_, &ServerSession::transferEnded, this, &RemoteSessions::transferEnded);
}

RemoteSessions::~RemoteSessions() {
    stop();
    withdrawOffer();
}

QString RemoteSessions::smsFailedText() {
    return QStringLiteral("Ошибка посылки SMS");
}
QString RemoteSessions::timedOutText() {
    return QStringLiteral("Время ожидания истекло");
}
QString RemoteSessions::noFirmwareText() {
    return QStringLiteral("Выберите файл прошивки");
}
QString RemoteSessions::readDoneText(const QString& deviceFile) {
    return QStringLiteral("Чтение по GPRS завершено: %1").arg(QFileInfo(deviceFile).fileName());
}
QString RemoteSessions::writeDoneText() {
    return QStringLiteral("Запись по GPRS завершена");
}
QString RemoteSessions::updateDoneText() {
    return QStringLiteral("Обновление прошивки завершено");
}
QString RemoteSessions::updateQuestion(const Settings& s, const QString& hexFile) {
    return QStringLiteral("Обновить прошивку прибора (объект %1, код %2, SIM %3) из файла %4?")
        .arg(s.objNum)
        .arg(s.startCode)
        .arg(s.simCard, QFileInfo(hexFile).fileName());
}
QString RemoteSessions::noApnText() {
    return QStringLiteral("Не указан APN, программирование невозможно");
}
QString RemoteSessions::simCardErrorText() {
    return QStringLiteral("Ошибка в номере SIM-карты объекта");
}
QString RemoteSessions::readWaitText() {
    return QStringLiteral("Чтение параметров. Ожидание соединения...");
}
QString RemoteSessions::writeWaitText() {
    return QStringLiteral("Запись параметров. Ожидание соединения...");
}
QString RemoteSessions::flashWaitText() {
    return QStringLiteral("Запись программы во FLASH...");
}
QString RemoteSessions::eepromWaitText() {
    return QStringLiteral("Запись параметров в EEPROM...");
}
QString RemoteSessions::awaitedText(const QString& waitText, const QString& sim) {
    // The wait's own text up to its first full stop names the session or its phase.
    const qsizetype stop = waitText.indexOf(QLatin1Char('.'));
    return QStringLiteral("%1. Ожидание панели %2").arg(waitText.left(stop), sim);
}

bool RemoteSessions::preCheck(const Call& call) {
    const QString& address = call.address;
    const Settings& s = model_.settings();
    auto refuse = [this](const QString& text, const char* control) {
        present(Outcome::refusal(text, QString::fromLatin1(control)), effects_);
        return false;
    };
    if (call.requireApn && s.apn.isEmpty())
        return refuse(noApnText(), "APN");
    if (!modem_.isOpen())
        return refuse(QStringLiteral("Не открыт порт модема"), "Port_M");
    if (s.simCard.isEmpty() || !rules::isValidPhone(s.simCard))
        return refuse(simCardErrorText(), "SimCard");
    if (address.isEmpty() || !rules::isValidAddress(address))
        return refuse(QStringLiteral("Некорректный IP-адрес программатора"), "IP_Remote");
    return true;
}

void RemoteSessions::saveProgrammerAddress(const QString& address) {
    const QString path = QDir(model_.programFolder()).filePath(QStringLiteral("MyIPAddr.ini"));
    if (!ini::writeString(path, QStringLiteral("IP"), QStringLiteral("MyIPAddress"), address))
        effects_.error(QStringLiteral("Не удалось сохранить адрес программатора в файл %1")
                           .arg(QDir::toNativeSeparators(path)));
}

QCoro::Task<bool> RemoteSessions::sendSessionSms(SessionKind kind, const QString& address) {
    expect(kind);
    const PortGate::Entry pass = co_await modem_.enter();
    if (!pass.entered()) {
        effects_.info(ModemPort::busyText());
        co_return false;
    }
    // Named, not temporaries: every argument of a co_await expression lives in a local.
    const QString text = exchange::sessionLetter(kind) + address;
    const QString sim = model_.settings().simCard;
    const QString country = model_.settings().country;
    // Offered as the SMS goes: a panel may call before the modem has confirmed it.
    if (!offerFiles(kind))
        co_return false;
    const Outcome sent = co_await modem_.sendSms(text, sim, country);
    present(sent, effects_, Outcome::Lines::WithReason);
    if (!sent.done())
        withdrawOffer();
    co_return sent.done();
}

bool RemoteSessions::offerFiles(SessionKind kind) {
    withdrawOffer();
    if (kind != SessionKind::Write && kind != SessionKind::Firmware)
        return true;
    const Settings& s = model_.settings();
    exchange::Offer o;
    o.files = exchange::servedFiles(model_.programFolder(), s.startCode, s.objNum);
    if (kind == SessionKind::Write)
        o.files.firmware.clear();
    QString why;
    offer_ = server_.offer(o, &why);
    if (offer_ == 0)
        effects_.error(why);
    return offer_ != 0;
}

void RemoteSessions::withdrawOffer() {
    if (offer_ != 0)
        server_.withdraw(std::exchange(offer_, 0));
}

QCoro::Task<RemoteSessions::WaitEnd> RemoteSessions::waitForTransfer(QString text, int limitMs,
                                                                     int phase) {
    if (!text.isEmpty())
        effects_.info(text);
    // A panel quicker than the modem's answer to the SMS has already done it.
    if (phase > 0 && session_.kind() != SessionKind::None && donePhases_ >= phase)
        co_return WaitEnd::Done;
    waitText_ = text;
    waitPhase_ = phase;
    waitEnd_ = WaitEnd::Stopped;
    limit_.start(limitMs);
    if (phase > 0)
        countdown_.start(awaitedText(text, model_.settings().simCard), limitMs);
    // A cancel asked before the wait (or as it was shown) ends it here.
    if (std::exchange(cancelAsked_, false)) {
        limit_.stop();
        countdown_.finish();
        co_return WaitEnd::Cancelled;
    }
    co_return co_await Wait{*this};
}

QCoro::Task<> RemoteSessions::pause(int ms) {
    const QString noText;
    co_await waitForTransfer(noText, ms, 0);
}

void RemoteSessions::expect(SessionKind kind) {
    session_.setKind(kind);
    donePhases_ = 0;
    installed_.clear();
}

void RemoteSessions::transferEnded(const exchange::ConnectionEnd& end, const QString& installed) {
    if (session_.kind() == SessionKind::None)
        return;
    // A write's or an update's transfer is a fetch of its own offer.
    const bool ours = session_.kind() == SessionKind::Read || end.offer == offer_;
    if (!ours || !exchange::completesTransfer(session_.kind(), end, donePhases_ + 1)) {
        // Someone else's connection (a scan, a wrong login): the wait goes on and says so.
        if (waiter_)
            effects_.info(waitText_);
        return;
    }
    ++donePhases_;
    installed_ = installed;
    if (!waiter_ || waitPhase_ == 0 || donePhases_ < waitPhase_)
        return;
    // The server is still inside the connection's end: the session goes on after it.
    limit_.stop();
    QMetaObject::invokeMethod(
        this, [this] { finishWait(WaitEnd::Done); }, Qt::QueuedConnection);
}

void RemoteSessions::finishWait(WaitEnd how) {
    if (!waiter_)
        return;
    limit_.stop();
    countdown_.finish(how == WaitEnd::Done);
    waitEnd_ = how;
    std::exchange(waiter_, {}).resume();
}

void RemoteSessions::stop() {
    stopped_ = true;
    finishWait(WaitEnd::Stopped);
}

void RemoteSessions::cancel() {
    if (running_ == 0)
        return;
    // A wait whose limit no longer runs has its transfer done: it ends as done.
    if (waiter_ && limit_.isActive())
        finishWait(WaitEnd::Cancelled);
    else if (!waiter_)
        cancelAsked_ = true;
}

void RemoteSessions::endWith(RemoteOutcome& o, RemoteOutcome::Kind kind, const QString& line) {
    o.setKind(kind);
    o.info = line;
    present(o, effects_);
}

void RemoteSessions::endUnfinished(RemoteOutcome& o, WaitEnd how) {
    if (how == WaitEnd::Stopped) {
        o.setKind(RemoteOutcome::Kind::Stopped);
        return;
    }
    o.setKind(how == WaitEnd::Cancelled ? RemoteOutcome::Kind::Cancelled
                                        : RemoteOutcome::Kind::TimedOut);
    o.info = how == WaitEnd::Cancelled ? Countdown::cancelledText() : timedOutText();
    if (!stopped_)
        present(o, effects_);
}

QCoro::Task<> RemoteSessions::restartServer(bool pauseFirst) {
    const quint16 port = server_.port();
    const QHostAddress address = server_.listenAddress();
    server_.deactivate();
    if (pauseFirst)
        co_await pause(timing_.restartPauseMs);
    if (stopped_)
        co_return;
    const QString refusal = server_.activate(port, address);
    if (!refusal.isEmpty())
        effects_.error(refusal);
}

QCoro::Task<RemoteOutcome> RemoteSessions::read(Call call) {
    RemoteOutcome o;
    if (stopped_ || !preCheck(call))
        co_return o;
    const Running running(*this);
    saveProgrammerAddress(call.address);
    const bool sent = co_await sendSessionSms(SessionKind::Read, call.address);
    if (!sent) {
        endWith(o, RemoteOutcome::Kind::SmsFailed, smsFailedText());
        co_return o;
    }
    const QString waitText = readWaitText();
    const WaitEnd end = co_await waitForTransfer(waitText, timing_.readMs, 1);
    switch (end) {
    case WaitEnd::Stopped:
        o.setKind(RemoteOutcome::Kind::Stopped);
        co_return o;
    case WaitEnd::Done:
        // The upload has been checked and installed, and the server's log said so.
        o.deviceFile = installed_;
        endWith(o, RemoteOutcome::Kind::Done, readDoneText(installed_));
        co_return o;
    case WaitEnd::TimedOut:
    case WaitEnd::Cancelled:
        break;
    }
    // A panel that hangs half-way is dropped; the server listens again, after a pause
    // when the wait ran out (the user who ended it waits no longer), unless it ends
    // with this session.
    if (serverOutlivesSessions_)
        co_await restartServer(end == WaitEnd::TimedOut);
    else
        server_.deactivate();
    endUnfinished(o, end);
    co_return o;
}

settings_write::Road RemoteSessions::gprsRoad(RemoteOutcome& o, const Call& call) {
    settings_write::Road road;
    road.kind = settings_write::Road::Kind::Gprs;
    road.context = {true, call.panelPortOpen};
    road.saved = [this, &o](const QString& path) {
        // The panel fetches this file as "Prog.dat".
        o.deviceFile = path;
        Q_EMIT deviceFileSaved(path);
    };
    return road;
}

QCoro::Task<> RemoteSessions::writeOverGprs(RemoteOutcome& o, settings_write::Road road) {
    const std::function<void(const Outcome&)> show; // the sessions say their own lines
    const settings_write::Written written =
        co_await settings_write::write(model_, effects_, std::move(road), show);
    if (!written.refusal.isEmpty())
        o.error = written.refusal;
}

QCoro::Task<RemoteOutcome> RemoteSessions::write(Call call) {
    RemoteOutcome o;
    if (stopped_ || !preCheck(call))
        co_return o;
    const Running running(*this);
    saveProgrammerAddress(call.address);
    settings_write::Road road = gprsRoad(o, call);
    road.fetch = [this, &o, address = call.address] { return fetchWritten(o, address); };
    co_await writeOverGprs(o, std::move(road));
    co_return o;
}

QCoro::Task<Outcome> RemoteSessions::fetchWritten(RemoteOutcome& o, QString address) {
    const bool sent = co_await sendSessionSms(SessionKind::Write, address);
    if (!sent) {
        // The device file stays: it is what the window holds for this panel. Its
        // journal tells that the panel never heard of it.
        endWith(o, RemoteOutcome::Kind::SmsFailed, smsFailedText());
    } else {
        const QString waitText = writeWaitText();
        const WaitEnd end = co_await waitForTransfer(waitText, timing_.writeMs, 1);
        withdrawOffer();
        if (end == WaitEnd::Done)
            endWith(o, RemoteOutcome::Kind::Done, writeDoneText());
        else
            endUnfinished(o, end);
    }
    // The write keeps it as the transfer's outcome, and its journal keeps its text.
    co_return o;
}

QCoro::Task<RemoteSessions::WaitEnd> RemoteSessions::awaitPhases() {
    for (const int phase : {1, 2}) {
        const QString text = phase == 1 ? flashWaitText() : eepromWaitText();
        const WaitEnd end = co_await waitForTransfer(text, timing_.phaseMs, phase);
        if (end != WaitEnd::Done)
            co_return end;
    }
    co_return WaitEnd::Done;
}

QCoro::Task<RemoteOutcome> RemoteSessions::updateFirmware(Call call) {
    RemoteOutcome o;
    if (stopped_ || !preCheck(call))
        co_return o;
    const Running running(*this);
    // The settings write's steps: the checks, the device file, the journal; the firmware
    // is the panel's to fetch first.
    settings_write::Road road = gprsRoad(o, call);
    road.journalRoad = journal::firmwareRoad();
    road.ready = [this, &o, &call] { return readyForFirmware(o, call); };
    road.fetch = [this, &o, &call] { return fetchFirmware(o, call); };
    co_await writeOverGprs(o, std::move(road));
    co_return o;
}

QCoro::Task<bool> RemoteSessions::readyForFirmware(RemoteOutcome& o, const Call& call) {
    saveProgrammerAddress(call.address);
    if (call.hexFile.isEmpty()) {
        endWith(o, RemoteOutcome::Kind::NoFirmware, noFirmwareText());
        co_return false;
    }
    if (call.confirmUpdate) {
        const QString question = updateQuestion(model_.settings(), call.hexFile);
        const bool yes = co_await effects_.ask(question);
        if (!yes)
            co_return false;
    }
    useFirmwareLayout(model_);
    co_return true;
}

void RemoteSessions::useFirmwareLayout(SettingsModel& model) {
    // The new firmware reads the settings in the layout of revision 1, from now on.
    model.data().layoutRevision = 1;
    model.data().version = image::versionText(kProgrammerVersion, 1);
}

QCoro::Task<Outcome> RemoteSessions::fetchFirmware(RemoteOutcome& o, const Call& call) {
    co_await sendFirmware(o, call);
    // The journal keeps a wrong checksum's text, which the session leaves to its front.
    Outcome ended = o;
    if (ended.summary().isEmpty())
        ended.info = o.detail;
    co_return ended;
}

QCoro::Task<> RemoteSessions::sendFirmware(RemoteOutcome& o, const Call& call) {
    const QString image = exchange::firmwareFile(model_.programFolder());
    const firmware::Conversion built = firmware::buildFirmwareFile(call.hexFile, image);
    if (!built.ok()) {
        if (built.result == firmware::Conversion::Result::ChecksumError) {
            o.setKind(RemoteOutcome::Kind::ChecksumError);
            o.detail = built.message;
        } else {
            o.setKind(RemoteOutcome::Kind::BadFirmware);
            o.error = built.message;
            present(o, effects_);
        }
        co_return;
    }
    const bool sent = co_await sendSessionSms(SessionKind::Firmware, call.address);
    if (!sent) {
        QFile::remove(image);
        endWith(o, RemoteOutcome::Kind::SmsFailed, smsFailedText());
        co_return;
    }
    const WaitEnd end = co_await awaitPhases();
    withdrawOffer();
    if (end != WaitEnd::Done) {
        // The image stays until the next update replaces it; a stop has no end to tell.
        endUnfinished(o, end);
        co_return;
    }
    QFile::remove(image);
    endWith(o, RemoteOutcome::Kind::Done, updateDoneText());
}
