// A GSM modem in PDU mode as the programmer meets it: AT, ATE0, AT+CMGD, AT+CMGS with
// its prompt, AT+CMGL; replies framed by CR LF, echo until ATE0. Behind it plays the
// panel: a command sent to the panel's number is answered, after a delay, by a status
// message from that number; a session message ("R", "W" or "P" and an address) makes it
// connect to the exchange server over GPRS (gprs_panel). A modem of a fleet (fleet.h)
// plays no panel: what it sends goes to the fleet, whose panels answer into it. Its PDU
// code is written from the modem's side and shares nothing with the programmer's.
#include "sim/modem_sim.h"

#include "sim/gprs_panel.h"
#include "sim/panel_image.h"
#include "sim/panel_state.h"
#include "sim/peer_core.h"
#include "sim/peer_options.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// Goes to standard output for --help and to standard error after a bad option. The defaults quoted
// here repeat those in Options and GprsOptions, so both places have to change together.
const char* const kHelp = R"(Usage: tirval-sim modem [options]

Opens a pseudo-terminal pair, prints the path of the port to open on its first line,
then one line per event:
  command TEXT          a command line came in
  pdu HEX               the PDU of a message to send (before Ctrl-Z)
  sms NUMBER TEXT       that message, as the modem read it
  stored INDEX NUMBER   a message came into the store
  listed N              AT+CMGL listed N messages
  gprs connect ADDR PORT       the panel connects to the exchange server (one line
                               per connection; "P" makes two)
  gprs login OK|refused        its login
  gprs stored NAME BYTES       it uploaded its image as NAME ("R")
  gprs fetched NAME BYTES      it fetched NAME ("W", "P")
  gprs adopted BYTES SHA1      it took the first line of "Prog.dat" as its own image:
                               its length and SHA-1 in hexadecimal
  gprs end                     the connection ended after QUIT
  gprs failed REASON           the connection failed and was dropped
Lines on standard input: "sms NUMBER TEXT" puts a message from NUMBER into the store,
"status" a status from the panel, "quit" ends.

  --panel NUMBER       the panel's number, international digits (default: 7 and the
                       SIM number of the panel's settings, 79161112233)
  --status TEXT        the status record the panel answers with (111 characters;
                       default: built from --object)
  --object NUM         the panel's object number in the built status (default: that
                       of the panel's settings, 2024)
  --reply-delay MS     the panel answers a command after MS (default 1000)
  --centre NUMBER      the service centre of received messages (default +79168999100;
                       ten digits give the 6-octet layout)
  --ok TEXT            the text of the final reply in place of "OK" (e.g. "ok")
  --unsolicited        "RING" before every reply, "+CMTI" when a message comes in
A message to the panel's number that is "R", "W" or "P" directly followed by an IPv4
address starts a GPRS session with the exchange server at that address: "R" uploads
the panel's image, "W" fetches "Prog.dat" and adopts it, "P" fetches "Firmware.fmw"
and then, in a second connection, "Prog.dat" (binary, passive mode).
  --ftp-port P         the server's port (default 21)
  --ftp-user U         the login's user name (default Planwork)
  --ftp-password W     the login's password (default TRKWFon)
  --image FILE         the panel's own image (a device file: its first line); default:
                       the built-in revision 0 image (object 2024, start code 3, SIM
                       number 9161112233)
  --state FILE         keep the panel's image in FILE, shared with a "tirval-sim panel"
                       started with the same FILE (created from the above when missing)
  Faults:
  --silent             answers nothing at all (switched off)
  --no-prompt          AT+CMGS gets no prompt
  --error              a message to send is answered "ERROR"
  --error-on PREFIX    command lines that start with PREFIX are answered "ERROR"
  --cms-error          a message to send is answered "+CMS ERROR: 500"
  --other-number       the panel's answer comes from another number
  --gprs-never         a session message makes the panel connect nowhere
  --gprs-delay MS      the panel connects MS late (default 0)
  --sent-delay MS      a sent message is confirmed MS late (the panel has it at once)
  --gprs-cut BYTES     the panel resets the firmware's download after BYTES and gives up
  --wrong-password     the panel logs in with a wrong password, then gives up
)";

