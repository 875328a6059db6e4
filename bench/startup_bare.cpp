// The yardstick of the start-up benchmark: a bare window with one label that, like
// the programmer with TIRVAL_REPORT_SHOWN set, says "shown" once painted and quits.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class PaintWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, [] {
                std::fputs("shown\n", stdout);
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Тирвал программатор"));
    label.installEventFilter(new PaintWatch(&label));
    label.show();
    return app.exec();
}
