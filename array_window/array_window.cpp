// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/array_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "array_window/design_file.h"
#include "array_window/design_form.h"
#include "array_window/group.h"
#include "array_window/layout_map.h"
#include "io/array_report.h"
#include "io/json.h"
#include "io/spice.h"
#include "plot/array_map.h"
#include "plot/array_pictures.h"
#include "plot/files.h"
#include "plot/zth_data.h"
#include "runtime/errors.h"
#include "ui/accessible_box.h"
#include "ui/input_box.h"

namespace array_window {

namespace {

using calc::array::ArrayInput;
using calc::array::LimitStatus;

constexpr const char* kTitle = "R2MEL array";
constexpr const char* kFolderKey = "folder";

// What an export needs beyond the report: the branch (the pictures of the states and their
// CSV), or a pulse (the layout's Z(t)).
enum class Needs { kReport, kStates, kPulse };
struct ExportInfo {
    const char* menu;    // the Export menu's entry
    const char* suffix;  // after the design's base name
    const char* filter;  // the dialog's
    Needs needs;
};
constexpr std::array<ExportInfo, ArrayWindow::kExportCount> kExports{{
    {"&Netlist for ngspice...", ".cir", "ngspice netlist (*.cir)", Needs::kReport},
    {"&States along the current (CSV)...", "-states.csv", "CSV (*.csv)", Needs::kStates},
    {"&Report as JSON...", "-report.json", "JSON (*.json)", Needs::kReport},
    {"Layout &map picture...", "-map.png", "PNG or SVG picture (*.png *.svg)", Needs::kStates},
    {"&Current chart picture...", "-currents.png", "PNG or SVG picture (*.png *.svg)",
     Needs::kStates},
    {"&Thermal impedance (CSV)...", "-zth.csv", "CSV (*.csv)", Needs::kPulse},
    {"Thermal &impedance chart picture...", "-zth.png", "PNG or SVG picture (*.png *.svg)",
     Needs::kPulse},
}};
constexpr const char* kDesignFilter = "R2MEL array design (*.json)";
constexpr const char* kNoMapYet = "Analyse to see the cells coloured by their rise.";
// The pictures' tabs take the height the window gives them. A tab widget asks each page's
// height for its width, and a page without a wrapped text answers its preferred height:
// with the Z_th tab's wrapped placeholder the window could not be made shorter than the
// states' pictures would like.
class PictureTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    bool hasHeightForWidth() const override { return false; }
};

// The least room of a picture: the window, its inputs beside two of them, then fits an
// 800-pixel-wide screen (at 240 pixels each it was 801 wide).
constexpr QSize kLeastPicture{200, 150};

constexpr const char* kNoChartYet = "Analyse to see each cell's current against the total.";
constexpr const char* kNoZthYet =
    "Give a pulse width (Pulse) and Analyse to see the layout's thermal impedance Z_th(t) and "
    "its duty-cycle family.";

// The window's own, whatever the application calls itself.
QSettings Settings() {
    return QSettings(QStringLiteral("R2MEL"), QString::fromLatin1(ArrayWindow::kProgram));
}

QString Quoted(const QString& path) {
    return QString::fromStdString(runtime::QuotedText(path.toStdString(), true));
}

std::optional<QString> ReadBytes(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1: %2").arg(Quoted(path), file.errorString());
    }
    bytes = file.readAll();
    return std::nullopt;
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool Same(const calc::array::ArrayTexts& a, const calc::array::ArrayTexts& b) {
    for (ArrayInput input : calc::array::kArrayInputs) {
        if (a[input] != b[input]) return false;
    }
    return true;
}

// Where a chart would be, or in a report of a picture not written.
QString NoCharts(const QString& why) {
    return QStringLiteral("The charts of R2MEL could not be loaded: %1").arg(why);
}

// The Z_th chart's data as r2mel-plot reads it from the CSV of the same table.
plot::ZthData ChartDataOf(const io::ZthTable& zth) {
    return plot::ZthOf(zth.table, calc::array::kFamilyDuties, zth.family);
}

// Four significant digits, for the slider's words: the report has every digit.
QString Short(double value) { return QString::number(value, 'g', 4); }

ArrayWindow::Unsaved AskUnsaved(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kTitle),
                    QStringLiteral("The design has changed since it was opened or saved. Save it?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
        case QMessageBox::Save:
            return ArrayWindow::Unsaved::kSave;
        case QMessageBox::Discard:
            return ArrayWindow::Unsaved::kDiscard;
        default:
            return ArrayWindow::Unsaved::kKeep;
    }
}

