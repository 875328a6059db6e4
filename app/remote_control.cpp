#include "app/remote_control.h"

#include "app/control_page.h"
#include "app/main_window.h"
#include "app/status_view.h"
#include "common/effects.h"
#include "gsm/remote_command.h"
#include "gsm/status_file.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The buttons that send a command, and the panel that holds the others.
const char* const kCommandControls[] = {"ArmDisarm", "SwitchOn", "SwitchOff", "StatusRequest",
                                        "AdmPanel"};

} // namespace

RemoteControl::RemoteControl(MainWindow& window, ControlPage* page)
    : QObject(page), window_(window), page_(page) {
    setObjectName(QStringLiteral("RemoteControl"));
    view_ = new StatusView(page, window.timer2(), window.effects());
    objNum_ = page->findChild<QSpinBox*>(QStringLiteral("ObjNum2"));
    startCode_ = page->findChild<QSpinBox*>(QStringLiteral("StartCode2"));
    chooseFile = [page](const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(page, QStringLiteral("Загрузить статус"), folder,
                                            filter);
    };

    auto* zone = page->findChild<QSpinBox*>(QStringLiteral("Z_Bypass"));
    connect(zone, &QSpinBox::valueChanged, this, &RemoteControl::zBypassChange);
    zBypassChange(zone->value());
    connect(button(QStringLiteral("SaveStatus")), &QPushButton::clicked, this,
            &RemoteControl::saveStatusClick);
    connect(button(QStringLiteral("LoadStatus")), &QPushButton::clicked, this,
            &RemoteControl::loadStatusClick);
}

QPushButton* RemoteControl::button(const QString& name) const {
    return page_->findChild<QPushButton*>(name);
}

void RemoteControl::zBypassChange(int z) {
    const remote_command::BypassCaptions c = remote_command::bypassCaptions(z);
    button(QStringLiteral("Bypass"))->setText(c.bypass);
    QPushButton* disable = button(QStringLiteral("DisableBypass"));
    // Hidden at 0, where it keeps its last caption.
    if (!c.disableBypass.isEmpty())
        disable->setText(c.disableBypass);
    disable->setVisible(z != 0);
}

void RemoteControl::lockCommandButtons() {
    for (const char* name : kCommandControls)
        page_->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(false);
}

void RemoteControl::unlockCommandButtons() {
    for (const char* name : kCommandControls)
        page_->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(true);
}

void RemoteControl::saveStatusClick() {
    const status_file::Saved s =
        status_file::save(window_.programFolder(), objNum_->value(), startCode_->value(),
                          view_->statusText(), QDateTime::currentDateTime());
    if (!s.ok()) {
        window_.effects().error(s.error);
        return;
    }
    window_.effects().info(QStringLiteral("Статус сохранен в файле %1").arg(s.name));
}

void RemoteControl::loadStatusClick() {
    // The dialog offers the files of the object the page names, from the folder that
    // "Сохранить" writes to.
    const QString pattern = status_file::dialogPattern(objNum_->value(), startCode_->value());
    const QString folder = status_file::folder(window_.programFolder());
    const QString path = chooseFile(QFileInfo(folder).isDir() ? folder : window_.programFolder(),
                                    QStringLiteral("Файлы состояния (%1)").arg(pattern));
    if (path.isEmpty())
        return;
    const status_file::Loaded loaded = status_file::load(path);
    if (!loaded.ok()) {
        window_.effects().error(loaded.error);
        return;
    }
    view_->showStatusText(loaded.text);
}
