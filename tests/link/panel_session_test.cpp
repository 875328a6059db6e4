// The panel session against tirval-sim: choosing the port, reading, writing, the polls
// and learning, one exchange at a time.
#include "database/journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "session/panel_session.h"
#include "sim_panel.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Stands in for the window: the session calls the overrides, and the tests read the public fields
// or set them beforehand to play the user.
class FakeControls : public PanelControls {
public:
    void setProgress(int value, int maximum) override {
        progress = value;
        // A call with a maximum of zero or less keeps the last one, so progressMax still holds the
        // transfer length after the progress is reset.
        if (maximum > 0)
            progressMax = maximum;
    }
    void setFromDeviceEnabled(bool on) override { fromDevice = on; }
    bool masterKey() const override { return masterKeyTicked; }
    void setMasterKey(bool on) override { masterKeyTicked = on; }
    learning::Focus focus() const override { return focused; }
    bool unsavedEdits() const override { return unsaved; }
    void markKept() override {
        unsaved = false;
        ++kept;
    }

    // Starts at -1, so a test expecting 0 fails when the session never touched the progress.
    int progress = -1;
    int progressMax = 0;
    bool fromDevice = false;
    bool masterKeyTicked = false;
    learning::Focus focused;
    bool unsaved = false;
    // Counts calls of markKept, so a test can tell one call from none or from two.
    int kept = 0;
};

// ScriptEffects records messages in one list with a prefix for the kind; the tests write "error: "
// and "ask: " out by hand.
QString infoLine(const QString& text) {
    return QStringLiteral("info: ") + text;
}

// Settings that pass the checks before writing without a question.
void makeWritable(Settings& s) {
    s.objName = QStringLiteral("Склад 3");
    s.simCard = QStringLiteral("9161234567");
    s.ipAddr[0] = QStringLiteral("10.1.2.3");
    s.apn = QStringLiteral("internet");
    s.arming = Arming::ContactNO;
}

class PanelSessionTest : public ::testing::Test {
protected:
    // The session is given references to the model, the effects and the controls, so it is
    // declared after them: it is built last and destroyed first.
    PanelSessionTest() : model(home.path()), session(model, fx, ui) {}
    // Closes the port while all members still exist. The SimPanel objects are locals of the test
    // bodies and are gone by this time.
    ~PanelSessionTest() override { session.close(); }

    // A device file holding the image of s, for the panel to send.
    QString imageFile(const Settings& s, const QByteArray& overwriteStart = {}) {
        QByteArray image = image::encode(s, QStringLiteral("01.02.26")).image;
        // Overwrites in place, so the length stays the same: "05ZZ" replaces the first four
        // characters. The default empty array replaces nothing.
        image.replace(0, overwriteStart.size(), overwriteStart);
        const QString path = home.filePath(QStringLiteral("panel.dev"));
        EXPECT_EQ(device_file::write(path, image), QString());
        return path;
    }
    // Opens the port without the read that follows the greeting.
    void connectOnly(const QString& path) {
        // With the road set to Gprs the greeting is not followed by a cable read. The road is then
        // set back to Cable and the messages are cleared, so a test sees only what it causes
        // itself. The model is unchanged and the polls are running.
        session.setRoad(PanelSession::Road::Gprs);
        QCoro::waitFor(session.choosePort(path));
        session.setRoad(PanelSession::Road::Cable);
        fx.shown.clear();
    }
    bool shown(const QString& entry) const { return fx.shown.contains(entry); }

    QTemporaryDir home;
    SettingsModel model;
    ScriptEffects fx;
    FakeControls ui;
    PanelSession session;
};

struct ReadCase {
    const char* name;
    int revision;
    const char* noise;
};

class ReadOnPortChange : public PanelSessionTest, public ::testing::WithParamInterface<ReadCase> {};

