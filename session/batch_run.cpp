#include "session/batch_run.h"

#include "common/effects.h"
#include "common/later.h"
#include "database/journal.h"
#include "exchange/firmware_image.h"
#include "exchange/upload_install.h"
#include "gsm/modem_port.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_input.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/remote_session.h"
#include "session/settings_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <set>

namespace batch {

namespace {

const QString kBatchFile = QStringLiteral("batch.json");
constexpr int kFormat = 1;
// A modem that failed this many sends in a row sends no more in this run.
constexpr int kBenchAfter = 3;
// The share of failures is judged once this many rows have ended (or all have).
constexpr int kFailureSample = 10;
// The longest pause before a row is tried again, in seconds.
constexpr double kLongestBackOff = 600;

QString actionLetter(Action a) {
    return a == Action::Read    ? QStringLiteral("R")
           : a == Action::Write ? QStringLiteral("W")
                                : QStringLiteral("P");
}

std::optional<Action> actionFromLetter(const QString& l) {
    if (l == QLatin1String("R"))
        return Action::Read;
    if (l == QLatin1String("W"))
        return Action::Write;
    if (l == QLatin1String("P"))
        return Action::Update;
    return std::nullopt;
}

QJsonObject rowToJson(const PlanRow& r) {
    QJsonObject o;
    o[QStringLiteral("row")] = r.number;
    o[QStringLiteral("action")] = actionLetter(r.action);
    o[QStringLiteral("sim")] = r.sim;
    o[QStringLiteral("object")] = r.object;
    o[QStringLiteral("start_code")] = r.startCode;
    o[QStringLiteral("settings")] = r.settingsFile;
    o[QStringLiteral("firmware")] = r.firmwareFile;
    o[QStringLiteral("source")] = r.source;
    return o;
}

std::optional<PlanRow> rowFromJson(const QJsonObject& o) {
    PlanRow r;
    r.number = o.value(QStringLiteral("row")).toInt();
    const auto action = actionFromLetter(o.value(QStringLiteral("action")).toString());
    if (r.number <= 0 || !action)
        return std::nullopt;
    r.action = *action;
    r.sim = o.value(QStringLiteral("sim")).toString();
    r.object = o.value(QStringLiteral("object")).toInt(-1);
    r.startCode = o.value(QStringLiteral("start_code")).toInt(-1);
    r.settingsFile = o.value(QStringLiteral("settings")).toString();
    r.firmwareFile = o.value(QStringLiteral("firmware")).toString();
    r.source = o.value(QStringLiteral("source")).toString();
    r.readable = true;
    return r;
}

QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("Файл %1 не записан: %2")
            .arg(QDir::toNativeSeparators(path), f.errorString());
    return QString();
}

// What a session would have shown: its boxes and lines kept as the row's outcome, every
// question answered Yes (the plan's checks have asked them all before the first SMS).
class RowEffects : public Effects {
public:
    void info(const QString& text) override {
        if (!text.isEmpty())
            lastInfo = text;
    }
    void box(Box kind, const QString& text, Closed closed) override {
        if (kind == Box::Error)
            lastError = text;
        if (closed)
            closed(true);
    }
    QString lastInfo;
    QString lastError;
};

// The identity an upload gives itself.
struct Identity {
    int object = -1;
    int startCode = -1;
    QString sim;
    QByteArray firstLine;
};

std::optional<Identity> identityOf(const QString& upload, const QString& programFolder) {
    const device_file::ReadResult read = device_file::readFirstLine(upload);
    if (!read.ok())
        return std::nullopt;
    SettingsModel trial(programFolder);
    if (!image::decodeInto(trial, read.firstLine).isEmpty())
        return std::nullopt;
    const Settings& s = trial.settings();
    return Identity{s.objNum, s.startCode, s.simCard, read.firstLine};
}

QString digits(const QString& phone) {
    QString d;
    for (const QChar c : phone)
        if (c.isDigit())
            d += c;
    return d.right(10);
}

} // namespace

// ---------------------------------------------------------------------------------------
QJsonObject RunSettings::toJson() const {
    QJsonObject o;
    o[QStringLiteral("program_folder")] = programFolder;
    o[QStringLiteral("modems")] = QJsonArray::fromStringList(modems);
    QJsonArray cbs;
    for (const Callback& c : callbacks)
        cbs.append(QJsonObject{{QStringLiteral("address"), c.address},
                               {QStringLiteral("local"), c.local}});
    o[QStringLiteral("callbacks")] = cbs;
    o[QStringLiteral("country")] = country;
    o[QStringLiteral("port")] = serverPort;
    o[QStringLiteral("read_wait")] = readWait;
    o[QStringLiteral("write_wait")] = writeWait;
    o[QStringLiteral("phase_wait")] = phaseWait;
    o[QStringLiteral("hold")] = hold;
    o[QStringLiteral("sms_per_minute")] = smsPerMinute;
    o[QStringLiteral("attempts")] = attempts;
    o[QStringLiteral("max_failures")] = maxFailures;
    o[QStringLiteral("canary")] = canary;
    o[QStringLiteral("verify")] = verify;
    o[QStringLiteral("modem_time_scale")] = modemTimeScale;
    return o;
}

RunSettings RunSettings::fromJson(const QJsonObject& o) {
    RunSettings s;
    s.programFolder = o.value(QStringLiteral("program_folder")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("modems")).toArray())
        s.modems.append(v.toString());
    for (const QJsonValue& v : o.value(QStringLiteral("callbacks")).toArray())
        s.callbacks.append(
            {v[QStringLiteral("address")].toString(), v[QStringLiteral("local")].toString()});
    s.country = o.value(QStringLiteral("country")).toString(s.country);
    s.serverPort = o.value(QStringLiteral("port")).toInt(s.serverPort);
    s.readWait = o.value(QStringLiteral("read_wait")).toDouble(s.readWait);
    s.writeWait = o.value(QStringLiteral("write_wait")).toDouble(s.writeWait);
    s.phaseWait = o.value(QStringLiteral("phase_wait")).toDouble(s.phaseWait);
    s.hold = o.value(QStringLiteral("hold")).toDouble(s.hold);
    s.smsPerMinute = o.value(QStringLiteral("sms_per_minute")).toInt(s.smsPerMinute);
    s.attempts = o.value(QStringLiteral("attempts")).toInt(s.attempts);
    s.maxFailures = o.value(QStringLiteral("max_failures")).toDouble(s.maxFailures);
    s.canary = o.value(QStringLiteral("canary")).toInt(s.canary);
    s.verify = o.value(QStringLiteral("verify")).toBool(s.verify);
    s.modemTimeScale = o.value(QStringLiteral("modem_time_scale")).toDouble(s.modemTimeScale);
    return s;
}

