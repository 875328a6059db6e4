// tirval-cli: the programmer's engine for scripts, production lines and stations.
#include "cli/commands.h"
#include "common/qt_translations.h"

#include <QCoreApplication>

#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

const char* const kHelp = R"(tirval-cli: командная строка программатора охранных приборов

Вызов: tirval-cli GROUP COMMAND [ARGS...]

Группы команд (GROUP):
  image     образы установок и файлы приборов (show, encode, check)
  panel     прибор на кабеле (read, write)
  sms       SMS и GSM-модем (encode, decode, send, receive)
  status    запись состояния прибора (show)
  db        база приборов в папке (list, find)
  serve     сервер обмена, к которому приборы подключаются по GPRS
  command   команда прибору по SMS и состояние, которым он отвечает
  firmware  образ прошивки для приборов из файла Intel HEX (build)
  remote    дистанционные сеансы по GPRS: чтение, запись, обновление прошивки
  demo      демонстрация: виртуальный прибор и модем, команды выше в работе

Подробнее: 'tirval-cli GROUP --help'. Коды выхода: 0 выполнено, 1 отказ или ошибка,
2 ошибка вызова.)";

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // The same bytes as on Linux: lines end in LF for the scripts that read them, and a device
    // file written to stdout is not changed on its way. A console shows the UTF-8 as it is.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    // The exchange server's loop wakes for every socket event. Qt's own event
    // dispatcher does that with a fraction of the system calls of GLib's, which a
    // server without a window has no use for.
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0 && !qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    qt_translations::installRussian(app); // serial port errors from Qt in Russian
    const int code = cli::dispatch(QString(), QString::fromUtf8(kHelp),
                                   {{"image", cli::image},
                                    {"panel", cli::panel},
                                    {"sms", cli::sms},
                                    {"status", cli::status},
                                    {"db", cli::db},
                                    {"serve", cli::serve},
                                    {"command", cli::command},
                                    {"firmware", cli::firmware},
                                    {"remote", cli::remote},
                                    {"demo", cli::demo}},
                                   app.arguments().mid(1));
    // A command that waits goes on in the program's one loop, run here.
    return code == cli::kRunning ? QCoreApplication::exec() : code;
}
