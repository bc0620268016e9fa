// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-array's window: its form from the inputs table, errors in r2mel-cli's words beside
// their fields, Analyse on a worker and Cancel, the files it writes against r2mel-cli's and
// r2mel-plot's, design files, the keyboard and what a screen reader is told.
#include "array_window/array_window.h"

#include <QAccessible>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "array_window/design_file.h"
#include "array_window/design_form.h"
#include "array_window/even_states.h"
#include "array_window/group.h"
#include "array_window/layout_map.h"
#include "calc/array_inputs.h"
#include "plot/array_chart.h"
#include "plot/render.h"
#include "tests/plot_support.h"
#include "ui/form1.h"
#include "ui/input_box.h"

using array_window::ArrayWindow;
using calc::array::ArrayInput;
using Export = ArrayWindow::Export;

namespace {

ArrayInput Named(const QString& field) {
    const auto input = calc::array::ArrayInputNamed(field.toStdString());
    if (!input) qFatal("no input %s", qPrintable(field));
    return *input;
}

// What r2mel-cli says of a design on its error stream, as the window words it: a usage
// error's message with the option named by the window's label; a run-time error's report
// as it is, the window's isolating marks around the user's text aside.
QString WindowWords(const QByteArray& err, ArrayInput input) {
    QString words = QString::fromUtf8(err);
    words.remove(QStringLiteral("\nRun with --help for more information.\n"));
    if (words.startsWith(QLatin1String("r2mel-cli: "))) {
        words.remove(0, 11);
        words.chop(words.endsWith(QLatin1Char('\n')) ? 1 : 0);
        const QString option =
            QString::fromUtf8(calc::array::Option(input).data(), calc::array::Option(input).size());
        words.replace(0, option.size(), array_window::LabelOf(input));
    } else if (words.endsWith(QLatin1Char('\n'))) {
        words.chop(1);
        // A box named by its option, where the calculator has none, is the field's label.
        const QString option =
            QString::fromUtf8(calc::array::Option(input).data(), calc::array::Option(input).size());
        words.replace(QStringLiteral("Box \"%1\"").arg(option),
                      QStringLiteral("Box \"%1\"").arg(array_window::LabelOf(input)));
    }
    return words;
}

// The widget that has the keyboard when `field` is given it: a choice's box for its text.
QWidget* Keyboard(QWidget* field) { return field->focusProxy() ? field->focusProxy() : field; }

QString WithoutIsolates(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

// The window's results for what r2mel-cli prints: its report, then its warnings and its
// failure as the window lists them.
QString ExpectedResults(const Ran& ran) {
    QString text = QString::fromUtf8(ran.out);
    for (const QString& line : QString::fromUtf8(ran.err).split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        QString said = line;
        said.remove(0, QStringLiteral("r2mel-cli: ").size());
        text += said.startsWith(QLatin1String("warning: "))
                    ? said + QLatin1Char('\n')
                    : QStringLiteral("error: ") + said + QLatin1Char('\n');
    }
    return text;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

class ArrayWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheReadmeExample();
    void everyInputOfTheTableHasItsFields();
    void fieldsAreNamedWithTheirUnits_data();
    void fieldsAreNamedWithTheirUnits();
    void errorsBesideTheFieldInTheClisWords_data();
    void errorsBesideTheFieldInTheClisWords();
    void runTimeErrorsBesideTheField_data();
    void runTimeErrorsBesideTheField();
    void editingClearsItsError();
    void aChoiceOffersItsNames();
    void analyseGivesTheClisReport_data();
    void analyseGivesTheClisReport();
    void analyseRunsOffTheGuiThread();
    void enterAnalysesFromEveryField();
    void enterOnAButtonPressesItOnce_data();
    void enterOnAButtonPressesItOnce();
    void cancelDiscardsTheAnalysis_data();
    void cancelDiscardsTheAnalysis();
    void sliderChoosesTheCurrent();
    void sliderNeverPassesTheCollapse();
    void noBranchWithoutALimitOrATarget();
    void exportsEqualTheClisFiles_data();
    void exportsEqualTheClisFiles();
    void chartEqualsRMelPlots();
    void zthChartEqualsRMelPlots();
    void chartTitleSurvivesResizing();
    void chartsThatCannotBeLoadedAreSaid();
    void picturesAreWrittenAsNamed_data();
    void picturesAreWrittenAsNamed();
    void dialogsRememberTheLastFolder();
    void aNameWithoutExtensionGetsTheFilters_data();
    void aNameWithoutExtensionGetsTheFilters();
    void designRoundTrip();
    void designFileLeftOutInputsTakeTheirDefaults();
    void badDesignFilesAreRefused_data();
    void badDesignFilesAreRefused();
    void tabFollowsTheReadingOrder();
    void groupsAreGrouped();
    void resultsAreAnnouncedOnce();
    void darkPaletteKeepsErrorsReadable();
    void darkPaletteReadsOnThePixels_data();
    void darkPaletteReadsOnThePixels();
    void mapIsDrawnToScale();
    void nothingClippedAtTwiceTheScale();
    void inputsScrollRatherThanTheWindowGrow();
    void fitsAnEightHundredPixelScreen();
    void menuBarsArrowIsTheStyles();
    void aChangedDesignIsNotLostUnasked();
    void editsAreToldFromTheReportShown();
    void desktopNameMatchesTheEntry();
    void manPageNamesEveryInput();

private:
    ui::InputBox* field(const char* name, int part = 0) const {
        return window_->form()->fields(Named(QString::fromLatin1(name)))[part];
    }
    void set(const QString& name, const QStringList& parts) {
        const auto& fields = window_->form()->fields(Named(name));
        QCOMPARE(static_cast<int>(fields.size()), static_cast<int>(parts.size()));
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->setText(parts[int(i)]);
    }
    // Analyse, and wait for its end where it runs.
    bool analyseAndWait() {
        QSignalSpy done(window_.get(), &ArrayWindow::analysed);
        window_->analyse();
        if (!window_->running()) return false;
        return done.wait(60000);
    }

    std::unique_ptr<ArrayWindow> window_;
    QStringList reports_;
    std::deque<QString> answers_;  // what the file chooser answers, in turn
    QStringList offered_;          // where it was asked to start
    QTemporaryDir dir_;
    QString style_;  // the application's before the first window
    int asked_ = 0;  // times the window asked what to do with a changed design
    ArrayWindow::Unsaved unsaved_answer_ = ArrayWindow::Unsaved::kDiscard;
};

void ArrayWindowTest::initTestCase() {
    // The window's settings in the test's own folder, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    style_ = QApplication::style()->name();
}

void ArrayWindowTest::init() {
    QSettings(QStringLiteral("R2MEL"), QStringLiteral("r2mel-array")).clear();
    window_ = std::make_unique<ArrayWindow>();
    reports_.clear();
    answers_.clear();
    offered_.clear();
    window_->setErrorReporter([this](QWidget*, const QString& report) { reports_ << report; });
    asked_ = 0;
    unsaved_answer_ = ArrayWindow::Unsaved::kDiscard;
    window_->setUnsavedAsker([this](QWidget*) {
        ++asked_;
        return unsaved_answer_;
    });
    window_->setFileChooser(
        [this](QWidget*, const QString&, const QString& path, const QString&, bool) {
            offered_ << path;
            if (answers_.empty()) return QString();
            const QString answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void ArrayWindowTest::cleanup() {
    window_.reset();
    // A discarded analysis ends before the next test's window.
    array_window::ArrayWindow::analysisPool()->waitForDone();
}

void ArrayWindowTest::opensOnTheReadmeExample() {
    calc::array::ArrayTexts expected;
    expected[ArrayInput::kShape] = "4x6";
    const calc::array::ArrayTexts texts = window_->form()->texts();
    for (ArrayInput input : calc::array::kArrayInputs) {
        QCOMPARE(QString::fromStdString(texts[input]), QString::fromStdString(expected[input]));
    }
    QCOMPARE(field("array", 0)->text(), QStringLiteral("4"));
    QCOMPARE(field("array", 1)->text(), QStringLiteral("6"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("R2MEL array[*]"));
    // The program's own icon at the sizes the package installs.
    const QList<QSize> sizes = window_->windowIcon().availableSizes();
    for (int side : {32, 48, 64, 128})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    // Its pictures as drawn (read when a platform first asks for them).
    QCOMPARE(window_->windowIcon()
                 .pixmap(QSize(48, 48), 1.0)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             QImage(QStringLiteral(":/icons/r2mel-array-48.png"))
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(QApplication::focusWidget(), field("array"));
    // Nothing to export before an analysis.
    for (std::size_t i = 0; i < ArrayWindow::kExportCount; ++i) {
        QVERIFY(!window_->exportAction(static_cast<Export>(i))->isEnabled());
    }
}

// A row of the table is a row of the window: a pair's two fields, one field otherwise, each
// with its label and unit, whatever the row.
void ArrayWindowTest::everyInputOfTheTableHasItsFields() {
    QSet<QWidget*> seen;
    for (ArrayInput input : calc::array::kArrayInputs) {
        const auto form = calc::array::Info(input).form;
        const bool pair =
            form == calc::array::InputForm::kPair || form == calc::array::InputForm::kWholePair;
        const auto& fields = window_->form()->fields(input);
        QCOMPARE(fields.size(), std::size_t(pair ? 2 : 1));
        for (ui::InputBox* box : fields) {
            QVERIFY(box->isVisible());
            QVERIFY(!seen.contains(box));
            seen.insert(box);
        }
        QCOMPARE(window_->form()->label(input)->buddy(), Keyboard(fields.front()));
        const QString unit = QString::fromUtf8(calc::array::Unit(input).data(),
                                               qsizetype(calc::array::Unit(input).size()));
        QLabel* shown = window_->form()->unit(input);
        QCOMPARE(shown ? shown->text() : QString(), unit);
    }
    QCOMPARE(static_cast<std::size_t>(seen.size()), window_->form()->readingOrder().size());
}

void ArrayWindowTest::fieldsAreNamedWithTheirUnits_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("description");
    QTest::newRow("array") << "array" << QStringList{"Array rows", "Array columns"}
                           << QStringList{"4", "6"} << "Array"
                           << ""
                           << "rows x columns of cells";
    QTest::newRow("pitch") << "pitch" << QStringList{"Pitch X", "Pitch Y"}
                           << QStringList{"30", "40"} << "Pitch" << QStringLiteral("\u00B5m")
                           << "micrometres";
    QTest::newRow("emitter") << "emitter" << QStringList{"Emitter W", "Emitter L"}
                             << QStringList{"3", "20"} << "Emitter" << QStringLiteral("\u00B5m")
                             << "micrometres";
    QTest::newRow("pulse") << "pulse" << QStringList{"Pulse"} << QStringList{"0"} << "Pulse"
                           << "s"
                           << "seconds";
    QTest::newRow("base temperature") << "base_temperature" << QStringList{"Base temperature"}
                                      << QStringList{"300"} << "Base temperature"
                                      << "K"
                                      << "kelvin";
    // Empty: the material's, which the choice above it names.
    QTest::newRow("conductivity") << "conductivity" << QStringList{"Conductivity"}
                                  << QStringList{""} << "Conductivity"
                                  << "W/(m K)"
                                  << "watts per metre kelvin";
    QTest::newRow("substrate material, a choice")
        << "substrate_material" << QStringList{"Substrate material"} << QStringList{"gaas"}
        << "Substrate material"
        << ""
        << "the substrate's material, which gives the conductivity, its exponent, the density "
           "and the specific heat that are not given (docs/materials.md)";
    QTest::newRow("spread") << "spread" << QStringList{"Spread"} << QStringList{""} << "Spread"
                            << ""
                            << "cells' saturation currents apart by a fraction, e.g. "
                               "r2c3=0.001 (+0.1 %)";
    QTest::newRow("Vce, the calculator's box")
        << "Vce" << QStringList{"Vce max"} << QStringList{"4.2"} << "Vce max"
        << "V"
        << "volts";
    QTest::newRow("beta") << "beta" << QStringList{QStringLiteral("\u03B2")} << QStringList{"70"}
                          << QStringLiteral("\u03B2") << ""
                          << "current gain";
    QTest::newRow("Rb") << "Rb" << QStringList{"Rb"} << QStringList{"180"} << "Rb"
                        << QStringLiteral("\u03A9 per cell") << "ohms per cell";
    QTest::newRow("target") << "at" << QStringList{"At"} << QStringList{""} << "At"
                            << "mA"
                            << "milliamperes";
    QTest::newRow("junction limit") << "tj_max" << QStringList{"Tj max"} << QStringList{""}
                                    << "Tj max" << QStringLiteral("\u00B0C") << "degrees Celsius";
    QTest::newRow("drive, a choice")
        << "drive" << QStringList{"Drive"} << QStringList{""} << "Drive"
        << ""
        << "the drive whose limit a designer holds to: voltage (the runaway), current (the "
           "collapse); not given, the lower of the two";
}

void ArrayWindowTest::fieldsAreNamedWithTheirUnits() {
    QFETCH(QString, input);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    QFETCH(QString, label);
    QFETCH(QString, unit);
    QFETCH(QString, description);
    const ArrayInput which = Named(input);
    const auto& fields = window_->form()->fields(which);
    QCOMPARE(static_cast<qsizetype>(fields.size()), names.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(fields[i]);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), names[int(i)]);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(fields[i]->text(), texts[int(i)]);
    }
    QCOMPARE(window_->form()->label(which)->text(), label);
    QLabel* shown = window_->form()->unit(which);
    QCOMPARE(shown ? shown->text() : QString(), unit);
    // The label names the first field for assistive technology too.
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(Keyboard(fields.front()));
    bool labelled = false;
    for (const auto& [other, relation] : first->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == window_->form()->label(which);
    }
    QVERIFY(labelled);
}

void ArrayWindowTest::errorsBesideTheFieldInTheClisWords_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("cli");  // the same design's options
    QTest::addColumn<int>("focus");    // the part of the field at fault
    QTest::newRow("a pitch of one number") << "pitch" << QStringList{"3", ""} << "--pitch 3x" << 1;
    QTest::newRow("a pitch of zero") << "pitch" << QStringList{"0", "40"} << "--pitch 0x40" << 0;
    QTest::newRow("no columns") << "array" << QStringList{"4", "0"} << "--array 4x0" << 1;
    QTest::newRow("rows not a number")
        << "array" << QStringList{"four", "6"} << "--array fourx6" << 0;
    QTest::newRow("half a stripe") << "stripes" << QStringList{"1.5"} << "--stripes 1.5" << 0;
    QTest::newRow("emitters longer than the pitch")
        << "emitter" << QStringList{"3", "50"} << "--emitter 3x50" << 0;
    QTest::newRow("a spread cell the array lacks")
        << "spread" << QStringList{"r9c9=0.1"} << "--spread r9c9=0.1" << 0;
    QTest::newRow("a spread not so written")
        << "spread" << QStringList{"r2c3"} << "--spread r2c3" << 0;
    QTest::newRow("an exponent past its bounds")
        << "alpha" << QStringList{"11"} << "--alpha 11" << 0;
    QTest::newRow("no collector-emitter voltage") << "Vce" << QStringList{"0"} << "--vce 0" << 0;
    QTest::newRow("a negative target") << "at" << QStringList{"-5"} << "--at=-5" << 0;
    QTest::newRow("a drive no array has")
        << "drive" << QStringList{"bogus"} << "--drive bogus" << 0;
    QTest::newRow("a junction limit below absolute zero")
        << "tj_max" << QStringList{"-300"} << "--tj-max=-300" << 0;
    QTest::newRow("a pulse not a time") << "pulse" << QStringList{"10xs"} << "--pulse 10xs" << 0;
    QTest::newRow("a pulse past its bounds") << "pulse" << QStringList{"2e6"} << "--pulse 2e6" << 0;
    QTest::newRow("a duty cycle of one") << "duty" << QStringList{"1"} << "--duty 1" << 0;
    QTest::newRow("a duty cycle without a pulse")
        << "duty" << QStringList{"0.1"} << "--duty 0.1" << 0;
}

// Each text is read as r2mel-cli reads its option, and refused in its words, the option
// named as the window names the input; the field at fault has the keyboard, and no box
// interrupts the typing.
void ArrayWindowTest::errorsBesideTheFieldInTheClisWords() {
    QFETCH(QString, input);
    QFETCH(QStringList, texts);
    QFETCH(QString, cli);
    QFETCH(int, focus);
    const ArrayInput which = Named(input);
    set(input, texts);
    const QString before = window_->results()->toPlainText();
    QVERIFY(!analyseAndWait());
    const Ran ran = RunCli(
        cli.startsWith(QLatin1String("--array")) ? cli : QStringLiteral("--array 4x6 ") + cli);
    QCOMPARE(ran.status, 2);
    QCOMPARE(window_->form()->errorText(which), WindowWords(ran.err, which));
    QVERIFY(window_->form()->errorLabel(which)->isVisible());
    QCOMPARE(QApplication::focusWidget(), Keyboard(window_->form()->fields(which)[focus]));
    QVERIFY(reports_.isEmpty());
    QVERIFY(!window_->running());
    QCOMPARE(window_->results()->toPlainText(), before);
    // One error at a time, and a screen reader hears it with the field.
    for (ArrayInput other : calc::array::kArrayInputs) {
        if (other != which) QVERIFY(window_->form()->errorText(other).isEmpty());
    }
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(window_->form()->fields(which)[focus]);
    QVERIFY(iface->text(QAccessible::Description).startsWith(window_->form()->errorText(which)));
}

void ArrayWindowTest::runTimeErrorsBesideTheField_data() {
    QTest::addColumn<QStringList>("inputs");  // field names, a text each
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("cli");
    QTest::addColumn<QString>("blamed");
    QTest::newRow("a voltage that is no number")
        << QStringList{"Vce"} << QStringList{"abc"} << "--vce abc"
        << "Vce";
    QTest::newRow("a gain beyond the doubles")
        << QStringList{"beta"} << QStringList{"1e999"} << "--beta 1e999"
        << "beta";
    QTest::newRow("a target that is no number")
        << QStringList{"at"} << QStringList{"5 mA"} << "--at '5 mA'"
        << "at";
    // Found only by the analysis, on its worker: the effective resistance overflows.
    QTest::newRow("an effective resistance beyond the doubles")
        << QStringList{"Re", "Rb", "beta"} << QStringList{"1.7e308", "1e308", "0.1"}
        << "--re 1.7e308 --rb 1e308 --beta 0.1"
        << "Rb";
}

// A text the calculator's conversion refuses is its run-time error's report, beside the
// field, as the calculator reports it.
void ArrayWindowTest::runTimeErrorsBesideTheField() {
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, texts);
    QFETCH(QString, cli);
    QFETCH(QString, blamed);
    for (int i = 0; i < inputs.size(); ++i) set(inputs[i], {texts[i]});
    QSignalSpy done(window_.get(), &ArrayWindow::analysed);
    analyseAndWait();
    array_window::ArrayWindow::analysisPool()->waitForDone();
    QTest::qWait(20);
    // Once for an error the worker found, none for one the texts show.
    QCOMPARE(done.count(), inputs.size() > 1 ? 1 : 0);
    const ArrayInput which = Named(blamed);
    const Ran ran = RunCli(QStringLiteral("--array 4x6 ") + cli);
    QCOMPARE(ran.status, 1);
    QVERIFY(ran.err.startsWith("Run-time error"));
    QCOMPARE(WithoutIsolates(window_->form()->errorText(which)), WindowWords(ran.err, which));
    QCOMPARE(QApplication::focusWidget(), Keyboard(window_->form()->fields(which)[0]));
    QVERIFY(reports_.isEmpty());
    QVERIFY(window_->report() == nullptr);
}

void ArrayWindowTest::editingClearsItsError() {
    set(QStringLiteral("stripes"), {QStringLiteral("0")});
    window_->analyse();
    QVERIFY(!window_->form()->errorText(ArrayInput::kStripes).isEmpty());
    QTest::keyClick(field("stripes"), Qt::Key_Backspace);
    QTest::keyClicks(field("stripes"), QStringLiteral("2"));
    QVERIFY(window_->form()->errorText(ArrayInput::kStripes).isEmpty());
    QVERIFY(!window_->form()->errorLabel(ArrayInput::kStripes)->isVisible());
    // Made with the first error, and kept for the next.
    QVERIFY(!window_->form()->errorLabel(ArrayInput::kPitch));
}

// A choice lists the names its metavar gives, and "not given"; picking one is its text,
// and the field still takes any text, to be refused in the table's words.
void ArrayWindowTest::aChoiceOffersItsNames() {
    auto* box = qobject_cast<QComboBox*>(Keyboard(field("drive")));
    QVERIFY(box);
    QStringList names;
    for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    QCOMPARE(names, (QStringList{QString(), QStringLiteral("voltage"), QStringLiteral("current")}));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(field("drive")->text(), QStringLiteral("current"));
    QCOMPARE(window_->form()->texts()[ArrayInput::kDrive], std::string("current"));
    set(QStringLiteral("drive"), {QStringLiteral("Voltage")});
    QCOMPARE(window_->form()->texts()[ArrayInput::kDrive], std::string("Voltage"));
    // The substrate's names are the materials table's, and what it gives reads so.
    auto* material = qobject_cast<QComboBox*>(Keyboard(field("substrate_material")));
    QVERIFY(material);
    names.clear();
    for (int i = 0; i < material->count(); ++i) names << material->itemText(i);
    QStringList table{QString()};
    for (const auto& row : calc::array::kMaterials) {
        table << QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
    }
    QCOMPARE(names, table);
    QCOMPARE(field("conductivity")->placeholderText(), QStringLiteral("the material's"));
}

void ArrayWindowTest::analyseGivesTheClisReport_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("texts");  // a pair's as one text
    QTest::addColumn<QString>("cli");
    QTest::newRow("the README's example") << QStringList{} << QStringList{} << "--array 4x6";
    QTest::newRow("with a target")
        << QStringList{"at"} << QStringList{"50"} << "--array 4x6 --at 50";
    QTest::newRow("past the runaway: a warning")
        << QStringList{"at"} << QStringList{"90"} << "--array 4x6 --at 90";
    QTest::newRow("past the collapse: no answer")
        << QStringList{"at"} << QStringList{"300"} << "--array 4x6 --at 300";
    QTest::newRow("a row of 8 at 5 V with a strong cell")
        << QStringList{"array", "Vce", "spread"} << QStringList{"1x8", "5", "r1c4=0.001"}
        << "--array 1x8 --vce 5 --spread r1c4=0.001";
    QTest::newRow("current drive held below a junction temperature")
        << QStringList{"drive", "tj_max", "at"} << QStringList{"current", "60", "50"}
        << "--array 4x6 --drive current --tj-max 60 --at 50";
    QTest::newRow("a row of 8 in 100 us pulses at 10 %")
        << QStringList{"array", "Vce", "alpha", "pulse", "duty"}
        << QStringList{"1x8", "5", "0", "100us", "0.1"}
        << "--array 1x8 --vce 5 --alpha 0 --pulse 100us --duty 0.1";
    QTest::newRow("a single 10 us pulse with a target")
        << QStringList{"array", "Vce", "alpha", "pulse", "at"}
        << QStringList{"1x8", "5", "0", "10us", "50"}
        << "--array 1x8 --vce 5 --alpha 0 --pulse 10us --at 50";
    QTest::newRow("flip-chip, a hot junction")
        << QStringList{"array", "bump_rth", "Vce", "alpha", "at"}
        << QStringList{"2x3", "2000", "8", "1.3", "60"}
        << "--array 2x3 --bump-rth 2000 --vce 8 --alpha 1.3 --at 60";
    QTest::newRow("a substrate named, its exponent the designer's")
        << QStringList{"substrate_material", "alpha"} << QStringList{"SiC", "1"}
        << "--array 4x6 --substrate-material SiC --alpha 1";
}

// The first Analyse of the window as it opens is r2mel-cli --array 4x6; any design gives
// what r2mel-cli prints for it, its warnings and failure listed below.
void ArrayWindowTest::analyseGivesTheClisReport() {
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, texts);
    QFETCH(QString, cli);
    calc::array::ArrayTexts all = window_->form()->texts();
    for (int i = 0; i < inputs.size(); ++i) all[Named(inputs[i])] = texts[i].toStdString();
    window_->form()->setTexts(all);
    QVERIFY(analyseAndWait());
    const Ran ran = RunCli(cli);
    QVERIFY2(ran.status == 0 || ran.status == 1, ran.err.constData());
    QCOMPARE(window_->results()->toPlainText(), ExpectedResults(ran));
    QVERIFY(window_->report());
    QCOMPARE(window_->report()->failure.has_value(), ran.status == 1);
    QVERIFY(window_->form()->errorText(ArrayInput::kAt).isEmpty());
}