int Counts::ended() const {
    int n = 0;
    for (const auto& [state, count] : byState)
        if (isEnd(state))
            n += count;
    return n;
}

QString Counts::text() const {
    const int waiting = of(State::Waiting) + of(State::Retry);
    const int inFlight = of(State::Sent) + of(State::Transfer);
    QString t = QStringLiteral("готово %1, ждут очереди %2, ждут связи %3, ошибок %4")
                    .arg(of(State::Done))
                    .arg(waiting)
                    .arg(inFlight)
                    .arg(of(State::Failed));
    if (of(State::Contested) > 0)
        t += QStringLiteral(", спорных %1").arg(of(State::Contested));
    if (of(State::Refused) > 0)
        t += QStringLiteral(", отклонено %1").arg(of(State::Refused));
    return t + QStringLiteral(" из %1").arg(total);
}

// ---------------------------------------------------------------------------------------
struct BatchRun::Impl {
    using Clock = std::chrono::steady_clock;
    enum class End { Done, TimedOut, Contested, Stopped };

    struct Modem {
        QString name;
        ModemPort* port = nullptr;
        std::unique_ptr<ModemPort> own;
        bool busy = false;
        bool benched = false;
        int failuresInRow = 0;
        std::deque<Clock::time_point> sent; // the sends of the last minute
        int sentInRun = 0;
    };
    // What a row needs while the run goes: its plan, and its wait while one runs.
    struct Live {
        PlanRow plan;
        bool queued = false;         // waits for its SMS (Waiting or Retry)
        bool canary = false;         // one of the first stage's rows
        bool resumed = false;        // its wait was under way when the batch stopped
        qint64 resumeMs = 0;         // what was left of that wait
        bool verifying = false;      // written; a read will compare what the panel holds
        Clock::time_point notBefore; // a retry's pause, a resumed row's unsure wait
        QDateTime retryAt;
        exchange::OfferId offer = 0;
        int phases = 0; // the fetches of its offer done
        int phasesNeeded = 1;
        bool contested = false;
        QString installed;             // a read's device file
        QString place;                 // the address its write holds
        std::function<void(End)> wake; // its wait, while one runs
        bool answered = false;         // its panel's upload came during this wait
        std::unique_ptr<QTimer> limit;
        QByteArray writtenLine;  // verify: the first line the panel was given
        Clock::time_point smsAt; // when its attempt's SMS went
    };

    BatchRun& q;
    ExchangeServer& server;
    ModemPort* shared;
    Journal journal;
    std::vector<Modem> modems;
    std::vector<Live> live;
    std::map<exchange::OfferId, int> byOffer;
    std::multimap<std::pair<int, int>, int> readsInFlight; // (start code, object) -> index
    std::set<QString> busyPlaces;
    std::set<QString> lingering; // places whose fetched offer stays until its panel is past
    std::map<QString, Clock::time_point> heldPlaces;
    std::size_t nextModem = 0;
    std::size_t nextCallback = 0;
    int inFlight = 0;
    int launched = 0; // rows given their first SMS in this run (the first stage counts them)
    bool canaryPassed = false;
    QTimer pumpTimer;
    std::function<void()> runEnded;
    QList<QMetaObject::Connection> connections;
    std::unique_ptr<SettingsModel> scratch; // what uploads are installed through
    std::map<State, int> tally;             // the rows in each state, kept as they change

    Impl(BatchRun& run, ExchangeServer& s, ModemPort* m) : q(run), server(s), shared(m) {
        pumpTimer.setSingleShot(true);
        QObject::connect(&pumpTimer, &QTimer::timeout, &q, [this] { pump(); });
    }

    const RunSettings& cfg() const { return q.settings_; }

    // -- The rows' states -----------------------------------------------------------------
    void change(int i, State s, const QString& outcome = QString()) {
        RowState& r = q.rows_[i];
        --tally[r.state];
        ++tally[s];
        r.state = s;
        if (!outcome.isEmpty())
            r.outcome = outcome;
        if (isEnd(s) || s == State::Retry)
            r.ended = QDateTime::currentDateTime();
        const QString why = journal.append(r);
        if (!why.isEmpty())
            Q_EMIT q.line(why);
        Q_EMIT q.rowChanged(i);
        Q_EMIT q.line(changeLine(r));
    }

    double waitOf(Action a) const {
        return a == Action::Read    ? cfg().readWait
               : a == Action::Write ? cfg().writeWait
                                    : 2 * cfg().phaseWait;
    }

