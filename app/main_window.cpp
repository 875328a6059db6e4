#include "app/main_window.h"

#include "app/batch_window.h"
#include "app/control_page.h"
#include "app/device_lookups.h"
#include "app/dialog_effects.h"
#include "app/differences_view.h"
#include "app/lamp_widget.h"
#include "app/model_page.h"
#include "app/parameters_page.h"
#include "app/remote_control.h"
#include "app/zones_page.h"
#include "common/effects.h"
#include "common/ini_file.h"
#include "image/device_file.h"
#include "link/port_list.h"
#include "model/unsaved_edits.h"
#include "session/batch_run.h"
#include "session/panel_session.h"
#include "session/programmer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkInterface>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Whether key is the key of a Latin letter (P or T) whatever layout is active, as
// users expect of shortcuts: the letter itself in a Latin layout; in any other
// layout the Cyrillic letter on the same key (З, Е) or that physical key by its scan
// code.
bool isLetterKey(const QKeyEvent& key, Qt::Key latin) {
    struct Place {
        Qt::Key latin;
        char16_t cyrillic; // upper case, as Qt reports letter keys
        quint32 scanCode;
    };
#ifdef Q_OS_WIN
    static constexpr Place places[] = {{Qt::Key_P, u'\u0417', 0x19}, {Qt::Key_T, u'\u0415', 0x14}};
#else // evdev key codes, as X11 and Wayland report them
    static constexpr Place places[] = {{Qt::Key_P, u'\u0417', 33}, {Qt::Key_T, u'\u0415', 28}};
#endif
    if (key.key() == latin)
        return true;
    if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return false; // another Latin letter: that layout means that letter
    for (const Place& p : places)
        if (p.latin == latin)
            return key.key() == p.cyrillic ||
                   (key.nativeScanCode() != 0 && key.nativeScanCode() == p.scanCode);
    return false;
}

const QString kBulb = QStringLiteral("Bulb");

// Families of numbered controls: the settings with controls of their own numbered from 1
// (grids and what is only shown have none), and the zone lamps of the status page.
QStringList families() {
    QStringList out;
    for (const settings_table::Setting& s : settings_table::all()) {
        if (s.controls > 1 && s.kind != settings_table::Kind::Grid &&
            s.kind != settings_table::Kind::Display)
            out << QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
    }
    return out << kBulb;
}

// A tab's scroll area; its page may come later (place()).
QScrollArea* scrollArea() {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The tab page behind already paints the background: painting it twice more
    // costs start-up time for nothing.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void place(QScrollArea* area, QWidget* page) {
    area->setWidget(page);
    page->setAutoFillBackground(false);
}

// Hides the widgets, which keep their room in the layout while hidden.
void hideKeepingRoom(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
        w->hide();
    }
}

// Passes everything on to the effects given; a control a refusal names is also
// shown in the window, whoever answers the boxes.
class PointingEffects : public Effects {
public:
    PointingEffects(Effects& inner, MainWindow& window) : inner_(inner), window_(window) {}
    void info(const QString& text) override { inner_.info(text); }
    void box(Box kind, const QString& text, Closed closed) override {
        inner_.box(kind, text, std::move(closed));
    }
    void beep(int frequencyHz, int durationMs) override { inner_.beep(frequencyHz, durationMs); }
    void pointAt(const QString& control, int row, int column) override {
        inner_.pointAt(control, row, column);
        window_.showControl(control, row, column);
    }

private:
    Effects& inner_;
    MainWindow& window_;
};

} // namespace

using ui::named;

