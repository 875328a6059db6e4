// After a cable read, what differs from the panel's device file: told in "Info" and
// listed in a window of its own that leaves the main window free.
#include "app/differences_view.h"
#include "app/main_window.h"
#include "app/panel_link_binding.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "sim_panel.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks what a cable read says when the panel's settings differ from the device file on disk, and
// when they do not. The fixture encodes one set of settings into panel.dev, which the simulated
// panel serves; a test may first put a device file of its own in the Device folder, and readPanel
// then runs one whole read and closes the port. Both files are made by the same encoding, so they
// differ only in the fields a test changed.
QByteArray deviceFile(const Settings& s) {
    const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.26"));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.image + "\r\n";
}

// The file is opened without text mode, so the bytes go out unchanged, and it is closed on return,
// before the simulator or the window reads it.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class ReadDifferences : public ::testing::Test {
protected:
    ReadDifferences() {
        panel = SettingsModel::freshSettings(home.path());
        panel.objNum = 1001;
        panel.startCode = 1;
        panel.objName = QStringLiteral("Склад");
        panel.ctrlNum[1] = "9161234567";
        put(home.filePath("panel.dev"), deviceFile(panel));
        QDir(home.path()).mkdir("Device");
    }
    void readPanel() {
        SimPanel sim({"--image", home.filePath("panel.dev")});
        MainWindow& w = *window;
        w.completePages();
        binding = new PanelLinkBinding(w, w.programmer());
        auto* port = requiredChild<QComboBox>(&w, QStringLiteral("Port"));
        port->addItem(sim.path());
        port->setCurrentIndex(port->count() - 1);
        Q_EMIT port->activated(port->count() - 1);
        ASSERT_TRUE(SimPanel::waitFor([this] { return !binding->session().busy(); }, 10000));
        binding->session().close();
    }

    QTemporaryDir home;
    Settings panel;
    ScriptEffects fx;
    // This initializer runs before the constructor's body, so the first window is built before
    // panel.dev and the Device folder exist. It uses home and fx, which must stay declared above
    // it.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(home.path(), &fx);
    PanelLinkBinding* binding = nullptr;
};

TEST_F(ReadDifferences, ADifferingDeviceFileIsToldAndListed) {
    Settings file = panel;
    file.objName = QStringLiteral("Офис");
    file.ctrlNum[1] = "9160000000";
    put(QDir(home.path()).filePath("Device/1_01001.dev"), deviceFile(file));
    readPanel();

    EXPECT_EQ(fx.shown.last(),
              QStringLiteral("info: Настройки прибора отличаются от файла 1_01001.dev: 2"));
    DifferencesView& view = window->differences();
    ASSERT_FALSE(view.button()->isHidden());
    view.button()->click();
    QWidget* list = view.listWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(list->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* table = requiredChild<QTableWidget>(list, QStringLiteral("Differences"));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Наим. объекта"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Офис"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Склад"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Тел. управления 2"));
}

TEST_F(ReadDifferences, NothingIsToldWithoutADeviceFileOrWhenItIsTheSame) {
    readPanel();
    EXPECT_TRUE(window->differences().button()->isHidden());
    EXPECT_TRUE(fx.shown.filter(QStringLiteral("отличаются")).isEmpty());

    put(QDir(home.path()).filePath("Device/1_01001.dev"), deviceFile(panel));
    // A new window starts without the first read's state, while fx is kept, so the last check
    // covers the lines of both reads.
    window = std::make_unique<MainWindow>(home.path(), &fx);
    readPanel();
    EXPECT_TRUE(window->differences().button()->isHidden());
    EXPECT_TRUE(fx.shown.filter(QStringLiteral("отличаются")).isEmpty());
}

} // namespace
