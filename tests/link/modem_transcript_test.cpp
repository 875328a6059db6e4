// Modem dialogues kept as data: each file of modem_transcripts/ holds one case, what
// the modem says and what the programmer must send, replayed over the in-memory device
// with every wait cut to a hundredth. A transcript may bound the time the exchange
// takes ("at-least-ms", "at-most-ms"), in real milliseconds.
#include "gsm/modem_port.h"
#include "modem_script.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so this has to sit in the global
// namespace, where QString lives, and not in the anonymous namespace below. With it a failed
// EXPECT_EQ shows quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct Transcript {
    // The file name up to its first dot, used only to say which transcript is at fault.
    QString name;
    QHash<QByteArray, QByteArray> fields; // run, text, number, ..., result, info
    // The dialogue lines, kept raw: unlike the field values they are not unescaped here, since
    // ModemScript::parse receives them as written.
    QList<QByteArray> lines;
};

// A file that cannot be opened gives a transcript with a name and no fields; Replay then stops at
// its check of "run".
Transcript load(const QString& path) {
    Transcript t;
    t.name = QFileInfo(path).baseName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    for (QByteArray line : f.readAll().split('\n')) {
        // Splitting at LF leaves the CR of a CRLF ending. It goes before the empty-line test, or a
        // blank CRLF line would count as dialogue.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(": ");
        // "run: open" has its colon at 3, so the key is "run" and the value starts at 5. The four
        // marks are tested first because dialogue may itself contain ": ". A key given twice keeps
        // its last value.
        if (line[0] != '>' && line[0] != '<' && line[0] != '~' && line[0] != '!' && colon > 0)
            t.fields[line.left(colon)] = ModemScript::unescape(line.mid(colon + 2));
        else
            t.lines.append(line);
    }
    return t;
}

std::vector<std::string> transcriptFiles() {
    std::vector<std::string> out;
    for (const QFileInfo& f : QDir(QStringLiteral(TIRVAL_TRANSCRIPTS))
                                  .entryInfoList({QStringLiteral("*.txt")}, QDir::Files))
        out.push_back(f.absoluteFilePath().toStdString());
    return out;
}

QString resultName(Outcome::Result r) {
    switch (r) {
    case Outcome::Result::Done:
        return QStringLiteral("done");
    case Outcome::Result::Failed:
        return QStringLiteral("failed");
    case Outcome::Result::Ended:
        break;
    }
    return QStringLiteral("ended");
}

// Both arguments are references held across suspensions, so the caller must keep them alive until
// the task ends; Replay does so by blocking in waitFor. A "run" that matches no branch returns a
// default outcome.
QCoro::Task<ModemReceiveOutcome> run(ModemPort& modem, const Transcript& t) {
    const QByteArray what = t.fields.value("run");
    const auto f = [&](const char* key) { return QString::fromUtf8(t.fields.value(key)); };
    ModemReceiveOutcome o;
    // The entry is a local of the coroutine, so it is held until co_return and covers the whole
    // operation.
    const PortGate::Entry pass = co_await modem.enter();
    if (what == "open") {
        // Only the Outcome part is assigned; whatever ModemReceiveOutcome adds stays at its
        // default.
        static_cast<Outcome&>(o) = co_await modem.open(QStringLiteral("modem0"));
    } else if (what == "init") {
        o.result = co_await modem.modemInit() ? Outcome::Result::Done : Outcome::Result::Failed;
    } else if (what == "send") {
        static_cast<Outcome&>(o) = co_await modem.sendSms(f("text"), f("number"), f("country"));
    } else if (what == "receive") {
        o = co_await modem.receiveSms(f("sim"), f("wait").toInt());
    }
    co_return o;
}

class Transcripts : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcripts, Replay) {
    const Transcript t = load(QString::fromStdString(GetParam()));
    ASSERT_FALSE(t.fields.value("run").isEmpty()) << "no run: in " << t.name.toStdString();
    ModemScript script(ModemScript::parse(t.lines));
    ModemPort modem;
    modem.setTimeScale(0.01);
    modem.setOpener([&script](ByteLink& link, const QString& name) {
        link.attach(script.device(), name);
        return QString();
    });
    // Only "open" goes through the opener above; the other operations start on a link that is
    // already attached.
    if (t.fields.value("run") != "open")
        modem.link().attach(script.device(), QStringLiteral("modem0"));

    QElapsedTimer clock;
    clock.start();
    const ModemReceiveOutcome o = QCoro::waitFor(run(modem, t));
    const qint64 took = clock.elapsed();

    EXPECT_EQ(resultName(o.result), QString::fromUtf8(t.fields.value("result", "done")));
    EXPECT_EQ(o.info, QString::fromUtf8(t.fields.value("info")));
    EXPECT_EQ(o.error, QString::fromUtf8(t.fields.value("error")));
    // With no "closed" field this looks for an empty string, which is found in any text, so the
    // expectation on presence below decides that case.
    EXPECT_TRUE(o.closed.contains(QString::fromUtf8(t.fields.value("closed"))))
        << o.closed.toStdString();
    EXPECT_EQ(o.closed.isEmpty(), !t.fields.contains("closed"));
    EXPECT_EQ(o.text, QString::fromUtf8(t.fields.value("got")));
    EXPECT_EQ(script.mismatch(), QString());
    // Bounds on how long the exchange took, where a transcript gives them.
    if (t.fields.contains("at-least-ms")) {
        EXPECT_GE(took, t.fields.value("at-least-ms").toLongLong());
    }
    if (t.fields.contains("at-most-ms")) {
        EXPECT_LE(took, t.fields.value("at-most-ms").toLongLong());
    }
    // Steps of other kinds may remain unplayed; a '>' step left over means the programmer stopped
    // before sending it.
    for (const ModemScript::Step& s : script.left())
        EXPECT_NE(s.kind, '>') << "never sent: " << s.bytes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Modem, Transcripts, ::testing::ValuesIn(transcriptFiles()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name and needs each
        // to be unique, which limits how transcript files may be named.
        return QFileInfo(QString::fromStdString(info.param)).baseName().toStdString();
    });

} // namespace