struct Options {
    // A modem of a fleet: what it sends goes to network, its events name it by who.
    SmsNetwork* network = nullptr;
    int index = 0;
    QByteArray who;
    int errorPercent = 0; // of the messages to send, answered "ERROR"
    quint32 seed = 1;
    bool verbose = true; // the lines of every command, PDU and listing
    QByteArray panel;    // empty: from the panel's settings
    QByteArray status;
    int object = -1; // from the panel's settings
    int replyDelayMs = 1000;
    int sentDelayMs = 0;
    QByteArray centre = "+79168999100";
    QByteArray ok = "OK";
    bool unsolicited = false;
    bool silent = false;
    bool noPrompt = false;
    bool error = false;
    bool cmsError = false;
    bool otherNumber = false;
    // Kept in upper case, because execute() compares them with the upper-case form of the command.
    QList<QByteArray> errorOn;
    GprsOptions gprs;
    QByteArray image;
    QString state;
};

// --- The modem's own PDU code -------------------------------------------------------

// The GSM default alphabet where it differs from ASCII, for the characters a panel
// and a programmer use.
char toGsm(char c) {
    switch (c) {
    case '@':
        return 0x00;
    case '$':
        return 0x02;
    case '_':
        return 0x11;
    default:
        // Letters and digits have the same codes in both alphabets, so they pass through; the mask
        // keeps the result within seven bits.
        return static_cast<char>(c & 0x7F);
    }
}

char fromGsm(int code) {
    switch (code) {
    case 0x00:
        return '@';
    case 0x02:
        return '$';
    case 0x11:
        return '_';
    default:
        return static_cast<char>(code);
    }
}

// Reads 0 past the end, because unpackSeptets looks one octet ahead even at the last one. The cast
// keeps octets above 0x7F from turning negative where char is signed.
int octetAt(const QByteArray& bytes, qsizetype i) {
    return i < bytes.size() ? static_cast<quint8>(bytes[i]) : 0;
}

// Packs seven bits a character, lowest bits first, through an accumulator that gives off an octet
// whenever it holds eight bits. "AB" is 0x41 and 0x42: together 0x41 | 0x42 << 7 = 0x2141, so the
// octets are 41 and then, from the six bits left, 21.
QByteArray packSeptets(const QByteArray& text) {
    QByteArray octets;
    quint32 acc = 0;
    int held = 0;
    for (const char c : text) {
        acc |= static_cast<quint32>(toGsm(c) & 0x7F) << held;
        held += 7;
        while (held >= 8) {
            octets.append(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            held -= 8;
        }
    }
    // Left-over bits go out in a last octet filled up with zeros. Eight characters make exactly
    // seven octets and leave none.
    if (held > 0)
        octets.append(static_cast<char>(acc & 0xFF));
    return octets;
}

// Character i starts at bit 7 * i and lies within two neighbouring octets. In 41 21, i = 1 starts
// at bit 7: 0x2141 >> 7 is 0x42, "B". count has to come from the message, since seven octets may
// hold seven or eight characters.
QByteArray unpackSeptets(const QByteArray& octets, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const int bit = i * 7;
        const int lo = octetAt(octets, bit / 8);
        const int hi = octetAt(octets, bit / 8 + 1);
        text.append(fromGsm(((lo | hi << 8) >> (bit % 8)) & 0x7F));
    }
    return text;
}

