#include "link/panel_session.h"

#include "model/settings_model.h"
#include "common/effects.h"
#include "image/checks.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "link/panel_transfer.h"
#include "link/port_list.h"
#include "link/serial_port.h"

// Marks the port busy for as long as one exchange runs. When it ends, a device that
// failed meanwhile is closed, and a request that waited for the port runs.
class PanelSession::Exchange {
public:
    Exchange(PanelSession& s, Activity a) : s_(s) {
        s_.activity_ = a;
        s_.failText_.clear();
        s_.link_.clearCancel();
    }
    ~Exchange() {
        s_.activity_ = Activity::None;
        if (s_.link_.failed())
            s_.portLost();
        Q_EMIT s_.idle();
        s_.runPending();
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

private:
    PanelSession& s_;
};

PanelSession::PanelSession(SettingsModel& model, Effects& effects, PanelControls& controls,
                           QObject* parent)
    : QObject(parent), model_(model), effects_(effects), controls_(controls),
      opener_(serial_port::openPanelPort) {
    setPollTimer(&ownTimer_);
    // A device that fails between exchanges is closed at once; during an exchange the
    // exchange ends first, with its own failure text.
    connect(&link_, &PanelLink::lost, this, [this] {
        if (!busy())
            portLost();
    });
}

QString PanelSession::busyText() {
    return QStringLiteral("Идет обмен с прибором: команда отклонена, повторите ее после его "
                          "окончания");
}

void PanelSession::info(const QString& text, bool failure) {
    effects_.info(text);
    if (failure)
        failText_ = text;
}

void PanelSession::portLost() {
    const QString text = QStringLiteral("Порт %1 закрыт: связь с устройством потеряна (%2)")
                             .arg(link_.portName(), link_.failure());
    link_.detach();
    timer1_->stop();
    controls_.setFromDeviceEnabled(false);
    effects_.info(failText_.isEmpty() ? text : failText_ + QStringLiteral(". ") + text);
    failText_.clear();
}

void PanelSession::deferOrRefuse(std::function<void()> action) {
    // A poll ends within two seconds: what comes during one waits for it. A greeting
    // wait or a transfer may take long, so a second transfer is refused.
    if (activity_ == Activity::Poll)
        pending_ = std::move(action);
    else
        effects_.info(busyText());
}

void PanelSession::runPending() {
    if (!pending_ || link_.closing()) {
        pending_ = nullptr;
        return;
    }
    std::function<void()> action = std::move(pending_);
    pending_ = nullptr;
    QTimer::singleShot(0, this, std::move(action));
}

void PanelSession::portChange(const QString& entry) {
    timer1_->stop();
    if (link_.closing())
        return;
    if (busy()) {
        // The newest choice wins: a greeting wait is given up for it, a transfer or a
        // poll finishes first (each byte of them has its deadline).
        pending_ = [this, entry] { portChange(entry); };
        if (activity_ == Activity::Greeting)
            link_.cancelWait();
        return;
    }
    const QString name = port_list::portName(entry);
    if (name.isEmpty()) {
        link_.detach();
        controls_.setFromDeviceEnabled(false);
        effects_.info(QStringLiteral("Выбрать порт"));
        return;
    }
    link_.detach();
    Exchange exchange(*this, Activity::Greeting);
    if (!opener_(link_, name).isEmpty()) {
        effects_.info(QStringLiteral("Ошибка открытия ") + name);
        return;
    }
    link_.discardWaiting();
    effects_.info(QStringLiteral("Порт ") + name + QStringLiteral(" успешно открыт"));
    progress(0, 0);
    if (link_.waitGreeting() != PanelLink::Wait::Byte)
        return;
    link_.sendBytes(QByteArrayLiteral("OK\r\n"));
    if (controls_.remote()) {
        timer1_->start();
        return;
    }
    activity_ = Activity::Read;
    if (readFromPanel()) {
        decodeReceived();
        timer1_->start();
    }
}

bool PanelSession::readFromPanel() {
    received_.clear();
    if (!link_.isOpen()) {
        effects_.info(QStringLiteral("Выбрать порт"));
        return false;
    }
    Settings& s = model_.data();
    int expected = imageSizeTable(s.layoutRevision) - 2;
    if (expected <= 0)
        expected = image::kRevision1Length;
    const panel_transfer::ReadResult r = panel_transfer::readImage(
        link_, expected, [this](int value, int maximum) { progress(value, maximum); });
    if (r.revision >= 0 && s.layoutRevision != r.revision) {
        s.layoutRevision = r.revision;
        model_.notifyChanged();
    }
    received_ = r.image;
    if (!r.ok) {
        if (r.stop != PanelLink::Wait::Closed && r.stop != PanelLink::Wait::Cancelled)
            info(QStringLiteral("Ошибка чтения из прибора %1").arg(r.count), true);
        return false;
    }
    effects_.info(QStringLiteral("Считаны установки прибора %1_%2")
                      .arg(s.startCode)
                      .arg(s.objNum, 5, 10, QLatin1Char('0')));
    controls_.setFromDeviceEnabled(true);
    return true;
}

void PanelSession::decodeReceived() {
    const QString refusal = image::decodeInto(model_, received_);
    if (!refusal.isEmpty())
        effects_.error(refusal);
}

void PanelSession::writeToPanel(const QByteArray& image) {
    effects_.info(QStringLiteral("Запись..."));
    const panel_transfer::WriteResult r = panel_transfer::writeImage(
        link_, image, [this](int value, int maximum) { progress(value, maximum); });
    switch (r.outcome) {
    case panel_transfer::WriteOutcome::Done:
        controls_.setFromDeviceEnabled(true);
        effects_.info(QStringLiteral("Программирование успешно завершено"));
        break;
    case panel_transfer::WriteOutcome::ChecksumError:
        info(QStringLiteral("Ошибка записи"), true);
        effects_.error(QStringLiteral("Ошибка контрольной суммы"));
        break;
    case panel_transfer::WriteOutcome::ExchangeError:
        if (r.stop == PanelLink::Wait::Closed || r.stop == PanelLink::Wait::Cancelled)
            break;
        info(QStringLiteral("Ошибка записи"), true);
        effects_.error(QStringLiteral("Ошибка обмена"));
        break;
    }
}

void PanelSession::fromDeviceClick() {
    timer1_->stop();
    if (controls_.remote()) {
        controls_.remoteRead();
        timer1_->start();
        return;
    }
    if (busy()) {
        deferOrRefuse([this] { fromDeviceClick(); });
        return;
    }
    Exchange exchange(*this, Activity::Read);
    if (readFromPanel())
        decodeReceived();
    timer1_->start();
}

void PanelSession::writeDataClick() {
    timer1_->stop();
    if (controls_.remote()) {
        controls_.remoteWrite();
        timer1_->start();
        return;
    }
    if (busy()) {
        deferOrRefuse([this] { writeDataClick(); });
        return;
    }
    Exchange exchange(*this, Activity::Write);
    if (!checks::checkBeforeWriting(model_, {false, portOpen()}, effects_))
        return;
    model_.data().when = image::todayDateText();
    model_.notifyChanged();
    const Settings& s = model_.settings();
    const image::EncodeResult encoded = image::encode(s, s.when);
    // The file is named for the panel the image was made for, even if the user edits
    // the window while the write runs.
    const QString filePath = device_file::path(model_.programFolder(), s.startCode, s.objNum);
    if (!encoded.ok()) {
        effects_.error(encoded.error);
        if (portOpen())
            timer1_->start();
        return;
    }
    if (portOpen()) {
        writeToPanel(encoded.image);
        if (!link_.failed())
            link_.pause(2000);
        timer1_->start();
    }
    // The device file keeps what was meant for the panel, whether the write went
    // through, failed or did not take place.
    const QString error = device_file::write(filePath, encoded.image);
    if (!error.isEmpty())
        effects_.error(error);
}

void PanelSession::setPollTimer(QTimer* timer) {
    if (timer1_ != timer) {
        timer1_->stop();
        disconnect(timer1_, &QTimer::timeout, this, &PanelSession::pollTick);
    }
    timer1_ = timer;
    timer1_->setInterval(kPollIntervalMs);
    connect(timer1_, &QTimer::timeout, this, &PanelSession::pollTick, Qt::UniqueConnection);
}

void PanelSession::pollTick() {
    if (!portOpen() || busy())
        return;
    timer1_->stop();
    parity_ ^= 1;
    const bool radio = parity_ == 1;
    Exchange exchange(*this, Activity::Poll);
    link_.sendByte(radio ? 0x31 : 0x63);
    const PanelLink::Read first = link_.readByteTimed();
    if (!first.ok())
        return; // no answer: the poll stays stopped until a port or a transfer restarts it
    if (first.byte == 'X') {
        timer1_->start();
        return;
    }
    QByteArray code(1, static_cast<char>(first.byte));
    const int length = radio ? 6 : 16;
    while (code.size() < length) {
        const PanelLink::Read b = link_.readByteTimed();
        if (!b.ok()) {
            if (b.status == PanelLink::Wait::Closed)
                return;
            info(QStringLiteral("Ошибка ввода кода"), true);
            timer1_->start();
            return;
        }
        code.append(static_cast<char>(b.byte));
    }
    const QString text = QString::fromLatin1(code);
    if (radio) {
        const QString shown = learning::learnRadioCode(model_, text, controls_.focus());
        effects_.info(shown.isEmpty() ? QStringLiteral("Ошибка ввода кода") : shown);
    } else {
        bool masterKey = controls_.masterKey();
        const int row = learning::learnKey(model_, text, masterKey, effects_);
        if (masterKey != controls_.masterKey())
            controls_.setMasterKey(masterKey);
        if (row < 0)
            effects_.info(QStringLiteral("Ошибка ввода ключа"));
        else if (row == Settings::kMasterRow)
            effects_.info(QStringLiteral("Введен мастер-ключ"));
        else
            effects_.info(QStringLiteral("Введен ключ %1").arg(row + 1));
    }
    timer1_->start();
}

void PanelSession::close() {
    pending_ = nullptr;
    timer1_->stop();
    link_.setClosing();
    link_.detach();
}
