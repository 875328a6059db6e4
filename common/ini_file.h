// The small INI files beside the program: read one value, write one value.
// Files are Windows-1251, as existing installations keep them.
#pragma once

#include <QString>

namespace ini {

// The value of key in section of the file at path; fallback when the file, the
// section or the key is missing. Section and key names compare without letter case.
QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& fallback = QString());

// Sets key in section, keeping the rest of the file. The file is replaced whole
// or not at all; false when it could not be written.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);

} // namespace ini
