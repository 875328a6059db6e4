#include "common/program_folder.h"

#include "common/ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace program_folder {

namespace {

const char* const kBaseFile = "BaseDirectory.ini";

bool beside(const QString& exeDir) {
    if (exeDir.isEmpty())
        return false;
    if (isPortable(exeDir))
        return true;
#ifdef Q_OS_WIN
    // A file made there, not the folder's attributes, tells: NTFS rights are not among them,
    // so a folder under Program Files looks writable to a user who may write nothing there.
    QTemporaryFile probe(QDir(exeDir).filePath(QStringLiteral("tirval-XXXXXX.tmp")));
    return probe.open();
#else
    return false;
#endif
}

} // namespace

bool isPortable(const QString& dir) {
    const QDir d(dir);
    for (const char* name : {kBaseFile, "EnableControl.ini", "MyIPAddr.ini", "Exchange.ini",
                             "Informer.ini", "Surgard.ini"})
        if (QFileInfo(d.filePath(QLatin1String(name))).isFile())
            return true;
    return QFileInfo(d.filePath(QStringLiteral("Device"))).isDir();
}

QString userFolder() {
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral("AppData/Roaming"));
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    return QDir(base).filePath(QStringLiteral("tirval"));
}

QString locate() {
    const QString forced = qEnvironmentVariable("TIRVAL_HOME");
    if (!forced.isEmpty())
        return QDir(forced).absolutePath();
    const QString exeDir = QCoreApplication::applicationDirPath();
    return beside(exeDir) ? exeDir : userFolder();
}

QString prepare(const QString& folder) {
    const QDir dir(folder);
    for (const char* name : {"Device", "Status", "Firmware"})
        if (!dir.mkpath(QLatin1String(name)))
            return QStringLiteral("Не удалось создать папку %1")
                .arg(QDir::toNativeSeparators(dir.filePath(QLatin1String(name))));
    const QString ini = dir.filePath(QLatin1String(kBaseFile));
    const QString section = QStringLiteral("Base");
    const QString key = QStringLiteral("Directory");
    if (!ini::readString(ini, section, key).isEmpty())
        return QString();
    const QString device = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Device")) + '/');
    if (!ini::writeString(ini, section, key, device))
        return QStringLiteral("Папка базы не сохранена в файле %1")
            .arg(QDir::toNativeSeparators(ini));
    return QString();
}

QString path() {
    const QString folder = locate();
    if (folder == userFolder())
        prepare(folder);
    return folder;
}

} // namespace program_folder
