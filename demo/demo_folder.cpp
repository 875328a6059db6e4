#include "demo/demo_folder.h"

#include "common/ini_file.h"
#include "exchange/exchange_settings.h"
#include "exchange/firmware_image.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QDir>
#include <QSaveFile>

namespace demo {
namespace {

// The first entry's SIM number repeats the digits that simNumber() returns, so the two must change
// together. Start code and object number select the device file: two entries with the same pair
// would overwrite each other.
struct DemoPanel {
    int startCode;
    int object;
    const char* name;
    const char* sim;
    int revision;
};

// The panel of the virtual installation first; the others are only in the folder.
const DemoPanel kPanels[] = {
    {kStartCode, kObject, "Склад 7", "9161112233", 1}, {1, 1001, "Офис на Лесной", "9160000001", 1},
    {1, 1002, "Магазин «Уют»", "9160000002", 0},       {2, 1315, "Гараж 15", "9035550115", 0},
    {4, 10240, "Дача Петровых", "9261234500", 1},
};

// QSaveFile gathers the bytes in a temporary file and moves it into place on commit, so a failure
// at any of the three steps leaves an existing file at path as it was.
QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return QString();
    return QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path));
}

QString writePanel(const QString& folder, const DemoPanel& p) {
    Settings s = SettingsModel::freshSettings(folder);
    s.objNum = p.object;
    s.startCode = p.startCode;
    s.objName = QString::fromUtf8(p.name);
    s.simCard = QString::fromLatin1(p.sim);
    s.layoutRevision = p.revision;
    s.ipAddr[0] = QStringLiteral("127.0.0.1");
    s.apn = QStringLiteral("internet");
    // Ready to be written as they are: an administrator's phone and a master key (that of
    // the virtual panel's help, shown as the key table shows it).
    s.ctrlNum[0] = QStringLiteral("9161234567");
    s.admin[0] = true;
    s.keys[Settings::kMasterRow] = QStringLiteral("E9CDAB8967452301");
    const image::EncodeResult encoded = image::encode(s, image::todayDateText());
    // Settings the encoder refuses stop here, before the panel's device file is touched.
    if (!encoded.ok())
        return encoded.error;
    return device_file::write(device_file::path(folder, p.startCode, p.object), encoded.image);
}

// A small firmware of its own: 1 KiB of a counting pattern.
QByteArray sampleHex() {
    QByteArray bytes(1024, '\0');
    for (int at = 0; at < bytes.size(); ++at)
        bytes[at] = char(at * 7 & 0xFF);
    return firmware::hexText(bytes);
}

QString writeSettingsFiles(const QDir& dir, quint16 serverPort) {
    // The slash is added before the conversion, so it becomes a native separator too.
    const QString device = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Device")) + '/');
    if (!ini::writeString(dir.filePath(QStringLiteral("BaseDirectory.ini")), QStringLiteral("Base"),
                          QStringLiteral("Directory"), device) ||
        !ini::writeString(dir.filePath(QStringLiteral("MyIPAddr.ini")), QStringLiteral("IP"),
                          QStringLiteral("MyIPAddress"), QStringLiteral("127.0.0.1")))
        return QStringLiteral("Не удалось записать настройки в %1")
            .arg(QDir::toNativeSeparators(dir.path()));
    const QString error =
        exchange::saveServerSettings(dir.path(), QStringLiteral("Planwork"), QString(), serverPort);
    if (!error.isEmpty())
        return error;
    return writeWhole(dir.filePath(QStringLiteral("EnableControl.ini")), QByteArray());
}

} // namespace

QString prepareFolder(const QString& folder, quint16 serverPort) {
    QDir dir(folder);
    // mkpath also creates the folder itself, and must come first because QSaveFile creates no
    // directories.
    if (!dir.mkpath(QStringLiteral("Device")) || !dir.mkpath(QStringLiteral("Firmware")))
        return QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
    QString error = writeSettingsFiles(dir, serverPort);
    for (const DemoPanel& p : kPanels)
        if (error.isEmpty())
            error = writePanel(folder, p);
    if (error.isEmpty())
        error = writeWhole(dir.filePath(QStringLiteral("Firmware/Demo_V05.02.hex")), sampleHex());
    return error;
}

} // namespace demo
