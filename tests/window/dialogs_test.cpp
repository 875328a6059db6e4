// The window's real message boxes: Qt's standard texts in Russian, the icons of the
// window's conventions.
#include "app/dialog_effects.h"
#include "common/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

TEST(DialogEffects, QuestionsHaveTheInformationIconAndRussianButtons) {
    ASSERT_TRUE(qt_translations::installRussian(*qApp))
        << "Qt's Russian catalogues are installed with the program";
    QWidget parent;
    DialogEffects effects(&parent, nullptr);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(effects.ask(QStringLiteral("Продолжить?"))) << "No refuses";
    EXPECT_EQ(icon, QMessageBox::Information);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Да", "&Нет"}));

    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

} // namespace
