/*
 * Turns a Settings record into the fixed-width text of the parameter image and back, driven both
 * ways by the rows of settings_table::layout. Encoding checks the ranges, then hands each row to
 * encodeField, which appends to one Writer that keeps the first error. Decoding has three stages:
 * validityError looks at the two header fields and the length, parse reads the whole image into
 * Read records, and apply changes the model. Writer and Reader both find a field's place by adding
 * up the widths before it, so both directions must walk the layout in the same order.
 */
#include "image/image_codec.h"

#include "common/cp1251.h"
#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QDate>
#include <QLocale>

#include <optional>

namespace image {

QString reverseKeyBytes(const QString& text) {
    if (text.size() != 16)
        return text;
    QString out;
    out.reserve(16);
    // Pair 7 is characters 14 and 15, so "0123456789ABCDEF" becomes "EFCDAB8967452301".
    for (int pair = 7; pair >= 0; --pair)
        out += text.mid(pair * 2, 2);
    return out;
}

QString versionText(int version, int revision) {
    return QStringLiteral("V%1.%2")
        .arg(version, 2, 10, QLatin1Char('0'))
        .arg(revision, 2, 10, QLatin1Char('0'));
}

QString todayDateText() {
    const QDate today = QDate::currentDate();
    const QString shortForm = QLocale::system().toString(today, QLocale::ShortFormat);
    if (shortForm.size() <= 10)
        return shortForm;
    return today.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- encoding

namespace {

using settings_table::Coding;
using settings_table::Setting;

// Collects the image field by field. Once error_ is set, hex and text return at once and out_
// stays incomplete, so error_ has to be looked at before out_ is used.
class Writer {
public:
    void hex(const QString& name, qint64 value, int width) {
        if (!error_.isEmpty())
            return;
        const QString digits = QString::number(value, 16).toUpper();
        // In a field of two digits 255 fits as "FF", while 256 gives "100" and is refused rather
        // than cut.
        if (value < 0 || digits.size() > width) {
            fail(name, QStringLiteral("значение %1 не помещается в %2 шестн. цифр(ы)")
                           .arg(value)
                           .arg(width));
            return;
        }
        out_ += digits.rightJustified(width, QLatin1Char('0')).toLatin1();
    }

    void text(const QString& name, const QString& value, int width) {
        if (!error_.isEmpty())
            return;
        // The reason given by refusedText goes before the length, so a text with both troubles
        // reports only the first.
        QString why = settings_table::refusedText(value);
        // One position is kept for a closing "^", so a field of width 8 takes at most 7
        // characters.
        if (why.isEmpty() && value.size() > width - 1)
            why = QStringLiteral("длиннее %1 символов").arg(width - 1);
        if (!why.isEmpty()) {
            fail(name, why);
            return;
        }
        out_ += cp1251::encode(value);
        // The padding is counted in characters of value. It fills the field exactly because
        // Windows-1251 has one byte per character: "ABC" in width 8 is followed by five "^".
        out_ += QByteArray(width - value.size(), '^');
    }

    void fail(const QString& name, const QString& why) {
        if (error_.isEmpty())
            error_ = QStringLiteral("Настройка %1 не может быть записана: %2").arg(name, why);
    }

    QByteArray out_;
    QString error_;
};

QString keyName(const Setting& row) {
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

// The code is the index of the name among the first four channels in revision 0, or the first
// eight otherwise. A text that matches none of them gets 5 or 8 respectively.
int channelCode(const QString& row, int revision) {
    for (int i = 0; i < (revision == 0 ? 4 : 8); ++i)
        if (row == channelName(i))
            return i;
    return revision == 0 ? 5 : 8;
}

// The arming device holds two bits of the flags: electronic key 01, normally-closed
// key contact 10, normally-open key contact neither.
int armingBits(Arming a) {
    return a == Arming::Dallas ? 0x01 : a == Arming::ContactNC ? 0x10 : 0;
}
Arming armingFrom(int flags) {
    // The electronic key bit is tested first, so flags with both bits set (0x11) read as Dallas.
    if (flags & 0x01)
        return Arming::Dallas;
    return (flags & 0x10) ? Arming::ContactNC : Arming::ContactNO;
}

bool isArming(const Setting& row) {
    return row.key == "Arming";
}

// Joins the bits of all the rows that share this flags field. Arming takes its pattern from
// armingBits because it has three states over two bits; any other row contributes its own mask
// when its number is not zero.
int flagsValue(const Setting& field, const Settings& s, int revision) {
    int v = 0;
    for (const Setting* bit : settings_table::bitsOf(field, revision)) {
        if (isArming(*bit))
            v |= armingBits(s.arming);
        else if (bit->number(s, 0))
            v |= bit->bits;
    }
    return v;
}

// Appends the fields of one row at the writer's current end. A case must write exactly the count
// and width that parse will read, or every later field shifts. Rows with several fields pass
// controlName, so an error names the single control and not just the row.
void encodeField(Writer& w, const Setting& row, const Settings& s, int revision,
                 const QString& dateText) {
    const settings_table::Place& p = row.place(revision);
    switch (row.coding) {
    case Coding::Header:
        // A header row other than "Version" carries the layout revision.
        w.hex(keyName(row), row.key == "Version" ? kProgrammerVersion : revision, p.width);
        return;
    case Coding::Date:
        w.text(keyName(row), dateText, p.width);
        return;
    case Coding::Hex:
        for (int i = 0; i < p.count; ++i)
            w.hex(row.controlName(i), row.number(s, i), p.width);
        return;
    case Coding::Event:
        // Event numbers are stored one lower, wrapping within a byte: 5 is written as 04 and 0 as
        // FF. Adding 255 instead of subtracting 1 keeps the remainder from going negative for 0.
        for (int i = 0; i < p.count; ++i)
            w.hex(row.controlName(i), (row.number(s, i) + 255) % 256, p.width);
        return;
    case Coding::Filler:
        // A filler takes its value from the table's default, not from s, and still has to be
        // written to keep the following fields in place.
        for (int i = 0; i < p.count; ++i)
            w.hex(row.controlName(i), row.def, p.width);
        return;
    case Coding::Text:
        for (int i = 0; i < p.count; ++i)
            w.text(row.controlName(i), row.text(s, i), p.width);
        return;
    case Coding::Key:
        for (int i = 0; i < p.count; ++i)
            w.text(row.controlName(i), reverseKeyBytes(row.text(s, i)), p.width);
        return;
    case Coding::Channel:
        for (int i = 0; i < p.count; ++i)
            w.hex(row.controlName(i), channelCode(row.text(s, i), revision), p.width);
        return;
    case Coding::Mask: {
        int m = 0;
        // All controls share one number, control i being bit i: controls 0 and 2 ticked give 1 + 4
        // = 5. The mask is an int, so p.count has to stay below 32.
        for (int i = 0; i < p.count; ++i)
            if (row.number(s, i))
                m |= 1 << i;
        w.hex(keyName(row), m, p.width);
        return;
    }
    case Coding::Flags:
        w.hex(keyName(row), flagsValue(row, s, revision), p.width);
        return;
    // Bit rows reach the image through flagsValue, as part of their flags field.
    case Coding::None:
    case Coding::Bit:
        return;
    }
}

} // namespace

EncodeResult encode(const Settings& s, const QString& dateText) {
    // The folded revision is also what the header field receives, so a record of revision 3 is
    // written as revision 1.
    const int revision = s.layoutRevision == 0 ? 0 : 1;
    // The writer refuses only what is too wide for its field. A value outside its range may still
    // fit the digits, so the ranges are checked separately and first.
    const QString outOfRange = settings_table::rangeError(s);
    if (!outOfRange.isEmpty())
        return {QByteArray(), outOfRange};
    Writer w;
    for (const Setting* row : settings_table::layout(revision))
        encodeField(w, *row, s, revision, dateText);
    if (!w.error_.isEmpty())
        return {QByteArray(), w.error_};
    // The expected lengths come from the same table as the rows. The check exists only in builds
    // where Q_ASSERT is active.
    Q_ASSERT(w.out_.size() == (revision == 0 ? kRevision0Length : kRevision1Length));
    return {w.out_, QString()};
}

// ---------------------------------------------------------------- decoding

namespace {

// Steps through the image by field widths. After an error it goes on returning values, zeros from
// hex, so whoever uses them has to test error_ first.
class Reader {
public:
    explicit Reader(const QByteArray& image) : in_(image) {}

    int hex(const QString& name, int width) {
        const QByteArray field = in_.mid(pos_, width);
        const int start = pos_;
        pos_ += width;
        if (!error_.isEmpty())
            return 0;
        // Past the end of the image mid returns fewer bytes, which the size test catches. The
        // digits are tested one by one because toInt alone would also accept a sign or surrounding
        // blanks.
        bool ok = field.size() == width;
        for (char c : field)
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) {
            fail(name, start, width,
                 QStringLiteral("не является шестнадцатеричным числом: \"%1\"")
                     .arg(cp1251::decode(field)));
            return 0;
        }
        return field.toInt(nullptr, 16);
    }

    // Everything before the field's first "^".
    QString text(const QString& name, int width) {
        QByteArray field = in_.mid(pos_, width);
        const int start = pos_;
        pos_ += width;
        const qsizetype stop = field.indexOf('^');
        // A field without "^" is taken whole; "AB^^^" gives "AB".
        if (stop >= 0)
            field.truncate(stop);
        const QString t = cp1251::decode(field);
        if (error_.isEmpty()) {
            for (const QChar c : t) {
                // The first control character is reported and ends the search. The text is
                // returned all the same, so the refusal shows only in error_.
                if (c.category() == QChar::Other_Control) {
                    fail(name, start, width,
                         QStringLiteral("содержит управляющий символ (код %1)").arg(c.unicode()));
                    break;
                }
            }
        }
        return t;
    }

    QString error_;

private:
    // Replaces error_ without looking, so the callers make sure it is empty. Positions are shown
    // from 1: a field at offset 2 with width 2 is reported as 3-4.
    void fail(const QString& name, int start, int width, const QString& why) {
        error_ = QStringLiteral("Ошибка в параметрах прибора: поле %1 (позиции %2-%3) %4")
                     .arg(name)
                     .arg(start + 1)
                     .arg(start + width)
                     .arg(why);
    }

    // A reference and not a copy, so the image must outlive the reader.
    const QByteArray& in_;
    int pos_ = 0;
};

// The fields of one setting as read, before they are applied.
struct Read {
    const Setting* row;
    // Only one of the two lists is filled, depending on the coding. Mask and flags rows have a
    // single number here, however many controls they stand for.
    QList<int> numbers;
    QStringList texts;
};

// Reads all rows in layout order and does not stop at an error. The result may be used only if
// r.error_ is still empty afterwards.
QList<Read> parse(Reader& r, int revision) {
    QList<Read> out;
    for (const Setting* row : settings_table::layout(revision)) {
        const settings_table::Place& p = row->place(revision);
        const bool one = row->coding == Coding::Mask || row->coding == Coding::Flags;
        Read f{row, {}, {}};
        for (int i = 0; i < (one ? 1 : p.count); ++i) {
            const QString name = one ? keyName(*row) : row->controlName(i);
            switch (row->coding) {
            case Coding::Text:
            case Coding::Date:
            case Coding::Key:
                f.texts << r.text(name, p.width);
                break;
            default: // every other field is hexadecimal, fillers included
                f.numbers << r.hex(name, p.width);
                break;
            }
        }
        out << f;
    }
    return out;
}

// Ends the program through qFatal when the key is absent, so ask only for keys that the layout of
// the image's revision has. The reference points into fields and lives no longer than that list.
const Read& fieldOf(const QList<Read>& fields, std::string_view key) {
    for (const Read& f : fields)
        if (f.row->key == key)
            return f;
    qFatal("image codec: no field %s", std::string(key).c_str());
}

// A number as its control takes it: within its range, a choice without a fitting item
// left without a selection.
int asControl(const Setting& row, int value, Protocol protocol) {
    // The limits depend on the protocol, so it has to be in force before the numbers are applied.
    const settings_table::Range range = row.rangeUnder(protocol);
    if (range.empty())
        return value;
    // With a range of 0 to 3, a stored 7 becomes -1 for a choice and 3 for any other kind.
    if (row.kind == settings_table::Kind::Choice)
        return range.contains(value) ? value : -1;
    return std::clamp(value, range.lo, range.hi);
}

// Indexes codes without a check: it needs kSendOrderRows entries in revision 1 and at least five
// in revision 0.
void applySendOrder(Settings& s, const QList<int>& codes, int revision) {
    if (revision != 0) {
        for (int r = 0; r < Settings::kSendOrderRows; ++r) {
            // Codes 0 to 7 name a channel directly, and 8 means channelName(8) under Informer but
            // an empty row otherwise. A code above 8 leaves the row as it was.
            const int c = codes[r];
            if (c <= 7)
                s.sendOrder[r] = channelName(c);
            else if (c == 8)
                s.sendOrder[r] = s.protocol == Protocol::Informer ? channelName(8) : QString();
        }
        return;
    }
    // Revision 0: five rows from the image (its sixth code is not read back), GPRS5..8 after.
    for (int r = 0; r < 5; ++r) {
        // Here 4 stands for channelName(8), and a code above 4 leaves the row unchanged.
        const int c = codes[r];
        if (c <= 3)
            s.sendOrder[r] = channelName(c);
        else if (c == 4)
            s.sendOrder[r] = channelName(8);
    }
    // Row 5 gets channelName(4), row 6 channelName(5), and so on.
    for (int r = 5; r < Settings::kSendOrderRows; ++r)
        s.sendOrder[r] = channelName(r - 1);
}

// Undoes encodeField for one row. The header is left out because apply sets version and revision
// itself, and Bit rows are set from their flags field.
void applyField(Settings& s, const Read& f, int revision) {
    const Setting& row = *f.row;
    const int count = row.place(revision).count;
    switch (row.coding) {
    case Coding::Header:
    case Coding::Filler:
    case Coding::None:
    case Coding::Bit:
        return;
    case Coding::Date:
    case Coding::Text:
        for (int i = 0; i < count; ++i)
            row.setText(s, i, f.texts[i]);
        return;
    case Coding::Key:
        for (int i = 0; i < count; ++i) {
            const QString& t = f.texts[i];
            // Five leading zeros mark an empty key. The test is made on the image's order of
            // characters, before the pairs are turned round.
            row.setText(s, i,
                        t.startsWith(QLatin1String("00000")) ? QString() : reverseKeyBytes(t));
        }
        return;
    case Coding::Hex:
        for (int i = 0; i < count; ++i)
            row.setNumber(s, i, asControl(row, f.numbers[i], s.protocol));
        return;
    case Coding::Event:
        // Reverses the shift made when encoding: 04 becomes 5 and FF becomes 0.
        for (int i = 0; i < count; ++i)
            row.setNumber(s, i, (f.numbers[i] + 1) % 256);
        return;
    case Coding::Mask:
        for (int i = 0; i < count; ++i)
            row.setNumber(s, i, (f.numbers[0] >> i) & 1);
        return;
    case Coding::Flags:
        for (const Setting* bit : settings_table::bitsOf(row, revision)) {
            // The protocol is in force already; board mode follows from the lamps.
            if (bit->key == "Protocol" || bit->key == "BoardMode")
                continue;
            if (isArming(*bit))
                s.arming = armingFrom(f.numbers[0]);
            else
                bit->setNumber(s, 0, (f.numbers[0] & bit->bits) != 0);
        }
        return;
    case Coding::Channel:
        applySendOrder(s, f.numbers, revision);
        return;
    }
}

// Changes the model in a fixed order: protocol, lamps, fields, then the relay rule. The caller
// must have made sure that parsing had no error. The fields go straight into the model's record,
// which is why notifyChanged is called once at the end.
void apply(SettingsModel& model, const QList<Read>& fields, int version, int revision) {
    // The image's protocol first, with its reactions; every field below overrides them.
    if (revision != 0) {
        // Only images of a revision other than 0 decide the protocol; with revision 0 the model
        // keeps its present one.
        const int connection = fieldOf(fields, "Connection").numbers[0];
        model.setProtocol((connection & settings_table::find("Protocol").bits)
                              ? Protocol::Surgard
                              : Protocol::Informer);
    }

    // The lamps with the board-mode reaction: a ticked lamp unticks every relay box and
    // clears the fobs' relay marks, which the fob mask below sets again.
    const int lampMask = fieldOf(fields, "Lamp").numbers[0];
    for (int n = 0; n < Settings::kZones; ++n)
        model.setLamp(n, (lampMask >> n) & 1);

    Settings& s = model.data();
    s.version = versionText(version, revision);
    s.layoutRevision = revision;
    for (const Read& f : fields)
        applyField(s, f, revision);
    // This has to follow the loop, since the fields may have ticked relay boxes again. With a lamp
    // mask other than 0 they are all cleared.
    s.relayDisabled = lampMask != 0;
    if (s.relayDisabled)
        s.relay.fill(false);
    model.notifyChanged();
}

} // namespace

// Reads only the first four characters and the length. The parameter currentRevision serves the
// message alone and does not affect the verdict.
QString validityError(const QByteArray& image, int currentRevision) {
    Reader r(image);
    const int version = r.hex(QStringLiteral("Version"), 2);
    const int revision = r.hex(QStringLiteral("LayoutRevision"), 2);
    if (!r.error_.isEmpty())
        return r.error_;
    if (version != kProgrammerVersion)
        return QStringLiteral("Несоответствие версии прибора %1.%2 версии программатора %3.%4")
            .arg(version, 2, 10, QLatin1Char('0'))
            .arg(revision, 2, 10, QLatin1Char('0'))
            .arg(kProgrammerVersion, 2, 10, QLatin1Char('0'))
            .arg(currentRevision, 2, 10, QLatin1Char('0'));
    // A size of 0 means a revision that is not accepted. The table's figure is two more than the
    // image's own length, hence the + 2.
    const int expected = imageSizeTable(revision);
    if (expected == 0 || image.size() + 2 != expected)
        return QStringLiteral("Несоответствие размера данных");
    return QString();
}

QString decodeInto(SettingsModel& model, const QByteArray& image) {
    const QString invalid = validityError(image, model.settings().layoutRevision);
    if (!invalid.isEmpty())
        return invalid;
    Reader r(image);
    const int version = r.hex(QStringLiteral("Version"), 2);
    const int revision = r.hex(QStringLiteral("LayoutRevision"), 2);
    // A second reader is needed because the layout includes the header rows: parse has to start at
    // position 0, while r already stands behind them.
    Reader fields(image);
    const QList<Read> read = parse(fields, revision);
    if (!fields.error_.isEmpty())
        return fields.error_;
    apply(model, read, version, revision);
    return QString();
}

} // namespace image
