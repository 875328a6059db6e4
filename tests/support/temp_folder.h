// A test's own folder, with files written into it.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct TempFolder : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) { return QDir(dir.path()).filePath(name); }
    QString write(const QString& name, const QByteArray& content) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
};
