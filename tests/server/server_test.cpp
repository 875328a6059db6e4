// The exchange server against real FTP clients (curl and Python's ftplib, passive and
// active) and hostile ones, on loopback.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/server_session.h"
#include "support/identity_image.h"
#include "support/script_effects.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using exchange::Indicator;

// TIRVAL_SERVER_TESTS is a string literal set by the build, joined to the file name at compile
// time. The script's first argument picks what it does, such as "talk", "retr" or "stor".
const QString kClient = QStringLiteral(TIRVAL_SERVER_TESTS "/ftp_client.py");

// Bytes that a text-mode transfer would change: line ends of both kinds, 0xFF, NUL.
const QByteArray kFirmware("FW\r\nline\nnul\0end\xff\xfe\r", 19);

// A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a comparison
// with expected contents fails with a telling value.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The server object lives in the test process, so its memory is part of this figure. A line such
// as "VmRSS:   12345 kB" loses its six-character label, is trimmed and cut at the first space,
// giving 12345 KiB.
long rssKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Server : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir scratch;
    SettingsModel model{home.path()};
    ScriptEffects effects;
    ExchangeServer server{model, effects};
    ServerSession session{model, effects, server};
    QList<Indicator> indicators;
    QStringList events;
    int ended = 0;
    QString url;

    void SetUp() override {
        ExchangeServer::Limits limits;
        limits.failedLoginDelayMs = 20;
        server.setLimits(limits);
        ASSERT_EQ(server.activate(0, QHostAddress::LocalHost), QString());
        url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port());
        QObject::connect(&server, &ExchangeServer::indicatorChanged,
                         [this](Indicator i) { indicators << i; });
        QObject::connect(&server, &ExchangeServer::event,
                         [this](const QString& l) { events << l; });
        QObject::connect(&server, &ExchangeServer::transferEnded, [this] { ++ended; });
        writeFile(device_file::path(home.path(), 1, 1001), panelFile(1001, 1, "Shown"));
        writeFile(QDir(home.path()).filePath("Firmware.fmw"), kFirmware);
        // Served as a station does that chose its panel; the offers' own rules are
        // offers_test.cpp's.
        exchange::Offer standing;
        standing.files = exchange::servedFiles(home.path(), 1, 1001);
        standing.standing = true;
        ASSERT_NE(server.offer(standing), 0u);
    }

    QByteArray panelFile(int objNum, int startCode, const QString& name) {
        return panelDeviceFile(home.path(), objNum, startCode, name);
    }

    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs a client to its end while the server serves.
    Run run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        // waitForFinished here would block the thread the server runs in, and the client would
        // wait for replies that cannot come. A client still running after the 20 seconds of
        // waitUntil fails the test and is killed.
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }))
            << program.toStdString() << " " << args.join(' ').toStdString();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        // A client that crashed or was killed reports -1, so it cannot be mistaken for one that
        // exited with 0.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
    Run python(const QStringList& args) {
        return run(QStringLiteral("python3"),
                   QStringList{kClient} + args.first(1) +
                       QStringList{"127.0.0.1", QString::number(server.port())} + args.mid(1));
    }
    QStringList talk(const QStringList& lines) {
        const Run r = python(QStringList{"talk"} + lines);
        return QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
    }
    // Files fetched one after another on one ftplib connection.
    QList<QByteArray> ftplibRetr(const QString& mode, const QStringList& names) {
        const Run r = python(QStringList{"retr", "Planwork", "TRKWFon", mode} + names);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QList<QByteArray> files;
        // The script writes each file as its length in decimal, a line feed, then the bytes. For
        // "19\n" and 19 bytes, nl is 2 and the next file starts at 2 + 1 + 19 = 22. The length is
        // needed because the firmware image itself holds line feeds.
        QByteArray rest = r.out;
        while (!rest.isEmpty()) {
            const qsizetype nl = rest.indexOf('\n');
            const int size = rest.left(nl).toInt();
            files << rest.mid(nl + 1, size);
            rest = rest.mid(nl + 1 + size);
        }
        return files;
    }
    Run curl(const QStringList& args) {
        return run(QStringLiteral("curl"), QStringList{"-s", "-S", "--max-time", "20"} + args);
    }
    QString upload(const QByteArray& bytes) {
        // The name comes from a hash of the contents, so different uploads in one test get their
        // own files. They lie in scratch, not home, because some tests compare the listing of home
        // before and after.
        const QString p = QDir(scratch.path()).filePath("upload-" + QString::number(qHash(bytes)));
        writeFile(p, bytes);
        return p;
    }
    bool waitEnded(int n) {
        // The count runs from SetUp and is not reset, so a test passes the total so far: 1 after
        // its first connection, 2 after its second.
        return waitUntil([&] { return ended >= n; });
    }
};