// Analyse returns at once, the worker running: the window goes on taking keys meanwhile.
void ArrayWindowTest::analyseRunsOffTheGuiThread() {
    // Long enough (a fifth of a second) to be running still once the keys are typed.
    set(QStringLiteral("array"), {QStringLiteral("20"), QStringLiteral("20")});
    QSignalSpy done(window_.get(), &ArrayWindow::analysed);
    window_->analyse();
    QVERIFY(window_->running());
    QVERIFY(window_->cancelButton()->isEnabled());
    QTest::keyClicks(field("spread"), QStringLiteral("r1c1=0.01"));
    QCOMPARE(field("spread")->text(), QStringLiteral("r1c1=0.01"));
    QVERIFY(done.wait(60000));
    QVERIFY(!window_->running());
    QVERIFY(!window_->cancelButton()->isEnabled());
    QVERIFY(window_->results()->toPlainText().startsWith(QLatin1String("cells 400 (20 x 20)")));
    // The analysis was of the design as it was when Analyse was pressed.
    QVERIFY(window_->report()->design.spread.empty());
    QVERIFY(window_->status()->text().contains(QLatin1String("changed")));
}

void ArrayWindowTest::enterAnalysesFromEveryField() {
    std::vector<QWidget*> from(window_->form()->readingOrder().begin(),
                               window_->form()->readingOrder().end());
    from.push_back(window_->results());
    for (QWidget* widget : from) {
        widget->setFocus();
        QSignalSpy done(window_.get(), &ArrayWindow::analysed);
        QTest::keyClick(widget, Qt::Key_Return);
        QVERIFY2(window_->running(), qPrintable(widget->accessibleName()));
        QVERIFY(done.wait(30000));
    }
    // With the chart and the slider there, from them too (each analysis draws a new chart).
    for (int i = 0; i < 2; ++i) {
        QWidget* widget = i == 0 ? static_cast<QWidget*>(window_->currentSlider())
                                 : static_cast<QWidget*>(window_->chart());
        QVERIFY(widget);
        widget->setFocus();
        QSignalSpy done(window_.get(), &ArrayWindow::analysed);
        QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY2(window_->running(), qPrintable(widget->accessibleName()));
        QVERIFY(done.wait(30000));
    }
}