    // -- Modems ---------------------------------------------------------------------------
    std::chrono::milliseconds interval() const {
        return std::chrono::milliseconds(60'000 / std::max(1, cfg().smsPerMinute));
    }
    // When modem m may send next: never more than N in a minute, and (but for the first
    // two) never two closer than 60/N seconds.
    Clock::time_point nextSend(Modem& m, Clock::time_point now) const {
        while (!m.sent.empty() && m.sent.front() <= now - std::chrono::minutes(1))
            m.sent.pop_front();
        Clock::time_point t = now;
        if (m.sentInRun >= 2 && !m.sent.empty())
            t = std::max(t, m.sent.back() + interval());
        if (int(m.sent.size()) >= std::max(1, cfg().smsPerMinute))
            t = std::max(t, m.sent[m.sent.size() - std::max(1, cfg().smsPerMinute)] +
                                std::chrono::minutes(1) + std::chrono::milliseconds(1));
        return t;
    }

    QCoro::Task<bool> openModems() {
        modems.clear();
        for (const QString& name : cfg().modems) {
            Modem m;
            m.name = name;
            if (shared && shared->isOpen() && shared->portName() == name) {
                m.port = shared;
            } else {
                m.own = std::make_unique<ModemPort>();
                m.own->setTimeScale(cfg().modemTimeScale);
                m.port = m.own.get();
                const Outcome opened = co_await m.own->choose(name);
                if (!opened.done()) {
                    Q_EMIT q.line(QStringLiteral("Модем %1: %2").arg(name, opened.summary()));
                    m.benched = true;
                }
            }
            modems.push_back(std::move(m));
        }
        co_return std::any_of(modems.begin(), modems.end(),
                              [](const Modem& m) { return !m.benched; });
    }

    // The SMS of a row through modem m; the modem's count and bench kept.
    QCoro::Task<bool> send(int mi, QString text, QString sim) {
        Modem& m = modems[mi];
        const PortGate::Entry pass = co_await m.port->enter();
        bool ok = false;
        if (pass.entered()) {
            const QString country = cfg().country;
            const Outcome sent = co_await m.port->sendSms(text, sim, country);
            ok = sent.done();
            if (!ok && !sent.summary().isEmpty())
                Q_EMIT q.line(QStringLiteral("Модем %1: %2").arg(m.name, sent.summary()));
        } else {
            Q_EMIT q.line(QStringLiteral("Модем %1: %2").arg(m.name, ModemPort::busyText()));
        }
        Modem& after = modems[mi];
        after.busy = false;
        // A port that another exchange holds (the window's status request) has not failed.
        if (pass.entered())
            after.failuresInRow = ok ? 0 : after.failuresInRow + 1;
        if (after.failuresInRow >= kBenchAfter && !after.benched) {
            after.benched = true;
            Q_EMIT q.line(QStringLiteral("Модем %1 отключён от пакета: %2 ошибки посылки подряд")
                              .arg(after.name)
                              .arg(kBenchAfter));
        }
        later([this] { pump(); });
        co_return ok;
    }

    void later(std::function<void()> f) {
        QMetaObject::invokeMethod(&q, std::move(f), Qt::QueuedConnection);
    }

    // -- The server's ends ----------------------------------------------------------------
    void connect() {
        connections.append(
            QObject::connect(&server, &ExchangeServer::transferEnded, &q,
                             [this](const exchange::ConnectionEnd& e) { connectionEnded(e); }));
        connections.append(QObject::connect(
            &server, &ExchangeServer::offerContested, &q, [this](exchange::OfferId id) {
                const auto it = byOffer.find(id);
                if (it == byOffer.end())
                    return;
                Live& l = live[it->second];
                l.contested = true;
                if (l.wake)
                    later([this, i = it->second] { wakeRow(i, End::Contested); });
                else if (q.rows_[it->second].state == State::Done)
                    // Its file went to whoever came first, and its panel (or another
                    // party) came after: which of them took it is not known.
                    change(it->second, State::Contested, contestedAfterText(l.place));
            }));
        connections.append(QObject::connect(
            &server, &ExchangeServer::offerClaimed, &q, [this](exchange::OfferId id) {
                const auto it = byOffer.find(id);
                if (it != byOffer.end() && q.rows_[it->second].state == State::Sent)
                    change(it->second, State::Transfer);
            }));
    }
    void disconnect() {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
        connections.clear();
    }

    void connectionEnded(const exchange::ConnectionEnd& end) {
        if (end.offer != 0) {
            const auto it = byOffer.find(end.offer);
            if (it == byOffer.end())
                return;
            const int i = it->second;
            Live& l = live[i];
            const exchange::SessionKind kind = l.plan.action == Action::Update
                                                   ? exchange::SessionKind::Firmware
                                                   : exchange::SessionKind::Write;
            if (!exchange::completesTransfer(kind, end, l.phases + 1))
                return;
            ++l.phases;
            q.rows_[i].peer = end.peer;
            if (l.phases >= l.phasesNeeded && l.wake)
                later([this, i] { wakeRow(i, End::Done); });
            return;
        }
        if (end.stored && !end.upload.isEmpty())
            uploaded(end);
    }

    // An upload is installed for the read that waits for its panel, else kept apart.
    void uploaded(const exchange::ConnectionEnd& end) {
        const std::optional<Identity> id = identityOf(end.upload, cfg().programFolder);
        int row = -1;
        if (id) {
            auto [from, to] = readsInFlight.equal_range({id->startCode, id->object});
            for (auto it = from; it != to; ++it) {
                const Live& l = live[it->second];
                if (l.wake && !l.answered && digits(l.plan.sim) == digits(id->sim)) {
                    row = it->second;
                    break;
                }
            }
        }
        // A panel whose source address the plan names must name itself.
        if (row < 0) {
            for (auto it = readsInFlight.begin(); it != readsInFlight.end(); ++it) {
                Live& l = live[it->second];
                if (l.wake && !l.plan.source.isEmpty() && l.plan.source == end.peer) {
                    keepApart(end.upload, id);
                    l.contested = true;
                    later([this, i = it->second] { wakeRow(i, End::Contested); });
                    return;
                }
            }
            keepApart(end.upload, id);
            return;
        }
        Live& l = live[row];
        l.answered = true; // a second upload of the panel is not installed over this one
        q.rows_[row].peer = end.peer;
        if (l.verifying) {
            l.installed = id->firstLine == l.writtenLine ? q.rows_[row].deviceFile : QString();
            if (l.installed.isEmpty())
                keepApart(end.upload, id);
        } else {
            RowEffects effects;
            const exchange::InstallResult r =
                exchange::acceptUploadedSettings(end.upload, *scratch, effects);
            l.installed = r.kind == exchange::InstallResult::Kind::Installed ? r.target : QString();
            if (l.installed.isEmpty())
                q.rows_[row].outcome = r.message;
        }
        later([this, row] { wakeRow(row, End::Done); });
    }

    void keepApart(const QString& upload, const std::optional<Identity>& id) {
        const QString dir = QDir(q.folder_).filePath(QStringLiteral("unclaimed"));
        QDir().mkpath(dir);
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        const QString name = id ? QStringLiteral("%1_%2_%3.dev")
                                      .arg(stamp)
                                      .arg(id->startCode)
                                      .arg(id->object, 5, 10, QLatin1Char('0'))
                                : QStringLiteral("%1_unknown.dev").arg(stamp);
        const QString path = QDir(dir).filePath(name);
        QFile::copy(upload, path);
        q.unclaimed_.append(path);
        Q_EMIT q.line(QStringLiteral("Принятый файл не относится ни к одной строке пакета: %1")
                          .arg(QDir::toNativeSeparators(path)));
    }

    // -- Waits ----------------------------------------------------------------------------
    void wakeRow(int i, End how) {
        Live& l = live[i];
        if (!l.wake)
            return;
        // The time-out may be what calls: its timer goes once its signal has returned.
        if (l.limit) {
            l.limit->stop();
            l.limit.release()->deleteLater();
        }
        std::exchange(l.wake, {})(how);
    }

    Later<End> waitFor(int i, double seconds) {
        return Later<End>([this, i, seconds](std::function<void(End)> done) {
            Live& l = live[i];
            l.answered = false;
            l.wake = std::move(done);
            l.limit = std::make_unique<QTimer>();
            l.limit->setSingleShot(true);
            QObject::connect(l.limit.get(), &QTimer::timeout, &q,
                             [this, i] { wakeRow(i, End::TimedOut); });
            l.limit->start(std::max(1, int(std::lround(seconds * 1000))));
        });
    }

    // -- One attempt ----------------------------------------------------------------------
    const Callback& callbackAt(std::size_t k) const { return cfg().callbacks[int(k)]; }

    QString placeOf(const Live& l, const Callback& cb) const {
        return l.plan.source.isEmpty() ? cb.localOrAddress() : QStringLiteral("@") + l.plan.source;
    }

    // The row's attempt ended without being done: it is tried again after a pause, or
    // it has failed.
    void failed(int i, const QString& outcome, bool retry = true) {
        RowState& r = q.rows_[i];
        Live& l = live[i];
        l.verifying = false;
        if (retry && r.attempts < std::max(1, cfg().attempts) && !q.stopAsked_) {
            const double pause =
                std::min(kLongestBackOff, waitOf(l.plan.action) / 2 * std::pow(2, r.attempts - 1));
            l.notBefore = Clock::now() + std::chrono::milliseconds(qint64(pause * 1000));
            l.retryAt = QDateTime::currentDateTime().addMSecs(qint64(pause * 1000));
            l.queued = true;
            change(i, State::Retry, outcome);
            return;
        }
        change(i, State::Failed, outcome);
    }

    // Marks the attempt's start: one more try, its modem and address, on disk before the SMS.
    void begin(int i, const Modem& m, const Callback& cb) {
        RowState& r = q.rows_[i];
        ++r.attempts;
        r.modem = m.name;
        r.callback = cb.address;
        r.peer.clear();
        r.outcome.clear();
        r.started = QDateTime::currentDateTime();
        r.ended = QDateTime();
        live[i].retryAt = QDateTime();
        live[i].smsAt = Clock::now();
        change(i, State::Sent);
    }

    QCoro::Task<> readAttempt(int i, int mi, Callback cb) {
        ++inFlight;
        Live& l0 = live[i];
        l0.installed.clear();
        l0.contested = false;
        begin(i, modems[mi], cb);
        const auto key = std::make_pair(l0.plan.startCode, l0.plan.object);
        const auto slot = readsInFlight.emplace(key, i);
        const QString text = exchange::sessionLetter(exchange::SessionKind::Read) + cb.address;
        const QString sim = l0.plan.sim;
        const bool sent = co_await send(mi, text, sim);
        End end = End::TimedOut;
        if (sent)
            end = co_await waitFor(i, cfg().readWait);
        readsInFlight.erase(slot);
        Live& l = live[i];
        const bool verifying = l.verifying;
        if (!sent) {
            failed(i, RemoteSessions::smsFailedText());
        } else if (end == End::Contested) {
            change(i, State::Contested,
                   QStringLiteral("Принят файл другого прибора с адреса %1").arg(l.plan.source));
        } else if (end == End::Done && !l.installed.isEmpty()) {
            q.rows_[i].deviceFile = l.installed;
            l.verifying = false;
            change(i, State::Done,
                   verifying
                       ? QStringLiteral("%1; проверка совпала").arg(RemoteSessions::writeDoneText())
                       : RemoteSessions::readDoneText(l.installed));
        } else if (end == End::Done) {
            failed(i,
                   verifying ? QStringLiteral("Проверка: прибор хранит не то, что записано")
                             : q.rows_[i].outcome,
                   !verifying);
        } else {
            failed(i, RemoteSessions::timedOutText());
        }
        finishAttempt();
    }

    QCoro::Task<> writeAttempt(int i, int mi, Callback cb) {
        ++inFlight;
        Live& l0 = live[i];
        l0.phases = 0;
        l0.contested = false;
        l0.phasesNeeded = l0.plan.action == Action::Update ? 2 : 1;
        l0.place = placeOf(l0, cb);
        busyPlaces.insert(l0.place);
        const PlanRow plan = l0.plan;
        SettingsModel model(cfg().programFolder);
        const QString refusal = settings_input::loadSettingsFile(plan.settingsFile, model);
        if (!refusal.isEmpty()) {
            modems[mi].busy = false;
            busyPlaces.erase(l0.place);
            change(i, State::Refused, refusal);
            finishAttempt();
            co_return;
        }
        model.data().simCard = plan.sim;
        model.data().country = cfg().country;
        if (plan.action == Action::Update)
            RemoteSessions::useFirmwareLayout(model);
        model.notifyChanged();
        const std::optional<Settings> previous = journal::previousSettings(
            cfg().programFolder, model.settings().startCode, model.settings().objNum);

        RowEffects effects;
        Outcome fetched;
        bool sentSms = false;
        settings_write::Road road;
        road.kind = settings_write::Road::Kind::Gprs;
        road.context = {true, false};
        road.journalRoad = journal::batchRoad();
        road.saved = [this, i](const QString& path) { q.rows_[i].deviceFile = path; };
        road.fetch = [this, i, mi, cb, &model, &fetched, &sentSms]() -> QCoro::Task<Outcome> {
            fetched = co_await fetch(i, mi, cb, model, sentSms);
            co_return fetched;
        };
        const std::function<void(const Outcome&)> show;
        const settings_write::Written w =
            co_await settings_write::write(model, effects, std::move(road), show);

        Live& l = live[i];
        busyPlaces.erase(l.place);
        if (!w.sent) {
            // Refused before any SMS: by its checks, its image or its device file.
            modems[mi].busy = false;
            change(i, State::Refused,
                   !w.refusal.isEmpty()           ? w.refusal
                   : !effects.lastError.isEmpty() ? effects.lastError
                                                  : effects.lastInfo);
            later([this] { pump(); });
        } else {
            q.rows_[i].changes =
                journal::record(journal::batchRoad(), w.summary(), model.settings(), previous)
                    .changes;
            if (w.done()) {
                if (cfg().verify) {
                    const device_file::ReadResult line =
                        device_file::readFirstLine(q.rows_[i].deviceFile);
                    l.writtenLine = line.firstLine;
                    l.verifying = true;
                    l.queued = true;
                    l.notBefore = Clock::now();
                    change(
                        i, State::Waiting,
                        QStringLiteral("%1; ждёт проверки").arg(RemoteSessions::writeDoneText()));
                } else {
                    change(i, State::Done, w.summary());
                }
            } else if (l.contested) {
                change(i, State::Contested,
                       QStringLiteral("Файл на адресе %1 забрал другой участник").arg(l.place));
            } else {
                failed(i, w.summary(), sentSms || fetched.summary().isEmpty());
            }
        }
        finishAttempt();
    }

    // A written row's device file offered on its place, its SMS, the wait.
    QCoro::Task<Outcome> fetch(int i, int mi, Callback cb, SettingsModel& model, bool& sentSms) {
        Live& l = live[i];
        const Settings& s = model.settings();
        exchange::Offer o;
        o.place.local = cb.localOrAddress();
        o.place.peer = l.plan.source;
        o.files = exchange::servedFiles(cfg().programFolder, s.startCode, s.objNum);
        o.files.firmware.clear();
        Outcome out;
        out.result = Outcome::Result::Failed;
        if (l.plan.action == Action::Update) {
            const QString dir = QDir(q.folder_).filePath(QStringLiteral("firmware"));
            QDir().mkpath(dir);
            o.files.firmware = QDir(dir).filePath(QStringLiteral("%1.fmw").arg(q.rows_[i].row));
            const firmware::Conversion built =
                firmware::buildFirmwareFile(l.plan.firmwareFile, o.files.firmware);
            if (!built.ok()) {
                modems[mi].busy = false;
                out.error = built.message;
                co_return out;
            }
        }
        QString why;
        l.offer = server.offer(o, &why);
        if (l.offer == 0) {
            modems[mi].busy = false;
            out.info = why;
            sentSms = true; // the address was taken: worth another try
            co_return out;
        }
        byOffer[l.offer] = i;
        begin(i, modems[mi], cb);
        const exchange::SessionKind kind = l.plan.action == Action::Update
                                               ? exchange::SessionKind::Firmware
                                               : exchange::SessionKind::Write;
        const QString text = exchange::sessionLetter(kind) + cb.address;
        const QString sim = l.plan.sim;
        const bool sent = co_await send(mi, text, sim);
        sentSms = true;
        End end = End::TimedOut;
        if (sent)
            end = co_await waitFor(i, waitOf(l.plan.action));
        Live& after = live[i];
        const exchange::OfferId id = std::exchange(after.offer, 0);
        // A file fetched at all on a shared address, by the panel or by anybody else,
        // keeps the address until the panel can no longer come.
        const bool shared = after.plan.source.isEmpty();
        const exchange::OfferState fetched = server.offerState(id);
        if (sent && shared &&
            (end == End::Done || after.contested || fetched.fetchedSettings ||
             fetched.fetchedFirmware)) {
            linger(id, after.place, after.smsAt + waitFor(after.plan.action));
        } else {
            server.withdraw(id);
            byOffer.erase(id);
        }
        if (!sent) {
            out.info = RemoteSessions::smsFailedText();
        } else if (end == End::Done && !after.contested) {
            out.result = Outcome::Result::Done;
            out.info = kind == exchange::SessionKind::Write ? RemoteSessions::writeDoneText()
                                                            : RemoteSessions::updateDoneText();
            if (kind == exchange::SessionKind::Firmware)
                QFile::remove(o.files.firmware);
        } else if (end == End::Contested || after.contested) {
            out.info = QStringLiteral("Файл забран другим участником, запись не засчитана");
        } else {
            // A panel that comes late finds nothing waiting on its address.
            server.hold(o.place, std::chrono::milliseconds(qint64(cfg().hold * 1000)));
            heldPlaces[after.place] =
                Clock::now() + std::chrono::milliseconds(qint64(cfg().hold * 1000));
            out.info = RemoteSessions::timedOutText();
        }
        co_return out;
    }

    std::chrono::milliseconds waitFor(Action a) const {
        return std::chrono::milliseconds(qint64(waitOf(a) * 1000));
    }

    // A file fetched on a shared call-back address may have gone to a stranger who came
    // first, and then the row's own panel is still on its way, on time or late. Its offer
    // stays (serving nothing more: a second fetch is refused and contests the row), and
    // nothing else is offered there until the panel's wait and the hold after it have
    // passed since its SMS, so that the panel can never take another panel's settings.
    void linger(exchange::OfferId id, const QString& key, Clock::time_point waitEnd) {
        ++inFlight;
        const Clock::time_point until =
            waitEnd + std::chrono::milliseconds(qint64(cfg().hold * 1000));
        heldPlaces[key] = until;
        lingering.insert(key);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // The batch's own: it goes with the batch if that goes first.
        auto* timer = new QTimer(&q);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &q, [this, id, key, timer] {
            timer->deleteLater();
            server.withdraw(id);
            byOffer.erase(id);
            lingering.erase(key);
            finishAttempt();
        });
        timer->start(int(std::max<qint64>(1, ms.count())));
    }