void ShowReport(QWidget* parent, const QString& report) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kTitle), report, QMessageBox::Ok,
                    parent);
    // The report quotes a file name; never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString ChooseFile(QWidget* parent, const QString& caption, const QString& path,
                   const QString& filter, bool save) {
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo start(path);
    dialog.setDirectory(start.isDir() ? path : start.absolutePath());
    if (!start.isDir()) dialog.selectFile(start.fileName());
    // A name typed without an extension gets the filter's first, and the dialog asks before
    // it overwrites that file: a design saved as "mine" was left out by Open's filter.
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (first.hasMatch()) dialog.setDefaultSuffix(first.captured(1));
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

// An icon whose pictures are made when something first asks for them: reading any picture
// when the window is made costs the first image read, which looks up every image format
// plugin.
class OnDemandIcon : public QIconEngine {
public:
    OnDemandIcon(QString key, std::function<QIcon()> make)
        : key_(std::move(key)), make_(std::move(make)) {}
    QIconEngine* clone() const override { return new OnDemandIcon(key_, make_); }
    QString key() const override { return key_; }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }

private:
    const QIcon& Icon() {
        if (!icon_) icon_ = make_();
        return *icon_;
    }

    QString key_;
    std::function<QIcon()> make_;
    std::optional<QIcon> icon_;
};

// The window's icon at the sizes the package installs, read when a platform first asks for
// it (X11 as it makes the window; Wayland and the offscreen platform never): read at once,
// it was a fifteenth of the start-up.
QIcon WindowIcon() {
    return QIcon(new OnDemandIcon(QStringLiteral("r2mel-array"), [] {
        QIcon icon;
        for (int side : {32, 48, 64, 128}) {
            icon.addFile(QStringLiteral(":/icons/r2mel-array-%1.png").arg(side), QSize(side, side));
        }
        return icon;
    }));
}

// The application's style, but for the arrow a menu bar shows when its menus do not fit:
// QMenuBar asks for that icon as it is made, and the style reads its pictures at once, the
// first image read of the run and a twentieth of the window's start-up. It is now read when
// first drawn, which is seldom.
class DeferredArrowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton) {
            return QProxyStyle::standardIcon(which, option, widget);
        }
        const QPointer<QStyle> base = baseStyle();
        const QPointer<const QWidget> asking = widget;
        return QIcon(new OnDemandIcon(QStringLiteral("r2mel-menu-arrow"), [base, asking, which] {
            return base ? base->standardIcon(which, nullptr, asking.data()) : QIcon();
        }));
    }
};

void DeferMenuBarArrow() {
    if (dynamic_cast<DeferredArrowStyle*>(QApplication::style()) != nullptr) return;
    // A style of the same name beneath: the application deletes the style it replaces.
    QApplication::setStyle(new DeferredArrowStyle(QApplication::style()->name()));
}

// Enter and Return press the focused button, as on every desktop, without a default button
// (which Enter in a field would press instead of analysing).
bool IsEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

QThreadPool* ArrayWindow::analysisPool() {
    static QThreadPool pool;
    return &pool;
}

