#include "app/device_lookups.h"

#include "app/control_page.h"
#include "common/effects.h"
#include "common/ini_file.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

DeviceLookups::DeviceLookups(ControlPage& page, const QString& programFolder, Effects& effects)
    : QObject(&page), programFolder_(programFolder), effects_(effects), baseDir_(page.baseDir()),
      objName2_(page.address().objName), objNum2_(page.address().objNum),
      startCode2_(page.address().startCode), simCard2_(page.address().sim) {
    QWidget* parent = &page;
    chooseFolder_ = [this, parent](const QString& title, Chosen chosen) {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
        dialog->open();
    };
    const ControlPage::Address& a = page.address();
    connect(a.changeBaseDir, &QPushButton::clicked, this, &DeviceLookups::changeBaseDirClick);
    connect(a.findSim, &QPushButton::clicked, this, &DeviceLookups::findSimClick);
    connect(a.findSim2, &QPushButton::clicked, this, &DeviceLookups::findSim2Click);
    connect(a.findObjectBySim, &QPushButton::clicked, this, &DeviceLookups::findObjectBySimClick);
}

QString DeviceLookups::baseDir() const {
    return baseDir_->text();
}

void DeviceLookups::changeBaseDirClick() {
    chooseFolder_(QStringLiteral("Папка базы"),
                  [this](const QString& chosen) { baseDirChosen(chosen); });
}

void DeviceLookups::baseDirChosen(const QString& chosen) {
    // A chooser that reports an empty folder changes nothing.
    if (chosen.isEmpty())
        return;
    QString dir = QDir::toNativeSeparators(chosen);
    // The stored folder ends in one separator: on Windows "C:/Base" becomes "C:\Base\", while the
    // root "C:\" already ends in one and stays as it is.
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    baseDir_->setText(dir);
    const QString ini = QDir(programFolder_).filePath(QStringLiteral("BaseDirectory.ini"));
    // A failed write is reported, but the new folder stays in force on the page and is listed all
    // the same.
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
    relist(true);
}

bool DeviceLookups::relist(bool notice) {
    listing_ = device_db::list(baseDir());
    {
        // Clearing and refilling would otherwise send out index changes for a list that is only
        // half built.
        const QSignalBlocker block(objName2_);
        objName2_->clear();
        objName2_->addItems(listing_.names());
        // Adding items to an empty box may select the first one; no object counts as chosen until
        // the user or a look-up picks it.
        objName2_->setCurrentIndex(-1);
    }
    // Checked after the refill, so the box matches listing_ even when the folder could not be
    // read.
    if (!listing_.error.isEmpty()) {
        effects_.error(listing_.error);
        return false;
    }
    // Only an explicit listing mentions skipped files; findObjectBySimClick passes false and shows
    // just its own result.
    if (notice && !listing_.skipped.isEmpty())
        effects_.info(listing_.skippedNotice());
    return true;
}

// matches holds indices into listing_. For 3 and 7, item 3 is chosen and the message says two were
// found; with no match the choice is cleared.
void DeviceLookups::chooseFirstOf(const QList<int>& matches, const QString& what) {
    objName2_->setCurrentIndex(matches.isEmpty() ? -1 : matches.first());
    if (matches.size() > 1)
        effects_.info(
            QStringLiteral("%1: найдено объектов %2, выбран первый").arg(what).arg(matches.size()));
}

void DeviceLookups::findSimClick() {
    if (baseDir().isEmpty()) {
        effects_.error(device_db::noFolderText());
        return;
    }
    const device_db::HeaderRead r =
        device_db::findByNumber(baseDir(), startCode2_->value(), objNum2_->value());
    if (!r.ok()) {
        // Nothing of another panel stays in the fields this look-up fills.
        objName2_->setCurrentIndex(-1);
        simCard2_->clear();
        effects_.error(r.error);
        return;
    }
    // The name is sought in the last listing, without reading the folder again. If it is not
    // there, no item is chosen, but the SIM number is still filled in.
    chooseFirstOf(listing_.indicesOfName(r.header.objName),
                  QStringLiteral("Наименование \"%1\"").arg(r.header.objName));
    simCard2_->setText(r.header.simCard);
}

void DeviceLookups::findSim2Click() {
    if (baseDir().isEmpty())
        return;
    const int i = objName2_->currentIndex();
    // Guards the index into listing_.files; -1 means that no name is chosen.
    if (i < 0 || i >= listing_.files.size()) {
        effects_.error(device_db::notChosenText());
        return;
    }
    // The file is read again rather than taken from listing_, so changes made since the listing
    // are seen.
    const device_db::HeaderRead r = device_db::readHeader(
        device_db::filePath(baseDir(), listing_.files[i]), device_db::Need::Numbers);
    if (!r.ok()) {
        // Clears the number so that one from an earlier look-up is not taken for this object's.
        simCard2_->clear();
        effects_.error(r.error);
        return;
    }
    objNum2_->setValue(r.header.objNum); // the spin box keeps it within its range
    startCode2_->setValue(r.header.startCode);
    simCard2_->setText(r.header.simCard);
}

void DeviceLookups::findObjectBySimClick() {
    if (baseDir().isEmpty()) {
        effects_.error(device_db::noFolderText());
        return;
    }
    const QString sim = simCard2_->text();
    // Refused before the folder is read, since there is nothing to search for.
    if (device_db::simDigits(sim).isEmpty()) {
        objName2_->setCurrentIndex(-1);
        effects_.error(QStringLiteral("Не указан номер SIM-карты"));
        return;
    }
    // The folder as it is now: a panel written since the last listing is found too.
    if (!relist(false))
        return;
    const QList<int> found = listing_.indicesOfSim(sim);
    // relist has already cleared the chosen name; the object number and start code keep their
    // values.
    if (found.isEmpty()) {
        effects_.error(QStringLiteral("Объект с номером SIM-карты %1 не найден").arg(sim));
        return;
    }
    // The same first match that chooseFirstOf selects below, so the numbers and the name describe
    // one panel.
    const device_db::Header& h = listing_.headers[found.first()];
    objNum2_->setValue(h.objNum);
    startCode2_->setValue(h.startCode);
    chooseFirstOf(found, QStringLiteral("Номер SIM-карты %1").arg(sim));
}