// Awaiting choosePort covers the whole chain of opening, greeting, reading and decoding, so the
// results can be checked directly afterwards. The changed values differ from those the model
// starts with, so they can only have come from the panel.
TEST_P(ReadOnPortChange, GreetsReadsAndDecodes) {
    const ReadCase& c = GetParam();
    Settings panel = model.settings();
    panel.objNum = 2345;
    panel.startCode = 7;
    panel.objName = QStringLiteral("Склад 3");
    panel.layoutRevision = c.revision;
    SimPanel sim({"--image", imageFile(panel), "--noise", c.noise});
    QCoro::waitFor(session.choosePort(sim.path()));

    EXPECT_TRUE(sim.lines().contains(QStringLiteral("ok")));
    EXPECT_TRUE(shown(infoLine(QStringLiteral("Порт %1 успешно открыт").arg(sim.path()))));
    // The status line names the panel just read, not the one the window showed before.
    EXPECT_EQ(fx.shown.last(), infoLine(QStringLiteral("Считаны установки прибора 7_02345")));
    EXPECT_EQ(model.settings().objNum, 2345);
    EXPECT_EQ(model.settings().startCode, 7);
    EXPECT_EQ(model.settings().objName, QStringLiteral("Склад 3"));
    EXPECT_EQ(model.settings().layoutRevision, c.revision);
    // The image length depends on the layout revision: 921 characters for revision 0 and 1051 for
    // revision 1. Both the progress and its maximum must end on that length.
    const int length = c.revision == 0 ? 921 : 1051;
    EXPECT_EQ(ui.progress, length);
    EXPECT_EQ(ui.progressMax, length);
    EXPECT_TRUE(ui.fromDevice);
    EXPECT_TRUE(session.polling());
    EXPECT_FALSE(session.busy());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnPortChange,
                         ::testing::Values(ReadCase{"Revision1", 1, ""},
                                           ReadCase{"Revision0", 0, ""},
                                           ReadCase{"NoiseBeforeGreeting", 1, "41252500DA"}),
                         [](const auto& p) { return std::string(p.param.name); });

class PanelsOwnSettings : public PanelSessionTest, public ::testing::WithParamInterface<int> {};

// The virtual panel's settings are built from the image layout alone, not by the
// encoder: the decoder must find in them what their maker put there.
TEST_P(PanelsOwnSettings, DecodeToWhatThePanelHolds) {
    const int revision = GetParam();
    SimPanel sim({"--revision", QString::number(revision)});
    QCoro::waitFor(session.choosePort(sim.path()));
    // Fatal, because after a failed read the model would still hold its own settings and every
    // check below would only repeat that failure.
    ASSERT_EQ(fx.shown.last(), infoLine(QStringLiteral("Считаны установки прибора 3_02024")));
    const Settings& s = model.settings();
    EXPECT_EQ(s.layoutRevision, revision);
    EXPECT_EQ(s.objNum, 2024);
    EXPECT_EQ(s.startCode, 3);
    EXPECT_EQ(s.objName, QStringLiteral("Склад 7"));
    EXPECT_EQ(s.simCard, QStringLiteral("9161112233"));
    EXPECT_EQ(s.autotestH, 12);
    EXPECT_EQ(s.autotestM, 30);
    EXPECT_EQ(s.duration, 5);
    EXPECT_EQ(s.armDelay, 30);
    EXPECT_EQ(s.disarmDelay, 45);
    // The second element is checked here, which also depends on the distance between elements
    // being right and not just on where the array starts.
    EXPECT_EQ(s.ipAddr[1], QStringLiteral("10.0.0.2"));
    EXPECT_EQ(s.ipPort[1], 8081);
    EXPECT_EQ(s.apn, QStringLiteral("internet"));
    EXPECT_EQ(s.ctrlNum[1], QStringLiteral("9167654321"));
    EXPECT_EQ(s.sendOrder[0], QStringLiteral("GPRS1"));
    EXPECT_EQ(s.sendOrder[1], QStringLiteral("SMS"));
    EXPECT_EQ(s.zone[15], 0); // 15 % 3
    EXPECT_EQ(s.wire[5], 2);
    EXPECT_TRUE(s.siren[1]);
    EXPECT_FALSE(s.siren[2]);
}

