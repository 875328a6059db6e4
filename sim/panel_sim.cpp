// The panel's side of the cable: it greets until the programmer answers "OK" CR LF,
// then serves the read (0x5A), the write (0x82) and the polls (0x31, 0x63). Its
// checksum, its image lengths and its own settings stand apart from the programmer's
// code, so that a fault there shows.
#include "sim/panel_sim.h"

#include "sim/panel_image.h"
#include "sim/panel_state.h"
#include "sim/peer_core.h"
#include "sim/peer_options.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <termios.h>
#include <thread>
#include <vector>

namespace sim {
namespace {

using Micros = std::chrono::duration<double, std::micro>;

// One character on the wire at 9600 baud: start bit, 8 data bits, stop bit.
constexpr double kCharMicros = 10.0 * 1e6 / 9600.0;

const char* const kHelp = R"(Usage: tirval-sim panel [options]

Opens a pseudo-terminal pair, prints the path of the port to open on its first line,
then one line per event (ok, read, poll, write, image ...). Lines on standard input:
"key CODE" and "radio CODE" queue poll answers, "greet" greets again, "quit" ends.
A key CODE is 16 hexadecimal digits in the order the panel sends them: the family
byte 01, six bytes of serial number, then the check byte (the 1-Wire CRC-8 of the
seven before it). The programmer shows its byte pairs reversed: "key 0123456789ABCDE9"
is shown as E9CDAB8967452301. A radio CODE is 6 hexadecimal digits. The panel greets
again whenever the programmer opens its port anew. A write that ends with the right
checksum becomes the panel's settings: the next read sends what was written.

  --image FILE         the panel's settings at the start (a device file); default: its
                       own (object 2024, start code 3, SIM number 9161112233)
  --revision 0|1       layout revision of the panel's own settings (default 1)
  --state FILE         keep the settings in FILE, shared with a "tirval-sim modem"
                       started with the same FILE (created from the above when missing)
  --blocks N,N,...     sizes the write asks for, in turn (default 64; 0 sends "00")
  --pace               send at the true speed of 9600 baud (about 1.04 ms per character)
  --greeting HEX       the greeting bytes (default 25DA)
  --noise HEX          bytes sent before every greeting
  --greet-delay MS     first greeting after MS (default 0)
  --greet-interval MS  greeting repeated until answered (default 200)
  --no-greeting        never greet
  --stall-after N      on a read, stop after N characters of the image
  --over-request       the last request of a write asks for one more than remains
  --bad-checksum       answer a write with a wrong checksum
  --bad-count          the first request of a write is not hexadecimal ("G0")
  --keys C,C,...       key CODEs answered to key polls in turn, then "X"
  --radio C,C,...      radio CODEs answered to radio polls in turn, then "X"
  --silent-polls       never answer a poll
  --save FILE          save the characters received in a write
)";

// The defaults are the behaviour without arguments. After parse, keys and radio live on as queues:
// command appends to them and pollCommand takes from their front.
struct Options {
    QByteArray image;
    QString state;
    int revision = 1;
    std::vector<int> blocks{64};
    bool pace = false;
    QByteArray greeting = QByteArray::fromHex("25DA");
    QByteArray noise;
    int greetDelayMs = 0;
    int greetIntervalMs = 200;
    bool greet = true;
    // Negative means no stall, while 0 stalls before the first character.
    int stallAfter = -1;
    bool overRequest = false;
    bool badChecksum = false;
    bool badCount = false;
    bool silentPolls = false;
    std::deque<QByteArray> keys;
    std::deque<QByteArray> radio;
    QString save;
};

// Each byte is XORed into the low half, then the word shifts left with the parity of bits 15, 13
// and 12 entering at bit 0. For "00" (0x30 twice): 0x30 shifts to 0x60, 0x60 ^ 0x30 = 0x50 shifts
// to 0xA0, so the sum is 0x00A0.
quint16 checksumOf(const QByteArray& bytes) {
    quint16 w = 0;
    for (char ch : bytes) {
        w = static_cast<quint16>(w ^ static_cast<quint8>(ch));
        const int feedback =
            ((w & 0x8000) ? 1 : 0) ^ ((w & 0x2000) ? 1 : 0) ^ ((w & 0x1000) ? 1 : 0);
        w = static_cast<quint16>((w << 1) | feedback);
    }
    return w;
}

void say(const QString& line) {
    sim::say(line.toUtf8());
}

// The image lengths by layout revision; any other revision is taken as the newest.
int imageLength(const QByteArray& revision) {
    return revision == "00" ? 921 : 1051;
}

// Plays the panel through the handlers that run() calls from its single loop. Bytes reach
// received(), which waits for the answer to the greeting and then serves commands; due() sends the
// greetings. A write or a paced send blocks that loop until it is finished. The handlers capture
// this, so a Panel must stay at its address.
class Panel : public Side {
public:
    Panel(int master, Options options, PanelState& state)
        : master_(master), o_(std::move(options)), state_(state) {
        nextGreeting_ = Clock::now() + std::chrono::milliseconds(o_.greetDelayMs);
        Peer& peer = peer_;
        // The argument is in_ itself, as reader() returns it. The loop empties it without waiting,
        // and a write command takes its further bytes from in_ inside the loop.
        peer.received = [this](ByteReader&) {
            quint8 b;
            while (in_.take(b, 0))
                received(b);
            // A panel on a cable greets a programmer that connects anew.
            if (in_.takeOpened()) {
                // Back to waiting for "OK" CR LF. Clearing okBuf_ keeps half an answer from the
                // earlier connection from counting, and run() calls due right after received, so
                // the greeting leaves in the same pass.
                answered_ = false;
                okBuf_.clear();
                nextGreeting_ = Clock::now();
            }
        };
        peer.command = [this](const QByteArray& line) { return command(line); };
        peer.nextDue = [this]() -> std::optional<Clock::time_point> {
            if (o_.greet && !answered_)
                return nextGreeting_;
            // With no greeting pending the panel sets no deadline, so it doesn't wake run() by
            // itself.
            return std::nullopt;
        };
        peer.due = [this] {
            // run() calls this on every pass, whatever woke it, so the time is checked again here.
            if (o_.greet && !answered_ && Clock::now() >= nextGreeting_) {
                send(o_.noise + o_.greeting);
                nextGreeting_ = Clock::now() + std::chrono::milliseconds(o_.greetIntervalMs);
            }
        };
    }