    static QString contestedAfterText(const QString& place) {
        return QStringLiteral("Файл прибора на адресе %1 забран дважды: неизвестно, получил ли "
                              "его прибор")
            .arg(place);
    }

    // A wait that was under way when the batch stopped: what is left of it is awaited
    // as the attempt would have awaited it (a write's file offered again on its address),
    // and the attempt ends as it would have.
    QCoro::Task<> resumedWait(int i) {
        ++inFlight;
        Live& l = live[i];
        const RowState& r = q.rows_[i];
        const double left = double(l.resumeMs) / 1000;
        if (l.plan.action == Action::Read) {
            l.installed.clear();
            const auto slot =
                readsInFlight.emplace(std::make_pair(l.plan.startCode, l.plan.object), i);
            const End end = co_await waitFor(i, left);
            readsInFlight.erase(slot);
            Live& after = live[i];
            if (end == End::Done && !after.installed.isEmpty()) {
                q.rows_[i].deviceFile = after.installed;
                change(i, State::Done, RemoteSessions::readDoneText(after.installed));
            } else {
                failed(i, RemoteSessions::timedOutText());
            }
            finishAttempt();
            co_return;
        }
        Callback cb{r.callback, QString()};
        for (const Callback& c : cfg().callbacks)
            if (c.address == r.callback)
                cb = c;
        l.place = placeOf(l, cb);
        busyPlaces.insert(l.place);
        l.phases = 0;
        l.phasesNeeded = l.plan.action == Action::Update ? 2 : 1;
        exchange::Offer o;
        o.place = {cb.localOrAddress(), l.plan.source};
        o.files = exchange::servedFiles(cfg().programFolder, r.startCode, r.object);
        o.files.firmware.clear();
        if (l.plan.action == Action::Update)
            o.files.firmware = QDir(QDir(q.folder_).filePath(QStringLiteral("firmware")))
                                   .filePath(QStringLiteral("%1.fmw").arg(r.row));
        l.offer = left > 0 ? server.offer(o) : 0;
        End end = End::TimedOut;
        if (l.offer != 0) {
            byOffer[l.offer] = i;
            end = co_await waitFor(i, left);
        }
        Live& after = live[i];
        const exchange::OfferId id = std::exchange(after.offer, 0);
        if (id != 0) {
            server.withdraw(id);
            byOffer.erase(id);
        }
        busyPlaces.erase(after.place);
        if (end == End::Done && !after.contested) {
            const QString done = after.plan.action == Action::Update
                                     ? RemoteSessions::updateDoneText()
                                     : RemoteSessions::writeDoneText();
            journalResumedWrite(i, done);
            change(i, State::Done, done);
        } else if (end == End::Contested || after.contested) {
            change(i, State::Contested,
                   QStringLiteral("Файл на адресе %1 забрал другой участник").arg(after.place));
        } else {
            server.hold(o.place, std::chrono::milliseconds(qint64(cfg().hold * 1000)));
            heldPlaces[after.place] =
                Clock::now() + std::chrono::milliseconds(qint64(cfg().hold * 1000));
            failed(i, RemoteSessions::timedOutText());
        }
        finishAttempt();
    }

