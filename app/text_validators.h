// Edit fields for texts that travel in the settings image: what the image cannot
// carry ("^", control characters, characters outside Windows-1251, more than the field
// holds) is refused as it is typed.
#pragma once

#include <QValidator>

class QLineEdit;
class QComboBox;

class ImageTextValidator : public QValidator {
    Q_OBJECT
public:
    ImageTextValidator(int maxLength, QObject* parent);
    State validate(QString& input, int& pos) const override;
    int maxLength() const { return maxLength_; }

private:
    int maxLength_;
};

// Limits the field to maxLength characters the image can carry.
void limitImageText(QLineEdit* edit, int maxLength);
// The same for an editable drop-down list.
void limitImageText(QComboBox* box, int maxLength);
