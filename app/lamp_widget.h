// A round lamp of the status display: a filled circle in its current colour, with
// the zone number or the word "Свет" written on it.
#pragma once

#include <QColor>
#include <QWidget>

class LampWidget : public QWidget {
    Q_OBJECT
public:
    LampWidget(const QString& name, const QString& caption, int diameter, QWidget* parent);
    QColor color() const { return color_; }
    void setColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString caption_;
    QColor color_{128, 128, 128};
};