// An address in semi-octets: "+7916..." or "7916..." becomes length, type and digits.
QByteArray encodeAddress(QByteArray number, bool lengthInOctets) {
    const bool international = number.startsWith('+');
    if (international)
        number.remove(0, 1);
    QByteArray digits;
    for (int i = 0; i < number.size(); i += 2) {
        // Each pair of digits is swapped, the first in the low half, and an odd last digit is
        // paired with F. "79168999100" becomes 97 61 98 99 01 F0.
        digits.append(static_cast<char>((number[i] - '0') |
                                        (i + 1 < number.size() ? number[i + 1] - '0' : 0xF) << 4));
    }
    QByteArray out;
    // The service centre's length counts octets with the type octet, the length of a sender counts
    // digits: for those 11 digits 7 and 11.
    out.append(static_cast<char>(lengthInOctets ? digits.size() + 1 : number.size()));
    out.append(static_cast<char>(international ? 0x91 : 0x81));
    return out + digits;
}

// The reverse of the swap: an even i takes the low half, an odd one the high half. An odd count
// stops before the filler F, and any other half above 9 becomes '?', so that it matches no real
// number.
QByteArray decodeDigits(const QByteArray& semiOctets, int count) {
    QByteArray digits;
    for (int i = 0; i < count; ++i) {
        const int nibble = (octetAt(semiOctets, i / 2) >> (i % 2 ? 4 : 0)) & 0xF;
        digits.append(nibble < 10 ? static_cast<char>('0' + nibble) : '?');
    }
    return digits;
}

int bcd(int value) {
    return (value % 10) << 4 | value / 10; // swapped semi-octets
}

// An SMS-DELIVER from number with text, as the modem lists it (service centre first).
QByteArray buildDeliver(const QByteArray& centre, const QByteArray& number,
                        const QByteArray& text) {
    QByteArray p = encodeAddress(centre, true);
    p.append(static_cast<char>(0x04)); // SMS-DELIVER, no more messages waiting
    p += encodeAddress('+' + number, false);
    p.append(static_cast<char>(0x00)); // protocol identifier
    p.append(static_cast<char>(0x00)); // 7-bit default alphabet
    const QDateTime now = QDateTime::currentDateTime();
    for (const int v : {now.date().year() % 100, now.date().month(), now.date().day(),
                        now.time().hour(), now.time().minute(), now.time().second(), 0})
        p.append(static_cast<char>(bcd(v)));
    // Counts characters, not octets: a status of 111 characters says 111 here but fills only 98
    // octets.
    p.append(static_cast<char>(text.size()));
    p += packSeptets(text);
    return p.toHex().toUpper();
}

struct Submit {
    bool ok = false;
    QByteArray number;
    QByteArray text;
    int tpduLength = 0; // octets after the service-centre part
};

Submit parseSubmit(const QByteArray& hex) {
    Submit s;
    const QByteArray p = QByteArray::fromHex(hex);
    // fromHex skips characters that are no hex digits and accepts an odd count, so only turning
    // the octets back into the same text proves that the line was hex throughout.
    if (p.isEmpty() || p.toHex().toUpper() != hex.toUpper())
        return s;
    // -1 stands for past the end. Later checks for negative values thereby catch a message that
    // was cut short.
    auto at = [&](int i) { return i < p.size() ? static_cast<quint8>(p[i]) : -1; };
    int i = at(0) + 1; // past the service centre
    s.tpduLength = static_cast<int>(p.size()) - i;
    const int first = at(i);
    if (first < 0 || (first & 0x03) != 0x01)
        return s;
    i += 2; // first octet, message reference
    const int digits = at(i);
    const int type = at(i + 1);
    if (digits < 0 || type < 0)
        return s;
    // The plus sign comes from the type octet, and submit() compares with it, so only a number
    // sent as international reaches the panel.
    s.number = (type == 0x91 ? "+" : "") + decodeDigits(p.mid(i + 2), digits);
    // Past the length and type octets and the digits, two to an octet: 11 digits take 2 + 6 = 8.
    i += 2 + (digits + 1) / 2;
    const int dcs = at(i + 1);
    i += 2;
    // Bits 3 and 4 of the first octet tell the form of the validity period: 0 is none, 2 a
    // relative one in one octet, and the other two take seven octets.
    const int validity = (first >> 3) & 0x03;
    i += validity == 2 ? 1 : validity != 0 ? 7 : 0;
    const int length = at(i);
    // Only the 7-bit default alphabet is read. length counts characters, so the octets are rounded
    // up: 10 characters need (70 + 7) / 8 = 9.
    if (dcs != 0x00 || length < 0 || p.size() < i + 1 + (length * 7 + 7) / 8)
        return s;
    s.text = unpackSeptets(p.mid(i + 1), length);
    s.ok = true;
    return s;
}

} // namespace