    // The panel's journal records a write whose end came after a resume, as the write
    // would have: its device file is what the panel took (what it replaced is gone).
    void journalResumedWrite(int i, const QString& outcome) {
        SettingsModel written(cfg().programFolder);
        if (!settings_input::loadSettingsFile(q.rows_[i].deviceFile, written).isEmpty())
            return;
        RowEffects effects;
        journal::log(cfg().programFolder, written.settings(), std::nullopt, journal::batchRoad(),
                     outcome, effects);
    }

    void finishAttempt() {
        --inFlight;
        later([this] { pump(); });
    }

    // -- The dispatcher -------------------------------------------------------------------
    bool placeFree(const QString& place, Clock::time_point now) {
        if (busyPlaces.count(place) || lingering.count(place))
            return false;
        const auto held = heldPlaces.find(place);
        if (held == heldPlaces.end())
            return true;
        if (held->second <= now) {
            heldPlaces.erase(held);
            return true;
        }
        return false;
    }

    // A free call-back address for a write (its own source address where it has one).
    std::optional<std::size_t> freeCallback(const Live& l, Clock::time_point now) {
        const std::size_t n = std::size_t(cfg().callbacks.size());
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t c = (nextCallback + k) % n;
            if (placeFree(placeOf(l, callbackAt(c)), now))
                return c;
        }
        return std::nullopt;
    }

    // Whether the run sends no more: stopped, its first stage failed, too many failures.
    bool sendingEnded() {
        if (q.stopAsked_)
            return true;
        Counts c;
        c.total = int(q.rows_.size());
        c.byState = tally;
        const int bad = c.of(State::Failed) + c.of(State::Contested);
        if (cfg().canary > 0 && !canaryPassed && launched >= cfg().canary) {
            if (!canaryEnded())
                return false; // the first stage goes on alone (see dispatch)
            if (bad > 0) {
                stopWith(QStringLiteral("Первый этап (%1 строк) завершился с ошибками: пакет "
                                        "остановлен")
                             .arg(cfg().canary));
                return true;
            }
            canaryPassed = true;
            Q_EMIT q.line(QStringLiteral("Первый этап (%1 строк) прошёл, пакет продолжается")
                              .arg(cfg().canary));
        }
        const int judged = c.ended() - c.of(State::Refused);
        if (cfg().maxFailures >= 0 && judged > 0 &&
            (judged >= kFailureSample || c.ended() == c.total) &&
            bad * 100.0 > cfg().maxFailures * judged) {
            stopWith(QStringLiteral("Доля неудач %1% выше предела %2%: новые SMS не посылаются")
                         .arg(bad * 100 / judged)
                         .arg(cfg().maxFailures));
            return true;
        }
        return false;
    }
    bool canaryEnded() const {
        for (std::size_t i = 0; i < live.size(); ++i)
            if (live[i].canary && !isEnd(q.rows_[int(i)].state))
                return false;
        return true;
    }
    bool inCanary() const { return cfg().canary > 0 && !canaryPassed && launched >= cfg().canary; }
    void stopWith(const QString& why) {
        if (q.stopReason_.isEmpty()) {
            q.stopReason_ = why;
            Q_EMIT q.line(why);
        }
        q.stopAsked_ = true;
    }

    void pump() {
        if (!q.running_)
            return;
        if (!q.paused_ && !sendingEnded())
            dispatch();
        if (inFlight == 0 && (q.stopAsked_ || !anyQueued()))
            if (runEnded)
                std::exchange(runEnded, {})();
    }

    bool anyQueued() const {
        return std::any_of(live.begin(), live.end(), [](const Live& l) { return l.queued; });
    }

    void dispatch() {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> wakeAt;
        auto wakeBy = [&wakeAt](Clock::time_point t) {
            if (!wakeAt || t < *wakeAt)
                wakeAt = t;
        };
        for (;;) {
            // A modem that may send now, the one after the last in turn.
            std::optional<int> mi;
            for (std::size_t k = 0; k < modems.size(); ++k) {
                const std::size_t m = (nextModem + k) % modems.size();
                Modem& modem = modems[m];
                if (modem.busy || modem.benched)
                    continue;
                const Clock::time_point t = nextSend(modem, now);
                if (t <= now) {
                    mi = int(m);
                    break;
                }
                wakeBy(t);
            }
            if (std::none_of(modems.begin(), modems.end(),
                             [](const Modem& m) { return !m.benched; })) {
                stopWith(QStringLiteral("Ни один модем не может посылать SMS: пакет остановлен"));
                return;
            }
            if (!mi)
                break;
            // Writes and updates first, where an address is free: they are the scarce
            // part; then reads; the plan's order within each.
            int pick = -1;
            std::optional<std::size_t> pickCb;
            int firstRead = -1;
            for (int i = 0; i < int(live.size()); ++i) {
                Live& l = live[i];
                if (!l.queued || (inCanary() && !l.canary))
                    continue;
                if (l.notBefore > now) {
                    wakeBy(l.notBefore);
                    continue;
                }
                if (l.plan.action == Action::Read || l.verifying) {
                    if (firstRead < 0)
                        firstRead = i;
                    continue;
                }
                if (const auto c = freeCallback(l, now)) {
                    pick = i;
                    pickCb = c;
                    break;
                }
            }
            for (const auto& [place, until] : heldPlaces)
                wakeBy(until);
            if (pick < 0 && firstRead >= 0) {
                pick = firstRead;
                pickCb = nextCallback % std::size_t(cfg().callbacks.size());
            }
            if (pick < 0)
                break;
            Live& l = live[pick];
            l.queued = false;
            if (q.rows_[pick].attempts == 0 && !l.canary && cfg().canary > 0 &&
                launched < cfg().canary)
                l.canary = true;
            if (q.rows_[pick].attempts == 0)
                ++launched;
            Modem& modem = modems[*mi];
            modem.busy = true;
            modem.sent.push_back(now);
            ++modem.sentInRun;
            nextModem = std::size_t(*mi) + 1;
            nextCallback = *pickCb + 1;
            const Callback cb = callbackAt(*pickCb);
            if (l.plan.action == Action::Read || l.verifying)
                readAttempt(pick, *mi, cb);
            else
                writeAttempt(pick, *mi, cb);
        }
        if (wakeAt) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*wakeAt - now);
            pumpTimer.start(int(std::clamp<qint64>(ms.count() + 1, 1, 60'000)));
        }
    }
};

