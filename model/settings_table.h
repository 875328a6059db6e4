// What is known about each setting, written once: its key, its place and width in the
// image, its kind, range, default and text length. The image codec, the JSON form,
// the command line and the window's controls all read it from here.
#pragma once

#include "model/settings.h"

#include <bitset>
#include <span>
#include <string_view>
#include <vector>

namespace settings_table {

// How the window edits a setting.
enum class Kind {
    Number,    // spin field: an integer within its range
    Text,      // one-line edit field of at most `length` characters
    Phone,     // text: empty, or ten digits beginning with "9" or "72"
    Address,   // text: empty, or a dotted IPv4 address
    Check,     // check box
    Choice,    // drop-down list: the position of the selected item
    Exclusive, // radio buttons: the position of the selected one among `names`
    Display,   // shown, not edited
    Grid,      // a column of a grid (key table, fob table, send order)
};

// How the image carries a setting.
enum class Coding {
    None,    // not carried
    Header,  // version and layout revision, read by the validity rule
    Hex,     // a number in `width` hexadecimal digits
    Text,    // the text followed by "^" up to `width` characters
    Date,    // a text: the day the image was made
    Filler,  // a constant (`def`), checked and ignored when read
    Event,   // an event list's item as its event code; "[Нет]" as FF
    Mask,    // a family of check boxes in one number, bit n-1 for control n
    Flags,   // one number whose bits are held by the settings of Coding::Bit at its place
    Bit,     // one bit (or, for the arming device, bits) of a Flags field
    Key,     // a key table row: key codes with their byte pairs reversed
    Channel, // a send order row as its channel code
};

// The JSON form of a setting.
enum class Json { None, Int, Bool, String, Name, Fobs };

// The length of the image of a layout revision (0 or 1); 0 for any other.
constexpr int imageLength(int revision) {
    return revision == 0 ? 921 : revision == 1 ? 1051 : 0;
}

struct Range {
    int lo = 0;
    int hi = -1; // hi < lo: no range of its own
    constexpr bool empty() const { return hi < lo; }
    constexpr bool contains(int v) const { return v >= lo && v <= hi; }
};

// A setting's fields in the image of one revision: `count` controls from character
// `at` (counted from 1), each field `width` characters wide (a mask or flags field
// holds them all). `at` 0: the revision does not carry the setting.
struct Place {
    int at = 0;
    int width = 0;
    int count = 0;
    constexpr bool carried() const { return at > 0; }
};

struct Setting {
    std::string_view key{}; // JSON key and control name; control n of a family adds n
    Kind kind = Kind::Number;
    int controls = 1;              // how many controls (1 for one)
    Range range{};                 // numbers, choices and event lists
    Range surgard{};               // the range under Surgard, where it differs
    int def = 0;                   // default of a number, choice, check or exclusive
    std::u16string_view defText{}; // default of a text
    std::span<const int> defs{};   // defaults by control, where they differ
    int length = 0;                // texts: the most characters the control holds
    Coding coding = Coding::None;
    Place rev1{};
    Place rev0{-1, 0, 0}; // at -1: as in revision 1
    int bits = 0;         // Coding::Bit: its bits within the Flags field at its place
    Json json = Json::None;
    bool outputOnly = false;                   // JSON: written, never read
    std::span<const std::string_view> names{}; // Exclusive and Choice: items by position

    // The setting's values, control by control (index from 0).
    int (*number)(const Settings&, int) = nullptr;
    void (*setNumber)(Settings&, int, int) = nullptr;
    QString (*text)(const Settings&, int) = nullptr;
    void (*setText)(Settings&, int, const QString&) = nullptr;

    // Where the image of a revision carries it.
    const Place& place(int revision) const;
    Range rangeUnder(Protocol p) const {
        return p == Protocol::Surgard && !surgard.empty() ? surgard : range;
    }
    int defaultAt(int index) const { return defs.empty() ? def : defs[std::size_t(index)]; }
    QString defaultText() const {
        return QString::fromUtf16(defText.data(), qsizetype(defText.size()));
    }
    bool isText() const { return text != nullptr; }
    // "ObjNum" for one control, "IP_Port3" for control 3 of a family.
    QString controlName(int index) const;
    // The item at a position of a choice or of radio buttons.
    QString nameAt(int position) const;
};

// The name of control index of s as the window labels it ("Объект"; a control of a
// family with its number: "Тел. управления 3"); the key when the window shows no label.
QString label(const Setting& s, int index);
// The words the window writes at control index of s: its label, or a shorter caption where
// the window's group, column heading or unit says the rest ("Автотест" before the hour
// field, "Реле 3" under "Ключ ПЦН", "Радиоизвещатели 8" for radio detector 1).
QString caption(const Setting& s, int index);
// What heads the column of a family's controls ("Срабатывание"), or stands beside the
// control of a single setting: its caption without a number.
QString heading(const Setting& s);
// The text of the item at a position of a choice or of radio buttons, as the window
// shows it ("Электронный ключ" for "Dallas").
QString itemText(const Setting& s, int position);

// Every setting, in the order of the window's groups.
std::span<const Setting> all();
// The setting with this key; a key that is not in the table is a programming error.
const Setting& find(std::string_view key);
// The position of s in all().
int indexOf(const Setting& s);
// The fields of an image of this revision in their order: every carried setting but
// the bits, which their Flags field holds.
std::vector<const Setting*> layout(int revision);
// The settings whose bits a Flags field holds.
std::vector<const Setting*> bitsOf(const Setting& flags, int revision);

// Characters that no text of the image may hold: "^" ends a text field, control
// characters are not typed and a panel does not show them, and the image is Windows-1251.
// Returns why text is refused, or an empty text.
QString refusedText(const QString& text);
// The same with the field's length: what a control may hold.
QString textRefusal(const Setting& s, const QString& text);

// The tooltip of a control: its allowed range or length.
QString hint(const Setting& s, Protocol p);

// The first value of s outside the range of its control (under its protocol), named as
// "Настройка IP_Port3: значение 80 вне диапазона 2048..32767"; empty when all fit.
QString rangeError(const Settings& s);

// Settings with the defaults of the table (those that follow from the event catalogue
// and the send order are set by the model).
void applyDefaults(Settings& s);

// Which settings differ between two records, by position in all(). The event texts and
// the country count as their own entries after the table's.
class Changes {
public:
    static Changes everything();
    static Changes between(const Settings& a, const Settings& b);
    bool has(const Setting& s) const { return bits_.test(std::size_t(indexOf(s))); }
    bool has(std::string_view key) const { return has(find(key)); }
    bool eventTexts() const { return bits_.test(kEventTexts); }
    bool any() const { return bits_.any(); }
    QStringList keys() const;

private:
    static constexpr std::size_t kEventTexts = 63;
    std::bitset<64> bits_;
};

} // namespace settings_table