void ArrayWindowTest::enterOnAButtonPressesItOnce_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void ArrayWindowTest::enterOnAButtonPressesItOnce() {
    QFETCH(int, key);
    QSignalSpy clicked(window_->analyseButton(), &QPushButton::clicked);
    QSignalSpy done(window_.get(), &ArrayWindow::analysed);
    window_->analyseButton()->setFocus();
    QTest::keyClick(window_->analyseButton(), Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(done.wait(30000));
    array_window::ArrayWindow::analysisPool()->waitForDone();
    QTest::qWait(20);
    QCOMPARE(done.count(), 1);
}

void ArrayWindowTest::cancelDiscardsTheAnalysis_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("the Cancel button") << false;
    QTest::newRow("Escape") << true;
}

// A long analysis shows that it runs; Cancel leaves the window as it was before it, and its
// result, when it comes, changes nothing.
void ArrayWindowTest::cancelDiscardsTheAnalysis() {
    QFETCH(bool, by_escape);
    QVERIFY(analyseAndWait());
    const QString shown = window_->results()->toPlainText();
    // A spread cell leaves the layout no mirror to solve by: the whole system, long enough.
    set(QStringLiteral("array"), {QStringLiteral("14"), QStringLiteral("14")});
    QTest::keyClicks(field("spread"), QStringLiteral("r1c1=0.01"));
    QSignalSpy done(window_.get(), &ArrayWindow::analysed);
    window_->analyse();
    QVERIFY(window_->running());
    QTRY_VERIFY_WITH_TIMEOUT(window_->progress()->isVisible(), 5000);
    QVERIFY(window_->running());  // still: the bar is for one that takes a while
    if (by_escape) {
        QTest::keyClick(field("pitch"), Qt::Key_Escape);
    } else {
        QTest::mouseClick(window_->cancelButton(), Qt::LeftButton);
    }
    QVERIFY(!window_->running());
    QVERIFY(!window_->progress()->isVisible());
    QVERIFY(!window_->cancelButton()->isEnabled());
    QVERIFY(window_->status()->text().startsWith(QLatin1String("Analysis cancelled")));
    QCOMPARE(window_->results()->toPlainText(), shown);
    array_window::ArrayWindow::analysisPool()->waitForDone();
    QTest::qWait(50);
    QCOMPARE(done.count(), 0);
    QCOMPARE(window_->results()->toPlainText(), shown);
    QCOMPARE(window_->report()->design.layout.rows, 4);
    QVERIFY(!window_->form()->errorText(ArrayInput::kShape).size());
}

