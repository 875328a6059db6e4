/*
 * Settles the folder afresh on each call: the first choice that applies wins, the override is only
 * made absolute, and the data folder alone is created when missing.
 */
#include "common/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace program_folder {

QString path() {
    const QString forced = qEnvironmentVariable("TIRVAL_HOME");
    if (!forced.isEmpty())
        return QDir(forced).absolutePath();
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return exeDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

} // namespace program_folder
