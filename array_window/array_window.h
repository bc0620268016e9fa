// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-array's window: the array's inputs from its table, Analyse off the GUI thread, the
// report as r2mel-cli words it, the layout map and each cell's current at a chosen total,
// and the files r2mel-cli writes. It reads the texts as the command line does and hands
// them to the one analysis; it computes nothing itself.
#pragma once

#include <QFutureWatcher>
#include <QMainWindow>
#include <QSize>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "array_window/analysis_job.h"
#include "array_window/chart_parts.h"
#include "plot/plot_data.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

class QThreadPool;

namespace array_window {

class DesignForm;
class LayoutMap;

class ArrayWindow : public QMainWindow {
    Q_OBJECT

public:
    // Tells the user why a file could not be read or written. The default opens a modal
    // message box; tests put their own in its place.
    using ErrorReporter = std::function<void(QWidget* parent, const QString& report)>;
    // Where to read (`save` false) or write a file, starting at `path` (a folder and a
    // name); empty when the user cancels. The default is the desktop's file dialog.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& path,
                              const QString& filter, bool save)>;

    // The charts' module, or null with why it could not be loaded. The default loads the
    // installed one; tests put a missing one in its place.
    using ChartLoader = std::function<const ChartParts*(QString* why)>;

    // What to do with a design changed since it was opened or saved, before the window
    // closes: the default asks in a message box; tests put their own answer in its place.
    enum class Unsaved { kSave, kDiscard, kKeep };
    using UnsavedAsker = std::function<Unsaved(QWidget* parent)>;

    // The last two with a pulse only: the layout's Z(t) as --zth writes it, and its chart.
    enum class Export { kNetlist, kStates, kJson, kMap, kChart, kZthTable, kZthChart };
    static constexpr std::size_t kExportCount = 7;

    // The id of the desktop entry the package installs, which docks match the window to.
    static constexpr const char* kDesktopFileName = "org.r2mel.R2MEL.Array";
    // The program's name, as the netlist's title gives it.
    static constexpr const char* kProgram = "r2mel-array";
    // An analysis that takes longer than this shows its progress; a shorter one is done
    // before a bar would be seen.
    static constexpr int kMomentMs = 300;
    // The pictures' size in a file: r2mel-plot's default.
    static constexpr QSize kPictureSize{900, 560};

    // The threads analyses run on: their own, not Qt's global pool, whose threads Qt's
    // painting also waits for (a window on one core would not repaint while it analysed).
    static QThreadPool* analysisPool();

    explicit ArrayWindow(QWidget* parent = nullptr);
    ~ArrayWindow() override;

    void setErrorReporter(ErrorReporter reporter);
    void setFileChooser(FileChooser chooser);
    void setChartLoader(ChartLoader loader);
    void setUnsavedAsker(UnsavedAsker asker);
    // Whether the fields differ from the design as last opened or saved (or as the window
    // opened on it).
    bool designModified() const;

    // Reads the fields as r2mel-cli reads its options: an error is shown beside its field,
    // else the analysis runs on a worker thread (one still running is discarded).
    void analyse();
    // Discards the running analysis; the window shows what it showed before.
    void cancel();
    bool running() const { return running_ != nullptr; }

    // The design's texts from a file, or to one; false when the user has been told why not.
    bool openDesign(const QString& path);
    bool saveDesign(const QString& path);
    // Writes what the last analysis gave; false when the user has been told why not.
    bool exportTo(Export what, const QString& path);

    DesignForm* form() const { return form_; }
    QPushButton* analyseButton() const { return analyse_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* status() const { return status_; }
    QPlainTextEdit* results() const { return results_; }
    LayoutMap* map() const { return map_; }
    // The current chart's view (a QChartView), null until there are states to chart.
    QWidget* chart() const { return chart_; }
    // The pictures' tabs: the states (map and chart), and the thermal impedance.
    QTabWidget* pictureTabs() const { return picture_tabs_; }
    // The Z_th chart's view (a QChartView), null until a design with a pulse has been analysed.
    QWidget* zthChart() const { return zth_chart_; }
    QSlider* currentSlider() const { return current_; }
    QLabel* currentLabel() const { return current_label_; }
    QAction* exportAction(Export what) const { return exports_[static_cast<std::size_t>(what)]; }
    QAction* openAction() const { return open_; }
    QAction* saveAction() const { return save_; }
    const calc::array::ArrayReport* report() const { return report_ ? &*report_ : nullptr; }
    // The states the pictures show, if any.
    const plot::ArrayStates* pictured() const { return pictured_ ? &*pictured_ : nullptr; }

signals:
    // An analysis has ended and the window shows its report, or the error beside its field.
    void analysed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void Finished(QFutureWatcher<AnalysisJob>* watcher);
    void EndRun();
    void Show(AnalysisJob job);
    void ShowDesignError(const calc::array::DesignError& error);
    void ShowStates();
    void ClearResults();
    // Says the fields are no longer the design whose analysis is shown.
    void MarkStale();
    void DropChart();
    void ShowZth();  // zth_'s chart, or what to give for one
    // The slider and its name, shown and enabled while there are states to choose from.
    void EnableSlider(bool enabled);
    void ChooseCurrent(int row);
    void ChooseAndOpen();
    bool ChooseAndSave(bool ask);  // whether it was saved
    // Whether the design in the fields may be left: unchanged, saved or given up when asked.
    bool MayLeaveDesign();
    bool CanExport(std::size_t what) const;  // an Export's index
    void ChooseAndExport(Export what);
    // The folder a dialog starts in: the one last read from or written to.
    QString LastFolder() const;
    void RememberFolder(const QString& path);
    QString BaseName() const;
    void SetDesignPath(const QString& path);
    void UpdateActions();
    void FitHeight();

    QScrollArea* scroll_ = nullptr;  // the inputs'
    DesignForm* form_ = nullptr;
    QPushButton* analyse_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    LayoutMap* map_ = nullptr;
    QVBoxLayout* chart_box_ = nullptr;
    QLabel* chart_placeholder_ = nullptr;
    QWidget* chart_ = nullptr;
    QSlider* current_ = nullptr;
    QLabel* current_name_ = nullptr;
    QLabel* current_label_ = nullptr;
    QTabWidget* picture_tabs_ = nullptr;
    QVBoxLayout* zth_box_ = nullptr;
    QLabel* zth_placeholder_ = nullptr;
    QWidget* zth_chart_ = nullptr;
    QAction* open_ = nullptr;
    QAction* save_ = nullptr;
    QAction* save_as_ = nullptr;
    QAction* cancel_action_ = nullptr;
    std::array<QAction*, kExportCount> exports_{};

    QFutureWatcher<AnalysisJob>* running_ = nullptr;
    QTimer moment_;
    calc::array::ArrayTexts analysed_texts_;  // of the analysis running or shown
    calc::array::ArrayTexts shown_texts_;     // of the report shown
    std::optional<calc::array::ArrayReport> report_;
    EvenStates states_;
    std::optional<plot::ArrayStates> pictured_;
    std::optional<io::ZthTable> zth_;  // with a pulse
    QString design_path_;
    ErrorReporter reporter_;
    FileChooser chooser_;
    ChartLoader charts_;
    UnsavedAsker unsaved_;
    calc::array::ArrayTexts saved_texts_;  // as last opened or saved
};

}  // namespace array_window