// The slider picks a total along the branch: the map and the words follow, from the
// analysis's own states.
void ArrayWindowTest::sliderChoosesTheCurrent() {
    set(QStringLiteral("at"), {QStringLiteral("50")});
    QVERIFY(analyseAndWait());
    QSlider* slider = window_->currentSlider();
    QVERIFY(slider->isEnabled());
    QCOMPARE(slider->maximum(), array_window::kStatePoints - 1);
    QCOMPARE(slider->value(), slider->maximum());
    // At the target the branch's last state is the report's, solved from equal currents
    // there: the same to four digits.
    const calc::array::Hottest& hottest = window_->report()->at->hottest;
    const QString at_end = window_->currentLabel()->text();
    const QString expected =
        QStringLiteral(
            "at 50 mA the hottest cells r2c3 r2c4 r3c3 r3c4 (tied) are %1 K above the base, "
            "each carrying %2 mA")
            .arg(QString::number(hottest.rise_K, 'g', 4),
                 QString::number(hottest.current_mA, 'g', 4));
    QCOMPARE(at_end, expected);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QCOMPARE(window_->map()->row(), std::size_t{0});
    const double first = window_->pictured()->totals_mA.front();
    QCOMPARE(first, 50.0 / array_window::kStatePoints);
    QVERIFY(window_->currentLabel()->text().startsWith(
        QStringLiteral("at %1 mA").arg(QString::number(first, 'g', 4))));
    QCOMPARE(window_->currentSlider()->accessibleDescription(), window_->currentLabel()->text());
}

// At the branch's end, the collapse, the words never give a total past it (94.0272 mA was
// "at 94.03 mA", a state r2mel-cli refuses as past the collapse).
void ArrayWindowTest::sliderNeverPassesTheCollapse() {
    QVERIFY(analyseAndWait());
    QSlider* slider = window_->currentSlider();
    QCOMPARE(slider->value(), slider->maximum());
    const QString words = window_->currentLabel()->text();
    QVERIFY(words.startsWith(QLatin1String("at ")));
    const double said = words.section(u' ', 1, 1).toDouble();
    QVERIFY2(said <= window_->report()->collapse.mA, qPrintable(words));
    QVERIFY2(said > 0.999 * window_->report()->collapse.mA, qPrintable(words));
}

// One cell has no collapse to draw the branch up to: the pictures ask for a target in
// r2mel-cli's words, and what needs the branch is not offered; the report is all there.
void ArrayWindowTest::noBranchWithoutALimitOrATarget() {
    set(QStringLiteral("array"), {QStringLiteral("1"), QStringLiteral("1")});
    QVERIFY(analyseAndWait());
    const Ran ran = RunCli(QStringLiteral("--array 1x1 --states 60"));
    QCOMPARE(ran.status, 1);
    QString why = QString::fromUtf8(ran.err).trimmed();
    why.remove(QStringLiteral("r2mel-cli: "));
    why.replace(QStringLiteral("give --at"), QStringLiteral("give a target current (At)"));
    QCOMPARE(window_->map()->placeholder(), QStringLiteral("No states to draw: %1.").arg(why));
    QVERIFY(!window_->map()->hasStates());
    QVERIFY(!window_->chart());
    QVERIFY(!window_->currentSlider()->isEnabled());
    QVERIFY(!window_->exportAction(Export::kStates)->isEnabled());
    QVERIFY(!window_->exportAction(Export::kMap)->isEnabled());
    QVERIFY(window_->exportAction(Export::kJson)->isEnabled());
    QCOMPARE(window_->results()->toPlainText(),
             QString::fromUtf8(RunCli(QStringLiteral("--array 1x1")).out));
    // With a target the branch runs up to it.
    set(QStringLiteral("at"), {QStringLiteral("5")});
    QVERIFY(analyseAndWait());
    QVERIFY(window_->map()->hasStates());
    QCOMPARE(window_->pictured()->totals_mA.back(), 5.0);
}

void ArrayWindowTest::exportsEqualTheClisFiles_data() {
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("cli");
    QTest::newRow("up to the collapse") << ""
                                        << "--array 4x6";
    QTest::newRow("up to a target") << "50"
                                    << "--array 4x6 --at 50";
    QTest::newRow("a spread row past its runaway")
        << "36"
        << "--array 4x6 --at 36 --spread r2c2=0.01 --source-r 50";
}

