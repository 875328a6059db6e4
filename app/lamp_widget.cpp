/*
 * Paints a fixed-size circle and its caption from the stored colour; setColor() asks for a repaint
 * only when the colour changes.
 */
#include "app/lamp_widget.h"

#include <QPainter>

LampWidget::LampWidget(const QString& name, const QString& caption, int diameter, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setFixedSize(diameter, diameter);
}

void LampWidget::setColor(const QColor& c) {
    if (c == color_)
        return;
    color_ = c;
    update();
}

void LampWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color_);
    // One pixel is left free on each side so that the outline is not clipped: 16 across leaves 14.
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    if (caption_.isEmpty())
        return;
    QFont f = font();
    f.setBold(true);
    // A caption over two characters, such as "Свет", gets the smaller letters to fit the circle.
    f.setPixelSize(caption_.size() > 2 ? 13 : 16);
    p.setFont(f);
    // Dark lamps carry light numbers, so that every number reads on its lamp.
    p.setPen(color_.lightnessF() < 0.45 ? Qt::white : Qt::black);
    p.drawText(rect(), Qt::AlignCenter, caption_);
}
