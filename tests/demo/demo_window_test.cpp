// The window of the run command in demo mode, used as a newcomer would: the demo's
// ports are found in the port lists by their names, the panel is read, a changed object
// name is written and read back, and a status request fills the status page.
#include "app/batch_rows_model.h"
#include "app/batch_window.h"
#include "app/main_window.h"
#include "app/window_start.h"
#include "demo/demo_world.h"
#include "session/panel_session.h"
#include "support/required_child.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What Qt warned of while a test ran.
QStringList warnings;

class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        warnings.clear();
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << text;
        });
        start->begin(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->window() != nullptr; }, 20000));
        window = start->window();
    }
    // The user closes the demo: its world ends after the window, the program then quits,
    // and nothing is left running.
    void TearDown() override {
        QSignalSpy ended(start.get(), &WindowStart::ended);
        if (!window->close()) // edits kept nowhere: the user lets them go
            answer(QMessageBox::Yes);
        EXPECT_TRUE(ended.wait(5000));
        EXPECT_FALSE(start->world()->running());
        start.reset();
        qInstallMessageHandler(nullptr);
        EXPECT_TRUE(warnings.filter(QStringLiteral("QProcess")).isEmpty())
            << warnings.join('\n').toStdString();
    }
    // The question the window shows now, if any.
    QMessageBox* question() const {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // Waits for a question and answers it.
    void answer(QMessageBox::StandardButton button) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return question() != nullptr; }, 5000));
        question()->button(button)->click();
    }
    template <class T = QWidget> T* find(const char* name) const {
        return requiredChild<T>(window, QString::fromLatin1(name));
    }
    QString info() const { return find<QLabel>("Info")->text(); }
    // Chooses the entry of a port list that starts with prefix, as a user does.
    void choose(const char* list, const QString& prefix) {
        auto* ports = find<QComboBox>(list);
        int at = -1;
        // The lists are filled once the window has been painted.
        const bool listed = QTest::qWaitFor(
            [&] {
                for (int i = 0; i < ports->count(); ++i)
                    if (ports->itemText(i).startsWith(prefix))
                        at = i;
                return at >= 0;
            },
            10000);
        ASSERT_TRUE(listed) << prefix.toStdString();
        ports->setCurrentIndex(at);
        Q_EMIT ports->activated(at);
    }
    // Waits for the status line to say text; on failure, shows what it says instead.
    void waitForInfo(const QString& text, int ms = 20000) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return info() == text; }, ms))
            << "Info: " << info().toStdString();
    }
    void setName(const QString& name) {
        auto* edit = find<QLineEdit>("ObjName");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar ch : name) { // typed key by key, Cyrillic included
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &release);
        }
    }

    // With TIRVAL_SHOTS naming a folder (scripts/screenshots.sh), the window as it is
    // now, on page tab, saved there as name.png.
    void shot(int tab, const QString& name) {
        const QString folder = qEnvironmentVariable("TIRVAL_SHOTS");
        if (folder.isEmpty())
            return;
        find<QTabWidget>("PageControl1")->setCurrentIndex(tab);
        QTest::qWait(300); // painted, lamps blinking
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    std::unique_ptr<WindowStart> start = std::make_unique<WindowStart>();
    MainWindow* window = nullptr;
};