MainWindow::MainWindow(const QString& programFolder, Effects* effects, QWidget* parent)
    : QWidget(parent), programFolder_(programFolder), model_(programFolder) {
    setObjectName(QStringLiteral("Form1"));
    // Dialogs speak Russian (month and day names too). Numbers are converted without
    // the locale (QString::number), so "." stays the separator; spin boxes show no
    // group separator.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(russian);
    setWindowTitle(QStringLiteral("Тирвал программатор V%1.xx.1")
                       .arg(kProgrammerVersion, 2, 10, QLatin1Char('0')));
    if (effects) {
        effects_ = effects;
    } else {
        ownEffects_ =
            std::make_unique<DialogEffects>(this, [this](const QString& t) { setInfo(t); });
        effects_ = ownEffects_.get();
    }
    pointingEffects_ = std::make_unique<PointingEffects>(*effects_, *this);
    effects_ = pointingEffects_.get();
    programmer_ = std::make_unique<Programmer>(model_, *effects_);
    bindingParent_ = std::make_unique<QObject>(this);
    bindingParent_->setObjectName(QStringLiteral("Bindings"));
    timer1_ = named(new QTimer(this), QStringLiteral("Timer1"));
    timer1_->setInterval(500);
    timer2_ = named(new QTimer(this), QStringLiteral("Timer2"));
    timer2_->setInterval(200);

    pages_ = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    parameters_ = new ParametersPage(model_, this);
    auto* parametersArea = scrollArea();
    place(parametersArea, parameters_);
    pages_->addTab(parametersArea, QStringLiteral("Параметры"));
    zonesArea_ = scrollArea();
    pages_->addTab(zonesArea_, QStringLiteral("Шлейфы"));
    // The remote-control page exists only where the station has switched it on;
    // its controls are there either way, so the code behind them needs no checks.
    if (QFileInfo::exists(QDir(programFolder_).filePath(QStringLiteral("EnableControl.ini")))) {
        controlArea_ = scrollArea();
        pages_->addTab(controlArea_, QStringLiteral("Управление"));
    }
    // A page the user turns to is there, even before its time.
    connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::completePages);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    bar_ = buildBar();
    layout->addWidget(bar_);

    pages_->setCurrentIndex(0);
    showPorts({port_list::noPortEntry()}); // the ports themselves once the window is up
    QDir().mkpath(QDir(programFolder_).filePath(QStringLiteral("Firmware")));

    connect(&model_, &SettingsModel::changed, this, &MainWindow::refresh);
    refresh(settings_table::Changes::everything());
    fitToScreen();
    qApp->installEventFilter(this);
    unsaved_ = std::make_unique<UnsavedEdits>(model_);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // A window that goes without being closed ends its exchanges too, while what they
    // touch (its pages, its effects) is still here.
    endExchanges();
    // The batch window shows the programmer's batch: it goes first.
    delete batch_.data();
    if (portThread_)
        portThread_->wait();
}

QWidget* MainWindow::buildBar() {
    auto* bar = new QWidget(this);
    auto* g = new QGridLayout(bar);
    g->setContentsMargins(0, 0, 0, 0);
    g->addLayout(buildActions(bar), 0, 0);
    buildLinks(bar, *g);
    g->addLayout(buildStatusRow(bar), 3, 0);
    return bar;
}

QWidget* MainWindow::buildProtocol(QWidget* bar) {
    const settings_table::Setting& setting = settings_table::find("Protocol");
    auto* protocol =
        named(new QGroupBox(settings_table::heading(setting), bar), QStringLiteral("ProtocolBox"));
    auto* pl = new QHBoxLayout(protocol);
    // The model's protocol change follows a click on either.
    for (int p = 0; p < int(setting.names.size()); ++p)
        pl->addWidget(bindings_.radio("Protocol", p, protocol));
    return protocol;
}

