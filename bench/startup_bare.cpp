// The yardstick of the start-up benchmark: a bare window with one label that, like
// the programmer and through the same probe, says "shown" once painted and quits
// when TIRVAL_REPORT_SHOWN is set.
#include "app/startup_probe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Тирвал программатор"));
    startup_probe::reportWhenShown(&label);
    label.show();
    return app.exec();
}
