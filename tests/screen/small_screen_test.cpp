// The window on the screen it is given (the test runs under Xvfb at several sizes): it
// fits the screen, the bar's buttons and the status lamps can be seen without scrolling
// or moving the window, in every page and with remote mode on, and ticking
// "Дистанционно" moves no control.
#include "app/batch_window.h"
#include "app/window_binding.h"
#include "exchange/exchange_settings.h"
#include "window/window_fixture.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>

namespace {

class SmallScreen : public WindowTest {
protected:
    // Where w stands in the window, and whether all of it can be seen there: inside the
    // window and inside every parent (a scroll area's viewport clips what lies beyond).
    bool seen(QWidget* w) const {
        if (!w || !w->isVisible())
            return false;
        const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect clip(p->mapTo(window.get(), QPoint(0, 0)), p->size());
            if (!clip.contains(r))
                return false;
            if (p == window.get())
                break;
        }
        return true;
    }
    QStringList unseen(const QStringList& names) const {
        QStringList out;
        for (const QString& n : names)
            if (QWidget* w = find(n); !seen(w))
                out << QStringLiteral("%1 at %2,%3 %4x%5%6")
                           .arg(n)
                           .arg(w->mapTo(window.get(), QPoint(0, 0)).x())
                           .arg(w->mapTo(window.get(), QPoint(0, 0)).y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(w->isVisible() ? QString() : QStringLiteral(" hidden"));
        return out;
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(SmallScreen, EveryButtonAndLampCanBeSeenInEveryPageWithRemoteModeOn) {
    touch(QStringLiteral("EnableControl.ini"));
    // The server on a free port, so that remote mode starts whole.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), port), QString());
    open();
    // The window's bindings, as the program makes them.
    new WindowBinding(*window, window->programmer());
    settle();
    const QRect screen = window->screen()->availableGeometry();
    auto* remote = find<QCheckBox>(QStringLiteral("Remote"));
    const QPoint before = remote->mapTo(window.get(), QPoint(0, 0));
    const QSize sizeBefore = window->frameGeometry().size();
    remote->click();
    settle();
    ASSERT_TRUE(remote->isChecked());
    EXPECT_EQ(remote->mapTo(window.get(), QPoint(0, 0)), before) << "the check box moved";
    EXPECT_EQ(window->frameGeometry().size(), sizeBefore) << "the window changed its size";
    EXPECT_LE(window->frameGeometry().width(), screen.width());
    EXPECT_LE(window->frameGeometry().height(), screen.height());

    QStringList lamps;
    for (int z = 1; z <= 16; ++z)
        lamps << QStringLiteral("Bulb%1").arg(z);
    const QStringList bar{"WriteData", "FromDevice", "PrintForm", "BitBtn2", "Remote", "Port",
                          "Port_M",    "IP_Remote",  "Firmware",  "NextGen", "Gauge1"};
    auto* pages = find<QTabWidget>(QStringLiteral("PageControl1"));
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        settle();
        const std::string page = pages->tabText(i).toStdString();
        EXPECT_EQ(unseen(bar), QStringList()) << page;
        auto* area = qobject_cast<QScrollArea*>(pages->widget(i));
        ASSERT_NE(area, nullptr);
        // Pages scroll across only where the screen is narrower than the window's least.
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << page;
        // A page that fits the room it has shows no scroll bar at all.
        if (area->widget()->sizeHint().height() <= area->viewport()->height()) {
            EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << page;
        }
    }
    pages->setCurrentIndex(pages->count() - 1);
    settle();
    EXPECT_EQ(unseen(lamps), QStringList());
}

// The batch window on the same screen: it stands inside it whole, and every control can be
// seen there; those of its setup column once it has scrolled to them.
TEST_F(SmallScreen, TheBatchWindowAndEachOfItsControlsLieInsideTheScreen) {
    touch(QStringLiteral("EnableControl.ini"));
    open();
    BatchWindow& b = window->openBatchWindow();
    settle();
    const QRect screen = b.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(b.frameGeometry()))
        << b.frameGeometry().width() << "x" << b.frameGeometry().height();
    const auto inside = [&](QWidget* w) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (!QRect(p->mapToGlobal(QPoint(0, 0)), p->size()).contains(r))
                return false;
        return screen.contains(r);
    };
    QStringList outside;
    int controls = 0;
    for (QWidget* w : b.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&b) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")) ||
            !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
              qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
              qobject_cast<QAbstractItemView*>(w)))
            continue;
        ++controls;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                // Scrolled as far as it takes to show w whole (as the wheel would).
                const int top = w->mapTo(area->widget(), QPoint(0, 0)).y();
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(std::min(top, top + w->height() - area->viewport()->height()));
                bar->setValue(
                    std::max(bar->value(), top + w->height() - area->viewport()->height()));
                break;
            }
        settle();
        if (!inside(w))
            outside << w->objectName();
    }
    EXPECT_GE(controls, 20);
    EXPECT_EQ(outside, QStringList());
}

} // namespace