TEST_F(Server, GreetingRepliesAndLoginRules) {
    // Nine commands give ten lines, the greeting first. Three passwords are refused here, and the
    // third refusal is 421 instead of 530 and ends the connection; the commands sent before a
    // login do not count as failures.
    const QStringList replies =
        talk({"SYST", "RETR Prog.dat", "XYZ", "USER anonymous", "PASS guest@", "USER planwork",
              "PASS TRKWFon", "USER Planwork", "PASS trkwfon"});
    const QStringList expected = {
        "220 Indy FTP Server ready.",
        "530 Please login with USER and PASS.",
        "530 Please login with USER and PASS.",
        "500 Syntax error, command unrecognized.",
        "331 User name okay, need password.",
        "530 Login incorrect.", // anonymous is a name like any other
        "331 User name okay, need password.",
        "530 Login incorrect.", // the user name is case-sensitive
        "331 User name okay, need password.",
        "421 Too many failed logins, closing control connection.",
    };
    EXPECT_EQ(replies, expected);
    ASSERT_TRUE(waitEnded(1));
    EXPECT_EQ(indicators, (QList<Indicator>{Indicator::Connected, Indicator::Idle}));
    EXPECT_EQ(effects.shown, QStringList{"info: Передача завершена"})
        << "a refused login shows nothing but the end of the transfer";

    // The same address logs in on a new connection although its last one was closed for failed
    // logins, so these failures slow an address down but do not lock it out.
    const QStringList served = talk({"USER Planwork",
                                     "PASS TRKWFon",
                                     "SYST",
                                     "TYPE A",
                                     "TYPE X",
                                     "MODE S",
                                     "STRU F",
                                     "PWD",
                                     "CWD /x",
                                     "CDUP",
                                     "NOOP",
                                     "FEAT",
                                     "OPTS UTF8 ON",
                                     "SIZE Prog.dat",
                                     "SIZE nothing",
                                     "RETR Prog.dat",
                                     "PORT 10,0,0,9,100,1",
                                     "EPRT |1|127.0.0.1|80|",
                                     "PASS again",
                                     "QUIT"});
    const QStringList codes = [&] {
        QStringList c;
        for (const QString& r : served)
            c << r.left(3);
        return c;
    }();
    // The greeting takes index 0, so the reply to command n is served[n]: SYST is 3 and SIZE
    // Prog.dat is 14. RETR gets 425 as no PASV or PORT came before it. PORT names a host other
    // than the client, EPRT names port 80, and both are refused with 500.
    EXPECT_EQ(codes, QString("220 331 230 215 200 501 200 200 257 250 200 200 211 200 213 213 "
                             "425 500 500 503 221")
                         .split(' '))
        << served.join('\n').toStdString();
    EXPECT_EQ(served[3], "215 WIN32");
    EXPECT_EQ(served[14], "213 1053");
    // 19 is the full length of kFirmware, counted past the NUL byte inside it.
    EXPECT_EQ(served[15], "213 19") << "any other name is the firmware image";
    ASSERT_TRUE(waitEnded(2));
}