TEST_F(DemoWindow, ReadsWritesAndReadsBackThePanelAndFillsTheStatusPage) {
    choose("Port", QStringLiteral("[Демо] Прибор"));
    // Choosing the port reads the panel.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return find<QLineEdit>("ObjName")->text() == QStringLiteral("Склад 7"); }, 20000))
        << "Info: " << info().toStdString();
    shot(0, QStringLiteral("parameters"));
    shot(1, QStringLiteral("zones"));
    find<QTabWidget>("PageControl1")->setCurrentIndex(0);

    setName(QStringLiteral("Склад 7 (окно)"));
    find<QPushButton>("WriteData")->click();
    waitForInfo(QStringLiteral("Программирование успешно завершено"));

    setName(QStringLiteral("затёрто"));
    auto* fromDevice = find<QPushButton>("FromDevice");
    // The edit exists nowhere else: the window asks before the panel's settings replace
    // it, and No keeps it.
    fromDevice->click();
    answer(QMessageBox::No);
    QTest::qWait(500);
    EXPECT_EQ(find<QLineEdit>("ObjName")->text(), QStringLiteral("затёрто"));
    fromDevice->click();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(),
              PanelSession::replaceEditsQuestion(PanelSession::Replacing::Read));
    answer(QMessageBox::Yes);
    // A poll of the panel may still be under way: the window refuses, the user tries again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (info().startsWith(QStringLiteral("Идет обмен"))) {
                fromDevice->click();
                if (question())
                    question()->button(QMessageBox::Yes)->click();
            }
            return find<QLineEdit>("ObjName")->text() == QStringLiteral("Склад 7 (окно)");
        },
        20000))
        << "Info: " << info().toStdString();
    shot(0, QStringLiteral("demo-written"));

    // The modem's list shows in remote mode; the panel is found in the demo's folder.
    auto* remote = find<QCheckBox>("Remote");
    remote->click();
    choose("Port_M", QStringLiteral("[Демо] GSM-модем"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return info().contains(QStringLiteral("открыт")); }, 10000))
        << "Info: " << info().toStdString();
    remote->click();
    auto* names = find<QComboBox>("ObjName2");
    names->setCurrentIndex(names->findText(QStringLiteral("Склад 7")));
    find<QPushButton>("FindSim2")->click();
    EXPECT_EQ(find<QLineEdit>("SimCard2")->text(), QStringLiteral("9161112233"));

    auto* request = find<QPushButton>("StatusRequest");
    // Pressed as soon as the modem's opening exchange lets it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (info().contains(QStringLiteral("открыт")) && request->isEnabled())
                request->click();
            return info() == QStringLiteral("Статус принят");
        },
        30000))
        << "Info: " << info().toStdString();
    EXPECT_EQ(find<QLabel>("Label65")->text(), QStringLiteral("Поставлен на охрану"));
    EXPECT_EQ(find<QLabel>("Version2")->text(), QStringLiteral("V 05.00"));
    // The answer came: the bar of its wait is full.
    const auto* gauge = find<QProgressBar>("Gauge1");
    EXPECT_TRUE(gauge->maximum() > 0 && gauge->value() == gauge->maximum())
        << gauge->value() << " of " << gauge->maximum();
    shot(2, QStringLiteral("control"));
    // Remote mode: the modem's port, the server's address, the firmware of the demo.
    remote->click();
    shot(0, QStringLiteral("demo-remote"));
    remote->click();

    // Every panel of the demo's folder read in one batch, through the modem the page's
    // commands went through: the demo's panel answers, the others (which no world plays)
    // wait for their call; closing the window stops the batch once the user agrees.
    find<QPushButton>("BatchButton")->click();
    BatchWindow* batch = window->batchWindow();
    ASSERT_NE(batch, nullptr);
    requiredChild<QSpinBox>(batch, QStringLiteral("BatchSmsPerMinute"))->setValue(60);
    requiredChild<QPushButton>(batch, QStringLiteral("BatchChooseAll"))->click();
    requiredChild<QPushButton>(batch, QStringLiteral("BatchStart"))->click();
    const BatchRowsModel& rows = batch->rowsModel();
    const auto doneRows = [&rows] {
        int n = 0;
        for (int r = 0; r < rows.rowCount(); ++r)
            n += rows.data(rows.index(r, BatchRowsModel::State), Qt::DisplayRole).toString() ==
                 QStringLiteral("Готово");
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return doneRows() == 1; }, 30000))
        << batch->countsText().toStdString() << " " << batch->lineText().toStdString();
    EXPECT_EQ(rows.rowCount(), 5);
    if (const QString folder = qEnvironmentVariable("TIRVAL_SHOTS"); !folder.isEmpty()) {
        QTest::qWait(300);
        EXPECT_TRUE(batch->grab().save(QDir(folder).filePath(QStringLiteral("batch.png"))));
    }
    batch->close();
    answer(QMessageBox::Yes);
    EXPECT_TRUE(batch->isHidden());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
