#include "app/device_lookups.h"

#include "common/effects.h"
#include "common/ini_file.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

template <class T> T* control(QWidget& page, const char* name) {
    T* w = page.findChild<T*>(QLatin1String(name));
    Q_ASSERT(w);
    return w;
}

} // namespace

DeviceLookups::DeviceLookups(QWidget& page, const QString& programFolder, Effects& effects)
    : QObject(&page), programFolder_(programFolder), effects_(effects),
      baseDir_(control<QLineEdit>(page, "BaseDir")),
      objName2_(control<QComboBox>(page, "ObjName2")), objNum2_(control<QSpinBox>(page, "ObjNum2")),
      startCode2_(control<QSpinBox>(page, "StartCode2")),
      simCard2_(control<QLineEdit>(page, "SimCard2")) {
    QWidget* parent = &page;
    chooseFolder_ = [this, parent](const QString& title, Chosen chosen) {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
        dialog->open();
    };
    connect(control<QPushButton>(page, "ChangeBaseDir"), &QPushButton::clicked, this,
            &DeviceLookups::changeBaseDirClick);
    connect(control<QPushButton>(page, "FindSim"), &QPushButton::clicked, this,
            &DeviceLookups::findSimClick);
    connect(control<QPushButton>(page, "FindSim2"), &QPushButton::clicked, this,
            &DeviceLookups::findSim2Click);
}

QString DeviceLookups::baseDir() const {
    return baseDir_->text();
}

void DeviceLookups::changeBaseDirClick() {
    chooseFolder_(QStringLiteral("Папка базы"),
                  [this](const QString& chosen) { baseDirChosen(chosen); });
}

void DeviceLookups::baseDirChosen(const QString& chosen) {
    if (chosen.isEmpty())
        return;
    QString dir = QDir::toNativeSeparators(chosen);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    baseDir_->setText(dir);
    const QString ini = QDir(programFolder_).filePath(QStringLiteral("BaseDirectory.ini"));
    if (!ini::writeString(ini, QStringLiteral("Base"), QStringLiteral("Directory"), dir))
        effects_.error(QStringLiteral("Папка базы не сохранена в файле %1")
                           .arg(QDir::toNativeSeparators(ini)));
    listDeviceFolder();
}

void DeviceLookups::listDeviceFolder() {
    if (baseDir().isEmpty()) {
        effects_.error(device_db::noFolderText());
        return;
    }
    listing_ = device_db::list(baseDir());
    {
        const QSignalBlocker block(objName2_);
        objName2_->clear();
        objName2_->addItems(listing_.names());
        objName2_->setCurrentIndex(-1);
    }
    if (!listing_.error.isEmpty())
        effects_.error(listing_.error);
}

void DeviceLookups::findSimClick() {
    if (baseDir().isEmpty()) {
        effects_.error(device_db::noFolderText());
        return;
    }
    const device_db::HeaderRead r =
        device_db::findByNumber(baseDir(), startCode2_->value(), objNum2_->value());
    if (!r.ok()) {
        effects_.error(r.error);
        return;
    }
    objName2_->setCurrentIndex(listing_.indexOfName(r.header.objName));
    simCard2_->setText(r.header.simCard);
}

void DeviceLookups::findSim2Click() {
    if (baseDir().isEmpty())
        return;
    const int i = objName2_->currentIndex();
    if (i < 0 || i >= listing_.files.size()) {
        effects_.error(device_db::notChosenText());
        return;
    }
    const device_db::HeaderRead r = device_db::readHeader(
        device_db::filePath(baseDir(), listing_.files[i]), device_db::Need::Numbers);
    if (!r.ok()) {
        effects_.error(r.error);
        return;
    }
    objNum2_->setValue(r.header.objNum); // the spin box keeps it within its range
    startCode2_->setValue(r.header.startCode);
    simCard2_->setText(r.header.simCard);
}
