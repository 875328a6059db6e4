// "Пакетное программирование": a window beside the main one that chooses panels (from the
// device folder or a plan file), what to do to them and how to send, then runs the
// batch and shows every row as it goes, with the counts, the expected end and the
// report. It only shows and steers the programmer's batch; it never waits in a loop of
// its own, and the main window stays usable meanwhile.
#pragma once

#include "database/device_database.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class BatchRowsModel;
class Effects;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QDoubleSpinBox;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTableWidget;

namespace batch {
class BatchRun;
struct BatchPlan;
} // namespace batch

class BatchWindow : public QWidget {
    Q_OBJECT
public:
    struct Context {
        Effects* effects;
        std::function<batch::BatchRun&()> batch; // the programmer's, made when first asked
        QString programFolder;
        QString deviceFolder;   // the device folder the page "Управление" lists
        QStringList ports;      // the entries of the port lists
        QString modemEntry;     // the one "Порт модема" shows
        QStringList addresses;  // the computer's own addresses, as "IP_Remote" lists them
        QString currentAddress; // the one "IP_Remote" shows
        std::function<void(bool running)> runningChanged;
    };
    BatchWindow(Context context, QWidget* parent);
    ~BatchWindow() override;
    // Where its boxes go from now on.
    void setEffects(Effects& effects) { effects_ = &effects; }

    // The newest batch under the program folder that has rows not ended and that the
    // user has not turned down; empty when there is none.
    static QString unfinishedBatch(const QString& programFolder);
    static QString batchesFolder(const QString& programFolder);
    // The rows of the batch of folder, and those of them not ended.
    struct Left {
        int unended = 0;
        int rows = 0;
    };
    static Left left(const QString& folder);
    // The user did not want the batch of folder continued: it is not offered again.
    static void decline(const QString& folder);

    // The batch kept in folder, as its journal left it; run: continued at once.
    void openFolder(const QString& folder, bool run);
    // "Старт": a batch of the panels chosen, or the batch shown continued. Runs until the
    // batch run ends; the button drops the task, tests may wait for it.
    QCoro::Task<> start();
    void pause(bool paused);
    void stop();
    QCoro::Task<> retryFailed();
    // "Отчёт…": the report of the batch shown, as CSV or JSON by the name's ending.
    void saveReport(const QString& path);

    bool running() const { return running_; }
    // The window (or the program) closes: a run still going is stopped, and nothing
    // that resumes after touches the window.
    void end();
    // Asks before a running batch is stopped by closing; true when it may close now.
    bool agreeToClose(std::function<void()> closeAgain);
    static QString closeQuestion();

    // The dialogs of files, opened without a loop of their own: chosen gets the path
    // once the user has chosen it. Tests replace it.
    using Chosen = std::function<void(const QString& path)>;
    std::function<void(const QString& title, const QString& filter, bool save, Chosen chosen)>
        chooseFile;

    // For tests and the pictures: the controls.
    QTableView* table() const { return table_; }
    BatchRowsModel& rowsModel() { return *rows_; }
    QString countsText() const;
    QString lineText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildSetup();
    QWidget* buildPanels(QWidget* parent);
    QWidget* buildAction(QWidget* parent);
    QWidget* buildSending(QWidget* parent);
    QWidget* buildRun();
    void listDevices();
    void setAllChosen(bool chosen);
    void showChosenCount();
    void actionChanged();
    // The plan of the panels chosen, or why there is none.
    struct Prepared {
        QString error;
        bool hasChanges = false;
    };
    Prepared preparePlan(batch::BatchPlan& plan, const QString& folder);
    // The one change applied to each panel's device file, kept in folder/settings.
    QString writeChanged(batch::BatchPlan& plan, const QString& folder, QTableWidget* diff);
    void showChanges();
    QCoro::Task<bool> runShown();
    void showBatch();
    void showSums();
    void setRunning(bool on);
    void setLine(const QString& text);
    void updateButtons();
    bool hasUnended() const;
    QHash<qint64, QString> panelNames() const;

    Context context_;
    Effects* effects_;
    BatchRowsModel* rows_;
    bool running_ = false;
    bool ending_ = false;
    bool shown_ = false; // a batch is shown in the table
    enum class CloseAnswer { None, Asking, Open, Yes } closeAnswer_ = CloseAnswer::None;
    device_db::Listing listing_;

    QWidget* setup_ = nullptr;
    QWidget* setupArea_ = nullptr;
    QRadioButton* fromFolder_;
    QRadioButton* fromPlan_;
    QLineEdit* filter_;
    QStandardItemModel* devices_;
    QSortFilterProxyModel* filtered_;
    QTableView* deviceTable_;
    QLabel* chosenCount_;
    QLineEdit* planFile_;
    QPushButton* choosePlan_;
    QComboBox* action_ = nullptr;
    QRadioButton* ownFiles_;
    QRadioButton* oneChange_;
    QComboBox* changeSetting_;
    QLineEdit* changeValue_;
    QComboBox* firmware_;
    QListWidget* modems_;
    QSpinBox* smsPerMinute_;
    QListWidget* addresses_;
    QSpinBox* attempts_;
    QSpinBox* failureShare_;
    QSpinBox* firstStage_;
    QDoubleSpinBox* wait_;
    QDoubleSpinBox* hold_;

    QLabel* counts_;
    QLabel* estimate_;
    QLabel* folderLabel_;
    QTableView* table_;
    QPushButton* start_;
    QPushButton* pause_;
    QPushButton* stop_;
    QPushButton* retry_;
    QPushButton* report_;
    QPushButton* newBatch_;
    QLabel* line_;
    QPointer<QWidget> changesWindow_;
    QTableWidget* changesTable_ = nullptr;
};