// The netlist, the states and the JSON are r2mel-cli's for the same design, byte for byte
// (the netlist's title names the program that wrote it).
void ArrayWindowTest::exportsEqualTheClisFiles() {
    QFETCH(QString, at);
    QFETCH(QString, cli);
    if (cli.contains(QLatin1String("spread"))) {
        set(QStringLiteral("spread"), {QStringLiteral("r2c2=0.01")});
        set(QStringLiteral("source_resistance"), {QStringLiteral("50")});
    }
    set(QStringLiteral("at"), {at});
    QVERIFY(analyseAndWait());
    for (const Export what :
         {Export::kNetlist, Export::kStates, Export::kJson, Export::kMap, Export::kChart}) {
        QVERIFY(window_->exportAction(what)->isEnabled());
    }
    // The layout's Z(t) is there with a pulse alone.
    QVERIFY(!window_->exportAction(Export::kZthTable)->isEnabled());
    QVERIFY(!window_->exportAction(Export::kZthChart)->isEnabled());
    const QString netlist = dir_.filePath(QStringLiteral("window.cir"));
    const QString states = dir_.filePath(QStringLiteral("window.csv"));
    const QString json = dir_.filePath(QStringLiteral("window.json"));
    QVERIFY(window_->exportTo(Export::kNetlist, netlist));
    QVERIFY(window_->exportTo(Export::kStates, states));
    QVERIFY(window_->exportTo(Export::kJson, json));
    QVERIFY(reports_.isEmpty());

    const QString cli_netlist = dir_.filePath(QStringLiteral("cli.cir"));
    const Ran spice = RunCli(cli + QStringLiteral(" --spice '%1'").arg(cli_netlist));
    QCOMPARE(spice.status, 0);
    QByteArray expected = ReadAll(cli_netlist);
    QVERIFY(expected.startsWith("* r2mel-cli: "));
    expected.replace(0, 13, "* r2mel-array: ");
    QCOMPARE(ReadAll(netlist), expected);

    const Ran csv = RunCli(cli + QStringLiteral(" --states %1").arg(array_window::kStatePoints));
    QCOMPARE(csv.status, 0);
    QCOMPARE(ReadAll(states), csv.out);

    const Ran report = RunCli(cli + QStringLiteral(" --json"));
    QCOMPARE(report.status, 0);
    QCOMPARE(ReadAll(json), report.out);
}

// Each cell's current, as a picture, is r2mel-plot's chart of the same states.
void ArrayWindowTest::chartEqualsRMelPlots() {
    QVERIFY(analyseAndWait());
    const QString mine = dir_.filePath(QStringLiteral("mine.png"));
    const QString theirs = dir_.filePath(QStringLiteral("theirs.png"));
    QVERIFY(window_->exportTo(Export::kChart, mine));
    const Ran ran = RunShell(QStringLiteral("'%1' --array 4x6 --states %2 | '%3' -o '%4'")
                                 .arg(QStringLiteral(R2MEL_CLI))
                                 .arg(array_window::kStatePoints)
                                 .arg(QStringLiteral(R2MEL_PLOT), theirs));
    QVERIFY2(ran.status == 0, ran.err.constData());
    const QImage a(mine);
    const QImage b(theirs);
    QCOMPARE(a.size(), ArrayWindow::kPictureSize);
    QCOMPARE(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
}

// With a pulse, the thermal impedance's tab holds r2mel-plot's chart of r2mel-cli's --zth
// CSV for the design, to the pixel; without, it says what to give.
void ArrayWindowTest::zthChartEqualsRMelPlots() {
    QVERIFY(analyseAndWait());
    QVERIFY(!window_->zthChart());
    set(QStringLiteral("array"), {QStringLiteral("1"), QStringLiteral("8")});
    set(QStringLiteral("alpha"), {QStringLiteral("0")});
    set(QStringLiteral("pulse"), {QStringLiteral("10us")});
    set(QStringLiteral("duty"), {QStringLiteral("0.1")});
    QVERIFY(analyseAndWait());
    QVERIFY(window_->zthChart());
    QCOMPARE(window_->zthChart()->parentWidget(), window_->pictureTabs()->widget(1));
    const QString mine = dir_.filePath(QStringLiteral("mine.png"));
    const QString theirs = dir_.filePath(QStringLiteral("theirs.png"));
    const QString csv = dir_.filePath(QStringLiteral("zth.csv"));
    QVERIFY(window_->exportTo(Export::kZthChart, mine));
    const QString table = dir_.filePath(QStringLiteral("window-zth.csv"));
    QVERIFY(window_->exportTo(Export::kZthTable, table));
    const Ran ran = RunShell(
        QStringLiteral("'%1' --array 1x8 --alpha 0 --pulse 10us --duty 0.1 --zth '%2' >/dev/null "
                       "&& '%3' '%2' -o '%4'")
            .arg(QStringLiteral(R2MEL_CLI), csv, QStringLiteral(R2MEL_PLOT), theirs));
    QVERIFY2(ran.status == 0, ran.err.constData());
    const QImage a(mine);
    const QImage b(theirs);
    QCOMPARE(a.size(), ArrayWindow::kPictureSize);
    QCOMPARE(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(ReadAll(table), ReadAll(csv));  // the CSV --zth writes, byte for byte
    set(QStringLiteral("pulse"), {QStringLiteral("0")});
    set(QStringLiteral("duty"), {QStringLiteral("0")});
    QVERIFY(analyseAndWait());
    QVERIFY(!window_->zthChart());
    QVERIFY(!window_->exportAction(Export::kZthTable)->isEnabled());
    QVERIFY(!window_->exportTo(Export::kZthChart, mine));
}

// Without the charts' module the window still analyses, draws the map and writes the
// files that need no chart, and says in each chart's place, and for each picture not
// written, why.
void ArrayWindowTest::chartsThatCannotBeLoadedAreSaid() {
    const QString missing = QStringLiteral("r2mel-array-charts.so: cannot open shared object file");
    window_->setChartLoader([&](QString* why) -> const array_window::ChartParts* {
        if (why) *why = missing;
        return nullptr;
    });
    set(QStringLiteral("array"), {QStringLiteral("1"), QStringLiteral("8")});
    set(QStringLiteral("pulse"), {QStringLiteral("10us")});
    set(QStringLiteral("duty"), {QStringLiteral("0.1")});
    QVERIFY(analyseAndWait());
    QVERIFY(window_->report());
    QVERIFY(!window_->chart());
    QVERIFY(!window_->zthChart());
    QVERIFY(window_->map()->hasStates());
    const QString said = QStringLiteral("The charts of R2MEL could not be loaded: ") + missing;
    int placeholders = 0;
    for (const QLabel* label : window_->findChildren<QLabel*>()) {
        if (label->text() == said && !label->isHidden()) ++placeholders;
    }
    QCOMPARE(placeholders, 2);  // the currents chart's and, on its tab, Z_th's
    window_->currentSlider()->setValue(0);
    QCOMPARE(window_->map()->row(), std::size_t{0});
    for (const Export what : {Export::kChart, Export::kMap}) {
        reports_.clear();
        const QString path = dir_.filePath(QStringLiteral("picture.png"));
        QVERIFY(!window_->exportTo(what, path));
        QCOMPARE(reports_, QStringList{QStringLiteral("picture.png was not written. ") + said});
        QVERIFY(!QFile::exists(path));
    }
    QVERIFY(window_->exportTo(Export::kNetlist, dir_.filePath(QStringLiteral("array.cir"))));
}

void ArrayWindowTest::picturesAreWrittenAsNamed_data() {
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("starts");  // empty: a picture refused
    QTest::newRow("map as PNG") << int(Export::kMap) << "m.png" << QByteArray("\x89PNG");
    QTest::newRow("map as SVG") << int(Export::kMap) << "m.svg" << QByteArray("<?xml");
    QTest::newRow("chart as SVG") << int(Export::kChart) << "c.SVG" << QByteArray("<?xml");
    QTest::newRow("neither") << int(Export::kMap) << "m.jpg" << QByteArray();
    QTest::newRow("no such folder") << int(Export::kNetlist) << "none/x.cir" << QByteArray();
}

void ArrayWindowTest::picturesAreWrittenAsNamed() {
    QFETCH(int, what);
    QFETCH(QString, name);
    QFETCH(QByteArray, starts);
    QVERIFY(analyseAndWait());
    const QString path = dir_.filePath(name);
    QCOMPARE(window_->exportTo(Export(what), path), !starts.isEmpty());
    if (starts.isEmpty()) {
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QLatin1String("cannot write")) ||
                     reports_[0].contains(QLatin1String("must end in .svg or .png")),
                 qPrintable(reports_[0]));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(ReadAll(path).startsWith(starts));
    if (starts.startsWith("\x89PNG")) QCOMPARE(QImage(path).size(), ArrayWindow::kPictureSize);
}

// Each dialog starts in the folder last read from or written to, that run or a later one.
void ArrayWindowTest::dialogsRememberTheLastFolder() {
    QVERIFY(analyseAndWait());
    QTemporaryDir other;
    answers_ = {dir_.filePath(QStringLiteral("a.cir")), other.filePath(QStringLiteral("b.json"))};
    window_->exportAction(Export::kNetlist)->trigger();
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("a.cir"))));
    window_->exportAction(Export::kJson)->trigger();
    QVERIFY(QFile::exists(other.filePath(QStringLiteral("b.json"))));
    QCOMPARE(offered_.size(), 2);
    QCOMPARE(offered_[1], dir_.path() + QStringLiteral("/array-4x6-report.json"));
    // A new window remembers it.
    window_ = std::make_unique<ArrayWindow>();
    window_->setFileChooser(
        [this](QWidget*, const QString&, const QString& path, const QString&, bool) {
            offered_ << path;
            return QString();
        });
    window_->saveAction()->trigger();
    QCOMPARE(offered_.last(), other.path() + QStringLiteral("/array.json"));
}

