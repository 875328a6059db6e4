// The small dialog of the exchange server's login (user name and password), its
// listening port and how many connections it lets in, in all and from one address.
// The password is never shown: an empty field keeps the stored one.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

class ExchangeSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ExchangeSettingsDialog(const QString& programFolder, QWidget* parent = nullptr);

    // Checks and stores the fields; on a refusal the dialog stays open with the reason.
    void accept() override;

Q_SIGNALS:
    void saved();

private:
    QString programFolder_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* repeat_;
    QSpinBox* port_;
    QSpinBox* maxConnections_;
    QSpinBox* maxPerAddress_;
    QLabel* problem_;
};