QLayout* MainWindow::buildActions(QWidget* bar) {
    QWidget* protocol = buildProtocol(bar);
    auto* restore =
        named(new QGroupBox(QStringLiteral("Восстановить"), bar), QStringLiteral("RestoreBox"));
    auto* rl = new QHBoxLayout(restore);
    auto* fromFile =
        named(new QPushButton(QStringLiteral("Из файла"), restore), QStringLiteral("FromFile"));
    rl->addWidget(fromFile);
    connect(fromFile, &QPushButton::clicked, this, [this] { fromFileClick(); });

    QCheckBox* progDisable = bindings_.check("ProgDisable", bar);
    writeData_ = named(new QPushButton(QStringLiteral("Запись"), bar), QStringLiteral("WriteData"));
    fromDevice_ =
        named(new QPushButton(QStringLiteral("Из прибора"), bar), QStringLiteral("FromDevice"));
    fromDevice_->setEnabled(false);
    auto* print =
        named(new QPushButton(QStringLiteral("Печать"), bar), QStringLiteral("PrintForm"));
    connect(print, &QPushButton::clicked, this, &MainWindow::printFormClick);
    auto* closeButton =
        named(new QPushButton(QStringLiteral("&Close"), bar), QStringLiteral("BitBtn2"));
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::closeProgram);

    auto* actions = new QHBoxLayout;
    actions->addWidget(protocol);
    actions->addWidget(restore);
    actions->addWidget(progDisable);
    actions->addStretch();
    actions->addWidget(writeData_);
    actions->addWidget(fromDevice_);
    actions->addWidget(print);
    actions->addWidget(closeButton);
    return actions;
}

void MainWindow::buildLinks(QWidget* bar, QGridLayout& g) {
    // Ports and remote programming.
    auto* links = new QHBoxLayout;
    const QString portSample = QStringLiteral("ttyUSB0 USB Serial");
    port_ = new ChoiceBox(QStringLiteral("Port"), portSample, bar);
    portM_ = new ChoiceBox(QStringLiteral("Port_M"), portSample, bar);
    remote_ = named(new QCheckBox(QStringLiteral("Дистанционно"), bar), QStringLiteral("Remote"));
    // Editable, and filled, by completePages(): it is hidden at start.
    ipRemote_ = new ChoiceBox(QStringLiteral("IP_Remote"), QStringLiteral("255.255.255.255"), bar);
    shape1_ = new LampWidget(QStringLiteral("Shape1"), QString(), 16, bar);
    shape1_->setColor(QColor(0, 128, 128));
    // As wide as a usual HEX file's name; a longer one shows whole in the open list.
    firmware_ = new ChoiceBox(QStringLiteral("Firmware"), QStringLiteral("Panel_V05.01a.hex"), bar);
    nextGen_ =
        named(new QPushButton(QStringLiteral("Обновить прошивку"), bar), QStringLiteral("NextGen"));
    auto* portLabel =
        named(new QLabel(QStringLiteral("Порт прибора"), bar), QStringLiteral("Label27"));
    portMLabel_ = named(new QLabel(QStringLiteral("Порт модема"), bar), QStringLiteral("Label28"));
    ipRemoteLabel_ =
        named(new QLabel(QStringLiteral("IP адрес для удаленного программирования"), bar),
              QStringLiteral("Label29"));
    firmwareLabel_ =
        named(new QLabel(QStringLiteral("Файл прошивки"), bar), QStringLiteral("Label60"));
    portLabel->setBuddy(port_);
    portMLabel_->setBuddy(portM_);
    ipRemoteLabel_->setBuddy(ipRemote_);
    firmwareLabel_->setBuddy(firmware_);
    // The remote controls stand in two rows beside and under the cable's port, and keep
    // their room while hidden: ticking "Дистанционно" moves no control and grows no
    // row, so the window keeps its size on a small screen.
    links->addWidget(portLabel);
    links->addWidget(port_);
    links->addSpacing(8);
    links->addWidget(remote_);
    links->addSpacing(16);
    links->addWidget(portMLabel_);
    links->addWidget(portM_);
    links->addStretch();
    g.addLayout(links, 1, 0);
    auto* remoteRow = new QHBoxLayout;
    remoteRow->addWidget(ipRemoteLabel_);
    remoteRow->addWidget(ipRemote_);
    remoteRow->addWidget(shape1_);
    remoteRow->addSpacing(16);
    remoteRow->addWidget(firmwareLabel_);
    remoteRow->addWidget(firmware_);
    remoteRow->addWidget(nextGen_);
    remoteRow->addStretch();
    g.addLayout(remoteRow, 2, 0);
    // Remote mode is off at start: its controls appear when it is switched on.
    hideKeepingRoom({portMLabel_, portM_, ipRemoteLabel_, ipRemote_, shape1_, firmwareLabel_,
                     firmware_, nextGen_});
}

