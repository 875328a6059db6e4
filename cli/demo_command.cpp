// tirval-cli demo: the demo without a window. It starts the virtual installation (one
// panel on the cable and behind a GSM modem, a program folder of its own) and walks
// through an installer's day with tirval-cli's own commands, one step a line.
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "demo/demo_folder.h"
#include "demo/demo_world.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include <chrono>

namespace cli {
namespace {

using namespace std::chrono_literals;

const char* const kDemoHelp = R"(Вызов:
  tirval-cli demo

Запускает виртуальную установку демонстрации (tirval-sim world: один прибор на кабеле и
за GSM-модемом, своя папка программы во временной папке, сервер обмена на порту 2121
или следующем свободном) и по шагу в строке проходит её командами tirval-cli: чтение
прибора по кабелю, изменение названия объекта, запись, повторное чтение, команда "S" и
её состояние, поиск прибора в папке Device, чтение и запись по GPRS, снова чтение по
кабелю. Каждая строка говорит, что сделано и удалось ли. Код выхода 0, когда удались
все шаги.)";

// The outcome of one child command. The code stays -1 when the process did not start, ran out of
// time or crashed, so ok() is true only for a normal exit with 0.
struct StepRun {
    int code = -1;
    QString out;
    QString err;
    bool ok() const { return code == 0; }
    // The reason a step failed: the command's own last line on standard error.
    QString why() const {
        // Trimming first makes "a\nb\n" yield "b" and not the empty piece after the last break.
        // Splitting an empty text still gives one empty string, so last() is valid and the exit
        // code is reported instead.
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        return lines.last().isEmpty() ? QStringLiteral("код выхода %1").arg(code) : lines.last();
    }
};

// One tirval-cli command as a process of its own, as a user would type it.
QCoro::Task<StepRun> cliRun(QStringList args) {
    // args is taken by value because the coroutine outlives the call expression: a reference to a
    // temporary list could dangle after the first co_await. The process lives in the coroutine
    // frame for the same span.
    QProcess process;
    StepRun run;
    // The demo starts its own executable, so the steps exercise the very program the user is
    // running.
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(args);
    if (!co_await qCoro(process).start()) {
        run.err = process.errorString();
        co_return run;
    }
    // Every wait of a command is shorter; a remote session's is bounded by --wait.
    if (!co_await qCoro(process).waitForFinished(180s)) {
        process.kill();
        run.err = QStringLiteral("команда не завершилась за 3 минуты");
        co_return run;
    }
    // After a crash exitCode() has no meaning, so -1 stands in for it.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The two channels are read apart: out can be parsed as JSON while the messages wait in err
    // for why().
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    co_return run;
}

// Walks through the steps in a fixed order and numbers them; a failed step is counted and the walk
// goes on. The first cable read supplies settings_ and the three names, and the later steps take
// the SIM, the object number and the expected names from there. Files pass between the steps
// through the world's folder: read.dev is shown as JSON, changed.json goes out by cable and
// gprs.json by GPRS. The world is held by reference and must outlive this object.
class Demo {
public:
    explicit Demo(demo::DemoWorld& world) : world_(world), dir_(world.folder()) {}