QByteArray panelStatus(int object) {
    QByteArray r = "0000";                    // light pattern
    r += "0" + QByteArray("0000") + "0";      // light once, siren pattern, run-down
    r += "FFFF" + QByteArray("00FF");         // green, zone 1
    r += QByteArray("0000").repeated(15);     // zones 2 to 16
    r += "1" + QByteArray("05") + "00" + "0"; // armed by user 5, relay off
    r += "374" + QByteArray("1F") + "05A000"; // 13.26 V, GSM 31, one day
    r += "0" + QByteArray("0") + "0" + "0";   // lock, programming, spare, case
    r += QByteArray::number(object, 16).toUpper().rightJustified(4, '0');
    r += "0002" + QByteArray("0500"); // zone 2 bypassed, version 05.00
    return r;
}

namespace {

// --- The modem ------------------------------------------------------------------------

// A generator seeded from two numbers, the same on every run.
std::mt19937 seeded(quint32 a, quint32 b) {
    std::seed_seq seq{a, b};
    return std::mt19937(seq);
}

class Modem : public ModemSide {
public:
    // The modem of one panel, whose settings state holds.
    Modem(int master, Options options, PanelState& state)
        : master_(master), o_(std::move(options)), state_(&state),
          gprs_(std::make_unique<GprsPanel>(o_.gprs, state)) {
        init();
    }
    // A modem of a fleet: o.network takes what it sends.
    Modem(int master, Options options)
        : master_(master), o_(std::move(options)),
          errors_(seeded(o_.seed, static_cast<quint32>(o_.index))) {
        init();
    }
    ~Modem() override { ::close(master_); }

    ByteReader& reader() override { return in_; }
    Peer& peer() override { return peer_; }
    void receive(const QByteArray& from, const QByteArray& text) override { store(from, text); }

private:
    void init() {
        Peer& peer = peer_;
        peer.received = [this](ByteReader& in) {
            quint8 b;
            while (in.take(b, 0))
                received(static_cast<char>(b));
        };
        peer.command = [this](const QByteArray& line) { return command(line); };
        peer.nextDue = [this]() -> std::optional<Clock::time_point> {
            std::optional<Clock::time_point> next;
            if (!pending_.isEmpty())
                next = pending_.first().due;
            if (!late_.isEmpty() && (!next || late_.first().due < *next))
                next = late_.first().due;
            return next;
        };
        peer.due = [this] {
            while (!pending_.isEmpty() && pending_.first().due <= Clock::now()) {
                const Pending p = pending_.takeFirst();
                store(p.from, p.text);
            }
            while (!late_.isEmpty() && late_.first().due <= Clock::now())
                write(late_.takeFirst().bytes);
        };
    }

    struct Message {
        // Counts up from 1 and is not used again after a deletion.
        int index;
        QByteArray pdu;
        bool read;
    };
    struct Pending {
        Clock::time_point due;
        QByteArray from;
        QByteArray text;
    };
    // Replies that go out later, in the order they were given.
    struct Late {
        Clock::time_point due;
        QByteArray bytes;
    };

    // A line on standard input; false for "quit". A fleet's modems take only that.
    bool command(const QByteArray& line) {
        if (o_.network)
            return line != "quit";
        if (line.startsWith("sms ")) {
            const QByteArray rest = line.mid(4);
            const qsizetype blank = rest.indexOf(' ');
            store(blank < 0 ? rest : rest.left(blank), blank < 0 ? "" : rest.mid(blank + 1));
        } else if (line == "status") {
            store(panelNumber(), status());
        } else if (line == "quit") {
            return false;
        }
        return true;
    }

