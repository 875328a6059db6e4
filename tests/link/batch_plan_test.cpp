// The batch plan's reader as the batch engine uses it: rows, panels, paths resolved from
// the plan's folder, the problems of each row; and the time a run of rows may take.
#include "session/batch_plan.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using batch::Action;

struct BatchPlanTest : TempFolder {
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkpath("plans/dev"));
        write("plans/dev/3_02024.dev", "image\r\n");
        write("plans/a,b.json", "{}");
        write("fw.hex", ":00000001FF\r\n");
    }
};

TEST_F(BatchPlanTest, CsvAndJsonGiveTheSameRowsWithTheirPathsResolved) {
    // Columns in an order of their own, a quoted path with a comma, a blank line.
    write("plans/p.csv", "\xEF\xBB\xBF"
                         "sim,action,object,start_code,settings,firmware,source\r\n"
                         "9161112233,R,2024,3,,,\r\n\r\n"
                         "9161112234,W,2025,1,dev/3_02024.dev,,\r\n"
                         "9161112235,P,7,2,\"a,b.json\",../fw.hex,10.0.0.7\r\n");
    write("plans/p.json", R"([
        {"action": "R", "sim": "9161112233", "object": 2024, "start_code": 3},
        {"action": "W", "sim": 9161112234, "object": "2025", "start_code": 1,
         "settings": "dev/3_02024.dev", "firmware": null},
        {"action": "P", "sim": "9161112235", "object": 7, "start_code": 2,
         "settings": "a,b.json", "firmware": "../fw.hex", "source": "10.0.0.7"}])");
    for (const char* name : {"plans/p.csv", "plans/p.json"}) {
        SCOPED_TRACE(name);
        const batch::BatchPlan plan = batch::readPlan(path(name));
        EXPECT_TRUE(plan.ok()) << plan.problems.front().line().toStdString();
        EXPECT_EQ(plan.folder, path("plans"));
        ASSERT_EQ(plan.rows.size(), 3u);
        const batch::PlanRow& r = plan.rows[0];
        EXPECT_EQ(r.number, 1);
        EXPECT_EQ(r.action, Action::Read);
        EXPECT_EQ(r.sim, "9161112233");
        EXPECT_EQ(r.object, 2024);
        EXPECT_EQ(r.startCode, 3);
        EXPECT_TRUE(r.settingsFile.isEmpty());
        EXPECT_TRUE(r.readable);
        const batch::PlanRow& w = plan.rows[1];
        EXPECT_EQ(w.number, 2);
        EXPECT_EQ(w.action, Action::Write);
        EXPECT_EQ(w.sim, "9161112234");
        EXPECT_EQ(w.object, 2025);
        EXPECT_EQ(w.settingsFile, path("plans/dev/3_02024.dev"));
        EXPECT_TRUE(w.firmwareFile.isEmpty());
        const batch::PlanRow& p = plan.rows[2];
        EXPECT_EQ(p.action, Action::Update);
        EXPECT_EQ(p.settingsFile, path("plans/a,b.json"));
        EXPECT_EQ(p.firmwareFile, path("fw.hex"));
        EXPECT_EQ(p.source, "10.0.0.7");
    }
}

// A faulty row stays in the plan, marked, its problems named under its number; the rows
// around it are read as they stand.
TEST_F(BatchPlanTest, EveryFaultOfARowIsItsOwnProblem) {
    write("plans/bad.csv", "action,sim,object,start_code,settings,firmware,source\n"
                           "R,9161112233,2024,3,,,\n"
                           "W,9161112234,20x4,3,,fw.hex,\n"
                           "R,9161112235,2024,3\n");
    const batch::BatchPlan plan = batch::readPlan(path("plans/bad.csv"));
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_TRUE(plan.rows[0].readable);
    EXPECT_FALSE(plan.rows[1].readable);
    EXPECT_FALSE(plan.rows[2].readable);
    QStringList lines;
    for (const batch::Problem& p : plan.problems)
        lines << p.line();
    EXPECT_EQ(lines, QStringList({
                         "Строка 2, SIM 9161112234: номер объекта «20x4» не является числом от 0 "
                         "до 65535",
                         "Строка 2, SIM 9161112234: не указан файл установок (settings)",
                         "Строка 2, SIM 9161112234: файл прошивки (firmware) этому действию не "
                         "нужен",
                         "Строка 3, SIM 9161112235, объект 2024: полей 4, а в заголовке 7",
                     }));
}

TEST_F(BatchPlanTest, APlanThatCannotBeReadIsOneProblemOfThePlan) {
    write("plans/list.json", R"({"action": "R"})");
    write("plans/empty.csv", "action,sim,object,start_code\n");
    const struct {
        QString path;
        QString line;
    } cases[] = {
        {path("plans/none.csv"), "Файл " + path("plans/none.csv") + " не найден"},
        {path("plans/list.json"), "План JSON должен быть списком объектов"},
        {path("plans/empty.csv"), "В плане нет строк"},
    };
    for (const auto& c : cases) {
        const batch::BatchPlan plan = batch::readPlan(c.path);
        EXPECT_TRUE(plan.rows.empty());
        ASSERT_EQ(plan.problems.size(), 1u);
        EXPECT_EQ(plan.problems[0].row, 0);
        EXPECT_EQ(plan.problems[0].line(), c.line);
    }
}

// The SMS rate bounds reads; writes and updates wait for their address one at a time.
TEST(BatchEstimate, TheSmsRateOrTheBusiestAddressBoundsTheRun) {
    auto rows = [](int n, Action action, bool ownSources) {
        std::vector<batch::PlanRow> out(n);
        for (int i = 0; i < n; ++i) {
            out[i].action = action;
            if (ownSources)
                out[i].source = QStringLiteral("10.0.0.%1").arg(i + 1);
        }
        return out;
    };
    batch::Pacing six; // SMS a minute: 10 s apart
    six.smsPerMinute = 6;
    // 60 reads, 10 s apart, then the last one's wait of 150 s.
    EXPECT_EQ(batch::estimate(rows(60, Action::Read, false), six).seconds, 59 * 10 + 150);
    // 10 writes on one call-back address, each holding it for its wait of 120 s and the
    // hold of 300 s after it.
    EXPECT_EQ(batch::estimate(rows(10, Action::Write, false), six).seconds, 4200);
    // The same on two call-back addresses, or each on its panel's own address.
    batch::Pacing two = six;
    two.callbackAddresses = 2;
    EXPECT_EQ(batch::estimate(rows(10, Action::Write, false), two).seconds, 2100);
    EXPECT_EQ(batch::estimate(rows(10, Action::Write, true), six).seconds, 9 * 10 + 120);
    // Updates wait twice; two modems halve the SMS span.
    batch::Pacing modems = six;
    modems.modems = 2;
    const batch::Estimate e = batch::estimate(rows(60, Action::Update, true), modems);
    EXPECT_EQ(e.smsSeconds, 29 * 10);
    EXPECT_EQ(e.seconds, 29 * 10 + 240);
    EXPECT_EQ(e.updates, 60);
}

} // namespace
