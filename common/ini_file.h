// The small INI files beside the program: read one value, write one value.
// Files are Windows-1251, as existing installations keep them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace ini {

// The value of key in section of the file at path; fallback when the file, the
// section or the key is missing. Section and key names compare without letter case;
// the first of two equal keys counts.
QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& fallback = QString());

// The entries of section in file order, with their values as readString gives them;
// empty when the file or the section is missing.
QList<QPair<QString, QString>> readSection(const QString& path, const QString& section);

// A value as written after "=": trimmed, and without one pair of matching quotes
// (" or ') around the whole of it, as initialisation files are read everywhere.
QString valueOf(const QString& written);

// Sets key in section, keeping the rest of the file. The file is replaced whole
// or not at all; false when it could not be written. A value that reading would
// change (blanks at its ends, quotes around it) is written in double quotes.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);

} // namespace ini