void ArrayWindowTest::aNameWithoutExtensionGetsTheFilters_data() {
    QTest::addColumn<int>("what");  // an export, or -1 for the design
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("a design") << -1 << "mine"
                              << "mine.json";
    QTest::newRow("a design named in full") << -1 << "full.json"
                                            << "full.json";
    QTest::newRow("the netlist") << int(Export::kNetlist) << "net"
                                 << "net.cir";
    QTest::newRow("the states") << int(Export::kStates) << "states"
                                << "states.csv";
    QTest::newRow("the map") << int(Export::kMap) << "map"
                             << "map.png";
    QTest::newRow("the map as SVG") << int(Export::kMap) << "drawn.svg"
                                    << "drawn.svg";
}

// The desktop's own dialog, where a name is typed without its extension: the file is
// written with the filter's (a design saved as "mine" was then left out by Open's filter,
// and a picture refused for its name).
void ArrayWindowTest::aNameWithoutExtensionGetsTheFilters() {
    QFETCH(int, what);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    window_ = std::make_unique<ArrayWindow>();  // with the desktop's dialogs
    window_->setErrorReporter([this](QWidget*, const QString& report) { reports_ << report; });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(analyseAndWait());
    QTimer answer;
    bool answered = false;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        answered = true;
        // Typed, as a user does, over the name the dialog offers.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(dir_.filePath(typed));
        QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
    });
    answer.start(20);
    if (what < 0) {
        window_->saveAction()->trigger();
    } else {
        window_->exportAction(static_cast<Export>(what))->trigger();
    }
    answer.stop();
    QVERIFY(answered);
    QVERIFY(reports_.isEmpty());
    QVERIFY2(QFile::exists(dir_.filePath(written)), qPrintable(written));
    if (written != typed) QVERIFY(!QFile::exists(dir_.filePath(typed)));
    QFile::remove(dir_.filePath(written));
}

// A design is saved as the texts the fields hold, keyed by the table's fields, and reads
// back as the same texts, a text no input takes included.
void ArrayWindowTest::designRoundTrip() {
    calc::array::ArrayTexts texts;
    texts[ArrayInput::kShape] = "3x5";
    texts[ArrayInput::kPitch] = "25x";
    texts[ArrayInput::kEmitter] = "2.5x18";
    texts[ArrayInput::kSpread] = "r1c1=0.01,r3c5=-0.002";
    texts[ArrayInput::kVce] = " 4.20 ";
    texts[ArrayInput::kBeta] = "7e1";
    texts[ArrayInput::kRb] = "\"quoted\" \u00B5 \u202Eabc";
    texts[ArrayInput::kAt] = "12.5";
    window_->form()->setTexts(texts);
    const QString path = dir_.filePath(QStringLiteral("design.json"));
    answers_ = {path};
    window_->saveAction()->trigger();
    QVERIFY(reports_.isEmpty());
    QCOMPARE(window_->windowTitle(), QStringLiteral("design.json[*] \u2014 R2MEL array"));

    const QJsonDocument file = QJsonDocument::fromJson(ReadAll(path));
    QVERIFY(file.isObject());
    QStringList keys;
    for (ArrayInput input : calc::array::kArrayInputs) {
        keys << QString::fromLatin1(calc::array::Info(input).field.data(),
                                    qsizetype(calc::array::Info(input).field.size()));
    }
    QCOMPARE(file.object().keys().size(), keys.size());
    for (const QString& key : keys) QVERIFY2(file.object()[key].isString(), qPrintable(key));
    QCOMPARE(file.object()[QStringLiteral("pitch")].toString(), QStringLiteral("25x"));

    ArrayWindow other;
    answers_ = {path};
    other.setFileChooser([this](QWidget*, const QString&, const QString&, const QString&, bool) {
        const QString answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
    other.openAction()->trigger();
    const calc::array::ArrayTexts read = other.form()->texts();
    for (ArrayInput input : calc::array::kArrayInputs) {
        QCOMPARE(QString::fromStdString(read[input]), QString::fromStdString(texts[input]));
    }
    QCOMPARE(other.form()->fields(ArrayInput::kPitch)[1]->text(), QString());
}

void ArrayWindowTest::designFileLeftOutInputsTakeTheirDefaults() {
    const auto read = array_window::ReadDesignFile(R"({"array": "2x3", "Vce": "5"})");
    QVERIFY(read);
    calc::array::ArrayTexts defaults;
    for (ArrayInput input : calc::array::kArrayInputs) {
        const std::string expected = input == ArrayInput::kShape ? "2x3"
                                     : input == ArrayInput::kVce ? "5"
                                                                 : defaults[input];
        QCOMPARE(QString::fromStdString((*read)[input]), QString::fromStdString(expected));
    }
}

void ArrayWindowTest::badDesignFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("content");  // null: no such file
    QTest::addColumn<QString>("says");
    QTest::newRow("not JSON") << QByteArray("{\"array\": ") << "is no design: it is not JSON";
    QTest::newRow("not an object") << QByteArray("[\"4x6\"]") << "it is not a JSON object";
    QTest::newRow("an input this version lacks")
        << QByteArray(R"({"array": "4x6", "junction_material": "GaAs"})")
        << R"(it names "junction_material", which is no input of an array)";
    QTest::newRow("a number, not a text")
        << QByteArray(R"({"Vce": 4.2})") << R"(its "Vce" is 4.2, not a text)";
    QTest::newRow("no such file") << QByteArray() << "cannot read";
}

// A file that is no design is refused with why, and the fields stay as they were.
void ArrayWindowTest::badDesignFilesAreRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = dir_.filePath(QStringLiteral("bad.json"));
    QFile::remove(path);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    set(QStringLiteral("Vce"), {QStringLiteral("6")});
    QVERIFY(!window_->openDesign(path));
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(says), qPrintable(reports_[0]));
    QCOMPARE(field("Vce")->text(), QStringLiteral("6"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("R2MEL array[*]"));
}

// Tab goes through the fields as they read, a pair left to right, then the buttons, the
// report, the pictures' tabs, the chart and the slider.
void ArrayWindowTest::tabFollowsTheReadingOrder() {
    QVERIFY(analyseAndWait());
    std::vector<QWidget*> expected(window_->form()->readingOrder().begin(),
                                   window_->form()->readingOrder().end());
    // Reading order: the groups top to bottom, each field to the right of the one before or
    // below it.
    for (std::size_t i = 1; i < expected.size(); ++i) {
        const QPoint a = expected[i - 1]->mapTo(window_.get(), QPoint(0, 0));
        const QPoint b = expected[i]->mapTo(window_.get(), QPoint(0, 0));
        QVERIFY(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x()));
    }
    expected.push_back(window_->analyseButton());  // Cancel is disabled: passed over
    expected.push_back(window_->results());
    expected.push_back(window_->pictureTabs()->findChild<QTabBar*>());
    expected.push_back(window_->chart());
    expected.push_back(window_->currentSlider());
    expected.push_back(expected.front());
    expected.front()->setFocus();
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == expected[i],
                 qPrintable(QStringLiteral("step %1: %2")
                                .arg(i)
                                .arg(QApplication::focusWidget()->accessibleName())));
    }
}

// A screen reader finds each field in its group.
void ArrayWindowTest::groupsAreGrouped() {
    const auto group_of = [](QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget)->parent();
        return iface && iface->role() == QAccessible::Grouping ? iface->text(QAccessible::Name)
                                                               : QString();
    };
    QCOMPARE(group_of(field("pitch", 1)), QStringLiteral("Array"));
    QCOMPARE(group_of(field("spread")), QStringLiteral("Array"));
    QCOMPARE(group_of(field("tj_max")), QStringLiteral("Array"));
    QCOMPARE(group_of(field("beta")), QStringLiteral("Transistor"));
    QCOMPARE(group_of(field("at")), QStringLiteral("Target"));
    QCOMPARE(group_of(window_->results()), QStringLiteral("Results"));
    QCOMPARE(group_of(window_->currentSlider()), QStringLiteral("Pictures"));
}