QLayout* MainWindow::buildStatusRow(QWidget* bar) {
    auto* status = new QHBoxLayout;
    info_ = named(new QLabel(bar), QStringLiteral("Info"));
    info_->setFrameShape(QFrame::Panel);
    info_->setFrameShadow(QFrame::Sunken);
    info_->setMinimumHeight(info_->fontMetrics().height() + 6);
    gauge_ = named(new QProgressBar(bar), QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setMaximumWidth(260);
    // "Отмена" ends a wait for a panel or an answer; it shows only while one runs, and
    // keeps its room meanwhile, so nothing in the row moves when it shows.
    cancelWait_ =
        named(new QPushButton(QStringLiteral("Отмена"), bar), QStringLiteral("CancelWait"));
    hideKeepingRoom({cancelWait_});
    status->addWidget(info_, 1);
    differences_ = new DifferencesView(bar, *effects_);
    status->addWidget(differences_->button());
    status->addWidget(gauge_);
    status->addWidget(cancelWait_);
    return status;
}

void MainWindow::completePages() {
    if (zones_)
        return;
    zones_ = new ZonesPage(model_, this);
    zones_->fitWidth(pageRoom_);
    place(zonesArea_, zones_);
    control_ = new ControlPage(this);
    control_->fitWidth(pageRoom_);
    if (controlArea_)
        place(controlArea_, control_);
    else
        control_->hide();
    readBaseDirectory();
    fillControlArrays();
    auto* remote = new RemoteControl({*effects_, *programmer_, bindingParent(), programFolder_,
                                      timer2_, [this] { listDeviceFolder(); }},
                                     control_);
    connect(this, &MainWindow::closing, remote, &RemoteControl::close);
    zones_->refresh();
    ipRemote_->setEditable(true);
    ipRemote_->setInsertPolicy(QComboBox::NoInsert);
    fillCallbackAddresses();
    // Last, with the window complete: with no folder set, the listing says so in a box.
    lookups_ = new DeviceLookups(*control_, programFolder_, *effects_);
    lookups_->listDeviceFolder();
    connect(control_->batchButton(), &QPushButton::clicked, this, [this] { openBatchWindow(); });
    offerResume();
}

BatchWindow& MainWindow::openBatchWindow() {
    completePages();
    if (!batch_) {
        QStringList ports;
        for (int i = 0; i < portM_->count(); ++i)
            ports << portM_->itemText(i);
        QStringList addresses;
        for (int i = 0; i < ipRemote_->count(); ++i)
            addresses << ipRemote_->itemText(i);
        BatchWindow::Context context{effects_,
                                     [this]() -> batch::BatchRun& { return programmer_->batch(); },
                                     programFolder_,
                                     QDir::fromNativeSeparators(control_->baseDir()->text()),
                                     ports,
                                     portM_->currentText(),
                                     addresses,
                                     ipRemote_->currentText().trimmed(),
                                     [this](bool running) { setBatchRunning(running); }};
        batch_ = new BatchWindow(context, this);
        if (ownEffects_) {
            // Its questions stand over it, not over the main window behind.
            batchEffects_ = std::make_unique<DialogEffects>(batch_, nullptr);
            batch_->setEffects(*batchEffects_);
        }
    }
    batch_->show();
    batch_->raise();
    batch_->activateWindow();
    return *batch_;
}

BatchWindow* MainWindow::batchWindow() const {
    return batch_;
}

QString MainWindow::batchRunningText() {
    return QStringLiteral("Идёт пакетное программирование: команды, сеансы с одним прибором "
                          "и смена модема недоступны до его конца");
}

void MainWindow::setBatchRunning(bool running) {
    completePages();
    QList<QWidget*> resting{
        control_->commandsBox(), remote_, portM_, ipRemote_, firmware_, nextGen_};
    // In remote mode these two start sessions over the exchange server, which the batch
    // holds; on the cable they collide with nothing.
    if (remote_->isChecked())
        resting << writeData_ << fromDevice_;
    if (running) {
        if (!beforeBatch_.isEmpty())
            return;
        for (QWidget* w : resting) {
            beforeBatch_.insert(w, w->isEnabled());
            w->setEnabled(false);
        }
        control_->batchNote()->setText(batchRunningText());
        control_->batchNote()->show();
        setInfo(batchRunningText());
    } else {
        for (auto it = beforeBatch_.cbegin(); it != beforeBatch_.cend(); ++it)
            it.key()->setEnabled(it.value());
        beforeBatch_.clear();
        control_->batchNote()->hide();
    }
}

QString MainWindow::resumeQuestion(const QString& folder, int unended, int rows) {
    return QStringLiteral("Пакетное программирование в папке %1 не завершено: осталось строк "
                          "%2 из %3. Продолжить его?")
        .arg(QDir::toNativeSeparators(folder))
        .arg(unended)
        .arg(rows);
}

void MainWindow::offerResume() {
    const QString folder = BatchWindow::unfinishedBatch(programFolder_);
    if (folder.isEmpty())
        return;
    const BatchWindow::Left left = BatchWindow::left(folder);
    const QPointer<MainWindow> self(this);
    effects_->box(Effects::Box::Question, resumeQuestion(folder, left.unended, left.rows),
                  [self, folder](bool yes) {
                      // A window that closes answers No for the user, who did not.
                      if (!self || self->closingFlag_)
                          return;
                      if (yes)
                          self->openBatchWindow().openFolder(folder, true);
                      else
                          BatchWindow::decline(folder);
                  });
}

QCheckBox* MainWindow::masterKey() const {
    return parameters_->masterKey();
}

QLabel* MainWindow::objectLabel() const {
    return parameters_->objectLabel();
}

void MainWindow::listDeviceFolder() {
    deviceLookups().listDeviceFolder();
}

DeviceLookups& MainWindow::deviceLookups() {
    completePages();
    return *lookups_;
}

void MainWindow::fitToScreen() {
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    QSize want = wantedSize();
    if (want.width() > avail.width()) {
        // What the window adds around the widest page, and a scroll bar down the page.
        const int around = want.width() - parameters_->sizeHint().width() +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        pageRoom_ = avail.width() - around;
        parameters_->fitWidth(pageRoom_);
        want = wantedSize();
    }
    resize(want.boundedTo(avail.size()));
}

QSize MainWindow::wantedSize() const {
    // As large as the largest page wants, within the screen; the pages scroll
    // beyond that. A scroll area asks for less than its page, hence the sums here.
    // The pages built after the first paint are smaller than "Параметры".
    QSize asked(0, 0);
    QSize content(0, 0);
    for (int i = 0; i < pages_->count(); ++i) {
        auto* area = static_cast<QScrollArea*>(pages_->widget(i));
        asked = asked.expandedTo(area->sizeHint());
        if (area->widget())
            content = content.expandedTo(area->widget()->sizeHint());
    }
    const QSize pages = pages_->sizeHint() - asked + content;
    const QSize bar = bar_->sizeHint();
    const QMargins m = layout()->contentsMargins();
    return QSize(std::max(pages.width(), bar.width()) + m.left() + m.right(),
                 pages.height() + layout()->spacing() + bar.height() + m.top() + m.bottom());
}

int MainWindow::controlNumber(const QString& name) {
    int i = 0;
    while (i < name.size() && !name[i].isDigit())
        ++i;
    bool ok = false;
    const int n = name.mid(i).toInt(&ok);
    return ok ? n - 1 : -1;
}

void MainWindow::fillControlArrays() {
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        auto put = [&](const QString& prefix) {
            const int slot = controlNumber(name);
            if (slot < 0)
                return;
            QVector<QWidget*>& a = arrays_[prefix];
            if (a.size() <= slot)
                a.resize(slot + 1);
            a[slot] = w;
        };
        static const QStringList prefixes = families();
        for (const QString& p : prefixes) {
            if (name.startsWith(p)) {
                put(p);
                break;
            }
        }
    }
}

