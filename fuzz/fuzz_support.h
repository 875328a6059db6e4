// What every fuzz target shares: the input as Qt bytes, a scratch folder for readers
// that take a path, a quiet Qt, and the failure of a property as a crash that libFuzzer
// reports and keeps.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Warnings of Qt would flood the fuzzer's output; a fatal message still ends the run.
inline void quietQt() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "qFatal: %s\n", qPrintable(text));
            std::abort();
        }
    });
}

// A folder for the run, in memory where the system has one (files are written per input).
inline const QString& scratch() {
    static QTemporaryDir dir(QDir(QFile::exists(QStringLiteral("/dev/shm"))
                                      ? QStringLiteral("/dev/shm")
                                      : QDir::tempPath())
                                 .filePath(QStringLiteral("tirval-fuzz-XXXXXX")));
    static const QString path = dir.path();
    return path;
}

inline QString writeScratch(const QString& name, const QByteArray& content) {
    const QString path = QDir(scratch()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

[[noreturn]] inline void failed(const char* property, const QString& detail) {
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    std::abort();
}

} // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzz::failed(#cond, detail);                                                           \
    } while (false)