// A client that stops talking is closed once its time is up: before a login, once
// logged in, and while a transfer waits for its data connection.
TEST_F(Server, SilentClientsAreClosedInTime) {
    ExchangeServer::Limits limits = server.limits();
    limits.loginTimeoutMs = 400;
    limits.idleTimeoutMs = 700;
    limits.dataTimeoutMs = 400;
    server.setLimits(limits);
    // The times add up in the last case: the transfer gives up after 400 ms without a data
    // connection, and the idle time of 700 ms starts from there, so the close comes at 1.1
    // seconds.
    const struct {
        QStringList lines;
        QStringList after; // what comes unasked, then "closed after N s"
        double closedBy;   // seconds after the last line, at the latest
    } cases[] = {
        {{}, {"421 Login timeout, closing control connection."}, 0.4},
        {{"USER Planwork"}, {"421 Login timeout, closing control connection."}, 0.4},
        {{"USER Planwork", "PASS TRKWFon"}, {"421 Idle timeout, closing control connection."}, 0.7},
        {{"USER Planwork", "PASS TRKWFon", "PASV", "RETR Prog.dat"},
         {"425 Can't open data connection.", "421 Idle timeout, closing control connection."},
         1.1},
    };
    for (const auto& c : cases) {
        const Run r = python(QStringList{"linger"} + c.lines);
        const QStringList out = QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
        // The output is the greeting, one reply per command, the unasked replies and the closing
        // line. The last case gives 1 + 4 + 2 + 1 = 8, with the unasked replies starting at index
        // 5.
        ASSERT_EQ(out.size(), 1 + c.lines.size() + c.after.size() + 1) << r.out.toStdString();
        EXPECT_EQ(out.mid(1 + c.lines.size(), c.after.size()), c.after) << r.out.toStdString();
        const double closed = out.last().section(' ', 2, 2).toDouble();
        // The client measures from its last line while the login time runs from the greeting, so
        // the close may seem slightly early; 0.15 seconds allows for that. The wider margin above
        // is for a busy machine.
        EXPECT_GE(closed, c.closedBy - 0.15) << out.last().toStdString();
        EXPECT_LE(closed, c.closedBy + 1.5) << out.last().toStdString();
    }
}

TEST_F(Server, RetrieveRuleWithCurlAndFtplibInBothModes) {
    const QByteArray panel = readFile(device_file::path(home.path(), 1, 1001));
    // The cases pin the rule down: a name holding "Prog.dat" anywhere, in exactly this case,
    // fetches the panel file, so "dir/xProg.dat.bak" does and "Prog.DAT" does not. Other names get
    // the firmware image, including those that look like paths out of the folder.
    const struct {
        const char* name;
        bool panelFile;
    } cases[] = {{"Prog.dat", true},      {"/Prog.dat", true},   {"dir/xProg.dat.bak", true},
                 {"prog.dat", false},     {"Prog.DAT", false},   {"../x", false},
                 {"Firmware.fmw", false}, {"/etc/passwd", false}};
    QStringList names;
    for (const auto& c : cases)
        names << c.name;
    // The ASCII modes must deliver the same bytes as the binary ones. The firmware image holds
    // both CR LF and a bare LF, so a conversion of line ends in either direction would show.
    for (const char* mode : {"pasv", "active", "pasv-ascii", "active-ascii"}) {
        const QList<QByteArray> got = ftplibRetr(mode, names);
        ASSERT_EQ(got.size(), std::size(cases)) << mode;
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(got[i], cases[i].panelFile ? panel : kFirmware)
                << mode << " " << cases[i].name;
    }
    // curl: extended passive, passive and active.
    const QString user = QStringLiteral("Planwork:TRKWFon");
    for (const QStringList& extra :
         {QStringList{}, QStringList{"-P", "-"}, QStringList{"--disable-epsv"}}) {
        Run r = curl(extra + QStringList{"-u", user, url + "Prog.dat"});
        EXPECT_EQ(r.out, panel) << extra.join(' ').toStdString() << r.err.toStdString();
        r = curl(extra + QStringList{"-u", user, url + "%2E%2E/x"});
        EXPECT_EQ(r.out, kFirmware) << extra.join(' ').toStdString() << r.err.toStdString();
    }
    EXPECT_EQ(curl({"-u", "anonymous:x", url + "Prog.dat"}).exitCode, 67) << "login denied";
}