const QVector<QWidget*>& MainWindow::controlArray(const QString& prefix) {
    completePages();
    static const QVector<QWidget*> none;
    const auto it = arrays_.constFind(prefix);
    return it == arrays_.constEnd() ? none : *it;
}

void MainWindow::setInfo(const QString& text) {
    info_->setText(text);
}

void MainWindow::listPorts() {
    portsListed_ = true;
    showPorts(port_list::entries());
}

void MainWindow::listPortsInBackground() {
    // Asking the system for its serial ports can take longer than building the
    // whole window; the lists show "[Не выбран]" until the answer is in.
    QPointer<MainWindow> self(this);
    portThread_ = QThread::create([self] {
        const QStringList entries = port_list::entries();
        QMetaObject::invokeMethod(
            qApp,
            [self, entries] {
                if (self && !self->portsListed_) {
                    self->portsListed_ = true;
                    self->showPorts(entries);
                }
            },
            Qt::QueuedConnection);
    });
    connect(portThread_, &QThread::finished, portThread_, &QObject::deleteLater);
    portThread_->start();
}

void MainWindow::showPorts(const QStringList& entries) {
    // Refilling selects "[Не выбран]" without running the lists' change handlers:
    // a port that is open stays open.
    for (QComboBox* c : {port_, portM_}) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(entries);
        c->setCurrentIndex(0);
    }
}

