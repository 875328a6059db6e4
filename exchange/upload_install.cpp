#include "exchange/upload_install.h"

#include "common/effects.h"
#include "common/hex_text.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace exchange {

namespace {

std::optional<int> hexAt(const QByteArray& line, int from, int width) {
    if (line.size() < from + width)
        return std::nullopt;
    int v = 0;
    for (int i = from; i < from + width; ++i) {
        const int d = hex_text::digit(line[i]);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

InstallResult shownError(Effects& effects, InstallResult::Kind kind, const QString& message,
                         const QString& target = QString()) {
    effects.error(message);
    return {kind, message, target, QString()};
}

// Replaces target with the bytes of the upload, keeping the file it replaces as
// target + ".old" (an earlier backup is dropped). The new file appears whole.
QString install(const QByteArray& bytes, const QString& target) {
    const QString dir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(dir));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QStringLiteral("Не удалось записать файл %1: %2")
            .arg(QDir::toNativeSeparators(target), out.errorString());
    const QString backup = target + QStringLiteral(".old");
    if (QFileInfo::exists(target)) {
        if (QFileInfo::exists(backup) && !QFile::remove(backup))
            return QStringLiteral("Не удалось удалить файл %1")
                .arg(QDir::toNativeSeparators(backup));
        if (!QFile::copy(target, backup))
            return QStringLiteral("Не удалось сохранить файл %1")
                .arg(QDir::toNativeSeparators(backup));
    }
    if (!out.commit())
        return QStringLiteral("Не удалось записать файл %1: %2")
            .arg(QDir::toNativeSeparators(target), out.errorString());
    return QString();
}

// Loads the file just installed as target itself, as "Из файла" would load it.
InstallResult loadInstalled(const QString& target, int startCode, int objNum, bool replacing,
                            SettingsModel& model, Effects& effects) {
    const device_file::ReadResult installed = device_file::readFirstLine(target);
    if (!installed.ok())
        return shownError(effects, InstallResult::Kind::Failed,
                          QStringLiteral("Параметры программирования прибора %1_%2 не найдены")
                              .arg(startCode)
                              .arg(objNum, 5, 10, QLatin1Char('0')),
                          target);
    const QString late = image::decodeInto(model, installed.firstLine);
    if (!late.isEmpty())
        return shownError(effects, InstallResult::Kind::Failed, late, target);
    // The window shows the panel just installed, also where its number lies outside
    // the range of the protocol in force: "Prog.dat" then serves this same file.
    Settings& s = model.data();
    if (s.objNum != objNum || s.startCode != startCode) {
        s.objNum = objNum;
        s.startCode = startCode;
        model.notifyChanged();
    }
    return {InstallResult::Kind::Installed, QDir::toNativeSeparators(target), target,
            replacing ? target + QStringLiteral(".old") : QString()};
}

} // namespace

InstallResult acceptUploadedSettings(const QString& uploadPath, SettingsModel& model,
                                     Effects& effects) {
    const device_file::ReadResult upload = device_file::readFirstLine(uploadPath);
    if (!upload.ok())
        return {};
    const QByteArray& line = upload.firstLine;
    const auto major = hexAt(line, 0, 2);
    const auto minor = hexAt(line, 2, 2);
    if (!major || !minor)
        return {};
    if (*major != kProgrammerVersion)
        return shownError(effects, InstallResult::Kind::VersionMismatch,
                          image::validityError(line, model.settings().layoutRevision));
    const int expected = imageSizeTable(*minor) - 2;
    if (expected <= 0 || line.size() != expected) {
        const QString text = QStringLiteral("Неверный размер данных");
        effects.info(text);
        return {InstallResult::Kind::WrongSize, text, QString(), QString()};
    }
    const auto objNum = hexAt(line, 4, 4);
    const auto startCode = hexAt(line, 8, 1);
    if (!objNum || !startCode)
        return {};
    const QString target = device_file::path(model.programFolder(), *startCode, *objNum);

    // The whole image must decode before any file is replaced.
    SettingsModel trial(model.programFolder());
    trial.replace(model.settings());
    const QString refusal = image::decodeInto(trial, line);
    if (!refusal.isEmpty())
        return shownError(effects, InstallResult::Kind::Refused, refusal, target);

    QFile in(uploadPath);
    if (!in.open(QIODevice::ReadOnly))
        return shownError(effects, InstallResult::Kind::Failed,
                          QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(QDir::toNativeSeparators(uploadPath), in.errorString()),
                          target);
    const bool replacing = QFileInfo::exists(target);
    const QString failure = install(in.readAll(), target);
    if (!failure.isEmpty())
        return shownError(effects, InstallResult::Kind::Failed, failure, target);

    return loadInstalled(target, *startCode, *objNum, replacing, model, effects);
}

} // namespace exchange
