// tirval-cli remote batch: bulk remote sessions from a plan; check runs, for every row of
// the plan, what its single session would check before its SMS.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "common/program_folder.h"
#include "exchange/exchange_settings.h"
#include "image/rules.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/batch_plan.h"
#include "session/batch_run.h"
#include "session/programmer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <set>

namespace cli {
namespace {

const char* const kBatchHelp = R"(Вызов:
  tirval-cli remote batch check PLAN [--folder DIR]
      Читает план пакета и проверяет каждую его строку, как проверил бы отдельный
      сеанс перед своим SMS: номер SIM, для записи и обновления APN, установки
      называют прибор строки (объект и старт-код), проверки перед записью (на вопросы
      ответ "Да"), образ прошивки строится из файла. Печатает все ошибки сразу, по
      строке на каждую (строка плана, SIM, объект, причина), и оценку времени пакета.
      Код 0, когда все строки могут идти, иначе 1.
План: CSV с заголовком action,sim,object,start_code,settings,firmware,source или JSON,
список объектов с теми же полями; пути в нём отсчитываются от папки плана.
  action       R (чтение), W (запись) или P (обновление прошивки)
  sim          номер SIM прибора, десять цифр
  object       номер объекта прибора
  start_code   старт-код прибора
  settings     файл прибора или форма JSON (W, P)
  firmware     файл Intel HEX (P)
  source       собственный адрес прибора, где у SIM постоянные адреса (необязательно)
Параметры:
  --folder DIR   папка программы (по умолчанию папка программы)
  tirval-cli remote batch run PLAN --batch DIR --modem PORT [--modem PORT…]
                 --callback ADDR[=LOCAL] [--callback …] [параметры]
      Выполняет план: чтения в любом числе, записи и обновления по одной на адрес для
      связи (или на собственный адрес прибора, где он указан в плане). Папка пакета DIR
      хранит журнал journal.jsonl, отчёты report.json и report.csv и принятые файлы,
      не относящиеся ни к одной строке (unclaimed). На каждую смену состояния строки и
      раз в несколько секунд итог печатается строка. Ctrl+C прекращает посылку SMS, даёт
      идущим ожиданиям завершиться; пакет можно продолжить (resume).
      Код 0, когда все строки выполнены, иначе 1.
  tirval-cli remote batch resume DIR [--json]
      Продолжает остановленный или прерванный пакет по его журналу; строки, ожидание
      которых могло ещё идти, ждут его конца.
  tirval-cli remote batch status DIR
      Состояние пакета в папке DIR по его журналу (во время работы пакета тоже):
      одна строка с числом строк плана в каждом состоянии, затем по строке на каждую
      строку плана, которая ещё не закончена (ожидает, ждёт связи, передача, повтор),
      как её называет run.
  tirval-cli remote batch report DIR [--json|--csv]
      Отчёт о пакете по его журналу: по строке плана на строку таблицы (столбцы через
      табуляцию: строка, действие, SIM, объект, старт-код, состояние, попыток, модем,
      адрес, подключение с адреса, начало, конец, итог, файл прибора), под ней
      изменённые настройки (имя, было, стало), в конце число строк в каждом состоянии.
      --json: то, что пакет пишет в report.json, --csv: то, что в report.csv.
  Для status и report код 0, когда все строки выполнены, иначе 1; папка без журнала
  пакета: сообщение и код 1.
Параметры run:
  --batch DIR           папка пакета (создаётся; папка с другим пакетом не принимается)
  --modem PORT          порт GSM-модема; модемы посылают SMS по очереди
  --callback ADDR[=LOCAL]
                        адрес, к которому подключаются приборы (и локальный адрес, на
                        который он переадресован, где их различает NAT)
  --port P              порт сервера обмена на каждом адресе (по умолчанию из его
                        настроек, 21, если не изменён)
  --wait S              ожидание каждого прибора, в секундах (по умолчанию 150 для
                        чтения, 120 для записи и каждой фазы обновления)
  --hold S              сколько адрес, прибор которого не подключился вовремя, ничего не
                        отдаёт (по умолчанию 300)
  --sms-per-minute N    не больше N SMS с модема в минуту (по умолчанию 10)
  --attempts N          попыток всего на строку (по умолчанию 3; 1 — без повторов)
  --max-failures PCT    прекратить посылку, когда неудачных строк больше PCT процентов
  --canary N            сначала только N строк; дальше, только если все они выполнены
  --verify              записанный прибор читается снова и сверяется
  --folder DIR          папка программы (файлы приборов, прошивка, вход на сервер)
  --time-scale X        паузы и ожидания самих модемов умножаются на X (для виртуальных
                        модемов, идущих быстрее настоящего времени; по умолчанию 1)
  --json                в конце напечатать отчёт в JSON)";

QString help() {
    return QString::fromUtf8(kBatchHelp);
}

// The rows that may go: read without fault and with no problem of their checks.
std::vector<batch::PlanRow> rowsThatGo(const batch::BatchPlan& plan,
                                       const std::vector<batch::Problem>& problems) {
    std::set<int> faulty;
    for (const batch::Problem& p : problems)
        faulty.insert(p.row);
    std::vector<batch::PlanRow> rows;
    for (const batch::PlanRow& row : plan.rows)
        if (row.readable && !faulty.count(row.number))
            rows.push_back(row);
    return rows;
}

int check(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--folder")}, {});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("remote batch check: укажите PLAN") : args.error(),
                     help());
    QString folder = program_folder::path();
    if (args.has(QStringLiteral("--folder"))) {
        folder = QDir(args.value(QStringLiteral("--folder"))).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            printErr(QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(folder)));
            return kFailed;
        }
    }
    const batch::BatchPlan plan = batch::readPlan(args.positional()[0]);
    const std::vector<batch::Problem> problems = batch::checkPlan(plan, folder);
    for (const batch::Problem& p : problems)
        printErr(p.line());
    const std::vector<batch::PlanRow> going = rowsThatGo(plan, problems);
    const int rows = int(plan.rows.size());
    if (problems.empty())
        printOut(QStringLiteral("Строк в плане: %1, все могут идти").arg(rows));
    else
        printOut(QStringLiteral("Строк в плане: %1, могут идти %2, ошибок: %3")
                     .arg(rows)
                     .arg(going.size())
                     .arg(problems.size()));
    if (!going.empty())
        printOut(batch::estimate(going).text());
    return problems.empty() ? kDone : kFailed;
}

