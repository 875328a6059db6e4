// After a read of a panel: what differs between its device file and what the panel
// sent. "Info" says how many settings differ and the button "Отличия" opens the list
// (setting, file, panel) in a window of its own that leaves the main window free.
#pragma once

#include "image/settings_diff.h"

#include <QObject>
#include <QPointer>

class Effects;
class QPushButton;
class QTableWidget;
class QWidget;

class DifferencesView : public QObject {
    Q_OBJECT
public:
    // The button is made in parent; it shows only while there is a list to open.
    DifferencesView(QWidget* parent, Effects& effects);

    QPushButton* button() const { return button_; }
    // The settings just read (panel) against the device file at path: a file that
    // exists and differs is told in "Info" and its list kept for "Отличия".
    void compare(const QString& path, const Settings& panel, const QString& programFolder);
    // Opens (or brings forward) the window of the list.
    void showList();
    // The window of the list, once opened.
    QWidget* listWindow() const { return window_; }

    static QString infoText(int count, const QString& fileName);

private:
    void fill();

    QWidget* parent_;
    Effects& effects_;
    QPushButton* button_;
    QPointer<QWidget> window_;
    QTableWidget* table_ = nullptr;
    QString file_;
    QList<settings_diff::Difference> differences_;
};
