#include "app/exchange_settings_dialog.h"

#include "exchange/exchange_settings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

ExchangeSettingsDialog::ExchangeSettingsDialog(const QString& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder) {
    setObjectName(QStringLiteral("ServerSettingsDialog"));
    setWindowTitle(QStringLiteral("Сервер обмена"));
    const exchange::ServerSettings s = exchange::loadServerSettings(programFolder);
    const exchange::LoginCheck current(s);

    user_ = new QLineEdit(current.user(), this);
    user_->setObjectName(QStringLiteral("ServerUser"));
    user_->setMaxLength(64);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("ServerPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("не менять"));
    password_->setMaxLength(64);
    // Both password fields share one length limit. Without it here, a pasted password of 70
    // characters would be cut to 64 in the first field only, and the two would not match.
    repeat_ = new QLineEdit(this);
    repeat_->setObjectName(QStringLiteral("ServerPasswordRepeat"));
    repeat_->setEchoMode(QLineEdit::Password);
    repeat_->setMaxLength(64);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("ServerPort"));
    // The range comes before the value: a spin box starts with 0 to 99 and would cut a port of
    // 5000 down to 99. It also lets accept() narrow the value to quint16 without loss, and keeps
    // out 0, which asks the system for any free port.
    port_->setRange(1, 65535);
    port_->setValue(s.port);
    maxConnections_ = new QSpinBox(this);
    maxConnections_->setObjectName(QStringLiteral("ServerMaxConnections"));
    maxConnections_->setRange(1, exchange::kMaxConnectionsLimit);
    maxConnections_->setValue(s.maxConnections);
    maxPerAddress_ = new QSpinBox(this);
    maxPerAddress_->setObjectName(QStringLiteral("ServerMaxPerAddress"));
    maxPerAddress_->setRange(1, exchange::kMaxConnectionsLimit);
    maxPerAddress_->setValue(s.maxPerAddress);
    maxPerAddress_->setToolTip(
        QStringLiteral("Панели одного оператора часто приходят с немногих адресов"));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("ServerProblem"));
    problem_->setStyleSheet(QStringLiteral("color: red"));
    problem_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя пользователя"), user_);
    form->addRow(QStringLiteral("Новый пароль"), password_);
    form->addRow(QStringLiteral("Повтор пароля"), repeat_);
    form->addRow(QStringLiteral("Порт"), port_);
    form->addRow(QStringLiteral("Соединений всего"), maxConnections_);
    form->addRow(QStringLiteral("Соединений с одного адреса"), maxPerAddress_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK leads to the override, so the fields are checked before the dialog can close; Cancel
    // skips the checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &ExchangeSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(problem_);
    v->addWidget(buttons);
}

void ExchangeSettingsDialog::accept() {
    QString problem;
    // Two empty password fields count as equal and pass on an empty password, which keeps the
    // stored one. A password typed in only one field is refused as a mismatch.
    if (user_->text().isEmpty())
        problem = QStringLiteral("Имя пользователя не может быть пустым");
    else if (password_->text() != repeat_->text())
        problem = QStringLiteral("Пароли не совпадают");
    else
        problem = exchange::saveServerSettings(programFolder_, user_->text(), password_->text(),
                                               quint16(port_->value()));
    // The limits are written only once the name, password and port have been accepted, so the
    // first reason for a refusal is not overwritten.
    if (problem.isEmpty())
        problem = exchange::saveServerLimits(programFolder_, maxConnections_->value(),
                                             maxPerAddress_->value());
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        problem_->show();
        return;
    }
    // Emitted after both saves, since listeners reload what was stored. The base accept() is named
    // explicitly because a plain call would run this override again.
    Q_EMIT saved();
    QDialog::accept();
}
