// Whole images and device files of panels, as the programmer writes them: with the
// identity a device database looks at, or with a program folder's fresh settings.
#pragma once

#include "image/image_codec.h"
#include "model/settings.h"
#include "model/settings_model.h"

#include <gtest/gtest.h>

inline QByteArray identityImage(int startCode, int objNum, const QString& name,
                                const QString& sim) {
    Settings s;
    s.startCode = startCode;
    s.objNum = objNum;
    s.objName = name;
    s.simCard = sim;
    const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.2026"));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.image;
}

// The device file of a panel with a program folder's fresh settings: its image and CR LF.
inline QByteArray panelDeviceFile(const QString& programFolder, int objNum, int startCode,
                                  const QString& name) {
    Settings s = SettingsModel::freshSettings(programFolder);
    s.objNum = objNum;
    s.startCode = startCode;
    s.objName = name;
    return image::encode(s, QStringLiteral("14.12.26")).image + "\r\n";
}
