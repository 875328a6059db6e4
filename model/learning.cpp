#include "model/learning.h"

#include "image/image_codec.h"
#include "model/settings_model.h"

#include <cctype>

namespace learning {
namespace {

// What a panel reports for a key or a radio transmitter: hexadecimal digits only,
// all of them. Anything else (line noise, a greeting) is no code.
bool wellFormed(const QString& code, int length) {
    if (code.size() != length)
        return false;
    for (const QChar c : code)
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    return true;
}

} // namespace

int learnKey(SettingsModel& model, const QString& code, bool& masterKey, QString& refusal) {
    if (!wellFormed(code, 16))
        return kRefused;
    const QString c = image::reverseKeyBytes(code);
    auto& keys = model.data().keys;
    int found = -1;
    for (int row = 0; row < Settings::kKeyRows && found < 0; ++row)
        if (keys[row].compare(c, Qt::CaseInsensitive) == 0)
            found = row;

    if (masterKey) {
        if (found >= 0 && found < Settings::kMasterRow) {
            refusal = QStringLiteral("Ключ постановки-снятия нельзя использовать как мастер-ключ");
            return kRefused;
        }
        masterKey = false;
        keys[Settings::kMasterRow] = c;
        model.notifyChanged();
        return Settings::kMasterRow;
    }
    if (found >= 0) {
        if (keys[Settings::kMasterRow] == c)
            refusal = QStringLiteral("Мастер-ключ нельзя использовать для постановки-снятия");
        return kRefused;
    }
    for (int row = 0; row < Settings::kMasterRow; ++row) {
        if (keys[row].isEmpty()) {
            keys[row] = c;
            model.notifyChanged();
            return row;
        }
    }
    refusal = QStringLiteral("Таблица ключей переполнена");
    return kRefused;
}

QString learnRadioCode(SettingsModel& model, const QString& code, const Focus& focus) {
    if (!wellFormed(code, 6))
        return QString();
    Settings& s = model.data();
    QString text;
    if (focus.kind == Focus::FobTable && focus.index >= 1 && focus.index <= Settings::kFobs) {
        s.fobs[focus.index - 1].code = code;
        text = QStringLiteral("Введена радиокнопка %1").arg(focus.index);
    } else if (focus.kind == Focus::KeyTable && focus.index >= 0 &&
               focus.index < Settings::kMasterRow) {
        s.keys[focus.index] = QStringLiteral("R") + code;
        text = QStringLiteral("Введен брелок пользователя %1").arg(focus.index + 1);
    } else if (focus.kind == Focus::Code && focus.index >= 1 &&
               focus.index <= Settings::kRadioCodes) {
        s.code[focus.index - 1] = code;
        text = QStringLiteral("Введен датчик зоны %1").arg(focus.index + 7);
    }
    if (!text.isEmpty())
        model.notifyChanged();
    return text;
}

} // namespace learning
