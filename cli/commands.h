// The command groups of tirval-cli. Each returns the process exit code:
// 0 done, 1 refused or failed, 2 usage error.
#pragma once

#include "cli/dispatch.h"

#include <QStringList>

namespace cli {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The groups with commands of their own, and those commands, as the groups run them.
std::vector<Command> imageCommands();
std::vector<Command> panelCommands();
std::vector<Command> smsCommands();
std::vector<Command> statusCommands();
std::vector<Command> dbCommands();
std::vector<Command> firmwareCommands();
std::vector<Command> remoteCommands();
std::vector<Command> remoteBatchCommands();

int image(const QStringList& args);
int panel(const QStringList& args);
int sms(const QStringList& args);
int status(const QStringList& args);
int command(const QStringList& args);
// Prints a status text as "status show" does; object < 0 checks no panel number.
int printStatus(const QString& text, int object, bool json);
int db(const QStringList& args);
int serve(const QStringList& args);
int firmware(const QStringList& args);
int remote(const QStringList& args);
int remoteBatch(const QStringList& args);
int demo(const QStringList& args);
// "image check": the checks before writing (help: the image group's help text).
int imageCheck(const QStringList& args, const QString& help);
// "remote batch status" and "remote batch report": a batch folder read from its journal
// (help: the batch group's help text).
int remoteBatchStatus(const QStringList& args, const QString& help);
int remoteBatchReport(const QStringList& args, const QString& help);

} // namespace cli
