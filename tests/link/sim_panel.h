// A tirval-sim panel started as a separate process for one test: the path of its
// port, and the lines it prints about what it received.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class SimPanel {
public:
    explicit SimPanel(const QStringList& options) {
        process_.setProgram(QStringLiteral(TIRVAL_SIM));
        process_.setArguments(QStringList{QStringLiteral("panel")} + options);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { collect(); });
        process_.start();
        if (waitFor([this] { return !lines_.isEmpty(); }, 5000))
            path_ = lines_.takeFirst();
    }
    ~SimPanel() { stop(); }

    const QString& path() const { return path_; }
    // Every line printed after the path.
    QStringList lines() {
        collect();
        return lines_;
    }
    void send(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    // Kills the panel, as when its cable is pulled out.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // Processes events until a line starting with prefix came, or timeoutMs passed.
    bool waitForLine(const QString& prefix, int timeoutMs = 5000) {
        return waitFor(
            [&] {
                for (const QString& l : lines())
                    if (l.startsWith(prefix))
                        return true;
                return false;
            },
            timeoutMs);
    }

    template <typename Done> static bool waitFor(Done done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

private:
    void collect() {
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QString path_;
    QStringList lines_;
};

// Lets the event loop run for msec.
inline void runEvents(int msec) {
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
}
