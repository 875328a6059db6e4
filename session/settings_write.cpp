#include "session/settings_write.h"

#include "database/journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "model/unsaved_edits.h"

namespace settings_write {
namespace {

// The image on the cable: the port opened where asked, the transfer, the pause.
QCoro::Task<Outcome> sendByCable(Road& road, QByteArray image,
                                 const std::function<void(const Outcome&)>& show) {
    PanelPort& panel = *road.panel;
    if (!road.portName.isEmpty()) {
        const Outcome greeted = co_await panel.connect(road.portName, road.waitSeconds);
        if (!greeted.done()) {
            show(greeted);
            co_return greeted;
        }
    }
    Outcome writing;
    writing.result = Outcome::Result::Done;
    writing.info = PanelPort::writingText();
    show(writing);
    Outcome sent = co_await panel.write(std::move(image), road.progress);
    show(sent);
    if (sent.portLost() || road.settleMs <= 0)
        co_return sent;
    const Outcome settled = co_await panel.settle(road.settleMs);
    show(settled);
    sent.closed = settled.closed;
    co_return sent;
}

} // namespace

Image prepare(SettingsModel& model) {
    model.data().when = image::todayDateText();
    model.notifyChanged();
    const Settings& s = model.settings();
    const image::EncodeResult encoded = image::encode(s, s.when);
    Image i;
    i.bytes = encoded.image;
    i.error = encoded.error;
    // The file is named for the panel the image was made for, even if the user edits
    // the settings while the write runs.
    i.file = device_file::path(model.programFolder(), s.startCode, s.objNum);
    return i;
}

QString saveDeviceFile(const Image& image, Effects& effects) {
    const QString error = device_file::write(image.file, image.bytes);
    if (!error.isEmpty())
        present(Outcome::refusal(error), effects);
    return error;
}

QCoro::Task<Written> write(SettingsModel& model, Effects& effects, Road road,
                           std::function<void(const Outcome&)> show) {
    if (!show)
        show = [](const Outcome&) {};
    Written w;
    w.result = Outcome::Result::Failed;
    if (!co_await checks::checkBeforeWriting(model, road.context, effects))
        co_return w;
    if (road.ready) {
        const bool ready = co_await road.ready();
        if (!ready)
            co_return w;
    }
    const Image image = prepare(model);
    if (!image.ok()) {
        w.refusal = image.error;
        present(Outcome::refusal(image.error), effects);
        co_return w;
    }
    // What the file will keep, as it stands now, is what counts as kept.
    const UnsavedEdits edits(model);
    const Settings written = model.settings();
    const std::optional<Settings> previous =
        journal::previousSettings(model.programFolder(), written.startCode, written.objNum);
    const bool gprs = road.kind == Road::Kind::Gprs;
    if (!gprs && road.panel && (road.panel->isOpen() || !road.portName.isEmpty())) {
        static_cast<Outcome&>(w) = co_await sendByCable(road, image.bytes, show);
        w.sent = true;
    }
    // By the cable the device file keeps what was meant for the panel, whether the write
    // went through, failed or did not take place; over GPRS the panel fetches it.
    if (gprs || road.deviceFile) {
        w.refusal = saveDeviceFile(image, effects);
        if (!w.refusal.isEmpty())
            co_return w;
        w.deviceFile = image.file;
        if (road.saved && !edits.any()) // not if the user edited while the write ran
            road.saved(image.file);
    }
    if (gprs && road.fetch) {
        static_cast<Outcome&>(w) = co_await road.fetch();
        w.sent = true;
    }
    // The panel's journal, beside its device file, keeps every write that reached out to
    // it, as it ended; a write stopped with the program has no end to tell. A road that
    // keeps no device file (the command line's) keeps no journal either.
    const QString ended = w.summary();
    const QString named = !road.journalRoad.isEmpty() ? road.journalRoad
                          : gprs                      ? journal::remoteRoad()
                                                      : journal::cableRoad();
    if (w.sent && !ended.isEmpty() && (gprs || road.deviceFile))
        journal::log(model.programFolder(), written, previous, named, ended, effects);
    co_return w;
}

} // namespace settings_write