INSTANTIATE_TEST_SUITE_P(Revisions, PanelsOwnSettings, ::testing::Values(1, 0));

// A case ends either in a stall, with a wait for the missing character, or in a character that
// cannot be decoded, with no wait at all.
struct ReadFailure {
    const char* name;
    const char* stallAfter;
    QByteArray start; // replaces the first characters of the image
    const char* text;
    int minMs; // the wait for a missing character
};

class ReadFails : public PanelSessionTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(ReadFails, ShowsTheCountAndChangesNoSetting) {
    const ReadFailure& c = GetParam();
    Settings panel = model.settings();
    panel.objNum = 2345;
    SimPanel sim({"--image", imageFile(panel, c.start), "--stall-after", c.stallAfter});
    // The panel's object number is 2345 and the model's is not, so a partly applied image would
    // show up when this copy is compared.
    const Settings before = model.settings();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(session.choosePort(sim.path()));
    // Only a lower bound: a missing character is waited for during 2 s, and the failure must not
    // be reported before that.
    EXPECT_GE(clock.elapsed(), c.minMs);
    EXPECT_EQ(fx.shown.last(), infoLine(QString::fromUtf8(c.text)));
    EXPECT_EQ(model.settings(), before);
    EXPECT_FALSE(session.polling());
    EXPECT_EQ(ui.progress, 0) << "a failure leaves no progress shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFails,
    ::testing::Values(ReadFailure{"NoCharacter", "0", {}, "Ошибка чтения из прибора 1", 2000},
                      ReadFailure{"StallAfter100", "100", {}, "Ошибка чтения из прибора 101", 2000},
                      ReadFailure{"RevisionNotHex", "2000", "05ZZ", "Ошибка чтения из прибора 4",
                                  0}),
    [](const auto& p) { return std::string(p.param.name); });

// The one setting a failed read may change. The revision lies within the first four characters, so
// it has arrived before the stall after 10. The cases of ReadFails see no change because their
// panels have the same revision as the model.
TEST_F(PanelSessionTest, FailedReadKeepsTheRevisionItReceived) {
    Settings panel = model.settings();
    panel.layoutRevision = 0;
    SimPanel sim({"--image", imageFile(panel), "--stall-after", "10"});
    QCoro::waitFor(session.choosePort(sim.path()));
    EXPECT_EQ(model.settings().layoutRevision, 0);
}

struct WriteCase {
    const char* name;
    QStringList options;
    QStringList shown; // after "Запись..."
};

class Write : public PanelSessionTest, public ::testing::WithParamInterface<WriteCase> {};