// ---------------------------------------------------------------------------------------
BatchRun::BatchRun(ExchangeServer& server, ModemPort* shared, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(*this, server, shared)) {}

BatchRun::~BatchRun() {
    d_->disconnect();
    for (Impl::Live& l : d_->live) {
        l.wake = {};
        if (l.offer != 0)
            d_->server.withdraw(l.offer);
    }
}

QString BatchRun::changeLine(const RowState& r) {
    QString t = QStringLiteral("Строка %1 (SIM %2, объект %3): %4")
                    .arg(r.row)
                    .arg(r.sim)
                    .arg(r.object)
                    .arg(stateLabel(r.state).toLower());
    if (r.state == State::Sent)
        t += QStringLiteral(", попытка %1, модем %2, адрес %3")
                 .arg(r.attempts)
                 .arg(r.modem, r.callback);
    else if (!r.outcome.isEmpty())
        t += QStringLiteral(" — ") + r.outcome;
    return t;
}

QString BatchRun::create(const QString& folder, const BatchPlan& plan,
                         const std::vector<Problem>& problems, const RunSettings& settings) {
    if (running_)
        return QStringLiteral("Пакет уже идёт");
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(kBatchFile)) ||
        QFileInfo::exists(dir.filePath(QStringLiteral("journal.jsonl"))))
        return QStringLiteral("В папке %1 уже есть пакет: продолжите его (resume) или выберите "
                              "другую папку")
            .arg(QDir::toNativeSeparators(folder));
    if (!QDir().mkpath(folder))
        return QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
    if (settings.modems.isEmpty())
        return QStringLiteral("Не указан ни один модем");
    if (settings.callbacks.isEmpty())
        return QStringLiteral("Не указан ни один адрес для связи");
    QJsonArray rows;
    for (const PlanRow& r : plan.rows)
        rows.append(rowToJson(r));
    QJsonObject doc;
    doc[QStringLiteral("format")] = kFormat;
    doc[QStringLiteral("plan")] = plan.path;
    doc[QStringLiteral("settings")] = settings.toJson();
    doc[QStringLiteral("rows")] = rows;
    const QString why =
        writeWhole(dir.filePath(kBatchFile), QJsonDocument(doc).toJson(QJsonDocument::Indented));
    if (!why.isEmpty())
        return why;
    const QString opened = open(folder);
    if (!opened.isEmpty())
        return opened;
    // The rows that may not go end refused now, each with its first problem.
    std::map<int, QString> refused;
    for (const Problem& p : problems)
        if (p.row > 0)
            refused.emplace(p.row, p.text);
    for (int i = 0; i < rows_.size(); ++i) {
        const auto it = refused.find(rows_[i].row);
        if (it != refused.end() || !d_->live[i].plan.readable) {
            d_->live[i].queued = false;
            d_->change(i, State::Refused, it != refused.end() ? it->second : QString());
        }
    }
    return QString();
}