// Runs the batch that batch holds (made or opened), printing its changes and a summary
// every few seconds on stderr; the exit code as the batch ended.
QCoro::Task<int> runBatch(QString programFolder, std::function<QString(batch::BatchRun&)> prepare,
                          bool json) {
    SettingsModel model(programFolder);
    CliEffects effects(true);
    Programmer programmer(model, effects);
    batch::BatchRun& run = programmer.batch();
    const QString refusal = prepare(run);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        co_return kFailed;
    }
    QObject::connect(&run, &batch::BatchRun::line, [](const QString& line) { printErr(line); });
    QTimer summary;
    auto tell = [&run] {
        QString text = QStringLiteral("Итог: ") + run.counts().text();
        const QDateTime end = run.estimatedEnd();
        if (end.isValid())
            text += QStringLiteral(", окончание около %1")
                        .arg(end.toString(end.date() == QDate::currentDate()
                                              ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("dd.MM.yyyy HH:mm")));
        printErr(text);
    };
    QObject::connect(&summary, &QTimer::timeout, tell);
    summary.start(5000);
    // The first signal stops new SMS and lets the waits end; the second changes nothing
    // more: the batch is on disk at every moment, a kill leaves it to resume.
    catchStopSignals([&run] {
        QMetaObject::invokeMethod(
            &run, [&run] { run.stop(); }, Qt::QueuedConnection);
    });
    const bool allDone = co_await run.run();
    releaseStopSignals();
    summary.stop();
    tell();
    programmer.server().deactivate();
    if (json) {
        QFile report(QDir(run.folder()).filePath(QStringLiteral("report.json")));
        if (report.open(QIODevice::ReadOnly))
            printOut(QString::fromUtf8(report.readAll()).trimmed());
    }
    co_return allDone ? kDone : kFailed;
}

// The call-back addresses of --callback ADDR[=LOCAL]; false (and said) when one is bad.
bool callbacksOf(const QStringList& values, QList<batch::Callback>* out, QString* error) {
    for (const QString& v : values) {
        const QStringList parts = v.split(QLatin1Char('='));
        batch::Callback c{parts.value(0), parts.size() > 1 ? parts.value(1) : QString()};
        if (parts.size() > 2 || !rules::isValidAddress(c.address) ||
            (parts.size() == 2 && !rules::isValidAddress(c.local))) {
            *error = QStringLiteral("--callback: '%1' не адрес IPv4 (ADDR или ADDR=LOCAL)").arg(v);
            return false;
        }
        out->append(c);
    }
    return true;
}

