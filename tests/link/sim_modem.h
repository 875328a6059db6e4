// A tirval-sim modem started as a separate process for one test: the path of its
// port, and the lines it prints about what it received.
#pragma once

#include "sim_panel.h"

#include <QProcess>
#include <QStringList>

class SimModem {
public:
    explicit SimModem(const QStringList& options) {
        process_.setProgram(QStringLiteral(TIRVAL_SIM));
        // These tests' panel: number 79161234567, object 1001, whatever its image says.
        process_.setArguments(QStringList{QStringLiteral("modem"), QStringLiteral("--panel"),
                                          QStringLiteral("79161234567"), QStringLiteral("--object"),
                                          QStringLiteral("1001")} +
                              options);
        process_.start();
        if (SimPanel::waitFor([this] { return !lines().isEmpty(); }, 5000))
            path_ = lines_.takeFirst();
    }
    ~SimModem() { stop(); }

    const QString& path() const { return path_; }
    QStringList lines() {
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        return lines_;
    }
    // A line on standard input ("sms NUMBER TEXT", "status").
    void send(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(1000);
    }
    // Kills the modem, as when its adapter is pulled out.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
    QString path_;
    QStringList lines_;
};
