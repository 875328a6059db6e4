// Status files: one status text as received, kept in the folder Status under a name
// that tells the object and the minute it was saved.
#pragma once

#include <QDateTime>
#include <QString>

namespace status_file {

// The longest text a status SMS can carry, and its CR LF: all a reader looks at.
constexpr qint64 kMaxReadBytes = 160 + 2;

// "%5.5d_%d %2.2d-%2.2d-%2.2d %2.2dч %2.2dм.sts" from the object number, the start
// code and the local date and time: 1234, 3, 5 March 2024 09:07 give
// "01234_3 05-03-24 09ч 07м.sts".
QString fileName(int objNum, int startCode, const QDateTime& when);

// The folder Status of the program folder.
QString folder(const QString& programFolder);

// What the file dialog offers: the status files of one object, "%5.5d_%d*.sts".
QString dialogPattern(int objNum, int startCode);

struct Saved {
    QString name;  // the file's name, without its folder
    QString error; // in Russian; empty when the file was written
    bool ok() const { return error.isEmpty(); }
};

// Writes text and CR LF, in Windows-1251, whole or not at all, into the folder Status
// (made when missing); a file of the same name is replaced. A CR or LF inside the text
// is written as a blank, so that the file reads back as the same status record.
Saved save(const QString& programFolder, int objNum, int startCode, const QString& text,
           const QDateTime& when);

struct Loaded {
    QString text;  // the first line, without its line end
    QString error; // in Russian; empty when text holds the line
    bool ok() const { return error.isEmpty(); }
};

// The first line of a status file, reading no more than kMaxReadBytes; only regular
// files. An empty file is refused.
Loaded load(const QString& path);

} // namespace status_file