    QByteArray status() const {
        if (!o_.status.isEmpty())
            return o_.status;
        return panelStatus(o_.object >= 0 ? o_.object : state_->object());
    }

    // The number the panel's SIM card answers on: the one its settings name.
    QByteArray panelNumber() const {
        return o_.panel.isEmpty() ? "7" + state_->simNumber() : o_.panel;
    }

    // An event line; a fleet's modem names itself after the event's word.
    void tell(const QByteArray& event, const QByteArray& rest = QByteArray()) {
        QByteArray line = event;
        if (!o_.who.isEmpty())
            line += ' ' + o_.who;
        if (!rest.isEmpty())
            line += ' ' + rest;
        say(line);
    }

    void write(const QByteArray& bytes) { writeAll(master_, bytes.constData(), bytes.size()); }

    // A reply line framed as a modem in verbose mode frames it.
    void reply(const QByteArray& line) {
        if (o_.unsolicited)
            write("\r\nRING\r\n");
        write("\r\n" + line + "\r\n");
    }

    void received(char c) {
        if (o_.silent)
            return;
        // Echoed before it is acted on, so that the echo of a line end comes ahead of the reply;
        // PDU text is echoed as well.
        if (echo_)
            write(QByteArray(1, c));
        // After the prompt, Ctrl-Z (0x1A) submits the collected text and Escape (0x1B) drops it.
        // Line ends are skipped, so the line feed that follows a command's CR does not get into
        // the PDU.
        if (pduMode_) {
            if (c == 0x1A) {
                pduMode_ = false;
                submit(line_);
                line_.clear();
            } else if (c == 0x1B) {
                pduMode_ = false;
                line_.clear();
                reply(o_.ok);
            } else if (c != '\r' && c != '\n') {
                line_.append(c);
            }
            return;
        }
        if (c == '\r' || c == '\n') {
            const QByteArray command = line_.trimmed();
            line_.clear();
            if (!command.isEmpty())
                execute(command);
            return;
        }
        line_.append(c);
    }

    void execute(const QByteArray& command) {
        if (o_.verbose)
            tell("command", command);
        const QByteArray upper = command.toUpper();
        for (const QByteArray& prefix : o_.errorOn) {
            if (upper.startsWith(prefix)) {
                reply("ERROR");
                return;
            }
        }
        if (upper == "AT") {
            reply(o_.ok);
        } else if (upper == "ATE0" || upper == "ATE1") {
            echo_ = upper == "ATE1";
            reply(o_.ok);
        } else if (upper.startsWith("AT+CMGD=")) {
            const QList<QByteArray> args = upper.mid(8).split(',');
            if (args.value(1).toInt() == 4) {
                messages_.clear();
            } else {
                const int index = args.value(0).toInt();
                messages_.removeIf([index](const Message& m) { return m.index == index; });
            }
            reply(o_.ok);
        } else if (upper.startsWith("AT+CMGS=")) {
            bool ok = false;
            announced_ = upper.mid(8).toInt(&ok);
            if (!ok || announced_ < 1) {
                reply("ERROR");
            } else if (!o_.noPrompt) {
                if (o_.unsolicited)
                    write("\r\nRING\r\n");
                write("\r\n> ");
                pduMode_ = true;
            }
        } else if (upper.startsWith("AT+CMGL=")) {
            list(upper.mid(8).toInt());
        } else {
            reply("ERROR");
        }
    }

