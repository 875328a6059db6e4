#include "app/batch_window.h"

#include "app/batch_rows_model.h"
#include "app/model_page.h"
#include "common/effects.h"
#include "exchange/exchange_settings.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_diff.h"
#include "image/settings_input.h"
#include "image/settings_json.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "session/batch_plan.h"
#include "session/batch_run.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using ui::named;

namespace {

const QString kDeclined = QStringLiteral("declined");

enum ActionItem { ReadItem, WriteItem, UpdateItem };

// The settings that one change may give a whole batch: the access point, and each
// server's address and port.
struct ChangeChoice {
    QString label;
    QString key;
    int index; // in the family, from 0; -1 for a single setting
};
QList<ChangeChoice> changeChoices() {
    QList<ChangeChoice> out{{QStringLiteral("APN"), QStringLiteral("APN"), -1}};
    for (int i = 0; i < Settings::kServers; ++i)
        out << ChangeChoice{QStringLiteral("IP адрес сервера %1").arg(i + 1),
                            QStringLiteral("IP_Addr"), i};
    for (int i = 0; i < Settings::kServers; ++i)
        out << ChangeChoice{QStringLiteral("Порт сервера %1").arg(i + 1), QStringLiteral("IP_Port"),
                            i};
    return out;
}

QListWidgetItem* checkItem(QListWidget* list, const QString& text, const QString& value,
                           bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, value);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QStringList checkedValues(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// A list of a few lines, as tall as they need up to rows.
void fitRows(QListWidget* list, int rows) {
    const int line = list->fontMetrics().height() + 6;
    list->setFixedHeight(line * std::clamp(int(list->count()), 2, rows) + 6);
}

batch::Action actionOf(int item) {
    return item == WriteItem    ? batch::Action::Write
           : item == UpdateItem ? batch::Action::Update
                                : batch::Action::Read;
}

// "14:35", or with the date when it is not today.
QString when(const QDateTime& t) {
    return t.date() == QDate::currentDate() ? t.toString(QStringLiteral("HH:mm"))
                                            : t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

BatchWindow::BatchWindow(Context context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context)), effects_(context_.effects),
      rows_(new BatchRowsModel(this)) {
    setObjectName(QStringLiteral("BatchWindow"));
    setWindowTitle(QStringLiteral("Пакетное программирование"));
    chooseFile = [this](const QString& title, const QString& filter, bool save, Chosen chosen) {
        auto* dialog = new QFileDialog(this, title, context_.programFolder, filter);
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
        dialog->open();
    };

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("BatchSplit"));
    split->setChildrenCollapsible(false);
    auto* setupArea = new QScrollArea(split);
    setupArea_ = setupArea;
    setupArea->setWidgetResizable(true);
    setupArea->setFrameShape(QFrame::NoFrame);
    setupArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setupArea->setWidget(buildSetup());
    // The setup scrolls down, never across: its column is as wide as it asks, with room
    // for the scroll bar.
    const int setupWidth = std::max(setup_->sizeHint().width(), setup_->minimumSizeHint().width()) +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    setupArea->setMinimumWidth(setupWidth);
    split->addWidget(setupArea);
    split->addWidget(buildRun());
    split->setStretchFactor(1, 1);
    split->setSizes({setupWidth, 10000});
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(split);

    connect(rows_, &BatchRowsModel::flushed, this, &BatchWindow::showSums);
    listDevices();
    actionChanged();
    updateButtons();

    // As large as the screen allows, up to what the table wants.
    const QRect screen = this->screen()->availableGeometry();
    resize(std::min(1100, screen.width() - 20), std::min(700, screen.height() - 40));
}

BatchWindow::~BatchWindow() {
    ending_ = true;
}

QWidget* BatchWindow::buildSetup() {
    setup_ = new QWidget;
    setup_->setObjectName(QStringLiteral("BatchSetup"));
    auto* l = new QVBoxLayout(setup_);
    l->setContentsMargins(0, 0, 4, 0);
    l->addWidget(buildPanels(setup_));
    l->addWidget(buildAction(setup_));
    l->addWidget(buildSending(setup_));
    l->addStretch();
    return setup_;
}

QWidget* BatchWindow::buildPanels(QWidget* parent) {
    auto* g = new QGroupBox(QStringLiteral("Приборы"), parent);
    auto* l = new QGridLayout(g);
    fromFolder_ = named(new QRadioButton(QStringLiteral("Из папки приборов"), g),
                        QStringLiteral("BatchFromFolder"));
    fromPlan_ = named(new QRadioButton(QStringLiteral("Из файла плана"), g),
                      QStringLiteral("BatchFromPlan"));
    fromFolder_->setChecked(true);
    auto* source = new QButtonGroup(g);
    source->addButton(fromFolder_);
    source->addButton(fromPlan_);

    filter_ = named(new QLineEdit(g), QStringLiteral("BatchFilter"));
    filter_->setPlaceholderText(QStringLiteral("Имя, номер объекта, код или SIM"));
    filter_->setClearButtonEnabled(true);
    devices_ = new QStandardItemModel(0, 4, g);
    devices_->setHorizontalHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Код"),
                                         QStringLiteral("Название"), QStringLiteral("SIM")});
    filtered_ = new QSortFilterProxyModel(g);
    filtered_->setSourceModel(devices_);
    filtered_->setFilterKeyColumn(-1);
    filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    deviceTable_ = named(new QTableView(g), QStringLiteral("BatchDevices"));
    deviceTable_->setModel(filtered_);
    deviceTable_->verticalHeader()->hide();
    deviceTable_->verticalHeader()->setDefaultSectionSize(deviceTable_->fontMetrics().height() + 6);
    deviceTable_->horizontalHeader()->setStretchLastSection(true);
    deviceTable_->setSelectionMode(QAbstractItemView::NoSelection);
    deviceTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceTable_->setMinimumHeight(deviceTable_->fontMetrics().height() * 8);
    connect(filter_, &QLineEdit::textChanged, filtered_,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(devices_, &QStandardItemModel::itemChanged, this, &BatchWindow::showChosenCount);
    auto* all = named(new QPushButton(QStringLiteral("Все"), g), QStringLiteral("BatchChooseAll"));
    auto* none =
        named(new QPushButton(QStringLiteral("Ни одного"), g), QStringLiteral("BatchChooseNone"));
    connect(all, &QPushButton::clicked, this, [this] { setAllChosen(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAllChosen(false); });
    chosenCount_ = named(new QLabel(g), QStringLiteral("BatchChosenCount"));

    planFile_ = named(new QLineEdit(g), QStringLiteral("BatchPlanFile"));
    planFile_->setPlaceholderText(QStringLiteral("CSV или JSON"));
    choosePlan_ =
        named(new QPushButton(QStringLiteral("Выбрать…"), g), QStringLiteral("BatchChoosePlan"));
    connect(choosePlan_, &QPushButton::clicked, this, [this] {
        chooseFile(QStringLiteral("План пакета"),
                   QStringLiteral("План (*.csv *.json);;Все файлы (*)"), false,
                   [this](const QString& path) {
                       if (!path.isEmpty()) {
                           planFile_->setText(QDir::toNativeSeparators(path));
                           fromPlan_->setChecked(true);
                       }
                   });
    });
    const auto sourceChanged = [this] {
        const bool folder = fromFolder_->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{filter_, deviceTable_})
            w->setEnabled(folder);
        planFile_->setEnabled(!folder);
        if (action_) // built after the panels
            actionChanged();
    };
    connect(fromFolder_, &QRadioButton::toggled, this, sourceChanged);

    l->addWidget(fromFolder_, 0, 0, 1, 3);
    l->addWidget(filter_, 1, 0, 1, 3);
    l->addWidget(deviceTable_, 2, 0, 1, 3);
    l->addWidget(all, 3, 0);
    l->addWidget(none, 3, 1);
    l->addWidget(chosenCount_, 3, 2);
    l->addWidget(fromPlan_, 4, 0, 1, 3);
    auto* planRow = new QHBoxLayout;
    planRow->addWidget(planFile_, 1);
    planRow->addWidget(choosePlan_);
    l->addLayout(planRow, 5, 0, 1, 3);
    sourceChanged();
    return g;
}

