#include "exchange/exchange_rules.h"

#include "image/device_file.h"

#include <QDir>

namespace exchange {

QString sessionLetter(SessionKind kind) {
    switch (kind) {
    case SessionKind::Read:
        return QStringLiteral("R");
    case SessionKind::Write:
        return QStringLiteral("W");
    case SessionKind::Firmware:
        return QStringLiteral("P");
    case SessionKind::None:
        break;
    }
    return QString();
}

std::optional<SessionKind> sessionKindFromLetter(const QString& letter) {
    if (letter == QLatin1String("R"))
        return SessionKind::Read;
    if (letter == QLatin1String("W"))
        return SessionKind::Write;
    if (letter == QLatin1String("P"))
        return SessionKind::Firmware;
    return std::nullopt;
}

bool completesTransfer(SessionKind kind, const ConnectionEnd& end, int phase) {
    if (!end.loggedIn)
        return false;
    switch (kind) {
    case SessionKind::Read:
        return end.stored;
    case SessionKind::Write:
        return end.fetchedSettings;
    case SessionKind::Firmware:
        return phase == 1 ? end.fetchedFirmware : end.fetchedSettings;
    case SessionKind::None:
        break;
    }
    return false;
}

unsigned indicatorRgb(Indicator indicator) {
    switch (indicator) {
    case Indicator::Connected:
        return 0x00FF00;
    case Indicator::WrongSize:
        return 0xFF0000;
    case Indicator::Idle:
        break;
    }
    return 0x008080;
}

QString firmwareFile(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Firmware.fmw"));
}

ServedFiles servedFiles(const QString& programFolder, int startCode, int objNum) {
    return {device_file::path(programFolder, startCode, objNum), firmwareFile(programFolder)};
}

const QString& servedFile(QByteArrayView requested, const ServedFiles& files) {
    // A name comes as UTF-8 bytes, in which "Prog.dat" can only stand as itself.
    return requested.contains(QByteArrayView("Prog.dat")) ? files.settings : files.firmware;
}

QString refusedClaimText(const Claim& claim, const QString& name, const QString& local,
                         const QString& peer) {
    QString why;
    switch (claim.kind) {
    case Claim::Kind::FetchedAlready:
        why = QStringLiteral("файл уже отправлен по этому SMS");
        break;
    case Claim::Kind::Held:
        why = QStringLiteral("ничего не ожидается, адрес задержан");
        break;
    default:
        why = QStringLiteral("ничего не ожидается");
        break;
    }
    return QStringLiteral("Отказано в файле %1 на адресе %2 (с %3): %4")
        .arg(name, local, peer, why);
}

OfferId OfferTable::offer(const Offer& o, Clock::time_point now, QString* why) {
    dropExpiredHolds(now);
    const QString where = o.place.local.isEmpty() && o.place.peer.isEmpty()
                              ? QStringLiteral("любой адрес")
                              : (o.place.local + QLatin1Char(' ') + o.place.peer).trimmed();
    if (holds_.count(o.place)) {
        if (why)
            *why = QStringLiteral("Адрес %1 задержан: на нём ничего не ожидается").arg(where);
        return 0;
    }
    for (const auto& [id, e] : offers_)
        if (e.offer.place == o.place) {
            if (why)
                *why = QStringLiteral("На адресе %1 уже ожидается другой прибор").arg(where);
            return 0;
        }
    const OfferId id = next_++;
    offers_[id] = {o, OfferState{true, false, false, 0}};
    return id;
}

OfferState OfferTable::withdraw(OfferId id) {
    const auto it = offers_.find(id);
    if (it == offers_.end())
        return {};
    const OfferState last = it->second.state;
    offers_.erase(it);
    return last;
}

void OfferTable::hold(const OfferPlace& place, Clock::duration d, Clock::time_point now) {
    std::erase_if(offers_, [&](const auto& kv) { return kv.second.offer.place == place; });
    dropExpiredHolds(now);
    Clock::time_point& until = holds_[place];
    until = std::max(until, now + d);
}

bool OfferTable::held(const OfferPlace& place, Clock::time_point now) const {
    const auto it = holds_.find(place);
    return it != holds_.end() && it->second > now;
}

void OfferTable::dropExpiredHolds(Clock::time_point now) {
    std::erase_if(holds_, [now](const auto& kv) { return kv.second <= now; });
}

const OfferTable::Entry* OfferTable::best(const QString& local, const QString& peer,
                                          OfferId* id) const {
    const Entry* found = nullptr;
    int rank = -1;
    for (const auto& [i, e] : offers_) {
        const OfferPlace& p = e.offer.place;
        const int r = (p.peer.isEmpty() ? 0 : 2) + (p.local.isEmpty() ? 0 : 1);
        if (p.covers(local, peer) && r > rank) {
            found = &e;
            rank = r;
            *id = i;
        }
    }
    return found;
}

Claim OfferTable::peek(QByteArrayView requested, const QString& local, const QString& peer,
                       Clock::time_point now) const {
    Claim c;
    const Entry* e = best(local, peer, &c.offer);
    if (!e) {
        c.offer = 0;
        for (const auto& [place, until] : holds_)
            if (until > now && place.covers(local, peer))
                c.kind = Claim::Kind::Held;
        return c;
    }
    const QString& path = servedFile(requested, e->offer.files);
    c.firmware = &path == &e->offer.files.firmware;
    if (path.isEmpty()) {
        c.offer = 0;
        return c;
    }
    const bool gone = c.firmware ? e->state.fetchedFirmware : e->state.fetchedSettings;
    c.kind = gone && !e->offer.standing ? Claim::Kind::FetchedAlready : Claim::Kind::Served;
    if (c.kind == Claim::Kind::Served)
        c.path = path;
    return c;
}

Claim OfferTable::claim(QByteArrayView requested, const QString& local, const QString& peer,
                        Clock::time_point now) {
    dropExpiredHolds(now);
    const Claim c = peek(requested, local, peer, now);
    const auto it = offers_.find(c.offer);
    if (it == offers_.end())
        return c;
    OfferState& s = it->second.state;
    if (c.kind == Claim::Kind::FetchedAlready)
        ++s.contested;
    else
        (c.firmware ? s.fetchedFirmware : s.fetchedSettings) = true;
    return c;
}

void OfferTable::release(OfferId id, bool firmware) {
    if (const auto it = offers_.find(id); it != offers_.end())
        (firmware ? it->second.state.fetchedFirmware : it->second.state.fetchedSettings) = false;
}

OfferState OfferTable::state(OfferId id) const {
    const auto it = offers_.find(id);
    return it == offers_.end() ? OfferState{} : it->second.state;
}

} // namespace exchange