    void submit(const QByteArray& hex) {
        if (o_.verbose)
            tell("pdu", hex);
        const Submit s = parseSubmit(hex);
        if (!s.ok || s.tpduLength != announced_) {
            if (s.ok)
                tell("bad-length", QByteArray::number(s.tpduLength));
            else
                tell("bad-pdu");
            reply("+CMS ERROR: 304");
            return;
        }
        tell("sms", s.number + ' ' + s.text);
        const bool drawnError =
            o_.errorPercent > 0 && static_cast<int>(errors_() % 100) < o_.errorPercent;
        if (o_.error || drawnError) {
            if (o_.network)
                tell("error", s.number);
            reply("ERROR");
            return;
        }
        if (o_.cmsError) {
            reply("+CMS ERROR: 500");
            return;
        }
        const QByteArray reference = "+CMGS: " + QByteArray::number(++reference_ % 256);
        if (o_.sentDelayMs > 0) {
            late_.append({Clock::now() + std::chrono::milliseconds(o_.sentDelayMs),
                          "\r\n" + reference + "\r\n\r\n" + o_.ok + "\r\n"});
        } else {
            reply(reference);
            reply(o_.ok);
        }
        if (o_.network) {
            o_.network->sent(o_.index, s.number, s.text);
            return;
        }
        const QByteArray panel = panelNumber();
        const bool toPanel = s.number == '+' + panel;
        if (toPanel && GprsPanel::isSessionText(s.text)) {
            gprs_->start(s.text);
            return;
        }
        const bool command = !s.text.isEmpty() && s.text.size() <= 3;
        if (toPanel && command) {
            QByteArray from = panel;
            if (o_.otherNumber)
                from[from.size() - 1] =
                    from.back() == '9' ? '0' : static_cast<char>(from.back() + 1);
            const Pending p{Clock::now() + std::chrono::milliseconds(o_.replyDelayMs), from,
                            status()};
            pending_.append(p);
        }
    }

    void store(const QByteArray& from, const QByteArray& text) {
        const Message m{nextIndex_++, buildDeliver(o_.centre, from, text), false};
        messages_.append(m);
        tell("stored", QByteArray::number(m.index) + ' ' + from);
        if (o_.unsolicited && !o_.silent)
            write("\r\n+CMTI: \"SM\"," + QByteArray::number(m.index) + "\r\n");
    }

    // AT+CMGL=stat: 0 unread, 1 read, 4 all. Listed unread messages become read.
    void list(int stat) {
        int n = 0;
        if (o_.unsolicited)
            write("\r\nRING\r\n");
        for (Message& m : messages_) {
            if (stat != 4 && m.read != (stat == 1))
                continue;
            write("\r\n+CMGL: " + QByteArray::number(m.index) + ',' +
                  QByteArray::number(m.read ? 1 : 0) + ",," +
                  QByteArray::number(m.pdu.size() / 2 - 1 - (m.pdu.left(2).toInt(nullptr, 16))) +
                  "\r\n" + m.pdu);
            m.read = true;
            ++n;
        }
        write((n > 0 ? "\r\n\r\n" : "\r\n") + o_.ok + "\r\n");
        if (o_.verbose)
            tell("listed", QByteArray::number(n));
    }

