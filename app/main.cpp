// The programmer's window.
#include "app/window_start.h"
#include "common/program_folder.h"
#include "common/qt_translations.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include <cstdio>
#include <cstring>
#include <thread>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

#ifdef TIRVAL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

const char* const kHelp = R"(tirval: программатор охранных приборов, окно

Вызов: tirval [--demo]
  --demo     демонстрация: своя папка программы, виртуальный прибор и GSM-модем
  --version  версия программы и её папка
  --help     эта справка
Параметры Qt (-platform, -style и другие) действуют как обычно.
)";

void print(FILE* to, const QString& text) {
#ifdef Q_OS_WIN
    // Lines end in LF, as tirval-cli's do, on both systems.
    _setmode(_fileno(to), _O_BINARY);
#endif
    std::fputs(text.toUtf8().constData(), to);
}

// "--help" and "--version" are answered without a window, and so without a display.
// Returns the exit code, or -1 when the window is to start.
int answerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
        if (!help && std::strcmp(argv[i], "--version"))
            continue;
        QCoreApplication app(argc, argv); // for the executable's folder
        print(stdout, help ? QString::fromUtf8(kHelp)
                           : QStringLiteral("tirval " TIRVAL_VERSION "\nПапка программы: %1\n")
                                 .arg(QDir::toNativeSeparators(program_folder::locate())));
        return 0;
    }
    return -1;
}

bool unknown(const QString& word) {
    print(stderr,
          QStringLiteral("tirval: неизвестный параметр '%1'\nСправка: tirval --help\n").arg(word));
    return false;
}

// Before Qt reads the command line (which needs a display, and on Windows a program that
// ends before its loop has run): every option is the window's own or one that Qt reads,
// and every other word is the value of such an option.
bool optionsKnownBeforeQt(int argc, char** argv) {
    static const QStringList withValue{"platform",        "platformpluginpath",
                                       "platformtheme",   "plugin",
                                       "qwindowgeometry", "qwindowicon",
                                       "qwindowtitle",    "qwindowscreen",
                                       "session",         "style",
                                       "stylesheet",      "display",
                                       "geometry",        "name",
                                       "title",           "visual",
                                       "qmljsdebugger"};
    static const QStringList flags{"reverse", "widgetcount", "nograb",
                                   "dograb",  "sync",        "testability"};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--demo"))
            continue;
        if (!a.startsWith(QLatin1Char('-')))
            return unknown(a);
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool valueGiven = name.contains(QLatin1Char('='));
        name = name.left(name.indexOf(QLatin1Char('=')));
        if (withValue.contains(name)) {
            if (!valueGiven)
                ++i; // its value
        } else if (!flags.contains(name)) {
            return unknown(a);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = answerWithoutWindow(argc, argv); code >= 0)
        return code;
    if (!optionsKnownBeforeQt(argc, argv))
        return 2;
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
