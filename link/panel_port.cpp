/*
 * Runs the exchanges with the panel on the cable as coroutines and turns the way each one ended
 * into an Outcome with the line to show. An exchange awaits cable_, link_ or panel_transfer, maps
 * the status or answer it gets back, and lets closeIfFailed() have the last word on the outcome.
 * In greet(), read() and write(), a wait ended by a close or a cancel leaves the result at its
 * default, so it isn't shown as a failure. Results build on each other: connect() continues into
 * greet(), and readSettings() decodes what read() brought.
 */
#include "link/panel_port.h"

#include "common/effects.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

namespace {

// Given to DevicePort as the rule for a request that meets a running exchange. A Write during a
// Poll is queued, while a Write during a Read or a Greeting is refused.
PortGate::Decision admit(PortGate::Kind running, PortGate::Kind wanted) {
    // The newest port choice wins over whatever runs. A poll ends within two seconds,
    // so a transfer asked for during one waits for it; a greeting wait or a transfer
    // may take long, so a second transfer is refused. A poll tick while the port is
    // held just passes.
    if (wanted == PanelPort::Greeting)
        return PortGate::Decision::Queue;
    // Must stand before the last return, which would queue a Poll that meets another Poll.
    if (wanted == PanelPort::Poll)
        return PortGate::Decision::Refuse;
    return running == PanelPort::Poll ? PortGate::Decision::Queue : PortGate::Decision::Refuse;
}

// Tells an end that the program asked for from Timeout and Failed, which the callers report.
bool ended(ByteLink::Status s) {
    return s == ByteLink::Status::Closed || s == ByteLink::Status::Cancelled;
}

} // namespace

// link_ belongs to the base class, which is built before cable_, so it can be handed over here.
PanelPort::PanelPort(QObject* parent)
    : DevicePort(admit, PanelCable::kBaud, QStringLiteral("Порт"), parent), cable_(link_) {}

PanelPort::~PanelPort() {
    // Closing in the body ends the exchanges while cable_ still exists: members are destroyed
    // before the base destructor runs.
    close();
}

QString PanelPort::busyText() {
    return busyLine(QStringLiteral("прибором"));
}

QString PanelPort::greetedAgainText() {
    return QStringLiteral("Прибор прислал приветствие повторно: ответ отправлен, опрос "
                          "продолжается");
}

QString PanelPort::writingText() {
    return QStringLiteral("Запись...");
}

void PanelPort::closeIfFailed(Outcome& outcome) {
    // Needs result and info already set, so callers come here last. A failed write gives the lead
    // "Ошибка записи. "; a Done outcome gives an empty one.
    const QString lead = outcome.result == Outcome::Result::Failed && !outcome.info.isEmpty()
                             ? outcome.info + QStringLiteral(". ")
                             : QString();
    DevicePort::closeIfFailed(outcome, lead);
}

QCoro::Task<PortGate::Entry> PanelPort::enter(Activity activity) {
    // A greeting may never come: the newer choice need not wait for it.
    co_return co_await enterGate(activity, activity == Greeting && gate_.running() == Greeting);
}

Outcome PanelPort::open(const QString& portName) {
    return openPort(portName, QStringLiteral("Ошибка открытия "));
}

Outcome PanelPort::closePort() {
    link_.detach();
    Outcome o;
    o.result = Outcome::Result::Done;
    o.info = QStringLiteral("Выбрать порт");
    return o;
}

// The name and the callback are taken by value, so the coroutine keeps its own copies across the
// wait.
QCoro::Task<Outcome> PanelPort::connect(QString portName, int waitSeconds,
                                        std::function<void(const Outcome&)> opened) {
    const Outcome o = open(portName);
    if (opened)
        opened(o);
    // opened has already received this same outcome; a caller that shows both would show it twice.
    if (!o.done())
        co_return o;
    co_return co_await greet(waitSeconds);
}