ArrayWindow::ArrayWindow(QWidget* parent)
    : QMainWindow(parent),
      reporter_(&ShowReport),
      chooser_(&ChooseFile),
      charts_(&LoadChartParts),
      unsaved_(&AskUnsaved) {
    ui::InstallAccessibleInputBoxes();
    DeferMenuBarArrow();
    setObjectName(QStringLiteral("ArrayWindow"));
    setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral("[*]"));
    setWindowIcon(WindowIcon());

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);

    // The inputs, and what runs them.
    // In a scroll area: on a small screen or at a large scale the inputs scroll rather than
    // make the window taller than the screen.
    auto* inputs = new QWidget;
    auto* left = new QVBoxLayout(inputs);
    left->setContentsMargins(0, 0, 0, 0);
    form_ = new DesignForm(inputs);
    left->addWidget(form_);
    auto* buttons = new QHBoxLayout;
    analyse_ = new QPushButton(QStringLiteral("Analyse"), inputs);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), inputs);
    cancel_->setEnabled(false);
    for (QPushButton* button : {analyse_, cancel_}) {
        button->setAutoDefault(false);
        button->installEventFilter(this);
        buttons->addWidget(button);
    }
    left->addLayout(buttons);
    progress_ = new QProgressBar(inputs);
    progress_->setRange(0, 0);  // the analysis cannot say how far it is: busy
    progress_->setAccessibleName(QStringLiteral("Analysing"));
    progress_->setTextVisible(false);
    // Its room kept while hidden, so that the window does not jump when it shows.
    QSizePolicy keep = progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keep);
    progress_->hide();
    left->addWidget(progress_);
    status_ = new QLabel(inputs);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setAccessibleDescription(QStringLiteral("what the analysis is doing"));
    left->addWidget(status_);
    left->addStretch(1);
    scroll_ = new QScrollArea(central);
    QScrollArea* scroll = scroll_;
    scroll->setWidget(inputs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // its fields take the keyboard, not the area
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    columns->addWidget(scroll, 0);

    // The numbers, and the pictures beside them.
    auto* right = new QVBoxLayout;
    auto* numbers = new Group(QStringLiteral("Results"), central);
    auto* numbers_layout = new QVBoxLayout;
    numbers->setContent(numbers_layout);
    results_ = new QPlainTextEdit(numbers);
    results_->setReadOnly(true);
    results_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    results_->setTabChangesFocus(true);
    results_->setAccessibleName(QStringLiteral("Results"));
    results_->setPlaceholderText(
        QStringLiteral("The limits, the hottest cells and the warnings, after Analyse."));
    results_->setMinimumHeight(results_->fontMetrics().lineSpacing() * 7);
    numbers_layout->addWidget(results_);
    right->addWidget(numbers, 1);

    auto* pictures = new Group(QStringLiteral("Pictures"), central);
    auto* pictures_layout = new QVBoxLayout;
    pictures->setContent(pictures_layout);
    auto* both = new QHBoxLayout;
    map_ = new LayoutMap(pictures);
    map_->clear(QString::fromLatin1(kNoMapYet));
    both->addWidget(map_, 1);
    chart_box_ = new QVBoxLayout;
    chart_placeholder_ = new QLabel(QString::fromLatin1(kNoChartYet), pictures);
    chart_placeholder_->setAlignment(Qt::AlignCenter);
    chart_placeholder_->setWordWrap(true);
    chart_placeholder_->setMinimumSize(kLeastPicture);
    chart_box_->addWidget(chart_placeholder_);
    both->addLayout(chart_box_, 1);
    // The states' pictures, and the layout's thermal impedance for a pulse, as tabs.
    picture_tabs_ = new PictureTabs(pictures);
    // No frame about the pages, which the group already has: Qt paints a frame that tall in
    // strips on worker threads it starts for it, a tenth of the window's start-up.
    picture_tabs_->setDocumentMode(true);
    auto* states_page = new QWidget;
    states_page->setLayout(both);
    both->setContentsMargins(0, 0, 0, 0);
    picture_tabs_->addTab(states_page, QStringLiteral("States"));
    auto* zth_page = new QWidget;
    zth_box_ = new QVBoxLayout(zth_page);
    zth_box_->setContentsMargins(0, 0, 0, 0);
    zth_placeholder_ = new QLabel(QString::fromLatin1(kNoZthYet), zth_page);
    zth_placeholder_->setAlignment(Qt::AlignCenter);
    zth_placeholder_->setWordWrap(true);
    zth_box_->addWidget(zth_placeholder_);
    picture_tabs_->addTab(zth_page, QStringLiteral("Thermal impedance"));
    pictures_layout->addWidget(picture_tabs_, 1);
    auto* chooser = new QHBoxLayout;
    current_name_ = new QLabel(QStringLiteral("Total current"), pictures);
    current_ = new QSlider(Qt::Horizontal, pictures);
    current_->setAccessibleName(QStringLiteral("Total current"));
    current_name_->setBuddy(current_);
    // Shown with states to choose from; its room kept meanwhile, so that nothing moves when
    // it shows (and not painted: a slider was a twentieth of the window's first paint).
    for (QWidget* part : {static_cast<QWidget*>(current_name_), static_cast<QWidget*>(current_)}) {
        QSizePolicy keep_room = part->sizePolicy();
        keep_room.setRetainSizeWhenHidden(true);
        part->setSizePolicy(keep_room);
    }
    EnableSlider(false);
    chooser->addWidget(current_name_);
    chooser->addWidget(current_, 1);
    pictures_layout->addLayout(chooser);
    current_label_ = new QLabel(pictures);
    current_label_->setTextFormat(Qt::PlainText);
    current_label_->setWordWrap(true);
    current_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pictures_layout->addWidget(current_label_);
    right->addWidget(pictures, 3);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    // Reading order: the fields, the buttons, the report, the pictures' tabs, the charts
    // (added when there are) and the slider below the pictures.
    QWidget* previous = form_->readingOrder().back();
    for (QWidget* next : {static_cast<QWidget*>(analyse_), static_cast<QWidget*>(cancel_),
                          static_cast<QWidget*>(results_), static_cast<QWidget*>(picture_tabs_),
                          static_cast<QWidget*>(current_)}) {
        setTabOrder(previous, next);
        previous = next;
    }

    BuildMenus();
    connect(analyse_, &QPushButton::clicked, this, &ArrayWindow::analyse);
    connect(cancel_, &QPushButton::clicked, this, &ArrayWindow::cancel);
    connect(current_, &QSlider::valueChanged, this, &ArrayWindow::ChooseCurrent);
    connect(form_, &DesignForm::edited, this, [this] {
        setWindowModified(designModified());
        if (report_ && !running() && !Same(form_->texts(), shown_texts_)) MarkStale();
    });
    saved_texts_ = form_->texts();
    moment_.setSingleShot(true);
    moment_.setInterval(kMomentMs);
    connect(&moment_, &QTimer::timeout, this, [this] {
        if (running()) progress_->show();
    });
    UpdateActions();
    FitHeight();
    // Room for both pictures side by side, within the screen.
    QSize size(1400, 860);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize() * 0.95);
    }
    resize(size.expandedTo(minimumSizeHint()));
    form_->readingOrder().front()->setFocus();
}

