// Entering the codes that the panel reports for presented keys and radio
// transmitters into the key table, the fob table and the radio detector fields.
#pragma once

#include <QString>

class SettingsModel;

namespace learning {

// The control that holds the keyboard focus when a radio code comes in.
struct Focus {
    enum Kind { None, FobTable, KeyTable, Code };
    Kind kind = None;
    // FobTable: the current row, 1..16; KeyTable: the current row, 0..16 (16 the
    // master key); Code: the field number, 1..9.
    int index = 0;
};

constexpr int kRefused = -1;

// A 16-character key code as the panel reports it; anything but 16 hexadecimal
// digits is refused without a word (the caller says the entry failed). Returns the row it entered,
// 0..15 for a user key, 16 for the master key, or kRefused; refusal gets the text of the
// error box a refusal shows, if it shows one. masterKey is the state of "Ввести
// мастер-ключ"; it is unticked when the master key is entered.
int learnKey(SettingsModel& model, const QString& code, bool& masterKey, QString& refusal);

// A 6-character radio code (6 hexadecimal digits, or it is refused), entered where
// focus points. Returns the text for the
// status line, or an empty text when the code was entered nowhere.
QString learnRadioCode(SettingsModel& model, const QString& code, const Focus& focus);

} // namespace learning