// Each case makes the same write and must leave the same traces whether or not the panel accepted
// it: a device file, a journal record, running polls and edits marked as kept. Only the shown
// messages, the progress and the bytes received depend on the result.
TEST_P(Write, SendsTheBlocksAskedForAndAlwaysWritesTheDeviceFile) {
    const WriteCase& c = GetParam();
    const QString saved = home.filePath(QStringLiteral("received.bin"));
    // The panel stores what it receives in this file, which is compared with the device file only
    // when the write succeeded.
    SimPanel sim(QStringList{"--save", saved} + c.options);
    connectOnly(sim.path());
    makeWritable(model.data());
    QCoro::waitFor(session.write());

    // The whole list is compared, so an unexpected question or an extra message fails too;
    // makeWritable is what keeps the checks before the write from asking.
    EXPECT_EQ(fx.shown, QStringList{infoLine(QStringLiteral("Запись..."))} + c.shown);
    const device_file::ReadResult file = device_file::readFirstLine(device_file::path(
        model.programFolder(), model.settings().startCode, model.settings().objNum));
    ASSERT_TRUE(file.ok()) << file.error.toStdString();
    EXPECT_EQ(file.firstLine, image::encode(model.settings(), image::todayDateText()).image);
    // The expected last message tells success from failure, so a new case needs no flag of its
    // own.
    if (c.shown.last() == infoLine(QStringLiteral("Программирование успешно завершено"))) {
        QFile received(saved);
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        // The panel receives the image without a line end, which is why the first line alone is
        // compared.
        EXPECT_EQ(received.readAll(), file.firstLine);
        EXPECT_TRUE(ui.fromDevice);
        // The panel reads the header it was sent with its own few lines.
        EXPECT_TRUE(sim.waitForLine(QStringLiteral("image 05 01 1001 1")));
        EXPECT_EQ(ui.progress, 1051);
    } else {
        EXPECT_EQ(ui.progress, 0) << "a failure leaves no progress shown";
    }
    EXPECT_TRUE(session.polling());
    EXPECT_EQ(ui.kept, 1) << "the device file keeps what was written";
    // The panel's journal has the write, by the cable, with what the user was told.
    const journal::History h =
        journal::read(journal::path(device_file::folder(model.programFolder()),
                                    model.settings().startCode, model.settings().objNum));
    // Every test has a new temporary home, so the one record is from this write. The check is
    // fatal because the lines below index the record.
    ASSERT_EQ(h.records.size(), 1) << h.error.toStdString();
    EXPECT_EQ(h.records[0]["road"].toString(), "Кабель");
    const QString outcome = h.records[0]["outcome"].toString();
    // The journal stores the text without its kind, so ": " is put back to match the end of a
    // shown line: "error: Ошибка обмена" matches the outcome "Ошибка обмена".
    EXPECT_TRUE(std::any_of(c.shown.begin(), c.shown.end(), [&](const QString& l) {
        return l.endsWith(": " + outcome);
    })) << outcome.toStdString();
}

// Shared by two cases: asking for more than remains and sending a count that is not hexadecimal
// look the same to the user.
const QStringList kExchangeError{infoLine(QStringLiteral("Ошибка записи")),
                                 QStringLiteral("error: Ошибка обмена")};

