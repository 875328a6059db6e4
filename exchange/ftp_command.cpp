#include "exchange/ftp_command.h"

#include <array>
#include <cstring>
#include <utility>

namespace ftp {

namespace {

constexpr std::array<std::pair<const char*, Verb>, 22> kVerbs{{
    {"USER", Verb::User}, {"PASS", Verb::Pass}, {"SYST", Verb::Syst}, {"TYPE", Verb::Type},
    {"MODE", Verb::Mode}, {"STRU", Verb::Stru}, {"PWD", Verb::Pwd},   {"CWD", Verb::Cwd},
    {"CDUP", Verb::Cdup}, {"NOOP", Verb::Noop}, {"FEAT", Verb::Feat}, {"OPTS", Verb::Opts},
    {"PASV", Verb::Pasv}, {"EPSV", Verb::Epsv}, {"PORT", Verb::Port}, {"EPRT", Verb::Eprt},
    {"RETR", Verb::Retr}, {"STOR", Verb::Stor}, {"SIZE", Verb::Size}, {"LIST", Verb::List},
    {"NLST", Verb::Nlst}, {"QUIT", Verb::Quit},
}};

// A decimal number of at most maxDigits digits, nothing else.
std::optional<int> decimal(const QByteArray& text, int maxDigits) {
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<quint32> dottedIpv4(const QByteArray& text) {
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 a = 0;
    for (const QByteArray& p : parts) {
        const auto v = decimal(p, 3);
        if (!v || *v > 255)
            return std::nullopt;
        a = (a << 8) | quint32(*v);
    }
    return a;
}

} // namespace

Command parse(const QByteArray& line) {
    Command c;
    const qsizetype blank = line.indexOf(' ');
    const qsizetype length = blank < 0 ? line.size() : blank;
    if (length == 0 || length > 4)
        return c;
    char word[5] = {};
    for (qsizetype i = 0; i < length; ++i) {
        const char ch = line[i];
        word[i] = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
    }
    for (const auto& [name, verb] : kVerbs) {
        if (std::strlen(name) == size_t(length) && std::memcmp(word, name, size_t(length)) == 0) {
            c.verb = verb;
            break;
        }
    }
    if (blank >= 0)
        c.argument = line.mid(blank + 1);
    return c;
}

bool allowedBeforeLogin(Verb verb) {
    return verb == Verb::User || verb == Verb::Pass || verb == Verb::Quit;
}

bool needsArgument(Verb verb) {
    switch (verb) {
    case Verb::User:
    case Verb::Type:
    case Verb::Mode:
    case Verb::Stru:
    case Verb::Cwd:
    case Verb::Port:
    case Verb::Eprt:
    case Verb::Retr:
    case Verb::Stor:
    case Verb::Size:
    case Verb::Opts:
        return true;
    default:
        // PASS may be empty: some accounts have no password, and the refusal then
        // comes from the login check, not from the syntax.
        return false;
    }
}

void LineBuffer::append(const QByteArray& bytes) {
    if (overflowed_)
        return;
    buffer_.append(bytes);
    // Without a line end the longest acceptable line and its CR is all we keep.
    if (buffer_.indexOf('\n', scanned_) < 0) {
        scanned_ = buffer_.size();
        if (buffer_.size() > max_ + 1) {
            overflowed_ = true;
            buffer_.clear();
            buffer_.squeeze();
            scanned_ = 0;
        }
    }
}

std::optional<QByteArray> LineBuffer::takeLine() {
    if (overflowed_)
        return std::nullopt;
    // Bytes already looked at hold no LF: a line that comes a byte at a time is
    // scanned once, not again with every byte.
    const qsizetype lf = buffer_.indexOf('\n', scanned_);
    if (lf < 0) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    QByteArray line = buffer_.left(lf);
    buffer_.remove(0, lf + 1);
    scanned_ = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > max_) {
        overflowed_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    return line;
}

QByteArray reply(int code, const QByteArray& text) {
    // Reply codes have three digits.
    QByteArray r(text.size() + 6, Qt::Uninitialized);
    char* p = r.data();
    p[0] = char('0' + code / 100 % 10);
    p[1] = char('0' + code / 10 % 10);
    p[2] = char('0' + code % 10);
    p[3] = ' ';
    std::memcpy(p + 4, text.constData(), size_t(text.size()));
    p[4 + text.size()] = '\r';
    p[5 + text.size()] = '\n';
    return r;
}

QByteArray multilineReply(int code, const QByteArray& first, const QList<QByteArray>& lines,
                          const QByteArray& last) {
    QByteArray r = QByteArray::number(code) + '-' + first + "\r\n";
    for (const QByteArray& l : lines)
        r += ' ' + l + "\r\n";
    return r + reply(code, last);
}

std::optional<HostPort> parsePort(const QByteArray& argument) {
    const QList<QByteArray> parts = argument.trimmed().split(',');
    if (parts.size() != 6)
        return std::nullopt;
    std::array<int, 6> n{};
    for (int i = 0; i < 6; ++i) {
        const auto v = decimal(parts[i].trimmed(), 3);
        if (!v || *v > 255)
            return std::nullopt;
        n[i] = *v;
    }
    HostPort hp;
    hp.ipv4 = (quint32(n[0]) << 24) | (quint32(n[1]) << 16) | (quint32(n[2]) << 8) | quint32(n[3]);
    hp.port = quint16(n[4] * 256 + n[5]);
    return hp;
}

std::optional<HostPort> parseEprt(const QByteArray& argument, bool* protocolUnsupported) {
    if (protocolUnsupported)
        *protocolUnsupported = false;
    if (argument.size() < 2)
        return std::nullopt;
    const char d = argument[0];
    if (d < 33 || d > 126 || (d >= '0' && d <= '9'))
        return std::nullopt;
    if (!argument.endsWith(d))
        return std::nullopt;
    const QList<QByteArray> f = argument.mid(1, argument.size() - 2).split(d);
    if (f.size() != 3)
        return std::nullopt;
    const auto port = decimal(f[2], 5);
    if (!port || *port > 65535)
        return std::nullopt;
    HostPort hp;
    hp.port = quint16(*port);
    if (f[0] == "1") {
        const auto a = dottedIpv4(f[1]);
        if (!a)
            return std::nullopt;
        hp.ipv4 = *a;
        return hp;
    }
    if (f[0] == "2") {
        if (f[1].isEmpty() || f[1].size() > 45)
            return std::nullopt;
        for (char c : f[1]) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                            (c >= 'A' && c <= 'F') || c == ':' || c == '.';
            if (!ok)
                return std::nullopt;
        }
        hp.ipv6 = f[1];
        return hp;
    }
    if (protocolUnsupported && decimal(f[0], 3))
        *protocolUnsupported = true;
    return std::nullopt;
}

QByteArray pasvReply(quint32 ipv4, quint16 port) {
    const unsigned n[6] = {ipv4 >> 24,  (ipv4 >> 16) & 0xFF, (ipv4 >> 8) & 0xFF,
                           ipv4 & 0xFF, unsigned(port >> 8), unsigned(port & 0xFF)};
    char hostPort[24];
    char* p = hostPort;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            *p++ = ',';
        if (n[i] >= 100)
            *p++ = char('0' + n[i] / 100);
        if (n[i] >= 10)
            *p++ = char('0' + n[i] / 10 % 10);
        *p++ = char('0' + n[i] % 10);
    }
    QByteArray text("Entering Passive Mode (");
    text.append(hostPort, p - hostPort).append(").");
    return reply(227, text);
}

QByteArray epsvReply(quint16 port) {
    return reply(229, "Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)");
}

TypeAnswer checkType(const QByteArray& argument) {
    const QList<QByteArray> f = argument.trimmed().toUpper().split(' ');
    if (f.isEmpty() || f[0].isEmpty())
        return TypeAnswer::Malformed;
    const QByteArray& t = f[0];
    if (t == "I")
        return f.size() == 1 ? TypeAnswer::Accepted : TypeAnswer::Malformed;
    if (t == "A" || t == "E") {
        if (f.size() > 2)
            return TypeAnswer::Malformed;
        if (t == "E")
            return TypeAnswer::Unsupported;
        if (f.size() == 2 && f[1] != "N")
            return f[1] == "T" || f[1] == "C" ? TypeAnswer::Unsupported : TypeAnswer::Malformed;
        return TypeAnswer::Accepted;
    }
    if (t == "L") {
        if (f.size() != 2)
            return TypeAnswer::Malformed;
        return f[1] == "8" ? TypeAnswer::Accepted : TypeAnswer::Unsupported;
    }
    return TypeAnswer::Malformed;
}

} // namespace ftp
