// The batch window driven as a station's operator drives it, against a virtual fleet of
// 50 panels behind two modems (tirval-sim fleet, its times scaled down) and the
// programmer's own exchange server: every panel chosen in the device folder, one change
// written to all of them, the counts, the report and the fleet's final settings agreeing;
// a read stopped half-way, the program closed, and the batch offered and finished at the
// next start.
#include "app/batch_rows_model.h"
#include "app/batch_window.h"
#include "app/control_page.h"
#include "app/main_window.h"
#include "exchange/exchange_settings.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "session/batch_run.h"
#include "session/programmer.h"
#include "sim_fleet.h"
#include "support/free_port.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kPanels = 50;
constexpr int kAddresses = 10; // the call-back addresses of this computer

QString sim(int i) {
    return QStringLiteral("916%1").arg(i, 7, 10, QLatin1Char('0'));
}
int startCode(int i) {
    return 1 + (i - 1) % 7;
}

class BatchWindowFleet : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString dump = QDir(home.path()).filePath(QStringLiteral("dump"));
    ScriptEffects fx;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SimFleet> fleet;
    quint16 port = 0;

    void SetUp() override {
        fx.defaultAnswer = true;
        port = freeTestPort();
        ASSERT_NE(port, 0);
        ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), port),
                  QString());
        QFile(QDir(home.path()).filePath(QStringLiteral("EnableControl.ini")))
            .open(QIODevice::WriteOnly);
        // The station's device folder holds every panel of the fleet as it was set up.
        for (int i = 1; i <= kPanels; ++i) {
            Settings s = SettingsModel::freshSettings(home.path());
            s.objNum = 1000 + i;
            s.startCode = startCode(i);
            s.objName = QStringLiteral("Панель %1").arg(i);
            s.simCard = sim(i);
            s.apn = QStringLiteral("internet");
            s.keys[0] = QStringLiteral("E500000001B81C01");
            const image::EncodeResult img = image::encode(s, QStringLiteral("14.12.26"));
            ASSERT_TRUE(img.ok()) << img.error.toStdString();
            ASSERT_EQ(device_file::write(device_file::path(home.path(), s.startCode, s.objNum),
                                         img.image),
                      QString());
        }
        fleet = std::make_unique<SimFleet>(kPanels, 2,
                                           QStringList{"--time-scale", "0.02", "--ftp-port",
                                                       QString::number(port), "--dump", dump});
        ASSERT_FALSE(fleet->modem(2).isEmpty());
    }
    void TearDown() override {
        if (window) {
            window->close();
            window.reset();
        }
        if (fleet) {
            EXPECT_TRUE(fleet->quit());
        }
    }

    // The window as the station starts it: both modems in the port list, ten call-back
    // addresses of this computer.
    MainWindow& openWindow() {
        window = std::make_unique<MainWindow>(home.path(), &fx);
        window->completePages();
        auto* portM = requiredChild<QComboBox>(window.get(), QStringLiteral("Port_M"));
        portM->addItems({fleet->modem(1), fleet->modem(2)});
        auto* ip = requiredChild<QComboBox>(window.get(), QStringLiteral("IP_Remote"));
        for (int a = 1; a <= kAddresses; ++a)
            ip->addItem(QStringLiteral("127.0.0.%1").arg(a));
        window->show();
        return *window;
    }
    template <class T = QWidget> T* in(BatchWindow& b, const char* name) {
        return requiredChild<T>(&b, QString::fromLatin1(name));
    }
    static void checkAll(QListWidget* list) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Checked);
    }
    // Every modem and address, a quick SMS rate, every panel of the folder.
    void chooseEverything(BatchWindow& b) {
        checkAll(in<QListWidget>(b, "BatchModems"));
        checkAll(in<QListWidget>(b, "BatchAddresses"));
        in<QSpinBox>(b, "BatchSmsPerMinute")->setValue(600);
        // A panel of the fleet calls within a second; each write holds its address for the
        // wait and the hold after it.
        in<QDoubleSpinBox>(b, "BatchWait")->setValue(1.5);
        in<QDoubleSpinBox>(b, "BatchHold")->setValue(0.5);
        in<QPushButton>(b, "BatchChooseAll")->click();
        ASSERT_EQ(in<QLabel>(b, "BatchChosenCount")->text(), QStringLiteral("выбрано 50 из 50"));
    }
    // The state column of every row, counted.
    static QMap<QString, int> states(BatchWindow& b) {
        QMap<QString, int> out;
        const BatchRowsModel& m = b.rowsModel();
        for (int r = 0; r < m.rowCount(); ++r)
            ++out[m.data(m.index(r, BatchRowsModel::State), Qt::DisplayRole).toString()];
        return out;
    }
    static QByteArray firstLine(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray("<missing>");
    }
    // The fleet's final settings of panel i.
    QString dumped(int i) const {
        return QDir(dump).filePath(device_file::fileName(startCode(i), 1000 + i));
    }
};

