// The programmer's window.
#include "app/window_start.h"
#include "common/qt_translations.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>

#include <thread>

#ifdef TIRVAL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

int main(int argc, char** argv) {
#ifdef TIRVAL_HAVE_FONTCONFIG
    // Reading the system's font configuration is the largest single step before the
    // window can measure its first text. A second core does it while the application
    // connects to the display; the fonts wait for it, so it is never done twice.
    std::thread fontConfig([] { FcInit(); });
    QApplication app(argc, argv);
    fontConfig.join();
#else
    QApplication app(argc, argv);
#endif
    // The style's first picture, drawn with the first frame, loads the image-format
    // plugins; the second core does that while the window is being built.
    std::thread imageFormats([] {
        QByteArray signature("\x89PNG\r\n\x1a\n");
        QBuffer buffer(&signature);
        QImageReader(&buffer).canRead();
    });
    qt_translations::installRussian(app);
    // "--demo": a program folder of its own, a virtual panel and modem (run.sh).
    WindowStart start;
    const bool demoMode = app.arguments().contains(QStringLiteral("--demo"));
    // The demo's world ends after the window has closed; the program after it.
    if (demoMode)
        app.setQuitOnLastWindowClosed(false);
    QObject::connect(&start, &WindowStart::ended, &app, &QCoreApplication::quit);
    start.begin(demoMode);
    const int status = app.exec();
    imageFormats.join();
    return status;
}