QWidget* BatchWindow::buildAction(QWidget* parent) {
    auto* g = new QGroupBox(QStringLiteral("Действие"), parent);
    auto* l = new QGridLayout(g);
    action_ = named(new QComboBox(g), QStringLiteral("BatchAction"));
    action_->addItems({QStringLiteral("Чтение"), QStringLiteral("Запись"),
                       QStringLiteral("Обновление прошивки")});
    ownFiles_ = named(new QRadioButton(QStringLiteral("Свой файл каждого прибора"), g),
                      QStringLiteral("BatchOwnFiles"));
    oneChange_ = named(new QRadioButton(QStringLiteral("Одно изменение для всех"), g),
                       QStringLiteral("BatchOneChange"));
    ownFiles_->setChecked(true);
    auto* how = new QButtonGroup(g);
    how->addButton(ownFiles_);
    how->addButton(oneChange_);
    changeSetting_ = named(new QComboBox(g), QStringLiteral("BatchChangeSetting"));
    for (const ChangeChoice& c : changeChoices())
        changeSetting_->addItem(c.label);
    changeValue_ = named(new QLineEdit(g), QStringLiteral("BatchChangeValue"));
    changeValue_->setPlaceholderText(QStringLiteral("Новое значение"));
    firmware_ = named(new QComboBox(g), QStringLiteral("BatchFirmware"));
    const QDir fw(QDir(context_.programFolder).filePath(QStringLiteral("Firmware")));
    firmware_->addItems(
        fw.entryList({QStringLiteral("*.hex"), QStringLiteral("*.HEX")}, QDir::Files, QDir::Name));
    connect(action_, &QComboBox::currentIndexChanged, this, &BatchWindow::actionChanged);
    connect(oneChange_, &QRadioButton::toggled, this, &BatchWindow::actionChanged);

    l->addWidget(ui::labelFor(action_, QStringLiteral("Что сделать"), g), 0, 0);
    l->addWidget(action_, 0, 1);
    l->addWidget(ownFiles_, 1, 0, 1, 2);
    l->addWidget(oneChange_, 2, 0, 1, 2);
    l->addWidget(changeSetting_, 3, 0);
    l->addWidget(changeValue_, 3, 1);
    l->addWidget(ui::labelFor(firmware_, QStringLiteral("Прошивка"), g), 4, 0);
    l->addWidget(firmware_, 4, 1);
    return g;
}