ArrayWindow::~ArrayWindow() = default;

void ArrayWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    open_ = file->addAction(QStringLiteral("&Open design..."), this, &ArrayWindow::ChooseAndOpen);
    open_->setShortcut(QKeySequence::Open);
    save_ = file->addAction(QStringLiteral("&Save design"), this, [this] { ChooseAndSave(false); });
    save_->setShortcut(QKeySequence::Save);
    save_as_ = file->addAction(QStringLiteral("Save design &as..."), this,
                               [this] { ChooseAndSave(true); });
    save_as_->setShortcut(QKeySequence::SaveAs);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* analysis = menuBar()->addMenu(QStringLiteral("&Analysis"));
    analysis->addAction(QStringLiteral("&Analyse"), this, &ArrayWindow::analyse);
    cancel_action_ = analysis->addAction(QStringLiteral("&Cancel"), this, &ArrayWindow::cancel);
    cancel_action_->setEnabled(false);

    QMenu* exports = menuBar()->addMenu(QStringLiteral("&Export"));
    for (std::size_t i = 0; i < kExportCount; ++i) {
        const auto what = static_cast<Export>(i);
        exports_[i] = exports->addAction(QString::fromLatin1(kExports[i].menu), this,
                                         [this, what] { ChooseAndExport(what); });
    }
}

void ArrayWindow::setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }
void ArrayWindow::setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
void ArrayWindow::setChartLoader(ChartLoader loader) { charts_ = std::move(loader); }
void ArrayWindow::setUnsavedAsker(UnsavedAsker asker) { unsaved_ = std::move(asker); }

bool ArrayWindow::designModified() const { return !Same(form_->texts(), saved_texts_); }

bool ArrayWindow::MayLeaveDesign() {
    if (!designModified()) return true;
    switch (unsaved_(this)) {
        case Unsaved::kSave:
            return ChooseAndSave(false);
        case Unsaved::kDiscard:
            return true;
        case Unsaved::kKeep:
            break;
    }
    return false;
}

