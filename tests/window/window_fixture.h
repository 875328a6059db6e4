// A window on a fresh program folder, its message boxes scripted.
#pragma once

#include "app/main_window.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScriptEffects effects;
    std::unique_ptr<MainWindow> window;

    QString file(const QString& name) const { return QDir(home.path()).filePath(name); }
    void touch(const QString& name) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The window on a program folder with a Device folder, as after its first write; the
    // start-up listing then has a folder to list and shows no box.
    MainWindow& open() {
        QDir(home.path()).mkpath(QStringLiteral("Device"));
        window = std::make_unique<MainWindow>(home.path(), &effects);
        window->completePages(); // not waiting for the first paint
        window->show();
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    template <class T = QWidget> T* find(const QString& name) const {
        return requiredChild<T>(window.get(), name);
    }
    // What a control shows, as text: numbers, ticks ("1"/"0"), choices, texts.
    QString shown(const QString& name) const {
        QWidget* w = find(name);
        if (auto* s = qobject_cast<QSpinBox*>(w))
            return QString::number(s->value());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        return QStringLiteral("?");
    }
    // The labels of the status page, top to bottom; "(hidden)" for one not shown.
    QStringList statusLabels() const {
        QStringList out;
        for (const char* n : {"Label65", "Label66", "Label68", "Label70", "Label71", "Label72",
                              "Label74", "Label73", "Label69", "Version2"}) {
            auto* l = find<QLabel>(QString::fromLatin1(n));
            out << (l->isHidden() ? QStringLiteral("(hidden)") : l->text());
        }
        return out;
    }
    QString cell(const QString& grid, int row, int col) const {
        QTableWidgetItem* it = find<QTableWidget>(grid)->item(row, col);
        return it ? it->text() : QString();
    }
    void click(const QString& name) { find<QAbstractButton>(name)->click(); }
    // Types text into w key by key, any character included.
    static void type(QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            // An editor the first key opened takes the keys that follow.
            QWidget* focus = QApplication::focusWidget();
            QWidget* target = focus && w->isAncestorOf(focus) ? focus : w;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
};