INSTANTIATE_TEST_SUITE_P(
    Cases, Write,
    ::testing::Values(WriteCase{"BlocksOf1_7_0_255",
                                {"--blocks", "1,7,0,255"},
                                {infoLine(QStringLiteral("Программирование успешно завершено"))}},
                      WriteCase{"WrongChecksum",
                                {"--bad-checksum"},
                                {infoLine(QStringLiteral("Ошибка записи")),
                                 QStringLiteral("error: Ошибка контрольной суммы")}},
                      WriteCase{"RequestForMoreThanRemains", {"--over-request"}, kExchangeError},
                      WriteCase{"CountNotHexadecimal", {"--bad-count"}, kExchangeError}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PanelSessionTest, PollsResumeAfterAWriteThatWasRefused) {
    SimPanel sim({"--keys", "0123456789ABCDEF"});
    connectOnly(sim.path());
    // Both cases stop the write before anything is sent, one by a failed check and one by a
    // question. No answer is prepared for the question, so the default of ScriptEffects, No,
    // applies.
    const struct {
        const char* name;
        std::function<void(Settings&)> change;
    } cases[] = {
        {"refused by a check", [](Settings& s) { s.apn.clear(); }},
        {"a question answered No", [](Settings& s) { s.objName.clear(); }},
    };
    for (const auto& c : cases) {
        // Restores the field that the previous case cleared, so each round has a single reason to
        // be refused.
        makeWritable(model.data());
        c.change(model.data());
        fx.shown.clear();
        QCoro::waitFor(session.write());
        EXPECT_FALSE(fx.shown.isEmpty()) << c.name;
        EXPECT_TRUE(session.polling()) << c.name;
    }
    // Keys presented now are learned.
    ASSERT_TRUE(SimPanel::waitFor([&] { return !model.settings().keys[0].isEmpty(); }, 3000));
    EXPECT_EQ(ui.kept, 0) << "nothing was written";
}

TEST_F(PanelSessionTest, GreetingAsksBeforeItsReadReplacesEditsKeptNowhere) {
    Settings panel = model.settings();
    panel.objNum = 2345;
    const QString file = imageFile(panel);
    // No has to come before Yes. After Yes the model holds object number 2345, and the check that
    // No leaves that number out would then fail.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        SimPanel sim({"--image", file});
        model.data().objName = QStringLiteral("Набрано");
        model.notifyChanged();
        // This flag makes the session ask; the edit above only gives the read something to
        // overwrite.
        ui.unsaved = true;
        ui.kept = 0;
        fx.shown.clear();
        // Set again in each round, since the question is asked once per greeting.
        fx.answers = {yes};
        QCoro::waitFor(session.choosePort(sim.path()));
        EXPECT_TRUE(
            fx.shown.contains(QStringLiteral("ask: ") + PanelSession::replaceEditsQuestion()));
        EXPECT_TRUE(sim.waitForLine(QStringLiteral("ok"))) << "the greeting is answered";
        if (yes)
            EXPECT_TRUE(sim.waitForLine(QStringLiteral("read")));
        else
            EXPECT_FALSE(sim.lines().contains(QStringLiteral("read")));
        // Each condition is compared with the answer, so one line covers both rounds: the typed
        // name survives exactly when the answer was No, and the panel's number arrives exactly
        // when it was Yes.
        EXPECT_EQ(model.settings().objName == QStringLiteral("Набрано"), !yes);
        EXPECT_EQ(model.settings().objNum == 2345, yes);
        // A read that replaces the edits leaves nothing unsaved, so it marks them as kept once; a
        // refused read leaves them unsaved.
        EXPECT_EQ(ui.kept, yes ? 1 : 0);
        EXPECT_TRUE(session.polling()) << "the polls start either way";
    }
}

TEST_F(PanelSessionTest, EditDuringAWriteDoesNotRenameItsDeviceFile) {
    // Pacing stretches the write to over a second, which leaves time for the edit at 200 ms to
    // land in the middle of it.
    SimPanel sim(QStringList{"--pace"});
    connectOnly(sim.path());
    makeWritable(model.data());
    // Encoded before the write starts, because the model will have another object number by the
    // end. Both the contents and the name of the device file must follow this earlier state.
    const QByteArray meant = image::encode(model.settings(), image::todayDateText()).image;
    // The window stays usable during the write: the user types another object number.
    QTimer::singleShot(200, [this] { model.data().objNum = 2002; });
    QCoro::waitFor(session.write());
    // Without this check the test could pass although the timer fired too late to matter.
    ASSERT_EQ(model.settings().objNum, 2002) << "the edit came while the write ran";
    const device_file::ReadResult file =
        device_file::readFirstLine(device_file::path(model.programFolder(), 1, 1001));
    ASSERT_TRUE(file.ok()) << file.error.toStdString();
    EXPECT_EQ(file.firstLine, meant);
    EXPECT_FALSE(QFile::exists(device_file::path(model.programFolder(), 1, 2002)));
}

TEST_F(PanelSessionTest, WriteWithNoPortWritesOnlyTheDeviceFile) {
    makeWritable(model.data());
    // Answers the question with Yes. It is then the only message: with no port there is no
    // exchange, so "Запись..." does not appear either.
    fx.defaultAnswer = true;
    QCoro::waitFor(session.write());
    EXPECT_EQ(fx.shown,
              QStringList{QStringLiteral("ask: Порт записи не открыт. Записать в файл?")});
    EXPECT_TRUE(QFile::exists(device_file::path(model.programFolder(), 1, 1001)));
    EXPECT_FALSE(session.polling());
}