std::optional<RunSettings> BatchRun::storedSettings(const QString& folder) {
    QFile f(QDir(folder).filePath(kBatchFile));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || doc[QStringLiteral("format")].toInt() != kFormat)
        return std::nullopt;
    return RunSettings::fromJson(doc[QStringLiteral("settings")].toObject());
}

BatchRun::Rows BatchRun::rowsOf(const QString& folder) {
    Rows out;
    const QString path = QDir(folder).filePath(kBatchFile);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("В папке %1 нет пакета").arg(QDir::toNativeSeparators(folder));
        return out;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || doc[QStringLiteral("format")].toInt() != kFormat) {
        out.error = QStringLiteral("Файл %1 не является описанием пакета")
                        .arg(QDir::toNativeSeparators(path));
        return out;
    }
    std::map<int, int> indexOf;
    for (const QJsonValue& v : doc[QStringLiteral("rows")].toArray()) {
        const std::optional<PlanRow> plan = rowFromJson(v.toObject());
        if (!plan) {
            out.error = QStringLiteral("Файл %1 повреждён").arg(QDir::toNativeSeparators(path));
            out.rows.clear();
            return out;
        }
        RowState r;
        r.row = plan->number;
        r.action = actionLetter(plan->action);
        r.sim = plan->sim;
        r.object = plan->object;
        r.startCode = plan->startCode;
        indexOf[r.row] = int(out.rows.size());
        out.rows.append(r);
    }
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("journal.jsonl"))))
        return out;
    const Replay replayed = replay(folder);
    if (!replayed.error.isEmpty()) {
        out.error = replayed.error;
        out.rows.clear();
        return out;
    }
    out.badLines = replayed.badLines;
    for (const RowState& r : replayed.rows)
        if (const auto it = indexOf.find(r.row); it != indexOf.end())
            out.rows[it->second] = r;
    return out;
}

BatchRun::Progress BatchRun::progressOf(const QString& folder) {
    Progress p;
    const Rows all = rowsOf(folder);
    p.rows = int(all.rows.size());
    for (const RowState& r : all.rows)
        p.unended += !isEnd(r.state);
    return p;
}