QWidget* BatchWindow::buildSending(QWidget* parent) {
    auto* g = new QGroupBox(QStringLiteral("Отправка"), parent);
    auto* l = new QGridLayout(g);
    modems_ = named(new QListWidget(g), QStringLiteral("BatchModems"));
    for (const QString& entry : context_.ports)
        if (!port_list::portName(entry).isEmpty())
            checkItem(modems_, entry, port_list::portName(entry), entry == context_.modemEntry);
    fitRows(modems_, 4);
    addresses_ = named(new QListWidget(g), QStringLiteral("BatchAddresses"));
    QStringList own = context_.addresses;
    if (!context_.currentAddress.isEmpty() && !own.contains(context_.currentAddress))
        own.prepend(context_.currentAddress);
    for (const QString& a : own)
        checkItem(addresses_, a, a, a == context_.currentAddress);
    fitRows(addresses_, 4);
    smsPerMinute_ = named(new QSpinBox(g), QStringLiteral("BatchSmsPerMinute"));
    smsPerMinute_->setRange(1, 600);
    smsPerMinute_->setValue(batch::kDefaultSmsPerMinute);
    attempts_ = named(new QSpinBox(g), QStringLiteral("BatchAttempts"));
    attempts_->setRange(1, 10);
    attempts_->setValue(3);
    failureShare_ = named(new QSpinBox(g), QStringLiteral("BatchFailureShare"));
    failureShare_->setRange(-1, 100);
    failureShare_->setValue(-1);
    failureShare_->setSpecialValueText(QStringLiteral("не останавливать"));
    failureShare_->setSuffix(QStringLiteral(" %"));
    firstStage_ = named(new QSpinBox(g), QStringLiteral("BatchFirstStage"));
    firstStage_->setRange(0, 10000);
    firstStage_->setSpecialValueText(QStringLiteral("нет"));
    // The waits of the single sessions unless the station shortens them; an address whose
    // panel did not come (or whose file was fetched) serves nothing for the hold after.
    wait_ = named(new QDoubleSpinBox(g), QStringLiteral("BatchWait"));
    wait_->setRange(0, 3600);
    wait_->setDecimals(1);
    wait_->setSuffix(QStringLiteral(" с"));
    wait_->setSpecialValueText(QStringLiteral("как в одном сеансе"));
    hold_ = named(new QDoubleSpinBox(g), QStringLiteral("BatchHold"));
    hold_->setRange(0, 24 * 3600);
    hold_->setDecimals(1);
    hold_->setSuffix(QStringLiteral(" с"));
    hold_->setValue(batch::RunSettings().hold);

    int row = 0;
    l->addWidget(ui::labelFor(modems_, QStringLiteral("Модемы"), g), row++, 0, 1, 2);
    l->addWidget(modems_, row++, 0, 1, 2);
    l->addWidget(ui::labelFor(addresses_, QStringLiteral("Адреса для связи"), g), row++, 0, 1, 2);
    l->addWidget(addresses_, row++, 0, 1, 2);
    for (const auto& [field, text] :
         {std::pair<QWidget*, QString>{smsPerMinute_, QStringLiteral("SMS в минуту на модем")},
          {attempts_, QStringLiteral("Попыток")},
          {failureShare_, QStringLiteral("Остановить при ошибках")},
          {firstStage_, QStringLiteral("Сначала приборов")},
          {wait_, QStringLiteral("Ожидание прибора")},
          {hold_, QStringLiteral("Адрес занят после")}}) {
        l->addWidget(ui::labelFor(field, text, g), row, 0);
        l->addWidget(field, row++, 1);
    }
    return g;
}

