// The checks of a batch plan's rows before the first SMS, and the time a run may take.
#include "common/file_access.h"
#include "exchange/firmware_image.h"
#include "image/checks.h"
#include "image/rules.h"
#include "image/settings_input.h"
#include "model/settings_model.h"
#include "session/batch_plan.h"
#include "session/remote_session.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <functional>

namespace batch {
namespace {

// The checks before writing as a remote write runs them, every question answered Yes:
// the first refusal's text, or an empty text.
QString refusalOfChecks(SettingsModel& model) {
    checks::Context context;
    context.remote = true;
    checks::Checker checker(model, context);
    checks::Step step = checker.next();
    while (step.kind == checks::Step::Ask)
        step = checker.next(true);
    return step.kind == checks::Step::Refuse ? step.text : QString();
}

// What a write or an update checks of the row's settings, after its SIM number.
void checkSettings(const PlanRow& row, const QString& programFolder, bool simValid,
                   std::vector<QString>& out) {
    SettingsModel model(programFolder);
    const QString refusal = settings_input::loadSettingsFile(row.settingsFile, model);
    if (!refusal.isEmpty()) {
        out.push_back(refusal);
        return;
    }
    const Settings& s = model.settings();
    const bool panelKnown = row.object >= 0 && row.startCode >= 0;
    if (panelKnown && (s.objNum != row.object || s.startCode != row.startCode))
        out.push_back(QStringLiteral("файл %1 — установки другого прибора (объект %2, код %3)")
                          .arg(QDir::toNativeSeparators(row.settingsFile))
                          .arg(s.objNum)
                          .arg(s.startCode));
    // The session's own checks come first; after a refusal of theirs it goes no further.
    if (s.apn.isEmpty()) {
        out.push_back(RemoteSessions::noApnText());
        return;
    }
    if (!simValid)
        return;
    model.data().simCard = row.sim;
    model.notifyChanged();
    const QString checked = refusalOfChecks(model);
    if (!checked.isEmpty())
        out.push_back(checked);
}

QString firmwareProblem(const PlanRow& row) {
    const firmware::Conversion c = firmware::readHexFile(row.firmwareFile);
    if (c.ok())
        return QString();
    if (c.result == firmware::Conversion::Result::ChecksumError)
        return QStringLiteral("Файл прошивки %1, строка %2: %3")
            .arg(QDir::toNativeSeparators(row.firmwareFile))
            .arg(c.line)
            .arg(c.message);
    return c.message;
}

// A file of the row that the reader found and may be read; the reader said why not.
bool readable(const QString& path) {
    return !path.isEmpty() && file_access::readRefusal(path).isEmpty();
}

// Each wait of a session at its limit, in seconds.
int waitSeconds(Action action) {
    const RemoteSessions::Timing t;
    switch (action) {
    case Action::Read:
        return t.readMs / 1000;
    case Action::Write:
        return t.writeMs / 1000;
    case Action::Update:
        return 2 * t.phaseMs / 1000;
    }
    return 0;
}

QString duration(int seconds) {
    if (seconds >= 3600)
        return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 с").arg(seconds);
}

} // namespace

std::vector<Problem> checkRow(const PlanRow& row, const QString& programFolder) {
    std::vector<QString> texts;
    const bool simValid = !row.sim.isEmpty() && rules::isValidPhone(row.sim);
    if (!simValid)
        texts.push_back(RemoteSessions::simCardErrorText());
    if (readable(row.settingsFile))
        checkSettings(row, programFolder, simValid, texts);
    if (readable(row.firmwareFile)) {
        const QString fault = firmwareProblem(row);
        if (!fault.isEmpty())
            texts.push_back(fault);
    }
    std::vector<Problem> problems;
    for (const QString& text : texts)
        problems.push_back({row.number, row.sim, row.object, text});
    return problems;
}

std::vector<Problem> checkPlan(const BatchPlan& plan, const QString& programFolder) {
    std::vector<Problem> all;
    for (const Problem& p : plan.problems)
        if (p.row <= 0)
            all.push_back(p);
    for (const PlanRow& row : plan.rows) {
        for (const Problem& p : plan.problems)
            if (p.row == row.number)
                all.push_back(p);
        const std::vector<Problem> checked = checkRow(row, programFolder);
        all.insert(all.end(), checked.begin(), checked.end());
    }
    return all;
}

Estimate estimate(const std::vector<PlanRow>& rows, const Pacing& pacing) {
    Estimate e;
    int longestWait = 0;
    // The writes and updates of each source address, and those the call-back addresses
    // share, each a list of waits.
    QHash<QString, int> sources;
    std::vector<int> shared;
    for (const PlanRow& row : rows) {
        const int wait = waitSeconds(row.action);
        longestWait = std::max(longestWait, wait);
        ++(row.action == Action::Read    ? e.reads
           : row.action == Action::Write ? e.writes
                                         : e.updates);
        if (row.action == Action::Read)
            continue;
        if (row.source.isEmpty())
            shared.push_back(wait + pacing.holdSeconds); // the address is held after it
        else
            sources[row.source] += wait;
    }
    e.smsPerMinute = std::max(1, pacing.smsPerMinute);
    if (rows.empty())
        return e;
    // Each modem sends its share, 60/N seconds apart.
    const int modems = std::max(1, pacing.modems);
    const int perModem = int((rows.size() + modems - 1) / modems);
    e.smsSeconds = (perModem - 1) * 60 / e.smsPerMinute;
    // The longest waits first, each to the address least busy so far.
    std::sort(shared.begin(), shared.end(), std::greater<>());
    std::vector<int> lanes(std::max(1, pacing.callbackAddresses), 0);
    for (const int wait : shared)
        *std::min_element(lanes.begin(), lanes.end()) += wait;
    e.addressSeconds = *std::max_element(lanes.begin(), lanes.end());
    for (const int busy : sources)
        e.addressSeconds = std::max(e.addressSeconds, busy);
    e.seconds = std::max(e.smsSeconds + longestWait, e.addressSeconds);
    return e;
}

QString Estimate::text() const {
    return QStringLiteral("Оценка времени: не более %1 (чтение %2, запись %3, обновление %4; "
                          "SMS с модема не чаще %5 в минуту: %6; записи и обновления по одной "
                          "на адрес: %7; каждое ожидание до своего предела)")
        .arg(duration(seconds))
        .arg(reads)
        .arg(writes)
        .arg(updates)
        .arg(smsPerMinute)
        .arg(duration(smsSeconds), duration(addressSeconds));
}

} // namespace batch
