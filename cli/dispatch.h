// How tirval-cli finds the command that a line names, and how it says that a line
// names none: one way for the program and for each of its groups.
#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <vector>

namespace cli {

using Run = int (*)(const QStringList& args);

struct Command {
    const char* name;
    Run run;
    bool group = false; // a group of its own: its line, help included, is its own to read
};

// Runs the command that the first word of args names, with the words after it.
// group: the group's name, or empty for tirval-cli itself, whose commands are groups
// with helps of their own. A group's help is printed for "--help" or "-h" anywhere on
// its line (but on the line of a group within it, which prints its own); the program's
// only for "--help" or "-h" as the first word. No word, or a
// word that names no command, is a usage error.
int dispatch(const QString& group, const QString& help, const std::vector<Command>& commands,
             const QStringList& args);

// A group without commands: its help for "--help" or "-h" anywhere, else run(args).
int runGroup(const QString& help, Run run, const QStringList& args);

// A usage error: the message and the help on standard error; returns the usage exit code.
int usage(const QString& message, const QString& help);

// What a command that waits returns: its coroutine runs on in the program's one event loop,
// which main() runs, and that loop ends with the coroutine's exit code.
constexpr int kRunning = -1;
// Starts task on that loop; returns kRunning.
int runInLoop(QCoro::Task<int> task);

} // namespace cli