QWidget* BatchWindow::buildRun() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(4, 0, 0, 0);
    counts_ = named(new QLabel(w), QStringLiteral("BatchCounts"));
    counts_->setWordWrap(true);
    estimate_ = named(new QLabel(w), QStringLiteral("BatchEstimate"));
    folderLabel_ = named(new QLabel(w), QStringLiteral("BatchFolder"));
    folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table_ = named(new QTableView(w), QStringLiteral("BatchTable"));
    table_->setModel(rows_);
    // Rows of one height, known without asking each row: the view lays out 10,000 rows
    // as cheaply as 10.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    const QFontMetrics fm = table_->fontMetrics();
    const int widths[] = {fm.horizontalAdvance(QStringLiteral("000000")),
                          fm.horizontalAdvance(QStringLiteral("Код0")),
                          fm.horizontalAdvance(QStringLiteral("Магазин «Уют» 00")),
                          fm.horizontalAdvance(QStringLiteral("9160000000")),
                          fm.horizontalAdvance(QStringLiteral("Обновление")),
                          fm.horizontalAdvance(QStringLiteral("Повтор в 00:00")),
                          fm.horizontalAdvance(QStringLiteral("Попытка")),
                          fm.horizontalAdvance(QStringLiteral("/dev/pts/00")),
                          fm.horizontalAdvance(QStringLiteral("255.255.255.255"))};
    for (int c = 0; c < int(std::size(widths)); ++c)
        table_->setColumnWidth(c, widths[c] + 14);

    auto* buttons = new QHBoxLayout;
    start_ = named(new QPushButton(QStringLiteral("Старт"), w), QStringLiteral("BatchStart"));
    pause_ = named(new QPushButton(QStringLiteral("Пауза"), w), QStringLiteral("BatchPause"));
    pause_->setCheckable(true);
    stop_ = named(new QPushButton(QStringLiteral("Стоп"), w), QStringLiteral("BatchStop"));
    retry_ = named(new QPushButton(QStringLiteral("Повторить неудачные"), w),
                   QStringLiteral("BatchRetry"));
    report_ = named(new QPushButton(QStringLiteral("Отчёт…"), w), QStringLiteral("BatchReport"));
    newBatch_ =
        named(new QPushButton(QStringLiteral("Новый пакет"), w), QStringLiteral("BatchNew"));
    for (QPushButton* b : {start_, pause_, stop_, retry_, report_, newBatch_})
        buttons->addWidget(b);
    buttons->addStretch();
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(pause_, &QPushButton::toggled, this, &BatchWindow::pause);
    connect(stop_, &QPushButton::clicked, this, &BatchWindow::stop);
    connect(retry_, &QPushButton::clicked, this, [this] { retryFailed(); });
    connect(report_, &QPushButton::clicked, this, [this] {
        chooseFile(QStringLiteral("Отчёт о пакете"), QStringLiteral("CSV (*.csv);;JSON (*.json)"),
                   true, [this](const QString& path) { saveReport(path); });
    });
    connect(newBatch_, &QPushButton::clicked, this, [this] {
        shown_ = false;
        rows_->setSource({}, {});
        folderLabel_->clear();
        estimate_->clear();
        setLine(QString());
        updateButtons();
    });

    line_ = named(new QLabel(w), QStringLiteral("BatchLine"));
    line_->setFrameShape(QFrame::Panel);
    line_->setFrameShadow(QFrame::Sunken);
    line_->setMinimumHeight(line_->fontMetrics().height() + 6);
    line_->setMinimumWidth(1); // a long line is cut, not the window widened
    l->addWidget(counts_);
    l->addWidget(estimate_);
    l->addWidget(table_, 1);
    l->addLayout(buttons);
    l->addWidget(folderLabel_);
    l->addWidget(line_);
    return w;
}

void BatchWindow::listDevices() {
    listing_ = device_db::list(context_.deviceFolder);
    devices_->removeRows(0, devices_->rowCount());
    for (int i = 0; i < listing_.headers.size(); ++i) {
        const device_db::Header& h = listing_.headers[i];
        auto* object = new QStandardItem(QString::number(h.objNum));
        object->setCheckable(true);
        object->setData(i, Qt::UserRole);
        devices_->appendRow({object, new QStandardItem(QString::number(h.startCode)),
                             new QStandardItem(h.objName), new QStandardItem(h.simCard)});
    }
    deviceTable_->resizeColumnsToContents();
    showChosenCount();
}