TEST_F(BatchWindowFleet, OneChangeWrittenToFiftyPanelsReachesEachAndTheReportAgrees) {
    openWindow();
    auto* note = window->findChild<QLabel*>(QStringLiteral("BatchNote"));
    ASSERT_NE(note, nullptr);
    // One button, the one the page shows, opens it.
    ASSERT_EQ(window->findChildren<QPushButton*>(QStringLiteral("BatchButton")).size(), 1);
    requiredChild<QPushButton>(window.get(), QStringLiteral("BatchButton"))->click();
    BatchWindow* b = window->batchWindow();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible());
    chooseEverything(*b);
    in<QComboBox>(*b, "BatchAction")->setCurrentIndex(1); // "Запись"
    in<QRadioButton>(*b, "BatchOneChange")->setChecked(true);
    in<QComboBox>(*b, "BatchChangeSetting")->setCurrentIndex(0); // APN
    in<QLineEdit>(*b, "BatchChangeValue")->setText(QStringLiteral("fleet.apn"));

    QCoro::Task<> started = b->start();
    // The change was shown before anything went: one line per panel, and asked about.
    auto* changes = b->findChild<QTableWidget*>(QStringLiteral("BatchChanges"));
    ASSERT_NE(changes, nullptr);
    EXPECT_TRUE(changes->isVisible());
    ASSERT_EQ(changes->rowCount(), kPanels);
    EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("APN"));
    EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("internet"));
    EXPECT_EQ(changes->item(0, 3)->text(), QStringLiteral("fleet.apn"));
    EXPECT_EQ(fx.shown.filter(QStringLiteral("ask: Изменение «APN» на «fleet.apn» для 50")).size(),
              1)
        << fx.shown.join('\n').toStdString();
    ASSERT_TRUE(b->running()) << fx.shown.join('\n').toStdString();
    // The single panel's commands rest meanwhile, and the page says why.
    EXPECT_FALSE(requiredChild<QWidget>(window.get(), QStringLiteral("CommandsBox"))->isEnabled());
    EXPECT_FALSE(requiredChild<QWidget>(window.get(), QStringLiteral("Remote"))->isEnabled());
    EXPECT_EQ(note->text(), MainWindow::batchRunningText());
    EXPECT_FALSE(note->isHidden());

    ASSERT_TRUE(SimPanel::waitFor([&] { return !b->running(); }, 120000))
        << b->countsText().toStdString();
    EXPECT_EQ(states(*b), (QMap<QString, int>{{QStringLiteral("Готово"), kPanels}}))
        << b->lineText().toStdString();
    EXPECT_EQ(b->countsText(), QStringLiteral("Готово 50 (всего 50)"));
    EXPECT_EQ(b->lineText(), QStringLiteral("Пакет завершён: все строки готовы"));
    EXPECT_TRUE(requiredChild<QWidget>(window.get(), QStringLiteral("CommandsBox"))->isEnabled());
    EXPECT_TRUE(note->isHidden());

    // The report, as the user keeps it.
    const QString reportPath = QDir(home.path()).filePath(QStringLiteral("отчёт.json"));
    b->chooseFile = [&](const QString&, const QString&, bool save, BatchWindow::Chosen chosen) {
        EXPECT_TRUE(save);
        chosen(reportPath);
    };
    in<QPushButton>(*b, "BatchReport")->click();
    QFile f(reportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(report.value("counts").toObject().value("done").toInt(), kPanels);
    const QJsonArray rows = report.value("rows").toArray();
    ASSERT_EQ(rows.size(), kPanels);
    // Each panel now holds the settings the batch sent it, its APN changed and the rest
    // its own.
    ASSERT_TRUE(fleet->quit());
    fleet.reset();
    for (int i = 1; i <= kPanels; ++i) {
        SettingsModel m(home.path());
        ASSERT_EQ(image::decodeInto(m, firstLine(dumped(i))), QString()) << i;
        EXPECT_EQ(m.settings().apn, QStringLiteral("fleet.apn")) << i;
        EXPECT_EQ(m.settings().objName, QStringLiteral("Панель %1").arg(i));
    }
    QStringList reported;
    for (const QJsonValue& r : rows)
        reported << r.toObject().value("sim").toString();
    reported.sort();
    QStringList all;
    for (int i = 1; i <= kPanels; ++i)
        all << sim(i);
    EXPECT_EQ(reported, all);
}