// An analysis's results reach a screen reader as one change of the report's text (the
// text control tells assistive technology of each change of its document), not a line at a
// time, and a second analysis replaces them as one change again.
void ArrayWindowTest::resultsAreAnnouncedOnce() {
    for (const char* at : {"", "50"}) {
        set(QStringLiteral("at"), {QString::fromLatin1(at)});
        QSignalSpy changes(window_->results()->document(), &QTextDocument::contentsChange);
        QVERIFY(analyseAndWait());
        QCOMPARE(changes.count(), 1);
        const QList<QVariant> change = changes.front();
        QCOMPARE(change[0].toInt(), 0);  // from the start
        QCOMPARE(change[2].toInt(), window_->results()->document()->characterCount() - 1);
    }
}

void ArrayWindowTest::darkPaletteKeepsErrorsReadable() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);
    set(QStringLiteral("pitch"), {QStringLiteral("0"), QStringLiteral("40")});
    window_->analyse();
    QLabel* error = window_->form()->errorLabel(ArrayInput::kPitch);
    const double on_dark = ui::ContrastRatio(error->palette().color(QPalette::WindowText),
                                             error->palette().color(QPalette::Window));
    QApplication::setPalette(before);
    QVERIFY2(on_dark >= 4.5, qPrintable(QString::number(on_dark)));
    const double on_light = ui::ContrastRatio(error->palette().color(QPalette::WindowText),
                                              error->palette().color(QPalette::Window));
    QVERIFY2(on_light >= 4.5, qPrintable(QString::number(on_light)));
}

// The chart's title wraps to the chart's width, as often as the window is resized; it was
// escaped anew at each fit and showed its own markup once the window had been narrowed twice.
void ArrayWindowTest::chartTitleSurvivesResizing() {
    QVERIFY(analyseAndWait());
    // The title as the chart is built, before any fitting.
    QTextDocument built;
    built.setHtml(plot::BuildCurrentsChart(*window_->pictured())->title());
    const QString title = built.toPlainText();
    QVERIFY(title.startsWith(QStringLiteral("Each cell's current, 4 \u00D7 6 array")));
    const QSize wide = window_->size();
    for (int width : {window_->minimumWidth(), wide.width(), window_->minimumWidth()}) {
        window_->resize(width, wide.height());
        QTest::qWait(20);
        QTextDocument shown;
        shown.setHtml(qobject_cast<QChartView*>(window_->chart())->chart()->title());
        QCOMPARE(shown.toPlainText().simplified(), title);
    }
}

void ArrayWindowTest::darkPaletteReadsOnThePixels_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<double>("least");  // text 4.5:1, a field's hint 3:1
    QTest::newRow("a group's title") << "group" << 4.5;
    QTest::newRow("a label") << "label" << 4.5;
    QTest::newRow("a unit") << "unit" << 4.5;
    QTest::newRow("a field's text") << "field" << 4.5;
    QTest::newRow("a field's hint") << "hint" << 3.0;
    QTest::newRow("an error") << "error" << 4.5;
    QTest::newRow("the status") << "status" << 4.5;
    QTest::newRow("the results") << "results" << 4.5;
    QTest::newRow("the words below the pictures") << "words" << 4.5;
}

// On a dark desktop (Adwaita-Dark's colours) each text, as drawn, stands out from what is
// behind it: the most common colour of its picture, its background, against the colour
// farthest from it, the strokes' core.
void ArrayWindowTest::darkPaletteReadsOnThePixels() {
    QFETCH(QString, what);
    QFETCH(double, least);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    set(QStringLiteral("at"), {QStringLiteral("50")});
    QVERIFY(analyseAndWait());
    set(QStringLiteral("pitch"), {QStringLiteral("0"), QStringLiteral("40")});
    window_->analyse();  // an error beside the pitch
    QTest::qWait(20);
    const std::map<QString, QWidget*> widgets{
        {QStringLiteral("group"), window_->form()->label(ArrayInput::kPitch)->parentWidget()},
        {QStringLiteral("label"), window_->form()->label(ArrayInput::kPitch)},
        {QStringLiteral("unit"), window_->form()->unit(ArrayInput::kPitch)},
        {QStringLiteral("field"), field("Vce")},
        {QStringLiteral("hint"), field("tj_max")},
        {QStringLiteral("error"), window_->form()->errorLabel(ArrayInput::kPitch)},
        {QStringLiteral("status"), window_->status()},
        {QStringLiteral("results"), window_->results()->viewport()},
        {QStringLiteral("words"), window_->currentLabel()},
    };
    QWidget* widget = widgets.at(what);
    QImage image = widget->grab().toImage();
    if (what == QLatin1String("group")) {  // its title, above the rule
        auto* group = qobject_cast<array_window::Group*>(widget);
        QVERIFY(group);
        image = group->title()->grab().toImage();
    }
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    QVERIFY(counts.size() > 1);  // something is drawn
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    double most = 0;
    for (const auto& [rgb, count] : counts) {
        most = std::max(most, ui::ContrastRatio(QColor(rgb), background));
    }
    QVERIFY2(most >= least,
             qPrintable(QStringLiteral("%1:1 on %2").arg(most, 0, 'f', 2).arg(background.name())));
}

// Each cell is drawn at its pitch, its emitters at their size: here cells three times as
// wide as they are tall, each with two stripes a tenth of the pitch wide and half its height
// long, at a quarter and three quarters of it.
void ArrayWindowTest::mapIsDrawnToScale() {
    plot::ArrayStates states;
    states.rows = 2;
    states.columns = 1;
    states.totals_mA = {10};
    states.currents_mA = {{5, 5}};
    states.rises_K = {{10, 30}};  // the second cell the scale's darkest
    const plot::MapGeometry geometry{60, 20, 6, 10, 2};
    QImage image(900, 560, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        plot::PaintMap(painter, image.rect(), states, 0, geometry);
    }
    // The darkest colour's pixels left of the scale bar: the second cell's fill.
    const QColor darkest(0x66, 0x25, 0x06);
    QRect fill;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() * 4 / 5; ++x) {
            if (image.pixelColor(x, y) == darkest) fill |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!fill.isEmpty());
    const double ratio = fill.width() / double(fill.height());
    QVERIFY2(std::abs(ratio - 3) < 0.05, qPrintable(QString::number(ratio)));
    const double um = fill.width() / 60.0;  // pixels to the micrometre
    // Across its middle: two runs that are not the fill, the stripes.
    const int y = fill.center().y();
    std::vector<std::pair<int, int>> runs;  // first and last x
    for (int x = fill.left(); x <= fill.right(); ++x) {
        if (image.pixelColor(x, y) == darkest) continue;
        if (!runs.empty() && runs.back().second == x - 1) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    QCOMPARE(runs.size(), std::size_t{2});
    for (std::size_t i = 0; i < 2; ++i) {
        const double width = runs[i].second - runs[i].first + 1;
        const double centre = (runs[i].first + runs[i].second) / 2.0 - fill.left();
        QVERIFY2(std::abs(width - 6 * um) <= 4, qPrintable(QString::number(width)));
        QVERIFY2(std::abs(centre - (15 + 30 * double(i)) * um) <= 2,
                 qPrintable(QString::number(centre)));
    }
    // Along the first stripe's middle: its length.
    const int x = (runs[0].first + runs[0].second) / 2;
    int top = y;
    int bottom = y;
    while (image.pixelColor(x, top - 1) != darkest) --top;
    while (image.pixelColor(x, bottom + 1) != darkest) ++bottom;
    // (Each antialiased outline adds a pixel or two.)
    QVERIFY2(std::abs(bottom - top + 1 - 10 * um) <= 4, qPrintable(QString::number(bottom - top)));
}

// The window asks for no more height than its least: the inputs scroll, while every wrapped
// line of the words below the pictures stays in view. It asked for the height the inputs
// would like, which at twice the scale put its bottom off a 1080-line screen.
void ArrayWindowTest::inputsScrollRatherThanTheWindowGrow() {
    set(QStringLiteral("at"), {QStringLiteral("50")});
    QVERIFY(analyseAndWait());
    const int inputs = window_->form()->sizeHint().height();
    QVERIFY2(window_->minimumHeight() < inputs,
             qPrintable(
                 QStringLiteral("%1 for inputs of %2").arg(window_->minimumHeight()).arg(inputs)));
    for (int width : {window_->minimumWidth(), window_->minimumWidth() + 300}) {
        window_->resize(width, 0);  // as short as it may be
        QTest::qWait(20);
        // A 1080-line screen at twice the scale has 540 lines, less its panel and the
        // window's title bar.
        QVERIFY2(window_->height() <= 480, qPrintable(QString::number(window_->height())));
        QLabel* words = window_->currentLabel();
        QVERIFY2(words->height() >= words->heightForWidth(words->width()),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(words->height())
                                .arg(words->heightForWidth(words->width()))));
        QVERIFY(window_->analyseButton()->isVisible());
    }
}

