// The device database on the page "Управление": the base folder (BaseDir, "Изменить"),
// the list of object names (ObjName2), the two look-ups of a panel's SIM number
// ("Найти SIM-карту по номеру объекта", "Найти SIM-карту по имени объекта"), which fill
// ObjNum2, StartCode2 and SimCard2, and the look-up of the panel of a SIM number
// ("Найти объект по номеру SIM-карты"), which fills ObjNum2, StartCode2 and ObjName2.
#pragma once

#include "database/device_database.h"

#include <QObject>

#include <functional>

class ControlPage;
class Effects;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;

class DeviceLookups : public QObject {
    Q_OBJECT
public:
    // page: the page that holds the controls; programFolder: where "BaseDirectory.ini" is.
    DeviceLookups(ControlPage& page, const QString& programFolder, Effects& effects);

    // Asks for a folder under a title: the dialog opens and the call returns; chosen gets
    // the folder once the user has chosen one. The platform's folder dialog unless
    // replaced (tests).
    using Chosen = std::function<void(const QString& folder)>;
    using FolderChooser = std::function<void(const QString& title, Chosen chosen)>;
    void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

    void changeBaseDirClick();
    // Lists the base folder again into ObjName2; the files passed over are told in one
    // line of "Info".
    void listDeviceFolder();
    void findSimClick();
    void findSim2Click();
    void findObjectBySimClick();

    // The device files behind the items of ObjName2, item i for entry i.
    const QStringList& deviceFileList() const { return listing_.files; }

private:
    QString baseDir() const;
    void baseDirChosen(const QString& chosen);
    // Lists the base folder into ObjName2; false, the reason shown, when it cannot be read.
    bool relist(bool notice);
    // Chooses item i of ObjName2 and, when others match as well, says how many did.
    void chooseFirstOf(const QList<int>& matches, const QString& what);

    QString programFolder_;
    Effects& effects_;
    QLineEdit* baseDir_;
    QComboBox* objName2_;
    QSpinBox* objNum2_;
    QSpinBox* startCode2_;
    QLineEdit* simCard2_;
    FolderChooser chooseFolder_;
    device_db::Listing listing_;
};
