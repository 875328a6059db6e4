/*
 * Refuses unfit text in line edits and editable combo boxes, using a validator together with the
 * field's own length limit.
 */
#include "app/text_validators.h"

#include "model/settings_table.h"

#include <QComboBox>
#include <QLineEdit>

ImageTextValidator::ImageTextValidator(int maxLength, QObject* parent)
    : QValidator(parent), maxLength_(maxLength) {}

QValidator::State ImageTextValidator::validate(QString& input, int&) const {
    // Invalid, unlike Intermediate, makes the field reject the input itself: with maxLength 10 the
    // 11th character is not taken.
    if (input.size() > maxLength_ || !settings_table::refusedText(input).isEmpty())
        return Invalid;
    return Acceptable;
}

void limitImageText(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setValidator(new ImageTextValidator(maxLength, edit));
}

void limitImageText(QComboBox* box, int maxLength) {
    box->setValidator(new ImageTextValidator(maxLength, box));
    // A combo box that is not editable has no line edit.
    if (box->lineEdit())
        box->lineEdit()->setMaxLength(maxLength);
}
