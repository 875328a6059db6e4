// Entering learned key and radio codes into the tables.
#include "model/learning.h"
#include "model/settings_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using learning::Focus;

const QString kReported = QStringLiteral("0123456789ABCDEF");
const QString kEntered = QStringLiteral("EFCDAB8967452301"); // its byte pairs reversed

struct KeyCase {
    const char* name;
    // Prepares the table before the key is presented; whatever it leaves alone keeps the values of
    // a new model.
    std::function<void(Settings&)> table;
    bool masterKey;
    int row;             // the result
    const char* box;     // the error box, or nullptr
    bool masterKeyAfter; // the state of "Ввести мастер-ключ" afterwards
};

class LearnKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LearnKey, EntersOrRefuses) {
    const KeyCase& c = GetParam();
    SettingsModel model(QString{});
    c.table(model.data());
    // Taken after the case has filled its rows, so the comparisons below show only what learnKey
    // itself changed.
    const Settings before = model.settings();
    // learnKey can clear the flag through this argument, so it works on a local copy and the case
    // stays constant.
    bool masterKey = c.masterKey;
    QString refusal;
    const int row = learning::learnKey(model, kReported, masterKey, refusal);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(masterKey, c.masterKeyAfter);
    EXPECT_EQ(refusal, c.box ? QString::fromUtf8(c.box) : QString());
    // A negative row means that nothing was entered, and the settings must be as before. Otherwise
    // only the returned row may differ: in FirstFreeRow row 0 is taken, so row 1 receives kEntered
    // and the rest stays equal.
    if (row < 0) {
        EXPECT_EQ(model.settings(), before);
    } else {
        Settings expected = before;
        expected.keys[row] = kEntered;
        EXPECT_EQ(model.settings(), expected);
    }
}

// Equal digits read the same with the byte pairs reversed, so this key occupies a row without ever
// matching kEntered.
const QString kOther = QStringLiteral("1111111111111111");

// Rows 0 to 15 hold user keys and row 16 the master key. A key that already has the other role is
// refused with a box, while a user key presented twice gives -1 without one, even if the table
// holds it in lower case. Entering row 16 clears the flag, also when that key was there before; a
// refusal leaves it set.
INSTANTIATE_TEST_SUITE_P(
    Cases, LearnKey,
    ::testing::Values(
        KeyCase{"FirstFreeRow", [](Settings& s) { s.keys[0] = kOther; }, false, 1, nullptr, false},
        KeyCase{"SecondPresentation", [](Settings& s) { s.keys[4] = kEntered.toLower(); }, false,
                -1, nullptr, false},
        KeyCase{"MasterKeyAsUserKey", [](Settings& s) { s.keys[16] = kEntered; }, false, -1,
                "Мастер-ключ нельзя использовать для постановки-снятия", false},
        KeyCase{"UserKeyAsMasterKey", [](Settings& s) { s.keys[3] = kEntered; }, true, -1,
                "Ключ постановки-снятия нельзя использовать как мастер-ключ", true},
        KeyCase{"MasterKeyAgain", [](Settings& s) { s.keys[16] = kEntered; }, true, 16, nullptr,
                false},
        KeyCase{"NewMasterKey", [](Settings& s) { s.keys[16] = kOther; }, true, 16, nullptr, false},
        KeyCase{"TableFull",
                [](Settings& s) {
                    // Pads the row number to sixteen digits, so row 7 gets 0000000000000007. None
                    // of these equals kEntered, which leaves the full table as the reason for the
                    // refusal. Row 16 is not filled and must not be taken for a user key.
                    for (int r = 0; r < 16; ++r)
                        s.keys[r] = QStringLiteral("%1").arg(r, 16, 10, QLatin1Char('0'));
                },
                false, -1, "Таблица ключей переполнена", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RadioCase {
    const char* name;
    Focus focus;
    const char* text;
    std::function<void(Settings&)> expect; // what changes, from a table with marks on fob 5
};

class LearnRadio : public ::testing::TestWithParam<RadioCase> {};

TEST_P(LearnRadio, EntersByFocus) {
    const RadioCase& c = GetParam();
    SettingsModel model(QString{});
    // The first mark is set so that replacing the whole fob, not just its code, would show. Key
    // row 2 is filled so that KeyRowReplacesKey has something to overwrite.
    model.data().fobs[4] = Fob{QStringLiteral("AAAAAA"), true, false};
    model.data().keys[2] = kEntered;
    Settings expected = model.settings();
    c.expect(expected);
    EXPECT_EQ(learning::learnRadioCode(model, QStringLiteral("123ABC"), c.focus),
              QString::fromUtf8(c.text));
    EXPECT_EQ(model.settings(), expected);
}

// The numbering depends on the focus: fob 5 is fobs[4] and code 3 is code[2], but key row 2 is
// keys[2] and the text calls it user 3. A radio code in the key table gets the prefix R.
INSTANTIATE_TEST_SUITE_P(
    Cases, LearnRadio,
    ::testing::Values(RadioCase{"FobRowKeepsMarks",
                                {Focus::FobTable, 5},
                                "Введена радиокнопка 5",
                                [](Settings& s) { s.fobs[4].code = QStringLiteral("123ABC"); }},
                      RadioCase{"KeyRowReplacesKey",
                                {Focus::KeyTable, 2},
                                "Введен брелок пользователя 3",
                                [](Settings& s) { s.keys[2] = QStringLiteral("R123ABC"); }},
                      RadioCase{"MasterRowRefused", {Focus::KeyTable, 16}, "", [](Settings&) {}},
                      RadioCase{"Code3IsZone10",
                                {Focus::Code, 3},
                                "Введен датчик зоны 10",
                                [](Settings& s) { s.code[2] = QStringLiteral("123ABC"); }},
                      RadioCase{"NothingFocused", {Focus::None, 0}, "", [](Settings&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Learning, OnlyWellFormedCodesAreEntered) {
    // A greeting read as a code, a code cut short, a byte that is no digit.
    const QString greeting = QString::fromLatin1("%\xDA%\xDA%\xDA%\xDA%\xDA%\xDA%\xDA%\xDA");
    SettingsModel model(QString{});
    const Settings before = model.settings();
    // The greeting has sixteen characters like a real key, so a check of the length alone would
    // let it in. The others have fifteen, sixteen with a G, and seventeen.
    for (const QString& key : {greeting, QString("0123456789ABCDE"), QString("0123456789ABCDEG"),
                               QString("0123456789ABCDEF0")}) {
        bool masterKey = false;
        QString refusal;
        EXPECT_EQ(learning::learnKey(model, key, masterKey, refusal), learning::kRefused)
            << key.toStdString();
        EXPECT_EQ(refusal, QString()) << "refused without a word";
    }
    // Fob row 1 is a valid place for a code, so the refusals come from the codes themselves: two
    // have the right length of six but hold a character that is no hexadecimal digit, the third
    // has four.
    for (const QString& code : {greeting.left(6), QString("12 3AB"), QString("12AB")})
        EXPECT_EQ(learning::learnRadioCode(model, code, {Focus::FobTable, 1}), QString())
            << code.toStdString();
    EXPECT_EQ(model.settings(), before);
}

} // namespace