// The panel hands out one prepared item per matching poll and then answers "X". The keys are a
// good one, the same one again and one cut short; there is a single radio code. Six polls give
// four messages, because the two "X" answers show nothing.
TEST_F(PanelSessionTest, LearnsKeysAndRadioCodesFromThePolls) {
    SimPanel sim({"--keys", "0123456789ABCDEF,0123456789ABCDEF,0123", "--radio", "123ABC"});
    connectOnly(sim.path());
    // The focus decides where the radio code goes. Its number counts from 1, so 3 fills code[2].
    ui.focused = {learning::Focus::Code, 3};
    // Parity starts at 0: the first tick asks for a radio code, then they alternate.
    const QStringList expected = {
        infoLine(QStringLiteral("Введен датчик зоны 10")),
        infoLine(QStringLiteral("Введен ключ 1")),
        infoLine(QStringLiteral("Ошибка ввода ключа")), // the same key again
        infoLine(QStringLiteral("Ошибка ввода кода")),  // a key code broken off
    };
    QCoro::waitFor(session.pollOnce()); // radio
    QCoro::waitFor(session.pollOnce()); // key
    QCoro::waitFor(session.pollOnce()); // radio: "X"
    QCoro::waitFor(session.pollOnce()); // key, presented again
    QCoro::waitFor(session.pollOnce()); // radio: "X"
    QCoro::waitFor(session.pollOnce()); // key: 4 characters, then nothing
    EXPECT_EQ(fx.shown, expected);
    EXPECT_EQ(model.settings().code[2], QStringLiteral("123ABC"));
    // The key is stored with its bytes in reverse order: 01 23 45 67 89 AB CD EF becomes EF CD AB
    // 89 67 45 23 01.
    EXPECT_EQ(model.settings().keys[0], QStringLiteral("EFCDAB8967452301"));
    // The repeated key was refused and not put in the next slot.
    EXPECT_TRUE(model.settings().keys[1].isEmpty());
    // An answer broken off is an input error and leaves the polls running, unlike a poll with no
    // answer at all.
    EXPECT_TRUE(session.polling());
}

TEST_F(PanelSessionTest, PollsAlternateEvery500Ms) {
    SimPanel sim({});
    connectOnly(sim.path()); // starts the poll
    // Counting starts at the first poll. The 1800 ms that follow have room for three more, at
    // about 500, 1000 and 1500 ms.
    ASSERT_TRUE(sim.waitForLine(QStringLiteral("poll"), 2000));
    runEvents(1800);
    const QStringList polls = sim.lines().filter(QRegularExpression(QStringLiteral("^poll ")));
    // Fatal, so that the loop cannot pass by having nothing to compare.
    ASSERT_GE(polls.size(), 3);
    for (int i = 0; i < polls.size(); ++i) {
        const QStringList words = polls[i].split(QLatin1Char(' '));
        // A line reads "poll", the kind, then the panel's time in milliseconds. The first is "1",
        // the radio request, and "c", the key request, follows it in turn.
        EXPECT_EQ(words[1], i % 2 == 0 ? QStringLiteral("1") : QStringLiteral("c")) << i;
        if (i > 0) {
            const int gap = words[2].toInt() - polls[i - 1].split(QLatin1Char(' '))[2].toInt();
            EXPECT_GE(gap, 450) << i; // a coarse timer may fire 5% early
            EXPECT_LT(gap, 800) << i;
        }
    }
    EXPECT_TRUE(fx.shown.isEmpty()); // "X": nothing to show
}

TEST_F(PanelSessionTest, PollStopsWhenThePanelDoesNotAnswer) {
    SimPanel sim({"--silent-polls"});
    connectOnly(sim.path());
    // Long enough for the first poll at about 500 ms, its 2 s without an answer and the time at
    // which a further poll would have come. The count of one below therefore means that the polls
    // stopped.
    runEvents(3500);
    EXPECT_EQ(sim.lines().filter(QRegularExpression(QStringLiteral("^poll "))).size(), 1);
    EXPECT_FALSE(session.polling());
    // The polls end without a message, since the user did not start them.
    EXPECT_TRUE(fx.shown.isEmpty());
}

