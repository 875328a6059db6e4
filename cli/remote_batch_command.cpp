// tirval-cli remote batch: bulk remote sessions from a plan; check runs, for every row of
// the plan, what its single session would check before its SMS.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "session/batch_plan.h"

#include <QDir>
#include <QFileInfo>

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
  tirval-cli remote batch status DIR
      Состояние пакета в папке DIR по его журналу (во время работы пакета тоже):
      одна строка с числом строк плана в каждом состоянии, затем по строке на каждую
      строку плана, которая ещё не закончена (ждёт, SMS отправлено, на связи, ждёт
      повтора), с её последним итогом.
  tirval-cli remote batch report DIR [--json|--csv]
      Отчёт о пакете по его журналу: по строке плана на строку таблицы (столбцы через
      табуляцию: строка, действие, SIM, объект, старт-код, состояние, попыток, модем,
      адрес, подключение с адреса, начало, конец, итог, файл прибора), под ней
      изменённые настройки (имя, было, стало), в конце число строк в каждом состоянии.
      --json: то, что пакет пишет в report.json, --csv: то, что в report.csv.
  Для status и report код 0, когда все строки выполнены, иначе 1; папка без журнала
  пакета: сообщение и код 1.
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
  --folder DIR   папка программы (по умолчанию папка программы))";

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

int statusOf(const QStringList& argv) {
    return remoteBatchStatus(argv, help());
}

int reportOf(const QStringList& argv) {
    return remoteBatchReport(argv, help());
}

} // namespace

std::vector<Command> remoteBatchCommands() {
    return {{"check", check}, {"status", statusOf}, {"report", reportOf}};
}

int remoteBatch(const QStringList& args) {
    return dispatch(QStringLiteral("remote batch"), help(), remoteBatchCommands(), args);
}

} // namespace cli