QCoro::Task<Outcome> PanelPort::greet(int waitSeconds) {
    Outcome o;
    // Copied before the wait, so the timeout text names the port that was waited on.
    const QString name = portName();
    // One deadline covers the whole greeting, not each byte. Widening to qint64 comes before the
    // multiplication: 3000000 s is 3000000000 ms, too much for a 32-bit int. Zero seconds gives a
    // deadline that has already expired.
    const QDeadlineTimer deadline =
        waitSeconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                        : QDeadlineTimer(qint64(waitSeconds) * 1000, Qt::PreciseTimer);
    switch (co_await cable_.waitGreeting(deadline)) {
    case ByteLink::Status::Ok:
        cable_.answerGreeting();
        o.result = Outcome::Result::Done;
        break;
    case ByteLink::Status::Timeout:
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Прибор на порту %1 не прислал приветствие за %2 с")
                     .arg(name)
                     .arg(waitSeconds);
        break;
    case ByteLink::Status::Failed:
        o.result = Outcome::Result::Failed;
        break;
    case ByteLink::Status::Closed:
    case ByteLink::Status::Cancelled:
        break;
    }
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<PanelReadOutcome> PanelPort::read(SettingsModel* model, Progress progress) {
    PanelReadOutcome o;
    if (!isOpen()) {
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Выбрать порт");
        co_return o;
    }
    int expected = image::kRevision1Length;
    // The size is used only above 2, so the length expected stays positive: a size of 100 gives
    // 98, while 2 or less keeps kRevision1Length.
    if (model && imageSizeTable(model->settings().layoutRevision) > 2)
        expected = imageSizeTable(model->settings().layoutRevision) - 2;
    const panel_transfer::ReadResult r =
        co_await panel_transfer::readImage(cable_, expected, std::move(progress));
    // Done before r.ok is looked at, so a read that broke off later still leaves its revision for
    // the next read's length. A negative revision means none came, and an equal one causes no
    // notification.
    if (model && r.revision >= 0 && model->settings().layoutRevision != r.revision) {
        model->data().layoutRevision = r.revision;
        model->notifyChanged();
    }
    // Filled after a failed read too; check done() before using it.
    o.image = r.image;
    if (r.ok) {
        o.result = Outcome::Result::Done;
    } else if (!ended(r.stop)) {
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Ошибка чтения из прибора %1").arg(r.count);
    }
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<PanelReadOutcome> PanelPort::readSettings(SettingsModel& model, Progress progress) {
    PanelReadOutcome o = co_await read(&model, std::move(progress));
    // Done with decoded false means the image arrived but was refused, with the reason in error.
    // On success objNum is padded to five digits, 42 as 00042.
    if (o.done()) {
        o.error = image::decodeInto(model, o.image);
        o.decoded = o.error.isEmpty();
    }
    // The status line names the panel just read, as its settings now stand.
    if (o.decoded)
        o.info = QStringLiteral("Считаны установки прибора %1_%2")
                     .arg(model.settings().startCode)
                     .arg(model.settings().objNum, 5, 10, QLatin1Char('0'));
    co_return o;
}

QCoro::Task<Outcome> PanelPort::write(QByteArray image, Progress progress) {
    Outcome o;
    const panel_transfer::WriteResult r =
        co_await panel_transfer::writeImage(cable_, std::move(image), std::move(progress));
    switch (r.outcome) {
    case panel_transfer::WriteOutcome::Done:
        o.result = Outcome::Result::Done;
        o.info = QStringLiteral("Программирование успешно завершено");
        break;
    case panel_transfer::WriteOutcome::ChecksumError:
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Ошибка записи");
        o.error = QStringLiteral("Ошибка контрольной суммы");
        break;
    case panel_transfer::WriteOutcome::ExchangeError:
        // Leaves only the switch; closeIfFailed() still runs.
        if (ended(r.stop))
            break;
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Ошибка записи");
        o.error = QStringLiteral("Ошибка обмена");
        break;
    }
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<Outcome> PanelPort::settle(int msec) {
    Outcome o;
    const ByteLink::Status s = co_await link_.sleep(msec);
    // Timeout is the good end here: the pause ran its full length.
    if (s == ByteLink::Status::Timeout)
        o.result = Outcome::Result::Done;
    else if (s == ByteLink::Status::Failed)
        o.result = Outcome::Result::Failed;
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<PanelPollOutcome> PanelPort::poll(bool radio, SettingsModel& model, Effects& effects,
                                              LearningTarget target) {
    PanelPollOutcome o;
    const panel_transfer::PollResult r = co_await panel_transfer::poll(cable_, radio);
    o.answer = r.answer;
    switch (r.answer) {
    case panel_transfer::PollResult::Nothing:
        o.result = Outcome::Result::Done;
        break;
    case panel_transfer::PollResult::NoAnswer:
        // The poll stays stopped until a port or a transfer starts it again.
        if (r.stop == ByteLink::Status::Failed)
            o.result = Outcome::Result::Failed;
        break;
    case panel_transfer::PollResult::Broken:
        // Result and info stay unset, and again comes out false below.
        if (r.stop == ByteLink::Status::Closed)
            break;
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Ошибка ввода кода");
        break;
    case panel_transfer::PollResult::Greeting:
        o.result = Outcome::Result::Done;
        o.info = greetedAgainText();
        break;
    case panel_transfer::PollResult::Code: {
        o.result = Outcome::Result::Done;
        const QString code = QString::fromLatin1(r.code);
        if (radio) {
            // An empty text back means the code was not taken; the result is still Done, so the
            // poll goes on.
            const QString shown = learning::learnRadioCode(
                model, code, target.focus ? target.focus() : learning::Focus{});
            o.info = shown.isEmpty() ? QStringLiteral("Ошибка ввода кода") : shown;
            break;
        }
        // Kept apart from masterKey, which learnKey() may clear; comparing the two afterwards
        // shows whether the tick was used up.
        const bool ticked = target.masterKey && target.masterKey();
        bool masterKey = ticked;
        QString refusal;
        const int row = learning::learnKey(model, code, masterKey, refusal);
        // The poll goes on once its box is closed: a key held to the reader shows it once.
        if (!refusal.isEmpty())
            co_await effects.boxClosed(Effects::Box::Error, refusal);
        o.masterKeyEntered = ticked && !masterKey;
        // Rows count from 0 and the user's keys from 1, so row 0 is shown as key 1. The negative
        // and master rows must be sorted out first.
        if (row < 0)
            o.info = QStringLiteral("Ошибка ввода ключа");
        else if (row == Settings::kMasterRow)
            o.info = QStringLiteral("Введен мастер-ключ");
        else
            o.info = QStringLiteral("Введен ключ %1").arg(row + 1);
        break;
    }
    }
    // Worked out before closeIfFailed() can close the port. A code broken by a timeout is Failed
    // yet polls again, while NoAnswer stops the poll even without a failure.
    o.again =
        (r.answer != panel_transfer::PollResult::NoAnswer &&
         !(r.answer == panel_transfer::PollResult::Broken && r.stop == ByteLink::Status::Closed)) &&
        !link_.failed();
    closeIfFailed(o);
    co_return o;
}
