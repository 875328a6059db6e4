// The device database: the device files of one folder listed with their object names,
// and the look-ups of a panel's SIM number by its number or by its name. Reads only
// the start of each file's first line, where the panel's identity stands.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace device_db {

// The identity fields end with the SIM number at character 82: the database never
// reads further.
constexpr int kHeaderLength = 82;

QString noFolderText();  // the base folder is not set
QString notChosenText(); // no object name chosen

// What the database reads of a device file.
struct Header {
    int objNum = 0;    // as written, before any range is applied
    int startCode = 0; // as written
    QString objName;
    QString simCard;
};

struct HeaderRead {
    Header header;
    // Why the file gives no header; it names the file. Empty when it does.
    QString error;
    // The file could not be read at all (gone, no rights, not a regular file), as
    // opposed to being read and found wanting.
    bool unreadable = false;
    bool ok() const { return error.isEmpty(); }
};

// What a reader of the header relies on.
enum class Need {
    Texts,   // object name and SIM number
    Numbers, // those and the object number and start code
};

// The header of the device file at path. A file without a line, or whose first line is
// too short to hold the header, or (with Need::Numbers) whose object number or start code
// is not hexadecimal, is refused with a message that names the file.
HeaderRead readHeader(const QString& path, Need need);

// The device file of a folder: the folder may lack its closing separator.
QString filePath(const QString& folder, const QString& fileName);

// The file name of a panel's device file in folder: "%d_%5.5d.dev", or the one name of
// the folder that differs from it only in the letter case of ".dev" (the same rule as
// the listing's); empty when there is none.
QString deviceFileName(const QString& folder, int startCode, int objNum);

// The look-up by number: the header of the panel's device file in folder, refused with
// device_file::notFoundText when there is no such file.
HeaderRead findByNumber(const QString& folder, int startCode, int objNum);

// A file of the folder that was passed over: it could not be read as a device file.
struct Skipped {
    QString file;   // name without folder
    QString reason; // the message of the reader, naming the file
};

// The device files of a folder and their headers, entry i of one belonging to entry i of
// the other, whatever happens to the files meanwhile. A file gone since the search is
// left out silently; a file that cannot be read as a device file (no line, a line too
// short, numbers that are not hexadecimal, no rights) is left out and named in skipped,
// and the listing goes on past it.
struct Listing {
    QStringList files; // names without folder
    QList<Header> headers;
    QList<Skipped> skipped;
    QString error; // the folder itself could not be read

    QStringList names() const;
    // The first entry whose object name equals name, letter case ignored; -1 if none.
    int indexOfName(const QString& name) const;
    // Every entry whose object name equals name, letter case ignored, in listing order.
    QList<int> indicesOfName(const QString& name) const;
    // Every entry whose SIM number is the same number as sim (see sameSim).
    QList<int> indicesOfSim(const QString& sim) const;
    // One line for the user about the files passed over: how many and the first few
    // names; empty when none was.
    QString skippedNotice() const;
};

// The digits of a SIM number as a device file keeps them: ten digits. A leading "+7",
// "7" or "8" of an eleven-digit number is dropped, so that a number as a modem reports
// it ("+79161234567") and as the panel keeps it ("9161234567") are the same.
QString simDigits(const QString& number);
bool sameSim(const QString& a, const QString& b);

// Whether a file name is one of a device file: ends in ".dev" (letter case ignored) and
// does not contain "old".
bool isDeviceFileName(const QString& name);

// The names of the device files of folder: every regular file whose name passes
// isDeviceFileName, in the order of their names. A folder that does not exist has
// none; *error (when given) says why a folder that exists could not be read.
QStringList search(const QString& folder, QString* error = nullptr);
// The headers of the files named, in that order.
Listing read(const QString& folder, const QStringList& files);
// Both: the listing of a folder as it is now.
Listing list(const QString& folder);

} // namespace device_db
