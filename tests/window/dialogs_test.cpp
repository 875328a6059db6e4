// The window's real message boxes: Qt's standard texts in Russian, the icons of the
// window's conventions, one box at a time, none of them running a loop of its own.
#include "app/dialog_effects.h"
#include "app/main_window.h"
#include "common/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(DialogEffects, QuestionsHaveTheInformationIconAndRussianButtons) {
    // The button texts come from Qt's own catalogues, not from DialogEffects, so without them the
    // comparison with "&Да" and "&Нет" could not hold.
    ASSERT_TRUE(qt_translations::installRussian(*qApp))
        << "Qt's Russian catalogues are installed with the program";
    QWidget parent;
    DialogEffects effects(&parent, nullptr);
    // Empty until the callback runs, which tells a question still open from one answered No.
    std::optional<bool> answer;
    // box() returns while the question is still on screen; the answer comes later through the
    // callback.
    effects.box(Effects::Box::Question, QStringLiteral("Продолжить?"),
                [&answer](bool yes) { answer = yes; });
    QMessageBox* box = effects.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(answer) << "the box is open: nobody has answered yet";
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    // The order of the buttons depends on the platform's style, so they are sorted before they are
    // compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Да", "&Нет"}));
    box->button(QMessageBox::No)->click();
    EXPECT_EQ(answer, false) << "No refuses";
    EXPECT_EQ(effects.openBox(), nullptr);

    // The translators are children of the application and would outlive this test. They are
    // removed so that later tests meet Qt's texts without them. findChildren() returns a list of
    // its own, so deleting while going through it does not disturb the loop.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST(DialogEffects, BoxesStandOneAtATimeInTheOrderShown) {
    QWidget parent;
    DialogEffects effects(&parent, nullptr);
    QStringList closed;
    // Makes a callback that records its label and the answer as a digit, so a Yes to the first
    // question becomes "first 1".
    const auto note = [&closed](const char* what) {
        return [&closed, what](bool yes) { closed << QStringLiteral("%1 %2").arg(what).arg(yes); };
    };
    // Error boxes take no callback here, so this one leaves no entry in closed although it is the
    // first to be shown.
    effects.error(QStringLiteral("Ошибка"));
    effects.box(Effects::Box::Question, QStringLiteral("Первый?"), note("first"));
    effects.box(Effects::Box::Inform, QStringLiteral("Сведения"), note("inform"));
    effects.box(Effects::Box::Question, QStringLiteral("Второй?"), note("second"));

    const struct {
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
    } steps[] = {
        {QStringLiteral("Ошибка"), QMessageBox::Critical, QMessageBox::Ok},
        {QStringLiteral("Первый?"), QMessageBox::Information, QMessageBox::Yes},
        {QStringLiteral("Сведения"), QMessageBox::Information, QMessageBox::Ok},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        // Asked for again at each step, because the click on the previous box closes it and brings
        // up the next.
        QMessageBox* box = effects.openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), step.text);
        EXPECT_EQ(box->icon(), step.icon);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "opened, not run";
        box->button(step.press)->click();
    }
    ASSERT_NE(effects.openBox(), nullptr);
    EXPECT_EQ(effects.openBox()->text(), QStringLiteral("Второй?"));
    // The window closes: the box open is answered No, and so is any still to come.
    effects.box(Effects::Box::Question, QStringLiteral("Третий?"), note("third"));
    effects.closeBoxes();
    EXPECT_EQ(effects.openBox(), nullptr);
    // The entries stand in the order the boxes were asked for. The 0 of the last two comes from
    // closeBoxes(), which answers the waiting question as well as the open one.
    EXPECT_EQ(closed, (QStringList{"first 1", "inform 1", "second 0", "third 0"}));
}

TEST(DialogEffects, TheCloseQuestionOpenKeepsTheWindowUntilYes) {
    QTemporaryDir home;
    MainWindow window(home.path()); // its own dialogs
    window.show();
    // An edit that is not saved is what makes close() ask; without it the window would have no
    // question to show.
    window.model().data().objName = QStringLiteral("Склад");
    window.model().notifyChanged();
    ASSERT_TRUE(window.unsavedEdits().any());
    // Looks for a visible box with the text of the question, so a box that was answered but not
    // yet deleted is not taken for it.
    const auto question = [&window]() -> QMessageBox* {
        for (auto* box : window.findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == MainWindow::closeWithEditsQuestion())
                return box;
        return nullptr;
    };
    // No comes first, because Yes closes the window and ends the test's subject.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        EXPECT_FALSE(window.close()) << "the question is open: the window stays for now";
        EXPECT_FALSE(window.close()) << "asked once";
        QMessageBox* box = question();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.closingFlag());
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        // The answer alone decides: after Yes the window closes by itself, without another call of
        // close().
        EXPECT_EQ(window.isVisible(), !yes);
        EXPECT_EQ(window.closingFlag(), yes);
        // No event loop runs here, so the answered box would wait for its deletion and be counted
        // as a second one in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
