// The FTP control channel as text: splitting the byte stream into bounded command
// lines, reading a command and its argument, the replies, and the address forms of
// PORT, EPRT, PASV and EPSV. No sockets here: the exchange server drives it.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace ftp {

// The commands the exchange server knows. Everything else is Unknown.
enum class Verb {
    Unknown,
    User,
    Pass,
    Syst,
    Type,
    Mode,
    Stru,
    Pwd,
    Cwd,
    Cdup,
    Noop,
    Feat,
    Opts,
    Pasv,
    Epsv,
    Port,
    Eprt,
    Retr,
    Stor,
    Size,
    List,
    Nlst,
    Quit,
};

struct Command {
    Verb verb = Verb::Unknown;
    QByteArray argument; // everything after the first blank, as sent
};

// A line without its line end: the verb is matched without letter case; a line that
// is empty or starts with a blank is Unknown.
Command parse(const QByteArray& line);

// Before a login only USER, PASS and QUIT are served.
bool allowedBeforeLogin(Verb verb);
// The verbs that need an argument (USER, PASS, TYPE, MODE, STRU, CWD, PORT, EPRT, RETR,
// STOR, SIZE, OPTS).
bool needsArgument(Verb verb);

// Collects command lines from the bytes of the control connection. A line ends at LF
// (a CR before it is dropped) and is at most maxLength bytes without its end; once a
// longer line is seen the buffer holds nothing more and overflowed() stays true.
class LineBuffer {
public:
    static constexpr int kMaxLineLength = 4096;

    explicit LineBuffer(int maxLength = kMaxLineLength) : max_(maxLength) {}
    void append(const QByteArray& bytes);
    // The next complete line, if one is there.
    std::optional<QByteArray> takeLine();
    bool overflowed() const { return overflowed_; }
    qsizetype pending() const { return buffer_.size(); }

private:
    int max_;
    QByteArray buffer_;
    qsizetype scanned_ = 0; // bytes of buffer_ known to hold no LF
    bool overflowed_ = false;
};

// "code text" CR LF.
QByteArray reply(int code, const QByteArray& text);
// A reply of several lines: "code-first", the middle lines as they are (each indented
// by one blank), "code last".
QByteArray multilineReply(int code, const QByteArray& first, const QList<QByteArray>& lines,
                          const QByteArray& last);

// An IPv4 address and a port, as PORT, PASV and EPRT carry them.
struct HostPort {
    quint32 ipv4 = 0; // host order; 0 when the address is IPv6
    QByteArray ipv6;  // the textual IPv6 address of EPRT |2|...|
    quint16 port = 0;
    bool operator==(const HostPort&) const = default;
};

// "h1,h2,h3,h4,p1,p2", each a decimal number of 0..255.
std::optional<HostPort> parsePort(const QByteArray& argument);
// "<d>1<d>a.b.c.d<d>port<d>" or "<d>2<d>ipv6<d>port<d>", the delimiter being any
// printable character but a digit. protocolUnsupported is set for another family.
std::optional<HostPort> parseEprt(const QByteArray& argument, bool* protocolUnsupported = nullptr);
// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)."
QByteArray pasvReply(quint32 ipv4, quint16 port);
// "229 Entering Extended Passive Mode (|||port|)"
QByteArray epsvReply(quint16 port);

// The representation type of TYPE: A, A N, I, L 8 (and their lower-case forms).
// The server sends and stores bytes as they are whatever the type; the answer only
// tells the client whether the type is one we accept.
enum class TypeAnswer { Accepted, Unsupported, Malformed };
TypeAnswer checkType(const QByteArray& argument);

} // namespace ftp
