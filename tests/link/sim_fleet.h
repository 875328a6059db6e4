// tirval-sim fleet as a process for the tests: the paths of its modems, its panels'
// lines and every event line after them.
#pragma once

#include "sim_panel.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// tirval-sim fleet as a process: the paths of its modems and the lines after them.
class SimFleet {
public:
    SimFleet(int panels, int modems, const QStringList& options) : panels_(panels) {
        process_.setProgram(QStringLiteral(TIRVAL_SIM));
        process_.setArguments(QStringList{"fleet", "--panels", QString::number(panels), "--modems",
                                          QString::number(modems)} +
                              options);
        process_.start();
        if (SimPanel::waitFor([&] { return lines().size() >= modems + panels; }, 5000)) {
            modems_ = lines_.mid(0, modems);
            panelLines_ = lines_.mid(modems, panels);
            lines_ = lines_.mid(modems + panels);
        }
    }
    ~SimFleet() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // The port of modem m (1..K); empty when the fleet did not start.
    QString modem(int m) const { return modems_.value(m - 1); }
    const QStringList& panelLines() const { return panelLines_; }
    // Every event line so far.
    QStringList lines() {
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        return lines_;
    }
    QStringList linesOf(const QString& start) {
        return lines().filter(
            QRegularExpression(QStringLiteral("^") + start + QStringLiteral(" ")));
    }
    bool waitForLine(const QString& line, int timeoutMs = 10000) {
        return SimPanel::waitFor([&] { return lines().contains(line); }, timeoutMs);
    }
    bool waitForLineStarting(const QString& start, int timeoutMs = 10000) {
        return SimPanel::waitFor(
            [&] {
                for (const QString& l : lines())
                    if (l.startsWith(start))
                        return true;
                return false;
            },
            timeoutMs);
    }
    // "quit", and the fleet's end; false when it did not end in time or failed.
    bool quit() {
        process_.write("quit\n");
        const bool ended =
            SimPanel::waitFor([&] { return process_.state() == QProcess::NotRunning; }, 10000);
        lines();
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    int panels_;
    QProcess process_;
    QStringList modems_;
    QStringList panelLines_;
    QStringList lines_;
};