    ByteReader& reader() override { return in_; }
    Peer& peer() override { return peer_; }

private:
    // A line on standard input; false for "quit".
    bool command(const QByteArray& line) {
        // Lines that fit no command are ignored, including "key" without a code or with two
        // spaces, which split makes three words. Codes are queued as typed, without a check of
        // their length or digits.
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "key" && words.size() == 2)
            o_.keys.push_back(words[1]);
        else if (words.value(0) == "radio" && words.size() == 2)
            o_.radio.push_back(words[1]);
        else if (words.value(0) == "greet") {
            answered_ = false;
            nextGreeting_ = Clock::now();
        } else if (words.value(0) == "quit")
            return false;
        return true;
    }

    bool takeByte(quint8& b, int timeoutMs) { return in_.take(b, timeoutMs); }

    void writeAll(const char* data, qsizetype size) { sim::writeAll(master_, data, size); }

    void send(const QByteArray& bytes) {
        if (!o_.pace) {
            writeAll(bytes.constData(), bytes.size());
            return;
        }
        // Characters leave on a fixed schedule from the start of the burst, so a late
        // wake-up is made up by the characters after it, as a UART's buffer would.
        const auto now = Clock::now();
        // A burst that starts while the previous one still has wire time left waits for its slot.
        // After a pause the schedule restarts from now, otherwise the missed slots would let the
        // characters out all at once.
        if (nextSlot_ < now)
            nextSlot_ = now;
        for (char c : bytes) {
            std::this_thread::sleep_until(nextSlot_);
            writeAll(&c, 1);
            // Adds about 1041.7 microseconds, so 64 characters take about 66.7 ms.
            nextSlot_ += std::chrono::duration_cast<Clock::duration>(Micros(kCharMicros));
        }
    }