void MainWindow::fillCallbackAddresses() {
    QStringList own;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            own << a.toString();
    }
    own.sort();
    ipRemote_->addItems(own);
    const QString saved =
        ini::readString(QDir(programFolder_).filePath(QStringLiteral("MyIPAddr.ini")),
                        QStringLiteral("IP"), QStringLiteral("MyIPAddress"))
            .trimmed();
    if (saved.isEmpty()) {
        ipRemote_->setCurrentIndex(-1);
        return;
    }
    int at = ipRemote_->findText(saved);
    if (at < 0) {
        ipRemote_->insertItem(0, saved);
        at = 0;
    }
    ipRemote_->setCurrentIndex(at);
}

void MainWindow::readBaseDirectory() {
    QString dir =
        ini::readString(QDir(programFolder_).filePath(QStringLiteral("BaseDirectory.ini")),
                        QStringLiteral("Base"), QStringLiteral("Directory"));
    const QString device = QDir(programFolder_).filePath(QStringLiteral("Device"));
    if (dir.isEmpty() && QFileInfo(device).isDir())
        dir = device + QLatin1Char('/');
    // Shown as the system writes paths, whoever wrote the file.
    control_->baseDir()->setText(QDir::toNativeSeparators(dir));
}

void MainWindow::refresh(const settings_table::Changes& changes) {
    if (refreshing_)
        return;
    refreshing_ = true;
    bindings_.refresh(changes);
    refreshing_ = false;
    parameters_->refresh(changes);
    if (zones_)
        zones_->refresh(changes);
}

void MainWindow::toggleTextSms() {
    completePages();
    QPlainTextEdit* t = control_->textSms();
    t->setVisible(t->isHidden());
}

QCoro::Task<> MainWindow::fromFileClick() {
    // A window that goes meanwhile answers No. The question is a named local: a
    // temporary in a co_await expression is not kept reliably by every compiler.
    Later<bool> replace =
        PanelSession::mayReplaceEdits(*effects_, unsaved_->any(), PanelSession::Replacing::File);
    if (!co_await replace || closingFlag_)
        co_return;
    if (device_file::restoreFromFile(model_, *effects_))
        unsaved_->markKept();
}

QString MainWindow::closeWithEditsQuestion() {
    return QStringLiteral("Установки в окне изменены и нигде не сохранены. Закрыть программу?");
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        lastKey_ = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != this)
        return false;
    // A key the focused control leaves is offered to its parents: act once only.
    if (event == lastKey_ && lastKeyReceiver_ && w != lastKeyReceiver_ &&
        w->isAncestorOf(static_cast<QWidget*>(lastKeyReceiver_)))
        return false;
    lastKey_ = event;
    lastKeyReceiver_ = w;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & Qt::ControlModifier) {
        if (isLetterKey(*key, Qt::Key_P))
            listPorts();
        else if (isLetterKey(*key, Qt::Key_T))
            toggleTextSms();
    }
    return false; // the focused control still gets every key
}