void BatchWindow::setAllChosen(bool chosen) {
    const QSignalBlocker quiet(devices_);
    for (int r = 0; r < filtered_->rowCount(); ++r)
        devices_->itemFromIndex(filtered_->mapToSource(filtered_->index(r, 0)))
            ->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    deviceTable_->viewport()->update();
    showChosenCount();
}

void BatchWindow::showChosenCount() {
    int n = 0;
    for (int r = 0; r < devices_->rowCount(); ++r)
        n += devices_->item(r, 0)->checkState() == Qt::Checked;
    chosenCount_->setText(QStringLiteral("выбрано %1 из %2").arg(n).arg(devices_->rowCount()));
}

void BatchWindow::actionChanged() {
    // A plan says each row's action and files itself.
    const bool folder = fromFolder_->isChecked();
    const int action = action_->currentIndex();
    action_->setEnabled(folder);
    const bool write = folder && action == WriteItem;
    ownFiles_->setEnabled(write);
    oneChange_->setEnabled(write);
    changeSetting_->setEnabled(write && oneChange_->isChecked());
    changeValue_->setEnabled(write && oneChange_->isChecked());
    firmware_->setEnabled(folder && action == UpdateItem);
}

BatchWindow::Prepared BatchWindow::preparePlan(batch::BatchPlan& plan, const QString& folder) {
    Prepared out;
    if (fromPlan_->isChecked()) {
        const QString path = planFile_->text().trimmed();
        if (path.isEmpty()) {
            out.error = QStringLiteral("Не выбран файл плана");
            return out;
        }
        plan = batch::readPlan(QDir::fromNativeSeparators(path));
        for (const batch::Problem& p : plan.problems)
            if (p.row == 0) {
                out.error = p.line();
                return out;
            }
        if (plan.rows.empty())
            out.error = QStringLiteral("В плане нет строк");
        return out;
    }
    const int action = action_->currentIndex();
    QString firmware;
    if (action == UpdateItem) {
        if (firmware_->currentText().isEmpty()) {
            out.error = QStringLiteral("Не выбран файл прошивки");
            return out;
        }
        firmware = QDir(context_.programFolder)
                       .filePath(QStringLiteral("Firmware/") + firmware_->currentText());
    }
    plan.folder = context_.deviceFolder;
    for (int r = 0; r < devices_->rowCount(); ++r) {
        if (devices_->item(r, 0)->checkState() != Qt::Checked)
            continue;
        const int i = devices_->item(r, 0)->data(Qt::UserRole).toInt();
        const device_db::Header& h = listing_.headers[i];
        batch::PlanRow row;
        row.number = int(plan.rows.size()) + 1;
        row.action = actionOf(action);
        row.sim = h.simCard.trimmed();
        row.object = h.objNum;
        row.startCode = h.startCode;
        if (action != ReadItem)
            row.settingsFile =
                QDir::cleanPath(device_db::filePath(context_.deviceFolder, listing_.files[i]));
        row.firmwareFile = firmware;
        row.readable = true;
        plan.rows.push_back(row);
    }
    if (plan.rows.empty()) {
        out.error = QStringLiteral("Не выбран ни один прибор");
        return out;
    }
    if (action == WriteItem && oneChange_->isChecked()) {
        if (!changesWindow_) {
            changesWindow_ = new QWidget(this, Qt::Window);
            changesWindow_->setObjectName(QStringLiteral("BatchChangesWindow"));
            auto* l = new QVBoxLayout(changesWindow_);
            changesTable_ = new QTableWidget(0, 4, changesWindow_);
            changesTable_->setObjectName(QStringLiteral("BatchChanges"));
            changesTable_->setHorizontalHeaderLabels(
                {QStringLiteral("Прибор"), QStringLiteral("Настройка"), QStringLiteral("Было"),
                 QStringLiteral("Станет")});
            changesTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
            changesTable_->verticalHeader()->hide();
            changesTable_->horizontalHeader()->setStretchLastSection(true);
            l->addWidget(changesTable_);
            changesWindow_->resize(560, 360);
        }
        out.error = writeChanged(plan, folder, changesTable_);
        out.hasChanges = out.error.isEmpty();
    }
    return out;
}