// At twice the scale every control is at least as large as its content needs.
void ArrayWindowTest::nothingClippedAtTwiceTheScale() {
    if (window_->devicePixelRatioF() <= 1.0)
        QSKIP("runs at QT_SCALE_FACTOR=2 (ArrayWindowHighDpi)");
    QVERIFY(analyseAndWait());
    set(QStringLiteral("pitch"), {QStringLiteral("0"), QStringLiteral("40")});
    window_->analyse();
    QTest::qWait(100);  // the layouts take the error's lines
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        // The controls: a container's size is its layout's, what it holds scrolls.
        // (A choice's text is its box's to place, the box checked as a control.)
        if (!widget->isVisible() || qobject_cast<QComboBox*>(widget->parentWidget()) ||
            !(qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget) ||
              qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
              qobject_cast<QSlider*>(widget) || qobject_cast<QProgressBar*>(widget))) {
            continue;
        }
        // A wrapping text needs the height of its lines at the width it has.
        QSize needed = widget->minimumSizeHint();
        if (widget->hasHeightForWidth()) needed.setHeight(widget->heightForWidth(widget->width()));
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 %2: %3x%4 < %5x%6")
                                .arg(QString::fromLatin1(widget->metaObject()->className()),
                                     widget->accessibleName())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap()) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        // What scrolls scrolls only up and down: nothing is cut at the side.
        if (window_->form()->isAncestorOf(widget)) {
            QWidget* viewport = window_->form()->parentWidget()->parentWidget();
            const int right = widget->mapTo(viewport, QPoint(widget->width(), 0)).x();
            QVERIFY2(right <= viewport->width(), qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                                                .arg(widget->accessibleName())
                                                                .arg(right)
                                                                .arg(viewport->width())));
        }
    }
}

// The arrow a menu bar shows when its menus do not fit, drawn only when it shows, is the
// application's style's own, and that style is the one the application had.
void ArrayWindowTest::menuBarsArrowIsTheStyles() {
    const auto* proxy = dynamic_cast<const QProxyStyle*>(QApplication::style());
    QVERIFY(proxy);
    QCOMPARE(proxy->baseStyle()->name(), style_);
    // A bar too narrow for its menus, made once the window has put its style in place.
    QMenuBar bar;
    for (int i = 0; i < 8; ++i) bar.addMenu(QStringLiteral("Menu %1").arg(i));
    bar.resize(120, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto* arrow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(arrow);
    QTRY_VERIFY(arrow->isVisible());
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style_));
    QVERIFY(plain);
    const QImage expected =
        plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &bar)
            .pixmap(16, 16)
            .toImage();
    QVERIFY(!expected.isNull());
    QCOMPARE(arrow->icon().pixmap(16, 16).toImage(), expected);
    // The window's own, hidden, the same when asked for.
    auto* own =
        window_->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(own);
    QCOMPARE(own->icon().pixmap(16, 16).toImage(), expected);
}

// A choice box left as it was is no edit (leaving it picks the item its text names, as if
// the user had), nor is a text typed back to what was analysed; a file written after an
// edit says it holds the design analysed.
void ArrayWindowTest::editsAreToldFromTheReportShown() {
    QVERIFY(analyseAndWait());
    const QString analysed = window_->status()->text();
    QCOMPARE(analysed, QStringLiteral("Analysed the 4 \u00D7 6 array."));
    auto* material = qobject_cast<QComboBox*>(Keyboard(field("substrate_material")));
    QVERIFY(material);
    material->setFocus();
    emit material->activated(material->findText(QStringLiteral("gaas")));
    QTest::keyClick(material, Qt::Key_Tab);
    QCOMPARE(window_->status()->text(), analysed);
    ui::InputBox* rows = field("array", 0);
    rows->setFocus();
    rows->selectAll();
    QTest::keyClicks(rows, QStringLiteral("4"));  // the same text, typed again
    QCOMPARE(window_->status()->text(), analysed);
    QTest::keyClick(rows, Qt::Key_Backspace);
    QTest::keyClicks(rows, QStringLiteral("2"));
    QVERIFY(window_->status()->text().startsWith(QStringLiteral("The inputs have changed")));
    const QString path = dir_.filePath(QStringLiteral("stale.cir"));
    QVERIFY(window_->exportTo(Export::kNetlist, path));
    QCOMPARE(window_->status()->text(),
             QStringLiteral("Wrote stale.cir, of the design analysed: the inputs have changed "
                            "since (Analyse to see them)."));
    QVERIFY(ReadAll(path).contains("4 x 6"));
}

// Closing the window, or opening another design, over one changed since it was opened or
// saved asks first: kept, the window stays; saved, it is written; given up, it goes.
void ArrayWindowTest::aChangedDesignIsNotLostUnasked() {
    QVERIFY(!window_->isWindowModified());
    QVERIFY(window_->close());
    QCOMPARE(asked_, 0);
    window_->show();
    set(QStringLiteral("Vce"), {QStringLiteral("5")});
    QTest::keyClicks(field("Vce"), QStringLiteral("0"));  // typed: "50"
    QVERIFY(window_->isWindowModified());
    unsaved_answer_ = ArrayWindow::Unsaved::kKeep;
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    window_->openAction()->trigger();
    QCOMPARE(asked_, 2);
    QVERIFY(offered_.isEmpty());  // kept: no file was offered to open
    const QString path = dir_.filePath(QStringLiteral("kept.json"));
    answers_ = {path};
    unsaved_answer_ = ArrayWindow::Unsaved::kSave;
    QVERIFY(window_->close());
    QCOMPARE(asked_, 3);
    QVERIFY(ReadAll(path).contains("\"50\""));
    QVERIFY(!window_->isWindowModified());
    window_->show();
    QTest::keyClicks(field("Vce"), QStringLiteral("1"));
    unsaved_answer_ = ArrayWindow::Unsaved::kDiscard;
    QVERIFY(window_->close());
    QCOMPARE(asked_, 4);
}

// The least window, inputs, report and both pictures, is no wider than an 800 x 600 screen,
// before and after an analysis.
void ArrayWindowTest::fitsAnEightHundredPixelScreen() {
    for (int analysed = 0; analysed < 2; ++analysed) {
        if (analysed) QVERIFY(analyseAndWait());
        const int least = std::max(window_->minimumWidth(), window_->minimumSizeHint().width());
        QVERIFY2(least <= 800, qPrintable(QString::number(least)));
    }
}

void ArrayWindowTest::desktopNameMatchesTheEntry() {
    QFile entry(QStringLiteral(R2MEL_SOURCE_DIR "/packaging/org.r2mel.R2MEL.Array.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QVERIFY(text.contains(QLatin1String("\nExec=r2mel-array")));
    QVERIFY(text.contains(QLatin1String("\nIcon=r2mel-array\n")));
    QCOMPARE(QString::fromLatin1(ArrayWindow::kDesktopFileName),
             QStringLiteral("org.r2mel.R2MEL.Array"));
    QFile metainfo(
        QStringLiteral(R2MEL_SOURCE_DIR "/packaging/org.r2mel.R2MEL.Array.metainfo.xml.in"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(metainfo.readAll().contains(
        "<launchable type=\"desktop-id\">org.r2mel.R2MEL.Array.desktop</launchable>"));
}

// The man page lists the window's inputs by the labels it shows (a row added to the table is
// a label to add there).
void ArrayWindowTest::manPageNamesEveryInput() {
    QFile page(QStringLiteral(R2MEL_SOURCE_DIR "/packaging/r2mel-array.1"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    for (ArrayInput input : calc::array::kArrayInputs) {
        // groff writes the Greek letter by its name.
        const QString label =
            array_window::LabelOf(input).replace(QStringLiteral("\u03B2"), QStringLiteral("\\(*b"));
        const QRegularExpression word(QStringLiteral("(^|[ \"])") +
                                          QRegularExpression::escape(label) +
                                          QStringLiteral("([ \",]|$)"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(word), qPrintable(label));
    }
}

QTEST_MAIN(ArrayWindowTest)
#include "array_window_test.moc"