int runCommand(const QStringList& argv) {
    Args args(argv,
              {QStringLiteral("--batch"), QStringLiteral("--modem"), QStringLiteral("--callback"),
               QStringLiteral("--port"), QStringLiteral("--wait"), QStringLiteral("--hold"),
               QStringLiteral("--sms-per-minute"), QStringLiteral("--attempts"),
               QStringLiteral("--max-failures"), QStringLiteral("--canary"),
               QStringLiteral("--folder"), QStringLiteral("--time-scale")},
              {QStringLiteral("--verify"), QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("remote batch run: укажите PLAN") : args.error(),
                     help());
    for (const char* needed : {"--batch", "--modem", "--callback"})
        if (!args.has(QString::fromLatin1(needed)))
            return usage(QStringLiteral("не указан %1").arg(QString::fromLatin1(needed)), help());
    batch::RunSettings s;
    int port = -1;
    double wait = -1;
    if (!args.intValue(QStringLiteral("--port"), -1, 0, 65535, &port) ||
        !args.numberValue(QStringLiteral("--wait"), -1, 0.1, 24 * 3600, &wait) ||
        !args.numberValue(QStringLiteral("--hold"), s.hold, 0, 24 * 3600, &s.hold) ||
        !args.intValue(QStringLiteral("--sms-per-minute"), s.smsPerMinute, 1, 6000,
                       &s.smsPerMinute) ||
        !args.intValue(QStringLiteral("--attempts"), s.attempts, 1, 100, &s.attempts) ||
        !args.numberValue(QStringLiteral("--max-failures"), -1, 0, 100, &s.maxFailures) ||
        !args.intValue(QStringLiteral("--canary"), 0, 0, 1'000'000, &s.canary) ||
        !args.numberValue(QStringLiteral("--time-scale"), 1, 0.001, 100, &s.modemTimeScale))
        return usage(args.error(), help());
    QString error;
    if (!callbacksOf(args.values(QStringLiteral("--callback")), &s.callbacks, &error))
        return usage(error, help());
    for (const QString& m : args.values(QStringLiteral("--modem"))) {
        const QString name = port_list::portName(m);
        if (name.isEmpty())
            return usage(QStringLiteral("--modem: укажите порт"), help());
        s.modems.append(name);
    }
    s.programFolder = program_folder::path();
    if (args.has(QStringLiteral("--folder"))) {
        s.programFolder = QDir(args.value(QStringLiteral("--folder"))).absolutePath();
        if (!QFileInfo(s.programFolder).isDir()) {
            printErr(QStringLiteral("Папка %1 не найдена")
                         .arg(QDir::toNativeSeparators(s.programFolder)));
            return kFailed;
        }
    }
    s.serverPort = port >= 0 ? port : exchange::loadServerSettings(s.programFolder).port;
    if (wait > 0)
        s.readWait = s.writeWait = s.phaseWait = wait;
    s.verify = args.flag(QStringLiteral("--verify"));
    const batch::BatchPlan plan = batch::readPlan(args.positional()[0]);
    if (plan.rows.empty()) {
        for (const batch::Problem& p : plan.problems)
            printErr(p.line());
        printErr(QStringLiteral("В плане нет строк"));
        return kFailed;
    }
    // Every problem is told before the first SMS; the rows they name are refused.
    const std::vector<batch::Problem> problems = batch::checkPlan(plan, s.programFolder);
    for (const batch::Problem& p : problems)
        printErr(p.line());
    const QString folder = QDir(args.value(QStringLiteral("--batch"))).absolutePath();
    return runInLoop(runBatch(
        s.programFolder,
        [folder, plan, problems, s](batch::BatchRun& run) {
            return run.create(folder, plan, problems, s);
        },
        args.flag(QStringLiteral("--json"))));
}

int resumeCommand(const QStringList& argv) {
    Args args(argv, {}, {QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("remote batch resume: укажите DIR") : args.error(),
                     help());
    const QString folder = QDir(args.positional()[0]).absolutePath();
    // The batch names its program folder, where its panels' files are.
    const std::optional<batch::RunSettings> stored = batch::BatchRun::storedSettings(folder);
    if (!stored) {
        printErr(QStringLiteral("В папке %1 нет пакета").arg(QDir::toNativeSeparators(folder)));
        return kFailed;
    }
    return runInLoop(runBatch(
        stored->programFolder, [folder](batch::BatchRun& run) { return run.open(folder); },
        args.flag(QStringLiteral("--json"))));
}

int statusOf(const QStringList& argv) {
    return remoteBatchStatus(argv, help());
}

int reportOf(const QStringList& argv) {
    return remoteBatchReport(argv, help());
}

} // namespace

std::vector<Command> remoteBatchCommands() {
    return {{"check", check},
            {"run", runCommand},
            {"resume", resumeCommand},
            {"status", statusOf},
            {"report", reportOf}};
}

int remoteBatch(const QStringList& args) {
    return dispatch(QStringLiteral("remote batch"), help(), remoteBatchCommands(), args);
}

} // namespace cli