void MainWindow::showControl(const QString& name, int row, int column) {
    completePages();
    auto* w = findChild<QWidget*>(name);
    if (!w)
        return;
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* page = pages_->widget(i);
        if (!page->isAncestorOf(w))
            continue;
        pages_->setCurrentIndex(i);
        if (auto* area = qobject_cast<QScrollArea*>(page))
            area->ensureWidgetVisible(w);
        break;
    }
    if (auto* table = qobject_cast<QTableWidget*>(w); table && row >= 0)
        table->setCurrentCell(row, std::max(column, 0));
    w->setFocus(Qt::OtherFocusReason);
}

void MainWindow::printFormClick() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this system: the user may keep the page as a PDF file. The
        // dialog opens without a loop of its own; the page prints once a file is chosen.
        auto* dialog =
            new QFileDialog(this, QStringLiteral("Печать в файл PDF"),
                            QDir(programFolder_).filePath(QStringLiteral("Параметры.pdf")),
                            QStringLiteral("PDF (*.pdf)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
            if (file.isEmpty())
                return;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            printTo(printer);
        });
        dialog->open();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printTo(printer);
}

bool MainWindow::printTo(QPrinter& printer) {
    parameters_->setApnTypable(false);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    bool ok = painter.begin(&printer);
    if (ok) {
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        const double scale =
            std::min(double(page.width()) / width(), double(page.height()) / height());
        // Widgets rendered straight onto a printer come out as one large picture; recorded
        // as painting commands first, they reach the page as lines and text. A picture
        // plays at the printer's resolution, so its own is taken out of the scale.
        QPicture picture;
        render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const double dpi = double(picture.logicalDpiX()) / printer.logicalDpiX();
        painter.scale(scale * dpi, scale * dpi);
        painter.drawPicture(0, 0, picture);
        painter.end();
    }
    parameters_->setApnTypable(true);
    if (!ok)
        effects_->error(QStringLiteral("Ошибка печати"));
    return ok;
}

void MainWindow::closeProgram() {
    close();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!portScanStarted_) {
        portScanStarted_ = true;
        QTimer::singleShot(0, this, &MainWindow::listPortsInBackground);
        QTimer::singleShot(0, this, &MainWindow::completePages);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A batch under way is stopped only when the user agrees.
    if (!closingFlag_ && batch_ && !batch_->agreeToClose([this] { close(); })) {
        event->ignore();
        return;
    }
    if (!closingFlag_ && closeQuestion_ != CloseQuestion::Yes && unsaved_->any() &&
        !agreeToClose()) {
        event->ignore();
        return;
    }
    // Whichever way the window closes, running exchanges end first.
    endExchanges();
    QWidget::closeEvent(event);
}

bool MainWindow::agreeToClose() {
    if (closeQuestion_ == CloseQuestion::Open)
        return false;
    // An answer given at once decides this close; Yes given later closes the window again.
    closeQuestion_ = CloseQuestion::Asking;
    effects_->box(Effects::Box::Question, closeWithEditsQuestion(), [this](bool yes) {
        const bool atOnce = closeQuestion_ == CloseQuestion::Asking;
        closeQuestion_ = yes ? CloseQuestion::Yes : CloseQuestion::None;
        if (yes && !atOnce)
            close();
    });
    if (closeQuestion_ == CloseQuestion::Asking)
        closeQuestion_ = CloseQuestion::Open;
    return closeQuestion_ == CloseQuestion::Yes;
}

void MainWindow::endExchanges() {
    if (closingFlag_)
        return;
    timer1_->stop();
    if (batch_)
        batch_->end();
    Q_EMIT closing();
    closingFlag_ = true;
    // A question still open is answered No: whoever waits for it ends now.
    if (ownEffects_)
        ownEffects_->closeBoxes();
}