TEST_F(BatchWindowFleet, AReadStoppedHalfWayIsOfferedAtTheNextStartAndEndsTheSame) {
    openWindow();
    BatchWindow* b = &window->openBatchWindow();
    chooseEverything(*b);
    in<QSpinBox>(*b, "BatchSmsPerMinute")->setValue(60); // two a second over two modems
    b->start();
    ASSERT_TRUE(b->running());
    ASSERT_TRUE(
        SimPanel::waitFor([&] { return states(*b).value(QStringLiteral("Готово")) >= 5; }, 60000));
    in<QPushButton>(*b, "BatchStop")->click();
    ASSERT_TRUE(SimPanel::waitFor([&] { return !b->running(); }, 60000));
    const QMap<QString, int> stopped = states(*b);
    EXPECT_LT(stopped.value(QStringLiteral("Готово")), kPanels);
    EXPECT_EQ(stopped.value(QStringLiteral("Ошибка")), 0);
    EXPECT_TRUE(b->lineText().startsWith(QStringLiteral("Пакет остановлен")))
        << b->lineText().toStdString();
    EXPECT_EQ(in<QPushButton>(*b, "BatchStart")->text(), QStringLiteral("Продолжить"));

    // The program closes and starts again: the batch is offered, and goes on once agreed.
    window->close();
    window.reset();
    fx.shown.clear();
    openWindow();
    ASSERT_EQ(fx.shown.filter(QStringLiteral("ask: Пакетное программирование в папке")).size(), 1)
        << fx.shown.join('\n').toStdString();
    b = window->batchWindow();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rowsModel().rowCount(), kPanels);
    ASSERT_TRUE(SimPanel::waitFor([&] { return !b->running(); }, 120000))
        << b->countsText().toStdString();
    EXPECT_EQ(states(*b), (QMap<QString, int>{{QStringLiteral("Готово"), kPanels}}))
        << b->lineText().toStdString();
    // Every panel's upload became its device file: the settings the fleet holds.
    ASSERT_TRUE(fleet->quit());
    fleet.reset();
    for (int i = 1; i <= kPanels; ++i)
        EXPECT_EQ(firstLine(device_file::path(home.path(), startCode(i), 1000 + i)),
                  firstLine(dumped(i)))
            << i;
    // Ended: not offered again.
    EXPECT_EQ(BatchWindow::unfinishedBatch(home.path()), QString());
}

} // namespace