    QCoro::Task<int> run() {
        const QString panel = world_.panelPort();
        // The empty expected name makes this read the baseline that fills settings_ and the names,
        // so it has to come first.
        co_await readOnCable(QStringLiteral("Чтение прибора по кабелю (%1)").arg(panel), QString());
        // changeName() writes the file while the arguments are evaluated, and its error text,
        // empty on success, becomes the step's reason.
        step(QStringLiteral("Изменение настройки «Название объекта»: «%1» → «%2»")
                 .arg(name_, changed_),
             changeName(changed_, QStringLiteral("changed.json")), QString());
        // --yes answers the questions of the write, since nobody sits at the child process to do
        // so.
        const QStringList write = {QStringLiteral("panel"),
                                   QStringLiteral("write"),
                                   panel,
                                   file(QStringLiteral("changed.json")),
                                   QStringLiteral("--yes"),
                                   QStringLiteral("--wait"),
                                   QStringLiteral("10")};
        const StepRun written = co_await cliRun(write);
        step(QStringLiteral("Запись в прибор по кабелю"), written.ok() ? QString() : written.why(),
             written.out.trimmed());
        // The exit code of the write is not taken as proof: the panel is read again and must give
        // back the changed name.
        co_await readOnCable(QStringLiteral("Повторное чтение по кабелю"), changed_);
        co_await command();
        co_await find();
        co_await remoteRead();
        co_await remoteWrite();
        // The cable must now show the name sent by GPRS, which proves that both routes reach the
        // same panel.
        co_await readOnCable(QStringLiteral("Чтение по кабелю после записи по GPRS"), gprsName_);
        printOut(failed_ == 0
                     ? QStringLiteral("Демонстрация завершена: все %1 шагов выполнены").arg(steps_)
                     : QStringLiteral("Демонстрация завершена: шагов с ошибкой — %1 из %2")
                           .arg(failed_)
                           .arg(steps_));
        co_return failed_ == 0 ? kDone : kFailed;
    }

private:
    QString file(const QString& name) const { return QDir(dir_).filePath(name); }

    // Prints "N. what: result — выполнено" or "N. what — ошибка: why".
    void step(const QString& what, const QString& why, const QString& result) {
        ++steps_;
        if (why.isEmpty()) {
            // The number is filled in first and the two texts together in one arg() call, so a
            // "%1" inside an object name is printed as it is and not replaced.
            printOut(QStringLiteral("%1. %2%3 — выполнено")
                         .arg(steps_)
                         .arg(what, result.isEmpty() ? QString() : QStringLiteral(": ") + result));
        } else {
            ++failed_;
            printOut(QStringLiteral("%1. %2 — ошибка: %3").arg(steps_).arg(what, why));
        }
    }

    // The JSON form of a device file, through "image show --json".
    QCoro::Task<QJsonObject> show(QString path, QString* why) {
        const QStringList args = {QStringLiteral("image"), QStringLiteral("show"), path,
                                  QStringLiteral("--json")};
        const StepRun shown = co_await cliRun(args);
        if (!shown.ok())
            *why = shown.why();
        // Text that is not JSON gives an empty object. The caller tests why before it relies on
        // the result.
        co_return QJsonDocument::fromJson(shown.out.toUtf8()).object();
    }

    // The caption of a panel for a step line; 12, 3 and "Дом" give "объект 12, код 3, «Дом», SIM
    // ...".
    static QString identity(const QJsonObject& s) {
        return QStringLiteral("объект %1, код %2, «%3», SIM %4")
            .arg(s.value(QLatin1String("ObjNum")).toInt())
            .arg(s.value(QLatin1String("StartCode")).toInt())
            .arg(s.value(QLatin1String("ObjName")).toString(),
                 s.value(QLatin1String("SimCard")).toString());
    }

    // Reads the panel on the cable; with expected, its object name must be that.
    QCoro::Task<void> readOnCable(QString what, QString expected) {
        // Each cable read overwrites the same file.
        const QString out = file(QStringLiteral("read.dev"));
        const QStringList args = {QStringLiteral("panel"),
                                  QStringLiteral("read"),
                                  world_.panelPort(),
                                  QStringLiteral("-o"),
                                  out,
                                  QStringLiteral("--wait"),
                                  QStringLiteral("10")};
        const StepRun read = co_await cliRun(args);
        QString why = read.ok() ? QString() : read.why();
        QJsonObject s;
        // From here on each check runs only while why is empty, so the step reports the first
        // thing that went wrong.
        if (why.isEmpty())
            s = co_await show(out, &why);
        const QString name = s.value(QLatin1String("ObjName")).toString();
        if (why.isEmpty() && !expected.isEmpty() && name != expected)
            why = QStringLiteral("название «%1», а ожидалось «%2»").arg(name, expected);
        // Both new names come from the original one, so the suffixes do not pile up: "Дом" leads
        // to "Дом (демо)" and "Дом (GPRS)". Later reads pass an expected name and leave this
        // baseline alone.
        if (why.isEmpty() && expected.isEmpty()) {
            settings_ = s;
            name_ = name;
            changed_ = name + QStringLiteral(" (демо)");
            gprsName_ = name + QStringLiteral(" (GPRS)");
        }
        step(what, why, why.isEmpty() ? identity(s) : QString());
    }

