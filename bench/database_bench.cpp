// Listing the device database against the least any listing must do: with 10,000
// device files in one folder, the time of the window's listing (the search, the
// reading of every file and the filling of "ObjName2") divided by the time of a plain
// loop that opens each of those files with QFile and reads its first 82 bytes; and the
// same for the search of a panel by its SIM number ("Найти объект по номеру SIM-карты"),
// which reads the folder as it is now. All run alternately in one run, on the same
// files, so all see the same machine and the same file cache. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.
//   database_bench [rounds]      (default 21)
#include "app/control_page.h"
#include "app/device_lookups.h"
#include "common/effects.h"
#include "median.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 10000;

// A device file's first line: a header with a distinct object, then filler to the length
// of a whole image.
QByteArray deviceFile(int startCode, int objNum) {
    QByteArray line = "0501";
    line += QByteArray::number(objNum, 16).toUpper().rightJustified(4, '0');
    line += QByteArray::number(startCode);
    line += QByteArray("14.12.2026").leftJustified(11, '^');
    line += ("Object " + QByteArray::number(objNum)).leftJustified(51, '^');
    line += ("9" + QByteArray::number(100000000 + objNum)).leftJustified(11, '^');
    line = line.leftJustified(1051, '0');
    return line + "\r\n";
}

class CountingEffects : public Effects {
public:
    QStringList errors;
    void info(const QString&) override {}
    void box(Box kind, const QString& text, Closed closed) override {
        if (kind == Box::Error)
            errors << text;
        if (closed)
            closed(false);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;

    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        const int startCode = 1 + i % 7;
        const int objNum = 1001 + i;
        const QString path = dir.filePath(
            QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(deviceFile(startCode, objNum)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    QWidget window;
    ControlPage page(&window);
    CountingEffects effects;
    DeviceLookups lookups(page, dir.path(), effects);
    page.baseDir()->setText(QDir::toNativeSeparators(dir.path()) + QDir::separator());
    auto* names = page.findChild<QComboBox*>(QStringLiteral("ObjName2"));
    auto* objNum = page.findChild<QSpinBox*>(QStringLiteral("ObjNum2"));
    // The SIM number of the last panel.
    const int last = 1001 + kFiles - 1;
    page.findChild<QLineEdit*>(QStringLiteral("SimCard2"))
        ->setText(QStringLiteral("9%1").arg(100000000 + last));

    std::vector<double> plain, listing, bySim;
    qint64 checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (const QString& path : paths) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                checksum += f.read(82).size();
        }
        plain.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        lookups.listDeviceFolder();
        listing.push_back(t.nsecsElapsed() / 1e6);
        if (names->count() != kFiles || !effects.errors.isEmpty()) {
            std::fprintf(stderr, "listed %d files: %s\n", names->count(),
                         qPrintable(effects.errors.join(QLatin1Char('\n'))));
            return 1;
        }

        objNum->setValue(1001);
        t.restart();
        lookups.findObjectBySimClick();
        bySim.push_back(t.nsecsElapsed() / 1e6);
        if (objNum->value() != last || !effects.errors.isEmpty()) {
            std::fprintf(stderr, "the search by SIM found %d: %s\n", objNum->value(),
                         qPrintable(effects.errors.join(QLatin1Char('\n'))));
            return 1;
        }
    }
    const double ratio = median(listing) / median(plain);
    const double simRatio = median(bySim) / median(plain);
    std::printf("%d device files, %d rounds (%lld bytes read by the loop)\n", kFiles, rounds,
                static_cast<long long>(checksum));
    std::printf("plain loop, 82 bytes per file: %.1f ms (median)\n", median(plain));
    std::printf("ListDeviceFolder:              %.1f ms (median)\n", median(listing));
    std::printf("search by SIM number:          %.1f ms (median)\n", median(bySim));
    std::printf("ratio: %.2f listing, %.2f search by SIM (limit 1.5)\n", ratio, simRatio);
    return ratio <= 1.5 && simRatio <= 1.5 ? 0 : 1;
}
