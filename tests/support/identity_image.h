// A whole image of a panel with the identity a device database looks at, as the
// programmer writes it.
#pragma once

#include "image/image_codec.h"
#include "model/settings.h"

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