    // The settings last read with the object name set to name, as the JSON form in file
    // name; an error text or an empty one.
    QString changeName(const QString& name, const QString& fileName) const {
        // Empty settings mean that no baseline read has succeeded; writing them out would produce
        // a file with nothing but a name.
        if (settings_.isEmpty())
            return QStringLiteral("прибор не прочитан");
        // The change is made on a copy, so settings_ keeps the panel's original name and the
        // remaining settings go out as they were read.
        QJsonObject s = settings_;
        s.insert(QStringLiteral("ObjName"), name);
        QSaveFile f(file(fileName));
        if (!f.open(QIODevice::WriteOnly))
            return f.errorString();
        // The result of write() needs no check of its own: QSaveFile remembers a failed write and
        // commit() then returns false, leaving no half-written file under the final name.
        f.write(QJsonDocument(s).toJson());
        return f.commit() ? QString() : f.errorString();
    }

    // Taken from the baseline read. The demo changes only the object name, so the number holds for
    // all later steps.
    QString sim() const { return settings_.value(QLatin1String("SimCard")).toString(); }

    QCoro::Task<void> command() {
        const QStringList args = {QStringLiteral("command"),
                                  world_.modemPort(),
                                  QStringLiteral("S"),
                                  QStringLiteral("--sim"),
                                  sim(),
                                  QStringLiteral("--json")};
        const StepRun r = co_await cliRun(args);
        const QJsonObject status = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QStringList labels;
        // At most four non-empty labels are kept, so that the result fits on the step's one line.
        for (const QJsonValue& v : status.value(QLatin1String("labels")).toArray())
            if (!v.toString().isEmpty() && labels.size() < 4)
                labels << v.toString();
        step(QStringLiteral("Команда «S» (запрос состояния) через GSM-модем (%1) на SIM %2")
                 .arg(world_.modemPort(), sim()),
             r.ok() ? QString() : r.why(), labels.join(QStringLiteral("; ")));
    }

    QCoro::Task<void> find() {
        // toVariant() turns a JSON number or a JSON string into text alike, ready for the command
        // line.
        const QString object = settings_.value(QLatin1String("ObjNum")).toVariant().toString();
        const QString code = settings_.value(QLatin1String("StartCode")).toVariant().toString();
        const QStringList args = {QStringLiteral("db"),
                                  QStringLiteral("find"),
                                  file(QStringLiteral("Device")),
                                  QStringLiteral("--object"),
                                  object,
                                  QStringLiteral("--start-code"),
                                  code};
        const StepRun r = co_await cliRun(args);
        QString why = r.ok() ? QString() : r.why();
        // The command may succeed and still find another number, so its output is compared with
        // the SIM read from the panel. trimmed() drops the line break that printOut() added.
        if (why.isEmpty() && r.out.trimmed() != sim())
            why = QStringLiteral("SIM %1, а у прибора %2").arg(r.out.trimmed(), sim());
        // The start code stands before the object number here: code 3 and object 12 are shown as
        // 3_12.
        step(QStringLiteral("Поиск прибора %1_%2 в папке Device").arg(code, object), why,
             QStringLiteral("SIM %1").arg(r.out.trimmed()));
    }

    // Shared by both GPRS steps, so they use the same modem, SIM and server. The --wait value has
    // to stay below the three minutes of cliRun(), or the child would be killed before it could
    // report its own reason.
    QStringList remoteOptions() const {
        return {QStringLiteral("--modem"), world_.modemPort(),
                QStringLiteral("--sim"),   sim(),
                QStringLiteral("--ip"),    QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),  QString::number(world_.serverPort()),
                QStringLiteral("--wait"),  QStringLiteral("60")};
    }

