// One presenter of outcomes: what each front shows of one, and in which order.
#include "common/outcome.h"
#include "support/script_effects.h"

#include <gtest/gtest.h>

namespace {

// Everything but the status line defaults to an empty string, so a case spells out just the parts
// it exercises. The box kind and the focus keep the defaults of Outcome.
Outcome failed(const char* info, const char* error = "", const char* closed = "",
               const char* reason = "") {
    Outcome o;
    o.result = Outcome::Result::Failed;
    o.info = QString::fromUtf8(info);
    o.error = QString::fromUtf8(error);
    o.closed = QString::fromUtf8(closed);
    o.reason = QString::fromUtf8(reason);
    return o;
}

// The expected list holds one entry per message in the order shown, prefixed with the channel it
// went through. The name becomes the suffix of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    Outcome outcome;
    Outcome::Lines lines;
    QStringList shown;
};

class Present : public ::testing::TestWithParam<Case> {};

TEST_P(Present, ShowsWhatTheFrontHasRoomFor) {
    const Case& c = GetParam();
    ScriptEffects fx;
    present(c.outcome, fx, c.lines);
    // Comparing whole lists catches a wrong order and an extra message as well as a missing one.
    EXPECT_EQ(fx.shown, c.shown);
}

using L = Outcome::Lines;

// The two last cases differ in how the closed-port text begins. "Ошибка чтения из прибора 5. Порт
// A закрыт" starts with its status line and replaces it, while "Порт модема A закрыт" does not, so
// both are shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, Present,
    ::testing::Values(
        // The window: the status line without the reason, the box, then the closed port.
        Case{"StatusLineBoxClosed",
             failed("Ошибка записи", "Ошибка обмена", "Ошибка записи. Порт A закрыт"),
             L::Status,
             {"info: Ошибка записи", "error: Ошибка обмена", "info: Ошибка записи. Порт A закрыт"}},
        Case{"NoReasonInTheStatusLine",
             failed("Ошибка открытия A", "", "", "нет такого порта"),
             L::Status,
             {"info: Ошибка открытия A"}},
        Case{"ReasonWhereThereIsRoom",
             failed("Ошибка открытия A", "", "", "нет такого порта"),
             L::WithReason,
             {"info: Ошибка открытия A: нет такого порта"}},
        // The command line: the box stands for the status line; a closed port's line
        // that leads with the status line stands for it.
        Case{"FewestBoxForLine",
             failed("Ошибка записи", "Ошибка контрольной суммы"),
             L::Fewest,
             {"error: Ошибка контрольной суммы"}},
        Case{"FewestClosedLeadsWithLine",
             failed("Ошибка чтения из прибора 5", "", "Ошибка чтения из прибора 5. Порт A закрыт"),
             L::Fewest,
             {"info: Ошибка чтения из прибора 5. Порт A закрыт"}},
        Case{"FewestLineAndClosed",
             failed("Ошибка посылки SMS", "", "Порт модема A закрыт"),
             L::Fewest,
             {"info: Ошибка посылки SMS", "info: Порт модема A закрыт"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PresentBox, PointsAtItsControlAfterItsText) {
    ScriptEffects fx;
    Outcome o = Outcome::refusal(QStringLiteral("Не открыт порт модема"), QStringLiteral("Port_M"));
    present(o, fx);
    EXPECT_EQ(fx.shown, QStringList{"error: Не открыт порт модема"});
    EXPECT_EQ(fx.pointed, QStringList{"Port_M"});
    // The same refusal is presented again with another box kind, which changes the prefix from
    // "error" to "inform" and leaves the text alone.
    o.box = Outcome::Box::Inform;
    o.focus.clear();
    // The recorder accumulates over calls, so the shown list is emptied here. The pointed list is
    // kept: its size staying at 1 proves that an outcome without a focus points at nothing.
    fx.shown.clear();
    present(o, fx);
    EXPECT_EQ(fx.shown, QStringList{"inform: Не открыт порт модема"});
    EXPECT_EQ(fx.pointed.size(), 1);
}

} // namespace
