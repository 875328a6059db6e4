#include "cli/cli_effects.h"

#include <cstdio>

void printOut(const QString& line) {
    const QByteArray b = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fflush(stdout);
}

void printErr(const QString& line) {
    const QByteArray b = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stderr);
    std::fflush(stderr);
}

void CliEffects::info(const QString& text) { printErr(text); }

void CliEffects::error(const QString& text) {
    lastError_ = text;
    printErr(text);
}

bool CliEffects::ask(const QString& text) {
    printErr(QStringLiteral("? ") + text);
    return yes_;
}

void CliEffects::inform(const QString& text) { printErr(text); }