    QCoro::Task<void> remoteRead() {
        const QStringList args =
            QStringList{QStringLiteral("remote"), QStringLiteral("read")} + remoteOptions();
        const StepRun r = co_await cliRun(args);
        QString why = r.ok() ? QString() : r.why();
        // The last line of the output is taken as the installed file; a relative name is looked up
        // in the Device folder of the world. After a failure the path is still computed, but not
        // opened.
        QString installed = r.out.trimmed().split(QLatin1Char('\n')).last();
        if (QDir::isRelativePath(installed))
            installed = QDir(file(QStringLiteral("Device"))).filePath(installed);
        QJsonObject s;
        if (why.isEmpty())
            s = co_await show(installed, &why);
        const QString name = s.value(QLatin1String("ObjName")).toString();
        // The cable write came earlier, so the name expected over GPRS is the changed one, not the
        // original.
        if (why.isEmpty() && name != changed_)
            why = QStringLiteral("название «%1», а ожидалось «%2»").arg(name, changed_);
        step(QStringLiteral("Чтение по GPRS (SMS «R», сервер 127.0.0.1:%1)")
                 .arg(world_.serverPort()),
             why, QStringLiteral("%1, «%2»").arg(QFileInfo(installed).fileName(), name));
    }

    QCoro::Task<void> remoteWrite() {
        QString why = changeName(gprsName_, QStringLiteral("gprs.json"));
        // If the file could not be written no command runs, and r keeps its empty output. The
        // split below still works on it, and step() ignores the result when there is a reason.
        StepRun r;
        if (why.isEmpty()) {
            const QStringList args = QStringList{QStringLiteral("remote"), QStringLiteral("write"),
                                                 file(QStringLiteral("gprs.json"))} +
                                     remoteOptions() + QStringList{QStringLiteral("--yes")};
            r = co_await cliRun(args);
            why = r.ok() ? QString() : r.why();
        }
        step(QStringLiteral("Запись по GPRS (SMS «W»): название «%1»").arg(gprsName_), why,
             r.out.trimmed().split(QLatin1Char('\n')).last());
    }

    demo::DemoWorld& world_;
    QString dir_;
    // Filled by a read without an expected name, together with the three names below; empty until
    // then.
    QJsonObject settings_;
    QString name_;
    QString changed_;
    QString gprsName_;
    int steps_ = 0;
    int failed_ = 0;
};

QCoro::Task<int> runDemo() {
    // Declared before the Demo that refers to it, and kept in the coroutine frame for the whole
    // walk.
    demo::DemoWorld world;
    world.start();
    // The wait is skipped when start() has already ended in success or an error: a signal emitted
    // before the co_await would be missed and cost the full 10 seconds.
    if (!world.isReady() && world.error().isEmpty())
        co_await qCoro(&world, &demo::DemoWorld::settled, 10s);
    if (!world.isReady()) {
        // An empty error here means that the wait ran out, hence the general text.
        printErr(world.error().isEmpty() ? QStringLiteral("Виртуальный прибор не ответил")
                                         : world.error());
        co_return kFailed;
    }
    world.publish();
    printOut(
        QStringLiteral("Демонстрация в папке %1: прибор на кабеле %2, GSM-модем %3, "
                       "сервер обмена на порту %4")
            .arg(QDir::toNativeSeparators(world.folder()), world.panelPort(), world.modemPort())
            .arg(world.serverPort()));
    Demo demo(world);
    const int code = co_await demo.run();
    // The world is stopped and awaited before the co_return destroys it.
    co_await world.stop();
    co_return code;
}

} // namespace

int demo(const QStringList& args) {
    return runGroup(
        QString::fromUtf8(kDemoHelp),
        [](const QStringList& rest) {
            if (!rest.isEmpty())
                return usage(QStringLiteral("demo takes no arguments"),
                             QString::fromUtf8(kDemoHelp));
            // The steps are coroutines that resume from Qt events, so they need a running event
            // loop until the exit code is there.
            return runInLoop(runDemo());
        },
        args);
}

} // namespace cli