void ArrayWindow::closeEvent(QCloseEvent* event) {
    if (!MayLeaveDesign()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ArrayWindow::analyse() {
    auto request = calc::array::ReadTexts(form_->texts());
    if (!request) {
        ShowDesignError(request.error());
        return;
    }
    form_->clearErrors();
    analysed_texts_ = form_->texts();
    if (running_) {
        running_->disconnect(this);
        running_->deleteLater();
    }
    status_->setText(QStringLiteral("Analysing the %1 \u00D7 %2 array...")
                         .arg(request->design.layout.rows)
                         .arg(request->design.layout.columns));
    running_ = new QFutureWatcher<AnalysisJob>(this);
    QFutureWatcher<AnalysisJob>* watcher = running_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { Finished(watcher); });
    // The worker has its own copy of the design and touches nothing of the window's.
    watcher->setFuture(QtConcurrent::run(
        analysisPool(), [request = std::move(*request)] { return RunAnalysis(request); }));
    cancel_->setEnabled(true);
    cancel_action_->setEnabled(true);
    moment_.start();
}

// No analysis runs any more: Cancel has nothing to stop, and hands the keyboard back.
void ArrayWindow::EndRun() {
    running_ = nullptr;
    moment_.stop();
    progress_->hide();
    const bool focused = cancel_->hasFocus();
    cancel_->setEnabled(false);
    cancel_action_->setEnabled(false);
    if (focused) analyse_->setFocus(Qt::OtherFocusReason);
}

void ArrayWindow::cancel() {
    if (!running_) return;
    // The worker cannot be stopped; its result, when it comes, goes nowhere.
    running_->disconnect(this);
    running_->deleteLater();
    EndRun();
    status_->setText(
        report_ ? QStringLiteral("Analysis cancelled: the results are of the design analysed "
                                 "before.")
                : QStringLiteral("Analysis cancelled."));
}

void ArrayWindow::Finished(QFutureWatcher<AnalysisJob>* watcher) {
    watcher->deleteLater();
    if (watcher != running_) return;
    EndRun();
    Show(watcher->result());
    emit analysed();
}

void ArrayWindow::ShowDesignError(const calc::array::DesignError& error) {
    form_->showError(error, DesignForm::Words(error));
    status_->setText(QStringLiteral("Not analysed: %1 is shown beside its input.")
                         .arg(error.raised ? QStringLiteral("the run-time error")
                                           : QStringLiteral("the error")));
}

void ArrayWindow::Show(AnalysisJob job) {
    if (job.error) {
        ShowDesignError(*job.error);
        return;
    }
    report_ = std::move(job.report);
    shown_texts_ = analysed_texts_;
    states_ = std::move(job.states);
    const calc::array::ArrayReport& report = *report_;
    // What r2mel-cli prints, then what it says on its error stream.
    std::string text = io::ArrayReportText(report);
    for (const std::string& warning : report.warnings) text += "warning: " + warning + "\n";
    if (report.failure) text += "error: " + *report.failure + "\n";
    // One change of the whole text, which a screen reader hears once.
    QTextCursor cursor(results_->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(QString::fromStdString(text));
    results_->moveCursor(QTextCursor::Start);
    const calc::array::Layout& layout = report.design.layout;
    status_->setText(report.failure ? QStringLiteral("Analysed the %1 \u00D7 %2 array: no answer "
                                                     "at the target (see the results).")
                                          .arg(layout.rows)
                                          .arg(layout.columns)
                                    : QStringLiteral("Analysed the %1 \u00D7 %2 array.")
                                          .arg(layout.rows)
                                          .arg(layout.columns));
    ShowStates();
    zth_ = std::move(job.zth);
    ShowZth();
    UpdateActions();
    if (!Same(form_->texts(), shown_texts_)) MarkStale();
}

void ArrayWindow::MarkStale() {
    status_->setText(
        QStringLiteral("The inputs have changed since the analysis shown: Analyse to see them."));
}

void ArrayWindow::ClearResults() {
    // What the window showed was another design's.
    report_.reset();
    states_ = {};
    pictured_.reset();
    zth_.reset();
    results_->clear();
    DropChart();
    ShowZth();
    map_->clear(QString::fromLatin1(kNoMapYet));
    chart_placeholder_->setText(QString::fromLatin1(kNoChartYet));
    chart_placeholder_->show();
    EnableSlider(false);
    current_label_->clear();
    UpdateActions();
}

void ArrayWindow::DropChart() {
    if (!chart_) return;
    chart_box_->removeWidget(chart_);
    delete chart_;  // and its chart
    chart_ = nullptr;
}

void ArrayWindow::ShowZth() {
    if (zth_chart_) {
        zth_box_->removeWidget(zth_chart_);
        delete zth_chart_;  // and its chart
        zth_chart_ = nullptr;
    }
    zth_placeholder_->setText(QString::fromLatin1(kNoZthYet));
    zth_placeholder_->setVisible(!zth_);
    if (!zth_) return;
    QString why;
    const ChartParts* parts = charts_(&why);
    if (parts == nullptr) {
        zth_placeholder_->setText(NoCharts(why));
        zth_placeholder_->show();
        return;
    }
    zth_chart_ = parts->zthChart(ChartDataOf(*zth_), zth_placeholder_->parentWidget());
    zth_chart_->setAccessibleName(QStringLiteral("Thermal impedance chart"));
    zth_chart_->setAccessibleDescription(
        QStringLiteral("Z_th against time of r1c1's own term, its duty-cycle family and the "
                       "nearest couplings, both axes logarithmic"));
    zth_chart_->setMinimumSize(kLeastPicture);
    zth_box_->addWidget(zth_chart_);
    zth_chart_->show();
    setTabOrder(chart_ ? static_cast<QWidget*>(chart_) : picture_tabs_, zth_chart_);
    setTabOrder(zth_chart_, current_);
}

void ArrayWindow::ShowStates() {
    DropChart();
    if (states_.why) {
        pictured_.reset();
        QString why = QString::fromStdString(*states_.why);
        if (states_.needs_target) {
            why += QStringLiteral(": give a target current (%1)").arg(LabelOf(ArrayInput::kAt));
        }
        map_->clear(QStringLiteral("No states to draw: %1.").arg(why));
        chart_placeholder_->setText(map_->placeholder());
        chart_placeholder_->show();
        EnableSlider(false);
        current_label_->clear();
        return;
    }
    const calc::array::Layout& layout = report_->design.layout;
    pictured_ = plot::StatesOf(layout, states_.branch, states_.facts);
    map_->setStates(*pictured_, plot::GeometryOf(layout));
    QString why;
    if (const ChartParts* parts = charts_(&why)) {
        chart_placeholder_->hide();
        chart_ = parts->currentsChart(*pictured_, map_->parentWidget());
        chart_->setAccessibleName(QStringLiteral("Current chart"));
        chart_->setAccessibleDescription(
            QStringLiteral("each cell's current against the total, %1 cells").arg(layout.cells()));
        chart_->setMinimumSize(kLeastPicture);
        chart_box_->addWidget(chart_);
        chart_->show();  // now: a child added to a shown window shows only later
        setTabOrder(picture_tabs_, chart_);
        setTabOrder(chart_, current_);
    } else {
        chart_placeholder_->setText(NoCharts(why));
        chart_placeholder_->show();
    }
    EnableSlider(true);
    const int rows = static_cast<int>(pictured_->totals_mA.size());
    current_->blockSignals(true);
    current_->setRange(0, rows - 1);
    current_->setPageStep(std::max(1, rows / 10));
    current_->setValue(rows - 1);
    current_->blockSignals(false);
    ChooseCurrent(rows - 1);
}

void ArrayWindow::EnableSlider(bool enabled) {
    current_->setEnabled(enabled);
    current_->setVisible(enabled);
    current_name_->setVisible(enabled);
}

void ArrayWindow::ChooseCurrent(int row) {
    if (!pictured_ || row < 0 || row >= static_cast<int>(states_.branch.size())) return;
    const auto index = static_cast<std::size_t>(row);
    map_->setRow(index);
    const calc::array::ArrayReport& report = *report_;
    const calc::array::OperatingPoint& point = states_.branch[index];
    const double total_mA = pictured_->totals_mA[index];
    if (const ChartParts* parts = chart_ ? charts_(nullptr) : nullptr) {
        parts->markTotal(chart_, total_mA);
    }
    const std::vector<int> hottest = calc::array::TiedForLargest(point.rise);
    const bool tied = hottest.size() > 1;
    const double rise = point.rise(hottest.front());
    QString text =
        QStringLiteral("at %1 mA the hottest %2 %3 %4 %5 K above the base, %6carrying %7 mA")
            // A total near a limit is never rounded past it: the branch ends at the collapse.
            .arg(plot::LimitText(total_mA), tied ? QStringLiteral("cells") : QStringLiteral("cell"),
                 QString::fromStdString(calc::array::CellNames(report.design.layout, hottest, " ")),
                 tied ? QStringLiteral("(tied) are") : QStringLiteral("is"), Short(rise),
                 tied ? QStringLiteral("each ") : QString(),
                 Short(point.currents(hottest.front()) * 1000));
    if (report.runaway.status == LimitStatus::kFound && total_mA > report.runaway.mA) {
        text += QStringLiteral("; past the runaway limit of %1 mA: a state of current drive only")
                    .arg(plot::LimitText(report.runaway.mA));
    }
    const double junction = calc::array::JunctionC(report.design, rise);
    if (junction > calc::array::kSurvivableJunctionC) {
        text += QStringLiteral("; a junction at %1 °C, which no III-V transistor survives")
                    .arg(Short(junction));
    }
    current_label_->setText(text);
    current_->setAccessibleDescription(text);
    map_->setAccessibleDescription(text);
}

void ArrayWindow::FitHeight() {
    // The inputs scroll up and down, never sideways: their area as wide as they need, with
    // room for the scroll bar.
    const int inputs = scroll_->widget()->minimumSizeHint().width() +
                       scroll_->verticalScrollBar()->sizeHint().width();
    if (inputs != scroll_->minimumWidth()) scroll_->setMinimumWidth(inputs);
    // Wrapped words need more lines as the window narrows; Qt gives a top-level window no
    // minimum height for that, so the window keeps one that holds them all: the least that
    // does, the inputs scrolling (the height they would like put the bottom of the window
    // off a 1080-line screen at twice the scale).
    QWidget* central = centralWidget();
    if (!central || !central->hasHeightForWidth() || !central->layout()) return;
    const int needed = central->layout()->totalMinimumHeightForWidth(central->width()) +
                       (menuBar()->isVisible() ? menuBar()->height() : 0);
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

bool ArrayWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest) FitHeight();
    return handled;
}

void ArrayWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) FitHeight();
}