    qint64 msSinceStart() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    }

    // Until the greeting is answered no byte counts as a command, not even 0x5A; this holds with
    // --no-greeting too.
    void received(quint8 b) {
        if (!answered_) {
            okBuf_.append(static_cast<char>(b));
            // Keeps the last four bytes, so the answer is found after any leading bytes: "AOK\r"
            // followed by "\n" becomes "OK\r\n".
            if (okBuf_.size() > 4)
                okBuf_.remove(0, okBuf_.size() - 4);
            if (okBuf_ == "OK\r\n") {
                answered_ = true;
                okBuf_.clear();
                say(QStringLiteral("ok"));
            }
            return;
        }
        switch (b) {
        case 0x5A:
            readCommand();
            break;
        case 0x82:
            writeCommand();
            break;
        case 0x63:
        case 0x31:
            pollCommand(b);
            break;
        default:
            say(QStringLiteral("byte ") +
                QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
    }

    void readCommand() {
        say(QStringLiteral("read"));
        // A copy, so the whole answer comes from one image even if another thread adopts a new one
        // meanwhile.
        const QByteArray image = state_.image();
        // A limit at or beyond the image's size has no effect and the image goes out whole.
        if (o_.stallAfter >= 0 && o_.stallAfter < image.size()) {
            send(image.left(o_.stallAfter));
            say(QStringLiteral("stalled %1").arg(o_.stallAfter));
            return;
        }
        send(image);
        say(QStringLiteral("sent %1").arg(image.size()));
    }

    void pollCommand(quint8 b) {
        const bool key = b == 0x63;
        // The poll is logged with its time even when it stays unanswered, so the spacing of polls
        // can be seen. 0x63 and 0x31 are the characters 'c' and '1'.
        say(QStringLiteral("poll %1 %2")
                .arg(key ? QLatin1Char('c') : QLatin1Char('1'))
                .arg(msSinceStart()));
        if (o_.silentPolls)
            return;
        // A reference, so that the pop below uses up the code in o_ itself. Silent polls have
        // returned before this and leave the queue as it is.
        std::deque<QByteArray>& queue = key ? o_.keys : o_.radio;
        if (queue.empty()) {
            send("X");
            return;
        }
        send(queue.front());
        queue.pop_front();
    }

    // The panel pulls the image: it sends a count as two hexadecimal digits, takes that many
    // characters and repeats until the length is reached, then answers with the checksum. With the
    // default block of 64, an image of 1051 characters takes 16 requests "40" (1024 characters)
    // and a last "1B" (27).
    void writeCommand() {
        say(QStringLiteral("write"));
        QByteArray got;
        int total = imageLength("01"); // until characters 3 and 4 tell the revision
        bool lengthKnown = false;
        bool first = true;
        size_t block = 0;
        for (;;) {
            // Decided once, on the first pass with four characters in hand. Small blocks may need
            // several requests to get there, and these count against the provisional 1051.
            if (!lengthKnown && got.size() >= 4) {
                lengthKnown = true;
                total = imageLength(got.mid(2, 2));
            }
            // Can fall below zero when the last request asked for one more and got it, hence the
            // <= below.
            const int remaining = total - static_cast<int>(got.size());
            if (remaining <= 0)
                break;
            // The sizes are used in rotation: 64,0,16 asks for 64, 0, 16, 64 and so on. A 0 sends
            // "00", takes nothing and moves on to the next size. The minimum keeps the last
            // request within the image.
            int k = std::min(o_.blocks[block++ % o_.blocks.size()], remaining);
            QByteArray request = QByteArray::number(k, 16).toUpper().rightJustified(2, '0');
            if (first && o_.badCount) {
                request = "G0";
                k = 0;
            } else if (o_.overRequest && lengthKnown && k == remaining && remaining < 255) {
                // Only the last request has k equal to remaining: 27 becomes 28 and "1B" becomes
                // "1C". The limit of 255 keeps the raised count within two digits. If the extra
                // character doesn't come, the wait below runs out and the write ends as broken.
                ++k;
                request = QByteArray::number(k, 16).toUpper().rightJustified(2, '0');
            }
            first = false;
            send(request);
            // Ends the write right after the bad count, with no checksum sent and the settings
            // unchanged.
            if (request == "G0" && o_.badCount) {
                say(QStringLiteral("write broken at %1").arg(got.size()));
                return;
            }
            const auto asked = Clock::now();
            for (int i = 0; i < k; ++i) {
                quint8 b;
                // The 3 seconds apply to each character, not to the block. A change on the
                // programmer's end, such as its buffers being cleared, also makes the take fail.
                // Either way the characters so far are dropped, the settings stay, and the next
                // byte is read as a new command.
                if (!takeByte(b, 3000)) {
                    say(QStringLiteral("write broken at %1").arg(got.size()));
                    return;
                }
                got.append(static_cast<char>(b));
            }
            if (o_.pace) // the characters take their wire time to come in
                std::this_thread::sleep_until(
                    asked + std::chrono::duration_cast<Clock::duration>(Micros(kCharMicros * k)));
        }
        // Covers every character received, including the extra one of an over-request.
        quint16 sum = checksumOf(got);
        // XOR with a value other than zero changes every sum, so the answer is sure to be wrong.
        if (o_.badChecksum)
            sum ^= 0x5A5A;
        QByteArray answer;
        // High byte first: a sum of 0x00A0 goes out as 00 A0.
        answer.append(static_cast<char>(sum >> 8));
        answer.append(static_cast<char>(sum & 0xFF));
        send(answer);
        if (!o_.badChecksum)
            state_.adopt(got);
        // Done even when the checksum was falsified, since the file records what arrived. Each
        // completed write replaces the one before; a broken write has returned earlier and leaves
        // the file alone.
        if (!o_.save.isEmpty()) {
            QFile f(o_.save);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(got);
        }
        // Prints the sum as it was sent, so with --bad-checksum it is the falsified one.
        say(QStringLiteral("write %1 %2")
                .arg(got.size())
                .arg(QString::number(sum, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        // What the panel takes from the header: version, revision, object, start code.
        say(QStringLiteral("image %1 %2 %3 %4")
                .arg(QString::fromLatin1(got.mid(0, 2)), QString::fromLatin1(got.mid(2, 2)))
                .arg(got.mid(4, 4).toInt(nullptr, 16))
                .arg(got.mid(8, 1).toInt(nullptr, 16)));
    }

    // Must stay declared before in_, whose initialiser uses it: members are initialised in the
    // order of declaration.
    int master_;
    Options o_;
    // Not owned: the state must outlive the use of the panel.
    PanelState& state_;
    Peer peer_;
    // The true goes with the packet mode that openPanel asks of openTerminal. If the two differ,
    // control bytes are taken for data or data for control bytes.
    ByteReader in_{master_, true};
    Clock::time_point start_ = Clock::now();
    Clock::time_point nextGreeting_;
    Clock::time_point nextSlot_;
    bool answered_ = false;
    QByteArray okBuf_;
};

std::deque<QByteArray> codeList(const QString& text) {
    std::deque<QByteArray> out;
    // Empty parts are skipped, so "A,,B" gives two codes.
    for (const QString& c : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.push_back(c.toLatin1());
    return out;
}

// Sets the option a that takes no value; false when a is none of them.
bool setFlag(const QString& a, Options& o) {
    if (a == QLatin1String("--pace"))
        o.pace = true;
    else if (a == QLatin1String("--no-greeting"))
        o.greet = false;
    else if (a == QLatin1String("--over-request"))
        o.overRequest = true;
    else if (a == QLatin1String("--bad-checksum"))
        o.badChecksum = true;
    else if (a == QLatin1String("--bad-count"))
        o.badCount = true;
    else if (a == QLatin1String("--silent-polls"))
        o.silentPolls = true;
    else
        return false;
    return true;
}

// Sets the option a to its value v; "--image" only names the file, read at the end.
Setting setValue(const QString& a, const QString& v, Options& o, QString& imageFile) {
    bool ok = true;
    if (a == QLatin1String("--image"))
        imageFile = v;
    else if (a == QLatin1String("--revision"))
        ok = intArg(v, 0, 1, &o.revision);
    else if (a == QLatin1String("--blocks")) {
        // The given list replaces the default 64 instead of adding to it.
        o.blocks.clear();
        bool any = false;
        for (const QString& part : v.split(QLatin1Char(','))) {
            int k = 0;
            // The limit of 255 keeps every count within two hexadecimal digits. An empty part, as
            // in "64,,32", is no number and makes the value bad.
            ok = ok && intArg(part, 0, 255, &k);
            any = any || k > 0;
            o.blocks.push_back(k);
        }
        // At least one size must be above 0, or writeCommand would ask for "00" for ever.
        ok = ok && any;
    } else if (a == QLatin1String("--greeting") || a == QLatin1String("--noise")) {
        const QByteArray bytes = QByteArray::fromHex(v.toLatin1());
        // fromHex skips characters that aren't hexadecimal, so the lengths are compared: "25DA"
        // gives 2 bytes for 4 characters and passes, "25 DA" gives 2 for 5 and is refused.
        ok = bytes.size() * 2 == v.size();
        (a == QLatin1String("--greeting") ? o.greeting : o.noise) = bytes;
    } else if (a == QLatin1String("--greet-delay"))
        ok = intArg(v, 0, 86400000, &o.greetDelayMs);
    else if (a == QLatin1String("--greet-interval"))
        ok = intArg(v, 1, 86400000, &o.greetIntervalMs);
    else if (a == QLatin1String("--stall-after"))
        ok = intArg(v, 0, 100000, &o.stallAfter);
    else if (a == QLatin1String("--keys"))
        o.keys = codeList(v);
    else if (a == QLatin1String("--radio"))
        o.radio = codeList(v);
    else if (a == QLatin1String("--save"))
        o.save = v;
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
    o.image = imageFile.isEmpty() ? builtInImage(o.revision) : readImage(imageFile, &error);
    return error;
}

} // namespace

std::unique_ptr<Side> openPanel(const QStringList& args, PanelState* world, int* code) {
    Options o;
    const QString error = parse(args, o);
    // On its own the panel has its own settings; in a world, it brings the world's.
    if (world)
        world->adopt(o.image);
    return openPeer<Panel>(std::move(o), error, world, {"panel", B9600, true, kHelp}, code);
}

int panel(const QStringList& args) {
    return runAlone(args, kHelp, [&args](int* code) { return openPanel(args, nullptr, code); });
}

} // namespace sim
