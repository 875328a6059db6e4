#include "app/text_validators.h"

#include "common/cp1251.h"

#include <QComboBox>
#include <QLineEdit>

ImageTextValidator::ImageTextValidator(int maxLength, QObject* parent)
    : QValidator(parent), maxLength_(maxLength) {}

QValidator::State ImageTextValidator::validate(QString& input, int&) const {
    // "^" fills the unused end of a text field in the image.
    if (input.size() > maxLength_ || input.contains(QLatin1Char('^')) || !cp1251::canEncode(input))
        return Invalid;
    return Acceptable;
}

void limitImageText(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setValidator(new ImageTextValidator(maxLength, edit));
}

void limitImageText(QComboBox* box, int maxLength) {
    box->setValidator(new ImageTextValidator(maxLength, box));
    if (box->lineEdit())
        box->lineEdit()->setMaxLength(maxLength);
}