QString BatchWindow::writeChanged(batch::BatchPlan& plan, const QString& folder,
                                  QTableWidget* diff) {
    const ChangeChoice choice = changeChoices().value(changeSetting_->currentIndex());
    const QString value = changeValue_->text().trimmed();
    const QString settingsFolder = QDir(folder).filePath(QStringLiteral("settings"));
    if (!QDir().mkpath(settingsFolder))
        return QStringLiteral("Не удалось создать папку %1")
            .arg(QDir::toNativeSeparators(settingsFolder));
    diff->setRowCount(0);
    for (batch::PlanRow& row : plan.rows) {
        SettingsModel model(context_.programFolder);
        const QString name = QFileInfo(row.settingsFile).fileName();
        if (const QString why = settings_input::loadDeviceFile(row.settingsFile, model);
            !why.isEmpty())
            return why;
        const Settings before = model.settings();
        QJsonValue old = settings_json::toJson(before).value(choice.key);
        const QJsonValue element = choice.index < 0 ? old : old.toArray().at(choice.index);
        QJsonValue changed = value;
        if (element.isDouble()) {
            bool ok = false;
            const int number = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("«%1»: %2 не число").arg(choice.label, value);
            changed = number;
        }
        if (choice.index >= 0) {
            QJsonArray a = old.toArray();
            a[choice.index] = changed;
            changed = a;
        }
        if (const QString why = settings_json::apply(model, {{choice.key, changed}});
            !why.isEmpty())
            return QStringLiteral("%1: %2").arg(name, why);
        const Settings& after = model.settings();
        if (const QString why = settings_json::rangeError(after); !why.isEmpty())
            return QStringLiteral("%1: %2").arg(name, why);
        const image::EncodeResult encoded = image::encode(after, after.when);
        if (!encoded.ok())
            return QStringLiteral("%1: %2").arg(name, encoded.error);
        const QString path = QDir(settingsFolder).filePath(name);
        if (const QString why =
                device_file::write(path, encoded.image, device_file::Folder::MustExist);
            !why.isEmpty())
            return why;
        row.settingsFile = path;
        const QString panel = QStringLiteral("%1_%2").arg(row.startCode).arg(row.object);
        for (const settings_diff::Difference& d : settings_diff::between(before, after)) {
            const int r = diff->rowCount();
            diff->insertRow(r);
            int c = 0;
            for (const QString& text : {panel, d.label, d.a, d.b})
                diff->setItem(r, c++, new QTableWidgetItem(text));
        }
    }
    diff->resizeColumnsToContents();
    return QString();
}

void BatchWindow::showChanges() {
    changesWindow_->setWindowTitle(
        QStringLiteral("Изменения пакета: %1 строк").arg(changesTable_->rowCount()));
    changesWindow_->show();
    changesWindow_->raise();
}

QString BatchWindow::batchesFolder(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Batch"));
}

BatchWindow::Left BatchWindow::left(const QString& folder) {
    const batch::BatchRun::Progress p = batch::BatchRun::progressOf(folder);
    return {p.unended, p.rows};
}

QString BatchWindow::unfinishedBatch(const QString& programFolder) {
    QDir all(batchesFolder(programFolder));
    // Named by the time they were made: the newest last.
    QStringList names = all.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::reverse(names.begin(), names.end());
    for (const QString& name : names) {
        const QString folder = all.filePath(name);
        if (!QFileInfo::exists(QDir(folder).filePath(kDeclined)) && left(folder).unended > 0)
            return folder;
    }
    return QString();
}

void BatchWindow::decline(const QString& folder) {
    QSaveFile f(QDir(folder).filePath(kDeclined));
    if (f.open(QIODevice::WriteOnly))
        f.commit();
}

QHash<qint64, QString> BatchWindow::panelNames() const {
    QHash<qint64, QString> names;
    for (const device_db::Header& h : listing_.headers)
        names.insert(BatchRowsModel::nameKey(h.startCode, h.objNum), h.objName);
    return names;
}

void BatchWindow::showBatch() {
    batch::BatchRun& b = context_.batch();
    if (!shown_) {
        // Once per window: the batch is the programmer's one, whichever folder it shows.
        disconnect(&b, nullptr, this, nullptr);
        connect(&b, &batch::BatchRun::rowChanged, rows_, &BatchRowsModel::rowChanged);
        connect(&b, &batch::BatchRun::line, this, &BatchWindow::setLine);
    }
    shown_ = true;
    rows_->setSource({[&b]() -> const QList<batch::RowState>& { return b.rows(); },
                      [&b](int i) { return b.awaitingAddress(i); },
                      [&b](int i) { return b.retryAt(i); }},
                     panelNames());
    folderLabel_->setText(
        QStringLiteral("Папка пакета: %1").arg(QDir::toNativeSeparators(b.folder())));
    updateButtons();
}

void BatchWindow::showSums() {
    counts_->setText(rows_->rowCount() > 0 ? rows_->countsText() : QString());
    if (shown_ && running_) {
        const QDateTime end = context_.batch().estimatedEnd();
        estimate_->setText(end.isValid() ? QStringLiteral("Окончание ≈ %1").arg(when(end))
                                         : QString());
    }
    updateButtons();
}

QString BatchWindow::countsText() const {
    return counts_->text();
}

QString BatchWindow::lineText() const {
    return line_->text();
}