TEST_F(PanelSessionTest, SecondTransferDuringTheGreetingWaitIsRefused) {
    SimPanel sim({"--no-greeting"});
    // The three timers fire while choosePort still waits for the greeting. The read and the write
    // are refused at once with the busy text, and the close is what lets choosePort return.
    QTimer::singleShot(100, &session, [&] { session.read(); });
    QTimer::singleShot(200, &session, [&] { session.write(); });
    QTimer::singleShot(300, &session, [&] { session.close(); });
    QCoro::waitFor(session.choosePort(sim.path()));
    EXPECT_EQ(fx.shown.count(infoLine(PanelPort::busyText())), 2);
    EXPECT_TRUE(sim.lines().isEmpty()); // nothing was sent
}

// A running poll does not count as a transfer: the read is held back until the poll ends and is
// not refused as busy.
TEST_F(PanelSessionTest, TransferAskedForDuringAPollRunsAfterIt) {
    SimPanel sim({"--silent-polls"});
    connectOnly(sim.path());
    QTimer::singleShot(100, &session, [&] { session.read(); });
    QCoro::waitFor(session.pollOnce()); // no answer: ends after 2 s
    // pollOnce returns when its own wait is over, and the read asked for earlier still has to run,
    // so its message is waited for separately.
    ASSERT_TRUE(SimPanel::waitFor([&] { return !fx.shown.isEmpty(); }, 3000));
    // The whole list is compared, so neither the busy text nor a message about the unanswered poll
    // may appear.
    EXPECT_EQ(fx.shown, QStringList{infoLine(QStringLiteral("Считаны установки прибора 3_02024"))});
}

TEST_F(PanelSessionTest, NewPortChoiceEndsTheGreetingWait) {
    SimPanel silent({"--no-greeting"});
    Settings panel = model.settings();
    // Neither the model's own number nor the 2024 of a panel started without an image, so seeing
    // 2345 proves which panel was read.
    panel.objNum = 2345;
    SimPanel answering({"--image", imageFile(panel)});
    // Nobody awaits this second choice. It makes the first one return and then goes on by itself,
    // which is why the test polls the model for the result.
    QTimer::singleShot(200, &session, [&] { session.choosePort(answering.path()); });
    QCoro::waitFor(session.choosePort(silent.path())); // returns when its wait is given up
    ASSERT_TRUE(SimPanel::waitFor([&] { return model.settings().objNum == 2345; }, 5000));
    EXPECT_EQ(session.port().portName(), answering.path());
    // The panel that was given up never greeted, so nothing may have been sent to it.
    EXPECT_TRUE(silent.lines().isEmpty());
}

TEST_F(PanelSessionTest, NoPortEntryClosesThePort) {
    SimPanel sim({});
    connectOnly(sim.path());
    ui.fromDevice = true;
    QCoro::waitFor(session.choosePort(QStringLiteral("[Не выбран]")));
    EXPECT_FALSE(session.portOpen());
    EXPECT_FALSE(ui.fromDevice);
    EXPECT_EQ(fx.shown, QStringList{infoLine(QStringLiteral("Выбрать порт"))});
    QCoro::waitFor(session.choosePort(QStringLiteral("/dev/no-such-port")));
    EXPECT_EQ(fx.shown.last(),
              infoLine(QStringLiteral("Ошибка открытия /dev/no-such-port: устройство не найдено")));
}

// The loss can fall in the greeting wait, which has no message of its own, or in a read, whose
// error then comes first in the same line.
struct LostCase {
    const char* name;
    QStringList options;
    const char* failText; // what the exchange shows before the port is closed
};

