// tirval-cli serve as a separate process for one test: its port, the lines it prints,
// and its end by SIGKILL (as a crash or a power cut ends it).
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class ServeProcess {
public:
    explicit ServeProcess(const QString& home, const QString& session = QStringLiteral("R")) {
        process_.start(TIRVAL_CLI, {"serve", "--listen", "127.0.0.1", "--port", "0", "--folder",
                                    home, "--session", session});
        if (!process_.waitForReadyRead(10000))
            return;
        const QRegularExpressionMatch m =
            QRegularExpression("^Сервер слушает порт (\\d+)$")
                .match(QString::fromUtf8(process_.readLine()).trimmed());
        port_ = quint16(m.captured(1).toUInt());
    }
    ~ServeProcess() { kill(); }
    quint16 port() const { return port_; }
    void kill() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    // Waits until a line holding text was printed.
    bool said(const QString& text) { return waitForLine(text); }
    // Every line printed so far.
    const QStringList& lines() {
        waitForLine(QString(), 0);
        return lines_;
    }

private:
    bool waitForLine(const QString& text, int timeoutMs = 10000) {
        const auto seen = [&] { return !text.isEmpty() && lines_.join('\n').contains(text); };
        QElapsedTimer t;
        t.start();
        do {
            process_.waitForReadyRead(100);
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        } while (!seen() && t.elapsed() < timeoutMs);
        return seen();
    }

    QProcess process_;
    quint16 port_ = 0;
    QStringList lines_;
};
