#include "cli/cli_effects.h"

#include "common/outcome.h"
#include "image/device_file.h"

#include <cstdio>

void printOut(const QString& line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printErr(const QString& line) {
    const QByteArray b = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stderr);
    std::fflush(stderr);
}

void CliEffects::info(const QString& text) {
    lastInfo_ = text;
    printErr(text);
}

void CliEffects::box(Box kind, const QString& text, Closed closed) {
    bool answer = true;
    switch (kind) {
    case Box::Error:
        lastError_ = text;
        if (text != lastInfo_)
            printErr(text);
        // Once a box has closed the pair, the same text in a later box is printed again.
        lastInfo_.clear();
        break;
    case Box::Inform:
        printErr(text);
        break;
    case Box::Question:
        printErr(QStringLiteral("? ") + text);
        answer = yes_;
        break;
    }
    // The callback runs before box() returns; errors and notices answer true.
    if (closed)
        closed(answer);
}

QString writeImageOutput(const QString& path, const QByteArray& image) {
    if (!path.isEmpty())
        return device_file::write(path, image, device_file::Folder::MustExist);
    const QByteArray bytes = image + "\r\n";
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return QString();
}

void printFailure(const Outcome& o) {
    CliEffects effects(false);
    present(o, effects, Outcome::Lines::Fewest);
}
