// What the exchange server decides without a socket: the kind of the remote session
// that is running, the colours of the connection indicator, which file of the program
// folder answers a requested name, and the offers that say where and to whom the files
// may go at all.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

namespace exchange {

// The kind of the current remote session; only in a read does the end of a connection
// install its upload. None until a session sets it.
enum class SessionKind { None, Read, Write, Firmware };
// "R", "W", "P"; empty for None.
QString sessionLetter(SessionKind kind);
std::optional<SessionKind> sessionKindFromLetter(const QString& letter);

// What a connection that ended did.
struct ConnectionEnd {
    bool loggedIn = false;
    bool fetchedSettings = false; // the device file, served whole for a "Prog.dat" name
    bool fetchedFirmware = false; // the firmware image, served whole
    bool stored = false;          // an upload received whole
    // The offer whose files it fetched (0: none); its owner tells its panel's fetch from
    // another's by it.
    quint64 offer = 0;
    // The file that holds that upload. It is there while the handlers of the end run;
    // then the server keeps it as "Temp.dev" (ExchangeServer::transferEnded).
    QString upload;
    // The addresses of the connection: the local one it reached and the peer's.
    QString local;
    QString peer;
};

// Whether an ended connection completes the transfer that a session of kind awaits; in
// an update, phase 1 awaits the firmware image, phase 2 the settings. A connection
// that never logged in completes nothing, so a stranger cannot end a session's wait.
bool completesTransfer(SessionKind kind, const ConnectionEnd& end, int phase = 1);

// The connection indicator "Shape1".
enum class Indicator {
    Idle,      // teal: idle, or a connection has ended
    Connected, // lime: a panel is connected
    WrongSize, // red: an upload of the wrong size
};
// 0xRRGGBB.
unsigned indicatorRgb(Indicator indicator);

// The two files that a request can reach, for the panel shown.
struct ServedFiles {
    QString settings; // the device file of the panel shown
    QString firmware; // the firmware image
};
ServedFiles servedFiles(const QString& programFolder, int startCode, int objNum);
// The file served for a requested name: a name that contains "Prog.dat" (letter case
// as written) gets the device file of the panel shown, any other name the firmware
// image. The request never reaches the file system: no other file can be fetched.
const QString& servedFile(QByteArrayView requested, const ServedFiles& files);
QString firmwareFile(const QString& programFolder);

// Where an offer stands: the local address a connection reached (the call-back address
// an SMS named), the peer address it came from (where SIMs have fixed ones), both, or
// neither (any connection). Addresses as text, IPv4 in its plain form; empty: any.
struct OfferPlace {
    QString local;
    QString peer;
    bool operator==(const OfferPlace&) const = default;
    bool operator<(const OfferPlace& o) const {
        return local != o.local ? local < o.local : peer < o.peer;
    }
    // Whether a connection from peer that reached local stands here.
    bool covers(const QString& connLocal, const QString& connPeer) const {
        return (local.isEmpty() || local == connLocal) && (peer.isEmpty() || peer == connPeer);
    }
};

// The files that a write or an update waiting at a place may fetch: the device file
// as "Prog.dat", for an update the firmware image too. Each one once, unless the offer
// is standing (a station that serves one panel as it chose, any number of times).
struct Offer {
    OfferPlace place;
    ServedFiles files; // an empty path is not offered
    bool standing = false;
};
using OfferId = quint64;

// What a request for a file found.
struct Claim {
    enum class Kind {
        Served,         // path is the file to send
        NothingWaiting, // no offer there, or none of that file
        FetchedAlready, // the offer's file went once already
        Held,           // the place is held back: nothing waits there
    };
    Kind kind = Kind::NothingWaiting;
    OfferId offer = 0; // Served and FetchedAlready: the offer reached
    QString path;
    bool firmware = false;
};
// A line for the server's log about a refused claim: the file, the address reached,
// the peer, and why.
QString refusedClaimText(const Claim& claim, const QString& name, const QString& local,
                         const QString& peer);

// What an offer's owner can learn of it.
struct OfferState {
    bool exists = false; // offered (and, but from withdraw(), not withdrawn)
    bool fetchedSettings = false;
    bool fetchedFirmware = false;
    int contested = 0; // fetches refused because its file had gone already
};

// The offers and the held places, at most one offer a place. Not thread-safe: the
// server guards it.
class OfferTable {
public:
    using Clock = std::chrono::steady_clock;

    // The new offer's id; 0 when its place has an offer already or is held (*why says
    // which, in the user's words).
    OfferId offer(const Offer& o, Clock::time_point now, QString* why = nullptr);
    // The offer goes; what it was as it went (exists false when it was not there).
    OfferState withdraw(OfferId id);
    // The offer at place is withdrawn and none is taken there until d has passed.
    void hold(const OfferPlace& place, Clock::duration d, Clock::time_point now);
    bool held(const OfferPlace& place, Clock::time_point now) const;
    // A request for a file by a connection from peer that reached local: the offer that
    // covers it, the most particular first (peer and local, peer, local, any). The file
    // claimed counts as fetched; release() gives it back.
    Claim claim(QByteArrayView requested, const QString& local, const QString& peer,
                Clock::time_point now);
    // Whether a claim would serve, counting nothing (a size asked before the fetch).
    Claim peek(QByteArrayView requested, const QString& local, const QString& peer,
               Clock::time_point now) const;
    // A claimed file of which no byte left goes back to its offer.
    void release(OfferId id, bool firmware);
    OfferState state(OfferId id) const;
    std::size_t size() const { return offers_.size(); }

private:
    struct Entry {
        Offer offer;
        OfferState state;
    };
    const Entry* best(const QString& local, const QString& peer, OfferId* id) const;
    void dropExpiredHolds(Clock::time_point now);

    std::map<OfferId, Entry> offers_;
    std::map<OfferPlace, Clock::time_point> holds_; // until when
    OfferId next_ = 1;
};

} // namespace exchange
