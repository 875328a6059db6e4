#include "cli/dispatch.h"

#include "cli/cli_effects.h"
#include "cli/commands.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace cli {

namespace {

bool isHelp(const QString& word) {
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

bool wantsHelp(const QStringList& args) {
    for (const QString& a : args)
        if (isHelp(a))
            return true;
    return false;
}

} // namespace

int dispatch(const QString& group, const QString& help, const std::vector<Command>& commands,
             const QStringList& args) {
    const bool top = group.isEmpty();
    if (args.isEmpty())
        return usage(top ? QStringLiteral("не указана группа команд")
                         : QStringLiteral("%1: не указана команда").arg(group),
                     help);
    for (const Command& c : commands)
        if (c.group && args.first() == QLatin1String(c.name))
            return c.run(args.mid(1));
    if (top ? isHelp(args.first()) : wantsHelp(args)) {
        printOut(help);
        return kDone;
    }
    for (const Command& c : commands)
        if (args.first() == QLatin1String(c.name))
            return c.run(args.mid(1));
    return usage(top ? QStringLiteral("неизвестная группа команд '%1'").arg(args.first())
                     : QStringLiteral("%1: неизвестная команда '%2'").arg(group, args.first()),
                 help);
}

int runGroup(const QString& help, Run run, const QStringList& args) {
    if (wantsHelp(args)) {
        printOut(help);
        return kDone;
    }
    return run(args);
}

namespace {

QCoro::Task<> endLoopWith(QCoro::Task<int> task) {
    const int code = co_await std::move(task);
    // Queued: a task that ended before the loop began ends it once it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
}

} // namespace

int runInLoop(QCoro::Task<int> task) {
    // A QCoro coroutine outlives its Task object, so dropping the result leaves it running.
    endLoopWith(std::move(task));
    return kRunning;
}

int usage(const QString& message, const QString& help) {
    if (!message.isEmpty())
        printErr(QStringLiteral("tirval-cli: ") + message);
    printErr(help);
    return kUsage;
}

} // namespace cli
