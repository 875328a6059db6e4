// The panel's own settings image as the simulators keep it: the first line of a
// device file, and the images built into tirval-sim (images/make_images.py).
#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// The first line of a device file's bytes (up to its first CR or LF).
QByteArray firstLine(QByteArray bytes);

// The built-in image of layout revision 0 or 1.
QByteArray builtInImage(int revision);

// The first line of the device file at path, or an empty image and *error set.
QByteArray readImage(const QString& path, QString* error);

} // namespace sim
