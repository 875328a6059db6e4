// Windows-1251 at the file and wire boundaries: every text of an image, a settings
// file or a status record crosses into and out of the program through these calls.
#pragma once

#include <QByteArray>
#include <QString>

namespace cp1251 {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);
// True when every character of text has a Windows-1251 byte.
bool canEncode(const QString& text);

} // namespace cp1251