QString BatchRun::open(const QString& folder) {
    if (running_)
        return QStringLiteral("Пакет уже идёт");
    const QString path = QDir(folder).filePath(kBatchFile);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("В папке %1 нет пакета").arg(QDir::toNativeSeparators(folder));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || doc[QStringLiteral("format")].toInt() != kFormat)
        return QStringLiteral("Файл %1 не является описанием пакета")
            .arg(QDir::toNativeSeparators(path));
    const bool journaled =
        QFileInfo::exists(QDir(folder).filePath(QStringLiteral("journal.jsonl")));
    const Replay replayed = journaled ? replay(folder) : Replay();
    if (!replayed.error.isEmpty())
        return replayed.error;

    folder_ = QDir(folder).absolutePath();
    settings_ = RunSettings::fromJson(doc[QStringLiteral("settings")].toObject());
    rows_.clear();
    d_->live.clear();
    unclaimed_.clear();
    stopReason_.clear();
    stopAsked_ = false;
    const QJsonArray rows = doc[QStringLiteral("rows")].toArray();
    d_->live.reserve(std::size_t(rows.size()));
    std::map<int, int> indexOf;
    for (const QJsonValue& v : rows) {
        const std::optional<PlanRow> plan = rowFromJson(v.toObject());
        if (!plan)
            return QStringLiteral("Файл %1 повреждён").arg(QDir::toNativeSeparators(path));
        RowState r;
        r.row = plan->number;
        r.action = actionLetter(plan->action);
        r.sim = plan->sim;
        r.object = plan->object;
        r.startCode = plan->startCode;
        indexOf[r.row] = int(rows_.size());
        rows_.append(r);
        Impl::Live l;
        l.plan = *plan;
        l.queued = true;
        d_->live.push_back(std::move(l));
    }
    // Each row as its journal left it. A row whose wait may still have run when the batch
    // stopped is unsure: the run awaits its panel until that wait has surely passed, and
    // its attempt counts as one that was made.
    const QDateTime wall = QDateTime::currentDateTime();
    for (const RowState& r : replayed.rows) {
        const auto it = indexOf.find(r.row);
        if (it == indexOf.end())
            continue;
        const int i = it->second;
        rows_[i] = r;
        Impl::Live& l = d_->live[i];
        l.queued = !isEnd(r.state);
        if (r.state == State::Sent || r.state == State::Transfer) {
            // Its panel may still come until the wait's end: the run awaits it then.
            const QDateTime until = r.started.addMSecs(qint64(d_->waitOf(l.plan.action) * 1000));
            l.queued = false;
            l.resumeMs = std::max<qint64>(0, wall.msecsTo(until));
            l.resumed = true;
        } else if (r.state == State::Retry) {
            l.retryAt = wall;
        }
    }
    const QString dir = QDir(folder_).filePath(QStringLiteral("unclaimed"));
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        unclaimed_.append(QDir(dir).filePath(name));
    d_->tally.clear();
    for (const RowState& r : rows_)
        ++d_->tally[r.state];
    return d_->journal.open(folder_);
}

QCoro::Task<bool> BatchRun::run() {
    if (running_ || rows_.isEmpty())
        co_return false;
    running_ = true;
    stopAsked_ = false;
    stopReason_.clear();
    d_->launched = 0;
    d_->canaryPassed = false;
    Q_EMIT runningChanged(true);
    d_->scratch = std::make_unique<SettingsModel>(settings_.programFolder);
    if (!d_->server.isActive()) {
        const QString refusal = d_->server.activate(quint16(settings_.serverPort));
        if (!refusal.isEmpty()) {
            Q_EMIT line(refusal);
            stopReason_ = refusal;
        }
    }
    const bool modemsReady = stopReason_.isEmpty() && co_await d_->openModems();
    if (modemsReady) {
        d_->connect();
        for (std::size_t i = 0; i < d_->live.size(); ++i)
            if (std::exchange(d_->live[i].resumed, false))
                d_->resumedWait(int(i));
        d_->pump();
        if (running_ && (d_->inFlight > 0 || (!stopAsked_ && d_->anyQueued()))) {
            Later<bool> ended(
                [this](std::function<void(bool)> done) { d_->runEnded = [done] { done(true); }; });
            co_await ended;
        }
        d_->disconnect();
    } else if (stopReason_.isEmpty()) {
        stopReason_ = QStringLiteral("Ни один модем не открылся");
        Q_EMIT line(stopReason_);
    }
    d_->pumpTimer.stop();
    for (Impl::Modem& m : d_->modems)
        if (m.own)
            m.own->close();
    d_->modems.clear();
    const QString why = writeReports(folder_, rows_);
    if (!why.isEmpty())
        Q_EMIT line(why);
    running_ = false;
    const Counts c = counts();
    const bool allDone = c.of(State::Done) == c.total;
    Q_EMIT runningChanged(false);
    Q_EMIT finished(allDone);
    co_return allDone;
}

void BatchRun::setPaused(bool paused) {
    paused_ = paused;
    if (!paused)
        d_->later([this] { d_->pump(); });
}

void BatchRun::stop() {
    if (!running_)
        return;
    if (stopReason_.isEmpty())
        stopReason_ = QStringLiteral("Пакет остановлен: новые SMS не посылаются, идущие ожидания "
                                     "завершаются");
    stopAsked_ = true;
    Q_EMIT line(stopReason_);
    d_->later([this] { d_->pump(); });
}

int BatchRun::retryFailed() {
    int n = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].state != State::Failed)
            continue;
        rows_[i].attempts = 0;
        d_->live[i].queued = true;
        d_->live[i].notBefore = {};
        d_->change(i, State::Waiting);
        ++n;
    }
    stopAsked_ = false;
    stopReason_.clear();
    if (running_)
        d_->later([this] { d_->pump(); });
    return n;
}

bool BatchRun::awaitingAddress(int index) const {
    if (index < 0 || index >= int(d_->live.size()))
        return false;
    const Impl::Live& l = d_->live[std::size_t(index)];
    if (!l.queued || l.verifying || l.plan.action == Action::Read || !running_)
        return false;
    return !const_cast<Impl&>(*d_).freeCallback(l, Impl::Clock::now());
}

QDateTime BatchRun::retryAt(int index) const {
    if (index < 0 || index >= int(d_->live.size()))
        return {};
    return d_->live[std::size_t(index)].retryAt;
}

Counts BatchRun::counts() const {
    Counts c;
    c.total = int(rows_.size());
    for (const auto& [state, n] : d_->tally)
        if (n != 0)
            c.byState[state] = n;
    return c;
}

QDateTime BatchRun::estimatedEnd() const {
    int reads = 0, writes = 0, others = 0;
    double longest = 0;
    for (std::size_t i = 0; i < d_->live.size(); ++i) {
        if (isEnd(rows_[int(i)].state))
            continue;
        const Impl::Live& l = d_->live[i];
        // Only the writes that share the call-back addresses wait for them.
        (l.plan.action == Action::Read ? reads : l.plan.source.isEmpty() ? writes : others) += 1;
        longest = std::max(longest, d_->waitOf(l.plan.action));
    }
    if (reads + writes + others == 0)
        return {};
    const int modems =
        std::max<int>(1, int(std::count_if(d_->modems.begin(), d_->modems.end(),
                                           [](const Impl::Modem& m) { return !m.benched; })));
    const int rate = std::max(1, settings_.smsPerMinute);
    const double sms = double(reads + writes + others) / (modems * rate) * 60;
    const int places = std::max(1, int(settings_.callbacks.size()));
    // A write on a shared address holds it for its wait and hold, whenever its panel came.
    const double address =
        std::ceil(double(writes) / places) * (settings_.writeWait + settings_.hold);
    return QDateTime::currentDateTime().addMSecs(qint64((std::max(sms, address) + longest) * 1000));
}

} // namespace batch