TEST_F(Server, UploadsOfAReadSession) {
    session.setKind(exchange::SessionKind::Read);
    // Renaming the folder leaves no "Device" folder, so the first install has to create it. That
    // is also why the listing below holds a single file.
    QDir(home.path()).rename("Device", "Shown");
    const QString target = device_file::path(home.path(), 2, 1500);
    const QString user = QStringLiteral("Planwork:TRKWFon");
    QStringList replaced; // what each install replaced, for the comparison after a read
    QObject::connect(&session, &ServerSession::uploadInstalled,
                     [&replaced](const QString&, const QString& r) { replaced << r; });

    // A good upload: installed under its own number (the Device folder created), the
    // model switched to it; the panel shown before is left alone.
    const QByteArray first = panelFile(1500, 2, "Uploaded");
    Run r = curl({"-u", user, "-T", upload(first), url + "Temp.dev"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // curl can exit before the server has dealt with the end of the connection, so the installed
    // file and the model are looked at only after transferEnded.
    ASSERT_TRUE(waitEnded(1));
    EXPECT_EQ(readFile(target), first);
    EXPECT_EQ(model.settings().objNum, 1500);
    EXPECT_EQ(model.settings().startCode, 2);
    EXPECT_EQ(model.settings().objName, "Uploaded");
    EXPECT_EQ(effects.shown,
              QStringList({"info: Идет прием файла...", "info: Передача завершена"}));
    EXPECT_EQ(QDir(device_file::folder(home.path())).entryList(QDir::Files),
              QStringList{"2_01500.dev"});

    // The same panel again, over ftplib in active mode: the first becomes ".old".
    const QByteArray second = panelFile(1500, 2, "Second");
    r = python({"stor", "Planwork", "TRKWFon", "active", upload(second)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(readFile(target), second);
    EXPECT_EQ(readFile(target + ".old"), first);
    // The first install replaced nothing and reports an empty string; the second reports the path
    // that the earlier file was moved to.
    EXPECT_EQ(replaced, (QStringList{QString(), target + ".old"}));

    // A connection that uploads nothing installs nothing, not even an earlier upload.
    effects.shown.clear();
    // The number is set back by hand so that a repeated install of the earlier upload would show:
    // it would turn 1001 into 1500 again.
    model.data().objNum = 1001;
    EXPECT_EQ(ftplibRetr("pasv", {"Firmware.fmw"}).size(), 1);
    ASSERT_TRUE(waitEnded(3));
    EXPECT_EQ(model.settings().objNum, 1001);
    EXPECT_EQ(readFile(target + ".old"), first);
    EXPECT_EQ(effects.shown, QStringList{"info: Передача завершена"});

    // The wrong length, and the wrong version.
    indicators.clear();
    // One byte is taken out of the middle, leaving 1052 bytes of 1053. The start of the file,
    // where the version stands, is untouched, so the length alone is wrong.
    QByteArray shortImage = second;
    shortImage.remove(100, 1);
    r = curl({"-u", user, "-T", upload(shortImage), url + "Temp.dev"});
    ASSERT_TRUE(waitEnded(4));
    EXPECT_EQ(effects.shown.last(), "info: Неверный размер данных");
    EXPECT_EQ(indicators.last(), Indicator::WrongSize);
    QByteArray version4 = second;
    // Two bytes are replaced by two, so the length still fits and the upload gets as far as the
    // version comparison.
    version4.replace(0, 2, "04");
    r = curl({"-u", user, "-T", upload(version4), url + "Temp.dev"});
    ASSERT_TRUE(waitEnded(5));
    EXPECT_EQ(effects.errors(),
              QStringList{"error: Несоответствие версии прибора 04.01 версии программатора 05.01"});
    EXPECT_EQ(readFile(target), second);
    // The ".old" file still being the first upload shows that a refused upload is turned down
    // before the installed file is moved aside.
    EXPECT_EQ(readFile(target + ".old"), first);
    // The last complete upload stays as "Temp.dev"; no upload file of a connection stays.
    EXPECT_EQ(readFile(QDir(home.path()).filePath("Temp.dev")), version4);
    EXPECT_EQ(QDir(home.path()).entryList({"Temp-*"}, QDir::Files), QStringList());
}

// Outside a read an upload is only kept as "Temp.dev": no device file is written and the
// panel shown stays.
TEST_F(Server, OnlyAReadInstallsItsUpload) {
    using exchange::SessionKind;
    const QByteArray image = panelFile(1500, 2, "Uploaded");
    int n = 0;
    for (const SessionKind kind : {SessionKind::None, SessionKind::Write, SessionKind::Firmware}) {
        session.setKind(kind);
        const Run r = curl({"-u", "Planwork:TRKWFon", "-T", upload(image), url + "Temp.dev"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Each round makes one connection, so the expected total grows with the loop. Checking
        // earlier could miss an install that comes with the end of the connection.
        ASSERT_TRUE(waitEnded(++n));
        const std::string letter = exchange::sessionLetter(kind).toStdString();
        EXPECT_FALSE(QFileInfo::exists(device_file::path(home.path(), 2, 1500))) << letter;
        EXPECT_EQ(model.settings().objNum, 1001) << letter;
        EXPECT_EQ(readFile(QDir(home.path()).filePath("Temp.dev")), image) << letter;
    }
    EXPECT_TRUE(events.filter("Установлен").isEmpty()) << events.join('\n').toStdString();
}

TEST_F(Server, TwoSimultaneousUploadsBothInstalledIntact) {
    session.setKind(exchange::SessionKind::Read);
    const QByteArray a = panelFile(2001, 3, "A");
    const QByteArray b = panelFile(2002, 4, "B");
    // Both clients are started directly because run() would wait for the first to finish before
    // the second could begin.
    QProcess pa, pb;
    // Each holds its connection a while after its upload, so the two overlap.
    pa.start("python3", {kClient, "stor", "127.0.0.1", QString::number(server.port()), "Planwork",
                         "TRKWFon", "pasv", upload(a), "1.0"});
    pb.start("python3", {kClient, "stor", "127.0.0.1", QString::number(server.port()), "Planwork",
                         "TRKWFon", "active", upload(b), "0.5"});
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(readFile(device_file::path(home.path(), 3, 2001)), a);
    EXPECT_EQ(readFile(device_file::path(home.path(), 4, 2002)), b);
    // The first client stays connected for 1.0 second after its upload and the second for 0.5, so
    // 2001 normally ends last. Each install switches the model, and the later one remains.
    EXPECT_EQ(model.settings().objNum, 2001) << "the connection that ended last is shown";
    // Blocking is possible here because both connections have ended and the clients need nothing
    // more from the server's event loop.
    pa.waitForFinished();
    pb.waitForFinished();
}

TEST_F(Server, HostileClientsLeaveItServing) {
    session.setKind(exchange::SessionKind::Read);
    ExchangeServer::Limits limits = server.limits();
    // The limit is lowered so that a client opening many idle connections from one address runs
    // into it; the tests with 200 and 500 clients keep the default.
    limits.maxPerAddress = 16;
    server.setLimits(limits);
    // The listing is taken before the clients run and compared once they are gone. The file to
    // upload is written to scratch, so it does not disturb the comparison.
    const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString dropped = upload(panelFile(1500, 2, "Dropped"));
    const long rssBefore = rssKiB();
    const Run r = python({"hostile", dropped});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << r.out.toStdString() << r.err.toStdString();
    // The refusal of an overlong line may be overtaken by the reset of the unread rest.
    EXPECT_TRUE(lines[0] == "long line: 500 Command line too long. / closed" ||
                lines[0] == "long line: reset / closed")
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "garbage: 500 500 500");
    EXPECT_EQ(lines[2], "before login: 530 530 530 530 530 500 503");
    // The reply is cut to its first three characters, so a reset reads "res" where a reply code
    // would stand.
    EXPECT_TRUE(lines[3] == "long password: 500 / closed" ||
                lines[3] == "long password: res / closed")
        << lines[3].toStdString();
    // The text "in 0." demands that an ordinary panel gets its whole file in less than a second.
    EXPECT_TRUE(lines[5].startsWith("panel: 1053 bytes in 0.")) << lines[5].toStdString();
    ASSERT_TRUE(lines[6].startsWith("idle refused at once: "));
    EXPECT_GE(lines[6].section(' ', -1).toInt(), 184) << "at most 16 per address are let in";
    EXPECT_LT(rssKiB() - rssBefore, 16 * 1024) << "memory stays bounded";
    // Nothing outside its own files, and the dropped upload is not installed.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(device_file::path(home.path(), 2, 1500)));
}

// A passive data port takes only its own client, and no listening port outlives its
// use or its connection.
TEST_F(Server, DataPortsServeTheirOwnClientAndClose) {
    const Run r = python({"ports"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"fetched: 1053 bytes", "stranger: 0 bytes", "after the transfer: closed",
                           "unused, while connected: open", "unused, after quit: closed"}));
    EXPECT_TRUE(events.filter("Отклонено соединение данных с 127.0.0.3").size() == 1)
        << events.join('\n').toStdString();
}

// A transfer cut by the client is 426, logged with what was sent, and counts for nothing.
TEST_F(Server, CutTransfersCountForNothing) {
    session.setKind(exchange::SessionKind::Read);
    // Four mebibytes are meant to be too much to be handed over before the client cuts the
    // connection; a small file could be sent whole and count as fetched.
    QByteArray big(4 * 1024 * 1024, 'x');
    writeFile(QDir(home.path()).filePath("Firmware.fmw"), big);
    exchange::ConnectionEnd end;
    // Both flags start as true, so finding them false below proves that the signal arrived and
    // cleared them.
    end.fetchedFirmware = end.stored = true;
    QObject::connect(&server, &ExchangeServer::transferEnded,
                     [&](const exchange::ConnectionEnd& e) { end = e; });
    const Run r = python({"cut", "Firmware.fmw", upload(panelFile(1500, 2, "Cut"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"download: 426", "upload: 426"}));
    ASSERT_TRUE(waitEnded(1));
    EXPECT_TRUE(end.loggedIn);
    EXPECT_FALSE(end.fetchedFirmware);
    EXPECT_FALSE(end.stored);
    const QStringList cutLine = events.filter("Передача прервана");
    ASSERT_EQ(cutLine.size(), 1) << events.join('\n').toStdString();
    // The number is taken from the last bracket of the log line up to the first space, so "(150000
    // " would give 150000. It must lie between 102400 and the full 4194304 bytes.
    const qint64 sent = cutLine[0].section('(', -1).section(' ', 0, 0).toLongLong();
    EXPECT_GE(sent, 100 * 1024);
    EXPECT_LT(sent, big.size()) << cutLine[0].toStdString();
    EXPECT_TRUE(events.filter("Отправлен").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(device_file::path(home.path(), 2, 1500)));
    EXPECT_EQ(QDir(home.path()).entryList({"Temp*"}, QDir::Files), QStringList());
}

// The login deadline runs from the greeting: commands do not put it off.
TEST_F(Server, AStrangerKeptTalkingIsClosedAtTheLoginDeadline) {
    ExchangeServer::Limits limits = server.limits();
    // The deadline is long enough for some commands to be answered with 530 first. If a command
    // restarted it, the close would move on with the talking and miss the upper bound below.
    limits.loginTimeoutMs = 1500;
    server.setLimits(limits);
    const Run r = python({"drip", "0.4"});
    const QStringList out = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(out[0].startsWith("220 530 530")) << out[0].toStdString();
    EXPECT_TRUE(out[0].endsWith(" 421")) << out[0].toStdString();
    const double closed = out[1].section(' ', 2, 2).toDouble();
    EXPECT_GE(closed, 1.4);
    EXPECT_LE(closed, 3.0);
}

// Clients that send and never read are no longer read: memory stays bounded.
TEST_F(Server, DeafClientsLeaveMemoryBounded) {
    const long before = rssKiB();
    const Run r = python({"deaf", "500", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "let in: 500");
    // The bound is 100 MiB for 500 clients, about 205 KiB apiece, so replies nobody reads cannot
    // be queued without limit.
    EXPECT_LT(rssKiB() - before, 100 * 1024);
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }, 30000));
}

// Panels behind carrier NAT: many from one address at once are all served.
TEST_F(Server, TwoHundredPanelsFromOneAddress) {
    const Run r = python({"panels", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The limits stay as SetUp left them, so the default number of connections per address has to
    // allow 200. A single size in the list means that no panel got a shortened file.
    EXPECT_EQ(r.out.trimmed(), "served: 200 of 200, sizes [1053]");
}

// Failed logins slow the address down, across its connections.
TEST_F(Server, RefusalsGrowSlowerPerAddress) {
    ExchangeServer::Limits limits = server.limits();
    limits.failedLoginDelayMs = 300;
    server.setLimits(limits);
    const Run r = python({"refusals", "3"});
    const QStringList t = QString::fromUtf8(r.out).trimmed().split(' ');
    ASSERT_EQ(t.size(), 3) << r.out.toStdString();
    // The bounds are one, two and three times the 300 ms delay, less 50 ms for timing: 0.25, 0.55
    // and 0.85 seconds. There is no upper bound, so a slow machine does not fail the test.
    EXPECT_GE(t[0].toDouble(), 0.25);
    EXPECT_GE(t[1].toDouble(), 0.55);
    EXPECT_GE(t[2].toDouble(), 0.85);
}

TEST_F(Server, PortTakenIsNamed) {
    SettingsModel other(home.path());
    ExchangeServer second(other, effects);
    const quint16 port = server.port();
    EXPECT_EQ(second.activate(port, QHostAddress::LocalHost),
              "Could not bind socket. Address and port are already in use.");
    EXPECT_FALSE(second.isActive());
    // Once the first server lets go of the port, the same second server can take it: deactivate
    // frees the port at once, and a failed activate does not spoil a later one.
    server.deactivate();
    EXPECT_EQ(second.activate(port, QHostAddress::LocalHost), QString());
}

} // namespace