void ArrayWindow::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere a field or the report passes it on analyses; Escape stops.
    if (IsEnter(event)) {
        if (!event->isAutoRepeat()) analyse();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && running()) {
        cancel();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool ArrayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == analyse_ || watched == cancel_)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnter(key)) {
            if (!key->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString ArrayWindow::LastFolder() const {
    return Settings().value(QString::fromLatin1(kFolderKey), QDir::homePath()).toString();
}

void ArrayWindow::RememberFolder(const QString& path) {
    Settings().setValue(QString::fromLatin1(kFolderKey), QFileInfo(path).absolutePath());
}

QString ArrayWindow::BaseName() const {
    if (!design_path_.isEmpty()) return QFileInfo(design_path_).completeBaseName();
    if (report_) {
        return QStringLiteral("array-%1x%2")
            .arg(report_->design.layout.rows)
            .arg(report_->design.layout.columns);
    }
    return QStringLiteral("array");
}

void ArrayWindow::SetDesignPath(const QString& path) {
    design_path_ = path;
    // "[*]": the desktop's mark of a design changed since it was opened or saved.
    setWindowTitle(path.isEmpty()
                       ? QString::fromLatin1(kTitle) + QStringLiteral("[*]")
                       : QStringLiteral("%1[*] \u2014 %2")
                             .arg(QFileInfo(path).fileName(), QString::fromLatin1(kTitle)));
    setWindowModified(designModified());
}

bool ArrayWindow::CanExport(std::size_t what) const {
    switch (kExports[what].needs) {
        case Needs::kReport:
            return report_.has_value();
        case Needs::kStates:
            return report_ && pictured_;
        case Needs::kPulse:
            return report_ && zth_;
    }
    return false;
}

void ArrayWindow::UpdateActions() {
    for (std::size_t i = 0; i < kExportCount; ++i) exports_[i]->setEnabled(CanExport(i));
}

bool ArrayWindow::openDesign(const QString& path) {
    QByteArray bytes;
    if (const auto why = ReadBytes(path, bytes)) {
        reporter_(this, *why);
        return false;
    }
    auto texts =
        ReadDesignFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!texts) {
        reporter_(this, QStringLiteral("%1 is no design: %2")
                            .arg(Quoted(path), QString::fromStdString(texts.error())));
        return false;
    }
    cancel();
    form_->setTexts(*texts);
    saved_texts_ = form_->texts();
    SetDesignPath(path);
    ClearResults();
    status_->setText(QStringLiteral("Opened %1.").arg(QFileInfo(path).fileName()));
    return true;
}

bool ArrayWindow::saveDesign(const QString& path) {
    if (const auto why = plot::WriteFile(path, Bytes(DesignFileText(form_->texts())), true)) {
        reporter_(this, *why);
        return false;
    }
    saved_texts_ = form_->texts();
    SetDesignPath(path);
    status_->setText(QStringLiteral("Saved %1.").arg(QFileInfo(path).fileName()));
    return true;
}

bool ArrayWindow::exportTo(Export what, const QString& path) {
    if (!CanExport(static_cast<std::size_t>(what))) return false;
    const calc::array::ArrayReport& report = *report_;
    std::optional<QString> why;
    QString caveat;  // what the file written falls short of
    switch (what) {
        case Export::kNetlist: {
            const io::SpiceArray array = io::SpiceArrayOf(report, kProgram);
            why = plot::WriteFile(path, Bytes(io::SpiceNetlist(array)), true);
            if (const auto unsettled = io::UnsettledTrain(array)) {
                caveat = QString::fromStdString(*unsettled);
            }
            break;
        }
        case Export::kStates:
            why = plot::WriteFile(path, Bytes(StatesCsv(report.design.layout, states_)), true);
            break;
        case Export::kJson:
            why = plot::WriteFile(path, Bytes(io::JsonText(io::ArrayReportJson(report)) + "\n"),
                                  true);
            break;
        case Export::kZthTable:
            why = plot::WriteFile(path, Bytes(io::ZthCsv(*zth_)), true);
            break;
        case Export::kMap:
        case Export::kChart:
        case Export::kZthChart: {
            QString missing;
            const ChartParts* parts = charts_(&missing);
            if (parts == nullptr) {
                why = QStringLiteral("%1 was not written. %2")
                          .arg(QFileInfo(path).fileName(), NoCharts(missing));
            } else if (what == Export::kZthChart) {
                why = parts->writeZthChart(ChartDataOf(*zth_), path, kPictureSize);
            } else if (what == Export::kMap) {
                why = parts->writePainting(path, kPictureSize, QStringLiteral("R2MEL array map"),
                                           [this](QPainter& painter) {
                                               map_->paint(painter,
                                                           QRect(QPoint(0, 0), kPictureSize));
                                           });
            } else {
                // As r2mel-plot draws the states: without the window's chosen total.
                why = parts->writeCurrentsChart(*pictured_, path, kPictureSize);
            }
            break;
        }
    }
    if (why) {
        reporter_(this, *why);
        return false;
    }
    // What the file holds is the analysis shown, whatever the fields say now.
    QString said = Same(form_->texts(), shown_texts_)
                       ? QStringLiteral("Wrote %1.").arg(QFileInfo(path).fileName())
                       : QStringLiteral(
                             "Wrote %1, of the design analysed: the inputs have "
                             "changed since (Analyse to see them).")
                             .arg(QFileInfo(path).fileName());
    if (!caveat.isEmpty()) said += QStringLiteral(" Note: %1.").arg(caveat);
    status_->setText(said);
    return true;
}

void ArrayWindow::ChooseAndOpen() {
    if (!MayLeaveDesign()) return;
    const QString path = chooser_(this, QStringLiteral("Open a design"), LastFolder(),
                                  QString::fromLatin1(kDesignFilter), false);
    if (path.isEmpty()) return;
    RememberFolder(path);
    openDesign(path);
}

bool ArrayWindow::ChooseAndSave(bool ask) {
    QString path = design_path_;
    if (ask || path.isEmpty()) {
        path = chooser_(this, QStringLiteral("Save the design"),
                        LastFolder() + QLatin1Char('/') + BaseName() + QStringLiteral(".json"),
                        QString::fromLatin1(kDesignFilter), true);
        if (path.isEmpty()) return false;
        RememberFolder(path);
    }
    return saveDesign(path);
}

void ArrayWindow::ChooseAndExport(Export what) {
    const ExportInfo& info = kExports[static_cast<std::size_t>(what)];
    QString caption = QString::fromLatin1(info.menu).remove(QLatin1Char('&'));
    caption.chop(3);  // the menu's "..."
    const QString path =
        chooser_(this, caption,
                 LastFolder() + QLatin1Char('/') + BaseName() + QString::fromLatin1(info.suffix),
                 QString::fromLatin1(info.filter), true);
    if (path.isEmpty()) return;
    RememberFolder(path);
    exportTo(what, path);
}

}  // namespace array_window
