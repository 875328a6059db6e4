/*
 * Reports the first paint of the window to a benchmark through an event filter, then ends the
 * program.
 */
#include "app/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace startup_probe {

namespace {

class PaintWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            // Later paints must not write the line again before the quit takes effect.
            done_ = true;
            // After this paint has finished, not before it.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("shown\n", stdout);
                // Output to a pipe is buffered, so the reader would otherwise wait for the exit.
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

void reportWhenShown(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("TIRVAL_REPORT_SHOWN"))
        return;
    // The window owns the filter and deletes it.
    window->installEventFilter(new PaintWatch(window));
}

} // namespace startup_probe