void BatchWindow::setLine(const QString& text) {
    line_->setText(text);
    line_->setToolTip(text);
}

bool BatchWindow::hasUnended() const {
    if (!shown_)
        return false;
    for (const batch::RowState& r : context_.batch().rows())
        if (!batch::isEnd(r.state))
            return true;
    return false;
}

void BatchWindow::updateButtons() {
    const bool unended = hasUnended();
    start_->setEnabled(!running_ && (!shown_ || unended));
    start_->setText(shown_ && unended && !running_ ? QStringLiteral("Продолжить")
                                                   : QStringLiteral("Старт"));
    pause_->setEnabled(running_);
    stop_->setEnabled(running_);
    bool failed = false;
    if (shown_ && !running_)
        for (const batch::RowState& r : context_.batch().rows())
            failed = failed || r.state == batch::State::Failed;
    retry_->setEnabled(failed);
    report_->setEnabled(shown_);
    newBatch_->setEnabled(shown_ && !running_);
    // A batch shown has the whole width for its table; "Новый пакет" brings the setup back.
    setupArea_->setVisible(!shown_);
}

void BatchWindow::setRunning(bool on) {
    running_ = on;
    if (!on) {
        const QSignalBlocker quiet(pause_);
        pause_->setChecked(false);
    }
    updateButtons();
    if (context_.runningChanged)
        context_.runningChanged(on);
}

QCoro::Task<> BatchWindow::start() {
    if (running_)
        co_return;
    if (hasUnended()) {
        co_await runShown();
        co_return;
    }
    const QStringList modems = checkedValues(modems_);
    const QStringList addresses = checkedValues(addresses_);
    QString refusal;
    if (modems.isEmpty())
        refusal = QStringLiteral("Не выбран ни один модем");
    else if (addresses.isEmpty())
        refusal = QStringLiteral("Не выбран ни один адрес для связи");
    if (!refusal.isEmpty()) {
        effects_->error(refusal);
        co_return;
    }
    // Named by the moment it starts, so that the newest sorts last.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString folder = QDir(batchesFolder(context_.programFolder)).filePath(stamp);
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = QDir(batchesFolder(context_.programFolder))
                     .filePath(stamp + QStringLiteral("_%1").arg(n));

    batch::BatchPlan plan;
    const Prepared prepared = preparePlan(plan, folder);
    if (!prepared.error.isEmpty()) {
        effects_->error(prepared.error);
        co_return;
    }
    const QPointer<BatchWindow> self(this);
    Effects& effects = *effects_;
    if (prepared.hasChanges) {
        showChanges();
        const QString question =
            QStringLiteral("Изменение «%1» на «%2» для %3 приборов показано в окне «Изменения "
                           "пакета». Отправить его?")
                .arg(changeSetting_->currentText(), changeValue_->text().trimmed())
                .arg(plan.rows.size());
        Later<bool> send = effects.ask(question);
        if (!co_await send || !self || self->ending_)
            co_return;
    }
    const std::vector<batch::Problem> problems = batch::checkPlan(plan, context_.programFolder);
    if (!problems.empty()) {
        QList<int> bad;
        for (const batch::Problem& p : problems)
            if (p.row > 0 && !bad.contains(p.row))
                bad << p.row;
        if (bad.size() >= int(plan.rows.size())) {
            effects.error(QStringLiteral("Ни одна строка не прошла проверку. %1")
                              .arg(problems.front().line()));
            co_return;
        }
        const QString question =
            QStringLiteral("Проверка не пропустила строк: %1 из %2 (%3). Они не будут "
                           "отправлены. Начать пакет с остальными?")
                .arg(bad.size())
                .arg(plan.rows.size())
                .arg(problems.front().line());
        Later<bool> go = effects.ask(question);
        if (!co_await go || !self || self->ending_)
            co_return;
    }

    batch::RunSettings settings;
    settings.programFolder = context_.programFolder;
    settings.modems = modems;
    for (const QString& a : addresses)
        settings.callbacks << batch::Callback{a, QString()};
    settings.serverPort = exchange::loadServerSettings(context_.programFolder).port;
    settings.smsPerMinute = smsPerMinute_->value();
    settings.attempts = attempts_->value();
    settings.maxFailures = failureShare_->value();
    settings.canary = firstStage_->value();
    if (wait_->value() > 0)
        settings.readWait = settings.writeWait = settings.phaseWait = wait_->value();
    settings.hold = hold_->value();
    batch::BatchRun& b = context_.batch();
    if (const QString why = b.create(folder, plan, problems, settings); !why.isEmpty()) {
        effects.error(why);
        co_return;
    }
    showBatch();
    co_await runShown();
}