    int master_;
    Options o_;
    PanelState* state_ = nullptr; // the one panel's; null in a fleet
    std::mt19937 errors_;         // draws the sends answered "ERROR"
    Peer peer_;
    ByteReader in_{master_};
    bool echo_ = true;
    bool pduMode_ = false;
    int announced_ = 0;
    int reference_ = 0;
    int nextIndex_ = 1;
    QByteArray line_;
    QList<Message> messages_;
    QList<Pending> pending_;
    QList<Late> late_;
    std::unique_ptr<GprsPanel> gprs_; // last: its session ends before the rest goes
};

// One to 20 digits. encodeAddress subtracts '0' without a check, so numbers given as options have
// to pass here first.
bool digitsOnly(const QByteArray& text) {
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.isEmpty() && text.size() <= 20;
}

// Sets the option a that takes no value; false when a is none of them.
bool setFlag(const QString& a, Options& o) {
    if (a == QLatin1String("--unsolicited"))
        o.unsolicited = true;
    else if (a == QLatin1String("--silent"))
        o.silent = true;
    else if (a == QLatin1String("--no-prompt"))
        o.noPrompt = true;
    else if (a == QLatin1String("--error"))
        o.error = true;
    else if (a == QLatin1String("--cms-error"))
        o.cmsError = true;
    else if (a == QLatin1String("--other-number"))
        o.otherNumber = true;
    else if (a == QLatin1String("--gprs-never"))
        o.gprs.never = true;
    else if (a == QLatin1String("--wrong-password"))
        o.gprs.wrongPassword = true;
    else
        return false;
    return true;
}

// Sets the option a to its value v; "--image" only names the file, read at the end.
Setting setValue(const QString& a, const QString& v, Options& o, QString& imageFile) {
    bool ok = true;
    if (a == QLatin1String("--error-on"))
        o.errorOn.append(v.toLatin1().toUpper());
    else if (a == QLatin1String("--panel")) {
        o.panel = v.toLatin1();
        ok = digitsOnly(o.panel);
    } else if (a == QLatin1String("--status")) {
        o.status = v.toLatin1();
        // 160 characters of seven bits fill the 140 octets of one message.
        ok = o.status.size() <= 160;
    } else if (a == QLatin1String("--object"))
        ok = intArg(v, 0, 0xFFFF, &o.object);
    else if (a == QLatin1String("--reply-delay"))
        ok = intArg(v, 0, 86400000, &o.replyDelayMs);
    else if (a == QLatin1String("--centre")) {
        o.centre = v.toLatin1();
        ok = digitsOnly(o.centre.startsWith('+') ? o.centre.mid(1) : o.centre);
    } else if (a == QLatin1String("--ok"))
        o.ok = v.toLatin1();
    else if (a == QLatin1String("--ftp-port")) {
        int port = 0;
        ok = intArg(v, 1, 65535, &port);
        o.gprs.port = static_cast<quint16>(port);
    } else if (a == QLatin1String("--ftp-user"))
        o.gprs.user = v.toLatin1();
    else if (a == QLatin1String("--ftp-password"))
        o.gprs.password = v.toLatin1();
    else if (a == QLatin1String("--gprs-delay"))
        ok = intArg(v, 0, 86400000, &o.gprs.delayMs);
    else if (a == QLatin1String("--sent-delay"))
        ok = intArg(v, 0, 86400000, &o.sentDelayMs);
    else if (a == QLatin1String("--gprs-cut"))
        ok = intArg(v, 0, 1 << 30, &o.gprs.cutAfter);
    else if (a == QLatin1String("--image"))
        imageFile = v;
    else if (a == QLatin1String("--state"))
        o.state = v;
    else
        return Setting::Unknown;
    return ok ? Setting::Done : Setting::BadValue;
}

QString parse(const QStringList& args, Options& o) {
    QString imageFile;
    QString error = parseOptions(args, {[&o](const QString& a) { return setFlag(a, o); },
                                        [&o, &imageFile](const QString& a, const QString& v) {
                                            return setValue(a, v, o, imageFile);
                                        }});
    if (!error.isEmpty())
        return error;
    o.image = imageFile.isEmpty() ? builtInImage(0) : readImage(imageFile, &error);
    return error;
}

} // namespace

std::unique_ptr<Side> openModem(const QStringList& args, PanelState* world, int* code) {
    Options o;
    const QString error = parse(args, o);
    return openPeer<Modem>(std::move(o), error, world, {"modem", B115200, false, kHelp}, code);
}

std::unique_ptr<ModemSide> openFleetModem(const FleetModemOptions& options, SmsNetwork& network) {
    const int master = openTerminal(B115200, "fleet");
    if (master < 0)
        return nullptr;
    Options o;
    o.network = &network;
    o.index = options.index;
    o.who = QByteArray::number(options.index);
    o.errorPercent = options.errorPercent;
    o.seed = options.seed;
    o.verbose = options.verbose;
    return std::make_unique<Modem>(master, std::move(o));
}

int modem(const QStringList& args) {
    return runAlone(args, kHelp, [&args](int* code) { return openModem(args, nullptr, code); });
}

} // namespace sim