class PortLost : public PanelSessionTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(PortLost, EndsTheExchangeAndClosesThePort) {
    const LostCase& c = GetParam();
    // In the read case the panel has stalled after 100 characters, and the session is waiting for
    // the 101st when the port disappears.
    SimPanel sim(c.options + QStringList{"--pace"});
    QTimer::singleShot(700, &session, [&] { sim.stop(); });
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(session.choosePort(sim.path()));
    // The panel goes at 700 ms. A stalled read would otherwise last at least the 2 s allowed for
    // one character, so ending before 1800 ms shows that the loss itself ended the wait.
    EXPECT_LT(clock.elapsed(), 1800);
    EXPECT_FALSE(session.portOpen());
    EXPECT_FALSE(session.polling());
    const QString prefix =
        QString::fromUtf8(c.failText) +
        QStringLiteral("Порт %1 закрыт: связь с устройством потеряна").arg(sim.path());
    // Only the start is compared, because the line may go on with further detail of the loss.
    EXPECT_TRUE(fx.shown.last().startsWith(QStringLiteral("info: ") + prefix))
        << fx.shown.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PortLost,
                         ::testing::Values(LostCase{"DuringTheGreetingWait", {"--no-greeting"}, ""},
                                           LostCase{"DuringTheRead",
                                                    {"--stall-after", "100"},
                                                    "Ошибка чтения из прибора 101. "}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PanelSessionTest, AJournalThatCannotBeWrittenIsToldAndTheWriteGoesOn) {
    SimPanel sim({});
    connectOnly(sim.path());
    makeWritable(model.data());
    // A folder where the journal's file should be: no line can go in.
    const QString journalFile = journal::path(device_file::folder(model.programFolder()),
                                              model.settings().startCode, model.settings().objNum);
    ASSERT_TRUE(QDir().mkpath(journalFile));
    QCoro::waitFor(session.write());
    EXPECT_TRUE(shown(infoLine(QStringLiteral("Программирование успешно завершено"))));
    const QString refused = infoLine(
        QStringLiteral("Журнал %1 не записан: ").arg(QDir::toNativeSeparators(journalFile)));
    EXPECT_TRUE(std::any_of(fx.shown.begin(), fx.shown.end(), [&](const QString& l) {
        // The reason after the colon comes from the system and may differ, so only the part before
        // it is compared.
        return l.startsWith(refused);
    })) << fx.shown.join('\n').toStdString();
    // The journal's failure is told as information. The panel did receive its settings, so the
    // write counts as a success, the device file exists and the edits are marked as kept.
    EXPECT_TRUE(fx.errors().isEmpty());
    EXPECT_TRUE(QFile::exists(device_file::path(model.programFolder(), model.settings().startCode,
                                                model.settings().objNum)));
    EXPECT_EQ(ui.kept, 1);
}

// The device file does not depend on the exchange: it must be there even when the port goes away
// halfway through.
TEST_F(PanelSessionTest, PortLostDuringAWriteStillWritesTheDeviceFile) {
    SimPanel sim({"--pace"});
    connectOnly(sim.path());
    makeWritable(model.data());
    QTimer::singleShot(500, &session, [&] { sim.stop(); }); // the write takes over a second
    QCoro::waitFor(session.write());
    // The failed exchange is reported as an error of its own, and the last message then joins the
    // failed write and the closed port in one line.
    EXPECT_TRUE(fx.shown.contains(QStringLiteral("error: Ошибка обмена")));
    EXPECT_TRUE(fx.shown.last().startsWith(
        infoLine(QStringLiteral("Ошибка записи. Порт %1 закрыт: ").arg(sim.path()))))
        << fx.shown.last().toStdString();
    EXPECT_FALSE(session.portOpen());
    EXPECT_FALSE(session.polling());
    EXPECT_TRUE(QFile::exists(device_file::path(model.programFolder(), 1, 1001)));
}

} // namespace