QCoro::Task<bool> BatchWindow::runShown() {
    setRunning(true);
    setLine(QStringLiteral("Пакет идёт"));
    rows_->flush();
    const QPointer<BatchWindow> self(this);
    batch::BatchRun& b = context_.batch();
    const bool allDone = co_await b.run();
    if (!self || self->ending_)
        co_return allDone;
    setRunning(false);
    rows_->flush();
    estimate_->clear();
    const QString reason = b.stopReason();
    setLine(allDone ? QStringLiteral("Пакет завершён: все строки готовы")
            : reason.isEmpty() ? QStringLiteral("Пакет завершён: %1").arg(rows_->countsText())
                               : QStringLiteral("Пакет остановлен: %1").arg(reason));
    co_return allDone;
}

void BatchWindow::pause(bool paused) {
    if (!running_)
        return;
    context_.batch().setPaused(paused);
    setLine(paused ? QStringLiteral("Пауза: новые SMS не отправляются, начатые сеансы идут")
                   : QStringLiteral("Пакет идёт"));
}

void BatchWindow::stop() {
    if (!running_)
        return;
    context_.batch().stop();
    setLine(QStringLiteral("Остановка: новые SMS не отправляются, начатые сеансы "
                           "заканчиваются"));
}

QCoro::Task<> BatchWindow::retryFailed() {
    if (running_ || !shown_)
        co_return;
    const int n = context_.batch().retryFailed();
    if (n == 0) {
        setLine(QStringLiteral("Неудачных строк нет"));
        co_return;
    }
    rows_->setSource(
        {[&b = context_.batch()]() -> const QList<batch::RowState>& { return b.rows(); },
         [&b = context_.batch()](int i) { return b.awaitingAddress(i); },
         [&b = context_.batch()](int i) { return b.retryAt(i); }},
        panelNames());
    co_await runShown();
}

void BatchWindow::openFolder(const QString& folder, bool run) {
    if (running_)
        return;
    batch::BatchRun& b = context_.batch();
    if (const QString why = b.open(folder); !why.isEmpty()) {
        effects_->error(why);
        return;
    }
    showBatch();
    if (run)
        runShown();
}

void BatchWindow::saveReport(const QString& chosen) {
    if (chosen.isEmpty() || !shown_)
        return;
    QString path = chosen;
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    if (!json && !path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    const batch::BatchRun& b = context_.batch();
    // The batch's own reports first, as they stand now; the one asked for is a copy.
    if (const QString why = batch::writeReports(b.folder(), b.rows()); !why.isEmpty()) {
        effects_->error(why);
        return;
    }
    QFile report(
        QDir(b.folder())
            .filePath(json ? QStringLiteral("report.json") : QStringLiteral("report.csv")));
    QSaveFile out(path);
    if (!report.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        out.write(report.readAll()) < 0 || !out.commit()) {
        effects_->error(QStringLiteral("Отчёт %1 не записан: %2")
                            .arg(QDir::toNativeSeparators(path), out.errorString()));
        return;
    }
    setLine(QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path)));
}

QString BatchWindow::closeQuestion() {
    return QStringLiteral("Пакет ещё идёт. Остановить его? Строки, которые не успели "
                          "завершиться, можно будет продолжить позже.");
}

bool BatchWindow::agreeToClose(std::function<void()> closeAgain) {
    // Nothing to ask about once the batch is stopping already.
    if (!running_ || context_.batch().stopped() || closeAnswer_ == CloseAnswer::Yes)
        return true;
    if (closeAnswer_ == CloseAnswer::Open)
        return false;
    closeAnswer_ = CloseAnswer::Asking;
    const QPointer<BatchWindow> self(this);
    effects_->box(Effects::Box::Question, closeQuestion(),
                  [self, closeAgain = std::move(closeAgain)](bool yes) {
                      if (!self)
                          return;
                      const bool atOnce = self->closeAnswer_ == CloseAnswer::Asking;
                      self->closeAnswer_ = yes ? CloseAnswer::Yes : CloseAnswer::None;
                      if (yes && !atOnce && closeAgain)
                          closeAgain();
                  });
    if (closeAnswer_ == CloseAnswer::Asking)
        closeAnswer_ = CloseAnswer::Open;
    return closeAnswer_ == CloseAnswer::Yes;
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    if (!agreeToClose([this] { close(); })) {
        event->ignore();
        return;
    }
    closeAnswer_ = CloseAnswer::None;
    // Stopped, not abandoned: its waits end, and the journal keeps what is left.
    stop();
    if (changesWindow_)
        changesWindow_->close();
    QWidget::closeEvent(event);
}

void BatchWindow::end() {
    if (ending_)
        return;
    if (running_)
        context_.batch().stop();
    ending_ = true;
}
