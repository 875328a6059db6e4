/*
 * Compares two Settings records control by control along the settings table. In between, compared
 * and carries pick what counts, same decides, and shown and json render both sides of a
 * difference. againstFile decodes a file into a model of its own and passes the result to between,
 * while lines and toJson only reformat a finished list.
 */
#include "image/settings_diff.h"

#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QFileInfo>
#include <QJsonObject>

namespace settings_diff {
namespace {

using settings_table::Coding;
using settings_table::Json;
using settings_table::Kind;
using settings_table::Setting;

bool compared(const Setting& s) {
    if (s.key == "BoardMode")
        return false; // follows from the lamps
    // The second condition lets in mask rows that have no JSON form.
    return s.json != Json::None || s.coding == Coding::Mask;
}

// An Exclusive row may be stored as a bit too, but its number picks one of several options, so it
// is not rendered as yes or no.
bool isFlag(const Setting& s) {
    return s.kind != Kind::Exclusive && (s.coding == Coding::Mask || s.coding == Coding::Bit);
}

// Whether an image of a revision carries control i of s. Revision 0 reads back only
// five rows of the send order; the rows after them are fixed.
bool carries(const Setting& s, int i, int revision) {
    const settings_table::Place& p = s.place(revision);
    if (!p.carried())
        return false;
    if (s.coding == Coding::Channel && revision == 0)
        return i < 5;
    // A single control counts as carried whatever p.count is. In a family, controls from p.count
    // on have no place in that revision's image.
    return s.controls == 1 || i < p.count;
}

QString yesNo(bool on) {
    return on ? QStringLiteral("да") : QStringLiteral("нет");
}

// A control's value as the window shows it.
QString shown(const Setting& s, const Settings& settings, int i) {
    if (s.isText())
        return s.text(settings, i);
    const int v = s.number(settings, i);
    if (isFlag(s))
        return yesNo(v != 0);
    // The event's text comes from the record being shown, so each side uses its own list. Equal
    // numbers are no difference here even if their texts differ, because same compares the
    // numbers.
    if (s.coding == Coding::Event)
        return v >= 0 && v < settings.eventTexts.size() ? settings.eventTexts[v]
                                                        : QString::number(v);
    if (!s.names.empty())
        return v >= 0 && v < int(s.names.size()) ? s.nameAt(v) : QString::number(v);
    return QString::number(v);
}

QJsonValue json(const Setting& s, const Settings& settings, int i) {
    if (s.isText())
        return s.text(settings, i);
    const int v = s.number(settings, i);
    if (isFlag(s))
        return v != 0;
    // A number without a name is given as it is. This does occur: decoding leaves a choice at -1
    // when no item fits.
    if (s.json == Json::Name)
        return v >= 0 && v < int(s.names.size()) ? QJsonValue(s.nameAt(v)) : QJsonValue(v);
    return v;
}

bool same(const Setting& s, const Settings& a, const Settings& b, int i) {
    return s.isText() ? s.text(a, i) == s.text(b, i) : s.number(a, i) == s.number(b, i);
}

} // namespace

QString Difference::key() const {
    return QString::fromLatin1(setting->key.data(), qsizetype(setting->key.size()));
}

QList<Difference> between(const Settings& a, const Settings& b) {
    QList<Difference> out;
    for (const Setting& s : settings_table::all()) {
        if (!compared(s))
            continue;
        for (int i = 0; i < s.controls; ++i) {
            // Across revisions, only what both images carry can differ for real.
            if (a.layoutRevision != b.layoutRevision &&
                !(carries(s, i, a.layoutRevision) && carries(s, i, b.layoutRevision)))
                continue;
            if (same(s, a, b, i))
                continue;
            // The difference points at the table's own row, so it relies on the table outliving
            // the list.
            out << Difference{&s,
                              s.controls == 1 ? -1 : i,
                              settings_table::label(s, i),
                              shown(s, a, i),
                              shown(s, b, i),
                              json(s, a, i),
                              json(s, b, i)};
        }
    }
    return out;
}

std::optional<QList<Difference>> againstFile(const QString& path, const Settings& panel,
                                             const QString& programFolder) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const device_file::ReadResult r = device_file::readFirstLine(path);
    if (!r.ok())
        return std::nullopt;
    SettingsModel file(programFolder);
    // Decoding needs a SettingsModel because the protocol and the lamps act through its reactions;
    // a plain record would not do.
    if (!image::decodeInto(file, r.firstLine).isEmpty())
        return std::nullopt;
    // The file becomes side a and the panel side b.
    return between(file.settings(), panel);
}

QStringList lines(const QList<Difference>& differences) {
    QStringList out;
    for (const Difference& d : differences)
        out << QStringList{d.label, d.a, d.b}.join(QLatin1Char('\t'));
    return out;
}

QJsonArray toJson(const QList<Difference>& differences) {
    QJsonArray out;
    for (const Difference& d : differences) {
        QJsonObject o{{QStringLiteral("key"), d.key()},
                      {QStringLiteral("label"), d.label},
                      {QStringLiteral("a"), d.jsonA},
                      {QStringLiteral("b"), d.jsonB}};
        // Control 0 of a family is written as 1, while a single setting, held as -1, gets no
        // index.
        if (d.index >= 0)
            o.insert(QStringLiteral("index"), d.index + 1);
        out << o;
    }
    return out;
}

} // namespace settings_diff
