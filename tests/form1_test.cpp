// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

// Drives the calculator window through Qt Test, from its geometry, fonts and colours to focus
// order, calculation, error reports, pasting and accessibility. Qt runs the private slots as
// tests, calls init before and cleanup after each, and feeds a slot with rows from the slot of the
// same name ending in _data. Each test gets a new, active window whose reporter collects reports
// in a list, so that no modal box blocks; tests of the real box install showErrorMessage instead.
// The application, its palette and the clipboard outlive the window, so tests that change the
// palette or layout direction restore them.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void iconsAreDrawnAtEachSize_data();
    void iconsAreDrawnAtEachSize();
    void controlTable_data();
    void controlTable();
    void colours();
    void labelsWrap();

    void focusStartsInCellSize();
    void tabFollowsTabIndex();
    void tabLandsOnTheCheckedOption();
    void optionsAreExclusive();

    void calculate_data();
    void calculate();
    void changingVoltageBackIsSafeAgain();
    void onlyAClickCalculates();
    void enterAndEscapeDoNotCalculate();
    void errorIsReportedAndWindowStaysUsable_data();
    void errorIsReportedAndWindowStaysUsable();
    void boxesHaveNoLengthLimit();
    void errorMessageBoxShowsThePlainReport();

    void keyboardReturnsAfterTheReport();
    void pasteMakesOneLine_data();
    void pasteMakesOneLine();
    void reportIsolatesAndEscapesTheText_data();
    void reportIsolatesAndEscapesTheText();
    void enterPressesTheFocusedButtonOnce_data();
    void enterPressesTheFocusedButtonOnce();
    void reportCanBeCopied();
    void accessibleTextAnswersEveryBoundary_data();
    void accessibleTextAnswersEveryBoundary();
    void accessibleNamesAndRelations_data();
    void accessibleNamesAndRelations();

    void coloursReadOnEveryPalette_data();
    void coloursReadOnEveryPalette();
    void staysLeftToRight();
    void neverFullScreen();
    void optionsAreOneGroupInAFrame();
    void longPasteIsRefused_data();
    void longPasteIsRefused();
    void desktopNamesMatchTheEntry();
    void controlsFitTheirContent();

private:
    // An index of -1 stands for a control outside a control array. A wrong name or type ends the
    // whole run through qFatal, because QVERIFY contains a plain return and cannot be used in a
    // function that returns a value; callers may therefore use the pointer unchecked.
    template <typename T = QWidget>
    T* find(const char* name, int index = -1) const {
        auto* widget = qobject_cast<T*>(form_->control(QString::fromUtf8(name), index));
        if (!widget) qFatal("no control %s(%d) of the expected kind", name, index);
        return widget;
    }
    QLineEdit* box(const char* name) const { return find<QLineEdit>(name); }
    // Sends a real press and release, so focus moves as it does for a user. With the real message
    // box installed, the call does not return until that box is closed.
    void click() { QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton); }

    std::unique_ptr<ui::Form1> form_;
    QStringList reports_;
};

void Form1Test::init() {
    form_ = std::make_unique<ui::Form1>();
    reports_.clear();
    // The lambda keeps a pointer to this test object, which outlives the window since cleanup
    // destroys the window first.
    form_->setErrorReporter([this](QWidget*, const QString& report) { reports_ << report; });
    form_->show();
    // Key and focus tests need an active window, because QApplication::focusWidget() is null
    // without one. If this fails, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// Also runs after a failed test, so a window left in an odd state does not reach the next one.
void Form1Test::cleanup() { form_.reset(); }

void Form1Test::window() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("R2MEL"));
    QCOMPARE(form_->size(), QSize(408, 263));
    // Equal minimum and maximum sizes are what make the window fixed in size.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(!form_->windowIcon().isNull());
    // The window's own drawing and the sizes the package installs.
    const QList<QSize> sizes = form_->windowIcon().availableSizes();
    for (int side : {32, 48, 64, 128})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    // The window's own icon: 32 x 32 and 16 colours, transparency one of them.
    const QImage own(QStringLiteral(":/r2mel.xpm"));
    QCOMPARE(own.size(), QSize(32, 32));
    // pixel() returns alpha along with the colour, so transparent pixels count as an entry of
    // their own in the set.
    QSet<QRgb> colours;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) colours.insert(own.pixel(x, y));
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
}

void Form1Test::iconsAreDrawnAtEachSize_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("side");
    // Two programs at four sizes make eight rows, with tags such as "r2mel-32.png".
    // R2MEL_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to
    // the path at compile time.
    for (const char* program : {"r2mel", "r2mel-array"}) {
        for (int side : {32, 48, 64, 128}) {
            const QString name = QStringLiteral("%1-%2.png").arg(QLatin1String(program)).arg(side);
            QTest::newRow(qPrintable(name))
                << QStringLiteral(R2MEL_SOURCE_DIR "/packaging/icons/") + name << side;
        }
    }
}

// Each size the package installs is rendered from the vector drawing: edges antialiased and
// colours blended, where the old ones were the 32 x 32 drawing's six colours in blocks.
void Form1Test::iconsAreDrawnAtEachSize() {
    QFETCH(QString, file);
    QFETCH(int, side);
    const QImage image(file);
    QVERIFY2(!image.isNull(), qPrintable(file));
    QCOMPARE(image.size(), QSize(side, side));
    QSet<QRgb> colours;
    int partly_transparent = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            // Fully clear and fully opaque pixels are left out, so the count covers blended edge
            // pixels. An icon scaled up in hard blocks would have none of them.
            if (qAlpha(pixel) > 0 && qAlpha(pixel) < 255) ++partly_transparent;
        }
    }
    QVERIFY2(colours.size() > 16, qPrintable(QString::number(colours.size())));
    // The disc's rim, all round.
    QVERIFY2(partly_transparent >= side, qPrintable(QString::number(partly_transparent)));
}

void Form1Test::controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");  // left, top, width, height
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("centred");

    // Builds the row tag from name and index, so members of a control array stay apart:
    // "Label8(0)" and "Label8(2)", but plain "Label10" for index -1.
    const auto row = [](const char* name, int index, const char* kind, const QString& text,
                        QRect twips, double points, bool bold, bool italic, bool centred) {
        const QString tag =
            index < 0 ? QString::fromUtf8(name) : QStringLiteral("%1(%2)").arg(name).arg(index);
        QTest::newRow(qPrintable(tag))
            << QString::fromUtf8(name) << index << QString::fromUtf8(kind) << text << twips
            << points << bold << italic << centred;
    };
    const char* label = "QLabel";
    const char* box = "QLineEdit";
    const char* option = "QRadioButton";
    // clang-format off
    row("Label10", -1, label, "HBT TOLVERN CALCULATOR", {840, 240, 4332, 372}, 14.25, true, true, true);
    row("Label1", -1, label, "Cell Size", {120, 960, 732, 492}, 9.75, true, false, true);
    row("cell_txt", -1, box, "270", {840, 960, 1095, 405}, 12, true, false, true);
    row("Label2", -1, label, "(um^2)", {2040, 1080, 732, 252}, 9.75, true, false, false);
    row("Label5", -1, label, "Vce max", {2880, 840, 732, 612}, 12, true, false, true);
    // This box is 420 twips high where the other boxes have 405, which makes 28 pixels instead of
    // 27.
    row("Vce_txt", -1, box, "4.2", {3720, 960, 1095, 420}, 12, true, false, true);
    row("Label6", -1, label, "(V)", {4920, 960, 492, 372}, 9.75, true, false, true);
    row("N", -1, label, "N", {240, 1560, 492, 372}, 12, true, false, true);
    row("N_txt", -1, box, "24", {840, 1560, 1095, 405}, 12, true, false, true);
    row("Label3", 0, label, "(cells)", {2040, 1680, 732, 252}, 9.75, true, false, false);
    row("Label7", -1, label, "Rb", {3000, 1560, 612, 372}, 12, true, false, true);
    row("Rb_txt", -1, box, "180", {3720, 1560, 1095, 405}, 12, true, false, true);
    row("Label8", 0, label, QStringLiteral("\u03A9"), {4920, 1560, 492, 372}, 12, true, false, true);
    row("Label13", 0, label, "* cell", {5400, 1560, 612, 372}, 12, true, false, false);
    row("Label4", -1, label, QStringLiteral("\u03B2"), {240, 2160, 492, 372}, 12, true, false, true);
    row("beta_txt", -1, box, "70", {840, 2160, 1095, 405}, 12, true, false, true);
    row("Label9", -1, label, "Re", {3000, 2160, 612, 372}, 12, true, false, true);
    row("Re_txt", -1, box, "0.2", {3720, 2160, 1095, 405}, 12, true, false, true);
    // The table has indexes 0 and 2 for this name but no 1, so an index is a fixed identity and
    // not a position in a list.
    row("Label8", 2, label, QStringLiteral("\u03A9"), {4920, 2280, 492, 372}, 12, true, false, true);
    row("Label13", 1, label, "* cell", {5400, 2280, 612, 372}, 12, true, false, false);
    row("Option1", -1, option, "SVIA", {720, 2880, 1215, 195}, 12, true, false, false);
    row("Label11", -1, label, "I max", {2880, 2880, 735, 375}, 12, true, false, true);
    // The two dashes stay until a calculation succeeds; other tests look for them to prove that
    // nothing was calculated.
    row("Imax_txt", -1, box, "--", {3720, 2760, 1095, 405}, 12, true, false, true);
    row("Label12", -1, label, "mA", {4920, 2880, 615, 375}, 12, true, false, true);
    row("Option2", -1, option, "FlipChip", {720, 3240, 1335, 375}, 12, true, false, false);
    row("Command1", -1, "QPushButton", "Calculate", {3000, 3360, 2535, 375}, 12, true, true, true);
    row("Credit_lbl", -1, label, "rf-pa", {120, 3600, 495, 255}, 8.25, false, true, false);
    // clang-format on
}

void Form1Test::controlTable() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, centred);

    QWidget* widget = form_->control(name, index);
    QVERIFY(widget);
    // inherits() accepts subclasses too, so the form may use its own class derived from QLineEdit.
    QVERIFY2(widget->inherits(qPrintable(kind)), widget->metaObject()->className());

    QString shown;
    // Radio buttons have no alignment property, so they keep this default, which fits their
    // uncentred rows.
    Qt::Alignment alignment = Qt::AlignLeft;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown = label->text();
        alignment = label->alignment();
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        shown = edit->text();
        alignment = edit->alignment();
        // Holds for the result box as well: it can be typed in. Without a validator any text can
        // be entered, and wrong input is first noticed when the calculation converts it.
        QVERIFY(!edit->isReadOnly());
        QVERIFY(!edit->validator());
    } else {
        // The cast is unchecked; it holds because the remaining rows are push buttons and radio
        // buttons, and the class was verified above.
        shown = static_cast<QAbstractButton*>(widget)->text();
        if (kind == "QPushButton") alignment = Qt::AlignHCenter;
    }
    QCOMPARE(shown, text);
    QVERIFY2(!shown.contains('&'), "no access keys");
    QCOMPARE(alignment & Qt::AlignHorizontal_Mask, centred ? Qt::AlignHCenter : Qt::AlignLeft);

    // Fifteen twips to the pixel, to the nearest pixel.
    const auto px = [](int tw) { return qRound(tw / 15.0); };
    // A widget's own position is relative to its parent. Mapping it to the form puts controls
    // nested in a group on the same footing as the others.
    QCOMPARE(QRect(widget->mapTo(form_.get(), QPoint(0, 0)), widget->size()),
             QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));

    const QFont font = widget->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
    QCOMPARE(font.italic(), italic);
}

// Also called at the end of coloursReadOnEveryPalette, to check that the original colours return;
// it therefore expects the application's initial palette.
void Form1Test::colours() {
    QCOMPARE(find("Label10")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    const QColor credit = find("Credit_lbl")->palette().color(QPalette::WindowText);
    QCOMPARE(credit, form_->palette().color(QPalette::Disabled, QPalette::WindowText));
    // Without a visible difference between normal and dimmed text, the comparison above would
    // prove nothing.
    QVERIFY(credit != form_->palette().color(QPalette::WindowText));
}

// The first two labels are 49 pixels wide and break onto a second line; the title has to stay on
// one.
void Form1Test::labelsWrap() {
    QVERIFY(find<QLabel>("Label1")->wordWrap());
    QVERIFY(find<QLabel>("Label5")->wordWrap());
    QVERIFY(!find<QLabel>("Label10")->wordWrap());
}

void Form1Test::focusStartsInCellSize() { QCOMPARE(QApplication::focusWidget(), box("cell_txt")); }

// Tab and Backtab go to whichever widget has the focus at that moment, so each step starts where
// the last one ended.
void Form1Test::tabFollowsTabIndex() {
    // Backwards from the first box, the group is entered at the selected option.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), find("Option1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box("cell_txt"));

    // The walk starts with the focus in cell_txt, so that box comes last: nine presses close the
    // circle. The two options count as one stop, and FlipChip, being unchecked, is not visited.
    const QStringList expected{"N_txt",    "beta_txt", "Vce_txt", "Rb_txt",  "Re_txt",
                               "Imax_txt", "Command1", "Option1", "cell_txt"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), find("Option1"));
}

void Form1Test::tabLandsOnTheCheckedOption() {
    QTest::mouseClick(find("Option2"), Qt::LeftButton);
    // The button is the stop just before the option group, so one Tab enters the group.
    find("Command1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), find("Option2"));
    // Inside the group the arrow keys move the selection along with the focus, which is how an
    // unchecked option is reached from the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QVERIFY(find<QRadioButton>("Option1")->isChecked());
}

void Form1Test::optionsAreExclusive() {
    auto* svia = find<QRadioButton>("Option1");
    auto* flip = find<QRadioButton>("Option2");
    QVERIFY(svia->isChecked());
    QVERIFY(!flip->isChecked());
    QTest::mouseClick(flip, Qt::LeftButton);
    QVERIFY(flip->isChecked());
    QVERIFY(!svia->isChecked());
    QTest::mouseClick(svia, Qt::LeftButton);
    QVERIFY(svia->isChecked());
    QVERIFY(!flip->isChecked());
    QTest::mouseClick(svia, Qt::LeftButton);  // clicking the selected one keeps it
    QVERIFY(svia->isChecked());
}

void Form1Test::calculate_data() {
    QTest::addColumn<QString>("vce");
    QTest::addColumn<bool>("flipChip");
    QTest::addColumn<QString>("result");
    // The leading blanks belong to the result: one before SAFE, two before a number. The
    // comparison is exact, so trimming them fails the test.
    QTest::newRow("defaults") << "4.2" << false << " SAFE";
    QTest::newRow("Vce 5") << "5" << false << "  1428.3";
    QTest::newRow("FlipChip") << "4.2" << true << " SAFE";
}

void Form1Test::calculate() {
    QFETCH(QString, vce);
    QFETCH(bool, flipChip);
    QFETCH(QString, result);
    box("Vce_txt")->setText(vce);
    if (flipChip) QTest::mouseClick(find("Option2"), Qt::LeftButton);
    click();
    QCOMPARE(box("Imax_txt")->text(), result);
    // A calculation must leave the input as it was entered.
    QCOMPARE(box("Vce_txt")->text(), vce);
    QVERIFY(reports_.isEmpty());
}

void Form1Test::changingVoltageBackIsSafeAgain() {
    QLineEdit* vce = box("Vce_txt");
    // Typed keys replace a selection; without it the 5 would be added to the 4.2 already in the
    // box.
    vce->selectAll();
    QTest::keyClicks(vce, "5");
    click();
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("  1428.3"));
    vce->selectAll();
    QTest::keyClicks(vce, "4.2");
    click();
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral(" SAFE"));
}

void Form1Test::onlyAClickCalculates() {
    QTest::keyClicks(box("Vce_txt"), "9");
    QTest::mouseClick(find("Option2"), Qt::LeftButton);
    // The window has a fixed size, so the request cannot enlarge it; it still must not set off a
    // calculation.
    form_->resize(500, 500);
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("--"));
}

// In a dialog, Return could press a default button and Escape could close the window. Neither may
// happen here, so the dashes must remain and the window must stay visible.
void Form1Test::enterAndEscapeDoNotCalculate() {
    for (const char* name : {"cell_txt", "Vce_txt", "Imax_txt"}) {
        box(name)->setFocus();
        QTest::keyClick(box(name), Qt::Key_Return);
        QTest::keyClick(box(name), Qt::Key_Enter);
        QTest::keyClick(box(name), Qt::Key_Escape);
    }
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("--"));
    QVERIFY(form_->isVisible());
}

void Form1Test::errorIsReportedAndWindowStaysUsable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");
    // The division errors name no box, because they arise in a calculation step and not in the
    // conversion of one text. The conversion errors add the box by its label, with the held text
    // between isolation marks.
    QTest::newRow("zero cell size") << "cell_txt"
                                    << "0"
                                    << "Run-time error '11':\n\nDivision by zero";
    QTest::newRow("gain -1 without Rb") << "beta_txt"
                                        << "-1"
                                        << "Run-time error '11':\n\nDivision by zero";
    QTest::newRow("comma") << "Vce_txt"
                           << "4,2"
                           << QStringLiteral(
                                  "Run-time error '13':\n\nType mismatch\n\nBox \"Vce max\" holds "
                                  "\"\u20684,2\u2069\".");
    QTest::newRow("letters in Cell Size")
        << "cell_txt"
        << "abc"
        << QStringLiteral(
               "Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" holds "
               "\"\u2068abc\u2069\".");
    QTest::newRow("beta label") << "beta_txt"
                                << "x"
                                << QStringLiteral(
                                       "Run-time error '13':\n\nType mismatch\n\nBox "
                                       "\"\u03B2\" holds \"\u2068x\u2069\".");
}

void Form1Test::errorIsReportedAndWindowStaysUsable() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, report);
    // A known good result comes first, so that a failed click that overwrites or clears the result
    // box can be noticed.
    box("Vce_txt")->setText("5");
    click();
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("  1428.3"));

    // Read after Vce was set to 5. In the row that spoils the voltage itself this is therefore
    // "5", and the later change to 4.2 has to come after the restoring line to win.
    const QString good = box(qPrintable(name))->text();
    box(qPrintable(name))->setText(text);
    click();
    QCOMPARE(reports_, QStringList{report});
    // Writing the result is the click's last step: a failed one leaves the last result.
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("  1428.3"));
    QCOMPARE(box(qPrintable(name))->text(), text);
    QVERIFY(form_->isVisible());

    box(qPrintable(name))->setText(good);
    box("Vce_txt")->setText("4.2");
    click();
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral(" SAFE"));
    // Still the one report from the failed click: the successful click after it adds none.
    QCOMPARE(reports_.size(), 1);
}

// 100000 characters exceed the 32767 that a QLineEdit takes by default, so the form has to raise
// that limit. setText also goes past the cap that applies to pastes and drops.
void Form1Test::boxesHaveNoLengthLimit() {
    const QString pasted(100000, '9');
    box("Rb_txt")->setText(pasted);
    QCOMPARE(box("Rb_txt")->text(), pasted);
    click();
    QCOMPARE(reports_.size(), 1);
    // Just the beginning is compared, because the report quotes a shortened form of such a long
    // text.
    QVERIFY(
        reports_[0].startsWith(QStringLiteral("Run-time error '6':\n\nOverflow\n\nBox \"Rb\"")));
}

void Form1Test::errorMessageBoxShowsThePlainReport() {
    form_->setErrorReporter(&ui::Form1::showErrorMessage);
    // The tags check that input is not taken for markup: with automatic format detection the box
    // could show a bold 0 instead of the characters typed.
    box("cell_txt")->setText("<b>0</b>");
    QString title, shown;
    Qt::TextFormat format = Qt::AutoText;
    bool closed = false;
    // Has to be queued before the click, which blocks in the message box's own event loop; the
    // timer fires inside that loop. The captured locals are still alive then, as the click has not
    // returned.
    QTimer::singleShot(0, this, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a message box the lambda leaves `closed` false, so the test fails at its check
        // instead of using a null pointer.
        if (!message) return;
        title = message->windowTitle();
        shown = message->text();
        format = message->textFormat();
        message->button(QMessageBox::Ok)->click();
        closed = true;
    });
    click();
    QVERIFY(closed);
    QCOMPARE(title, QStringLiteral("R2MEL"));
    QCOMPARE(shown, QStringLiteral("Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" "
                                   "holds \"\u2068<b>0</b>\u2069\"."));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("--"));
    QVERIFY(form_->isVisible());
}

namespace {

// Closes the application's modal message box from the event loop, after `act` has done what
// it wants with it; returns what it said through `shown`.
void CloseReportSoon(QObject* context, QString* shown,
                     std::function<void(QMessageBox*)> act = nullptr) {
    // Must be called before the action that opens the box. The lambda copies `act` and the pointer
    // `shown`, so the string behind that pointer has to live until the box is closed. With
    // `context` given, the timer is dropped if that object is destroyed first.
    QTimer::singleShot(0, context, [shown, act] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!message) return;
        *shown = message->text();
        // Runs before Escape, while the box is still open and can take keys.
        if (act) act(message);
        QTest::keyClick(message, Qt::Key_Escape);
    });
}

}  // namespace

void Form1Test::keyboardReturnsAfterTheReport() {
    form_->setErrorReporter(&ui::Form1::showErrorMessage);
    box("cell_txt")->setText("0");
    QString shown;
    CloseReportSoon(this, &shown);
    click();  // the button takes the focus, as from a mouse
    QVERIFY(shown.startsWith("Run-time error '11'"));
    // The window system may hand activation back a little later, so both checks poll instead of
    // looking once.
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
    QTRY_COMPARE(QApplication::focusWidget(), find("Command1"));
    // The keyboard works on at once: Tab goes on from the button, typing reaches a box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), find("Option1"));
    // Focus set from code does not select the content as Tab would, so the typed 5 is added at the
    // end of 24 and makes 245.
    box("N_txt")->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "5");
    QCOMPARE(box("N_txt")->text(), QStringLiteral("245"));
}

// The rows fix the rule: one line break at the very end is dropped, and each other break or tab
// becomes one blank. CR LF counts as a single break, so "def\r\n123" gets one blank and not two,
// while "5\n\n" loses one break and keeps a blank for the other.
void Form1Test::pasteMakesOneLine_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    QTest::newRow("spreadsheet cell") << "5\n"
                                      << "5";
    QTest::newRow("spreadsheet cell, CR LF") << "5\r\n"
                                             << "5";
    QTest::newRow("old Mac line end") << "5\r"
                                      << "5";
    QTest::newRow("breaks inside") << "abc\ndef\r\n123"
                                   << "abc def 123";
    QTest::newRow("tab") << "1\t2"
                         << "1 2";
    QTest::newRow("only the last break dropped") << "5\n\n"
                                                 << "5 ";
    QTest::newRow("plain") << "4.2"
                           << "4.2";
}

void Form1Test::pasteMakesOneLine() {
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);
    QLineEdit* vce = box("Vce_txt");
    vce->setFocus();
    // Selects the default 4.2 so that the paste replaces it.
    vce->selectAll();
    QGuiApplication::clipboard()->setText(clipboard);
    // Uses the key sequence and not a call to paste(), so the test takes the user's route through
    // the widget's key handling.
    QTest::keyClick(vce, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(vce->text(), shown);
    // Typing is as ever.
    QTest::keyClicks(vce, "\t");
    QCOMPARE(vce->text(), shown);
}

void Form1Test::reportIsolatesAndEscapesTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202e5x") << QStringLiteral("\"\u2068\u202e5x\u2069\".");
    // QStringLiteral takes its length from the array, so the NUL at the end is part of the text
    // and must show up as \x00 in the report.
    QTest::newRow("control characters")
        << QStringLiteral("5\u001b[2J\u0000") << QStringLiteral("\"\u20685\\x1b[2J\\x00\u2069\".");
    QTest::newRow("line break set by a program")
        << QStringLiteral("a\nb") << QStringLiteral("\"\u2068a\\nb\u2069\".");
}

void Form1Test::reportIsolatesAndEscapesTheText() {
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    // setText does not go through the paste clean-up, so line breaks and control characters really
    // reach the report.
    box("Vce_txt")->setText(text);
    click();
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].endsWith(QStringLiteral("Box \"Vce max\" holds ") + quoted),
             qPrintable(reports_[0]));
    // Two blank-line gaps make four breaks: one after the heading, one before the box sentence. A
    // raw break from the input would raise the count.
    QCOMPARE(reports_[0].count('\n'), 4);  // the report's own lines only
}

void Form1Test::enterPressesTheFocusedButtonOnce_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void Form1Test::enterPressesTheFocusedButtonOnce() {
    QFETCH(int, key);
    auto* button = find<QPushButton>("Command1");
    // A default button would also react to Return pressed in a text box, which the second half of
    // this test rules out.
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
    // Counts signals, since a second press for the same key would leave the same result text and
    // go unnoticed.
    QSignalSpy clicks(button, &QPushButton::clicked);
    box("Vce_txt")->setText("5");
    button->setFocus();
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("  1428.3"));
    // In a box the same key still does nothing.
    box("Imax_txt")->setText("--");
    box("Vce_txt")->setFocus();
    // Space would simply type a blank into the box, so its row uses Return for this part.
    QTest::keyClick(box("Vce_txt"), Qt::Key(key == Qt::Key_Space ? Qt::Key_Return : key));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(box("Imax_txt")->text(), QStringLiteral("--"));
}

void Form1Test::reportCanBeCopied() {
    form_->setErrorReporter(&ui::Form1::showErrorMessage);
    box("beta_txt")->setText("7O");
    // Empties the clipboard so that text left by an earlier test cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QString shown;
    // Starts with no flags set, so the check below fails if the message box did not appear.
    Qt::TextInteractionFlags flags;
    CloseReportSoon(this, &shown, [&flags](QMessageBox* message) {
        flags = message->textInteractionFlags();
        // Ctrl+C where the box's keyboard is: on its button.
        QWidget* focus = message->focusWidget();
        // Falls back to the box itself if none of its widgets has the focus. The copy must equal
        // the message text alone, without window title or button captions.
        QTest::keyClick(focus ? focus : message, Qt::Key_C, Qt::ControlModifier);
    });
    click();
    QVERIFY(flags & Qt::TextSelectableByMouse);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
}

// The texts cover a single word, several words, several sentences, nothing at all and a leading
// blank, since each boundary type searches the text in its own way.
void Form1Test::accessibleTextAnswersEveryBoundary_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("a number") << "cell_txt"
                              << "270";
    QTest::newRow("two words") << "Vce_txt"
                               << "4 2.";
    QTest::newRow("sentences") << "Re_txt"
                               << "a. b. c";
    QTest::newRow("empty") << "N_txt"
                           << "";
    QTest::newRow("result") << "Imax_txt"
                            << " SAFE";
}

// The freeze was a boundary search at the end of the text that never returned: ask for
// every boundary at every offset, the ends and beyond included.
void Form1Test::accessibleTextAnswersEveryBoundary() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    box(qPrintable(name))->setText(text);
    // Qt creates and owns this interface; the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box(qPrintable(name)));
    QVERIFY(iface);
    QAccessibleTextInterface* textInterface = iface->textInterface();
    QVERIFY(textInterface);
    QCOMPARE(textInterface->characterCount(), text.size());
    QCOMPARE(iface->text(QAccessible::Value), text);

    const QAccessible::TextBoundaryType types[] = {
        QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};
    // The limit of five seconds covers all the queries of a row together, not each one.
    QElapsedTimer timer;
    timer.start();
    for (QAccessible::TextBoundaryType type : types) {
        // For "270" the offsets run from -1 to 4. With six boundary types and three methods that
        // makes 6 * 6 * 3 = 108 queries.
        for (int offset = -1; offset <= text.size() + 1; ++offset) {
            // The value -2 marks a bound that was not written: a query that returns text without
            // setting its range fails the check on `start` below.
            int start = -2;
            int end = -2;
            using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType,
                                                                int*, int*) const;
            // The three methods share one signature, so pointers to members let a single loop put
            // the same question to each.
            for (Query query : {Query(&QAccessibleTextInterface::textAtOffset),
                                Query(&QAccessibleTextInterface::textBeforeOffset),
                                Query(&QAccessibleTextInterface::textAfterOffset)}) {
                const QString got = (textInterface->*query)(offset, type, &start, &end);
                QVERIFY2(timer.elapsed() < 5000, "a boundary query did not return");
                // An empty answer is accepted at any offset, and its bounds are not looked at.
                if (got.isEmpty()) continue;
                // The range is half open: `end` is one past the last character and may equal the
                // length, and the text returned must be exactly that slice.
                QVERIFY(start >= 0 && start <= end && end <= text.size());
                QCOMPARE(got, text.mid(start, end - start));
            }
        }
    }
    int start = 0;
    int end = 0;
    // At the end of "270" the word is "270" itself.
    if (text == "270") {
        // Offset 3 lies behind the last digit, where there is no character. The word before it is
        // expected, with the range 0 to 3.
        QCOMPARE(textInterface->textAtOffset(3, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("270"));
        QCOMPARE(start, 0);
        QCOMPARE(end, 3);
    }
}

// A box takes its accessible name from the label's wording, while the description spells out the
// unit or meaning. For the cell count the label is itself named N, unlike its box N_txt.
void Form1Test::accessibleNamesAndRelations_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("label");
    QTest::newRow("cell") << "cell_txt"
                          << "Cell Size"
                          << "square micrometres"
                          << "Label1";
    QTest::newRow("Vce") << "Vce_txt"
                         << "Vce max"
                         << "volts"
                         << "Label5";
    QTest::newRow("N") << "N_txt"
                       << "N"
                       << "cells"
                       << "N";
    QTest::newRow("Rb") << "Rb_txt"
                        << "Rb"
                        << "ohms per cell"
                        << "Label7";
    QTest::newRow("beta") << "beta_txt" << QStringLiteral("\u03B2") << "current gain"
                          << "Label4";
    QTest::newRow("Re") << "Re_txt"
                        << "Re"
                        << "ohms per cell"
                        << "Label9";
    QTest::newRow("I max") << "Imax_txt"
                           << "I max"
                           << "milliamperes"
                           << "Label11";
}

void Form1Test::accessibleNamesAndRelations() {
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(QString, description);
    QFETCH(QString, label);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box(qPrintable(name)));
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    // The link is checked from both ends: the label's buddy is the box, and below, the box's
    // accessible relations lead back to the label.
    QCOMPARE(find<QLabel>(qPrintable(label))->buddy(), box(qPrintable(name)));
    bool labelled = false;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == find(qPrintable(label));
    }
    QVERIFY(labelled);
}

namespace {

// WCAG 2's contrast ratio, written out here from its definition (relative luminance of
// linearised sRGB), to measure the window by, not by its own function.
double Wcag2Contrast(const QColor& a, const QColor& b) {
    // The three weights add up to 1, so black has luminance 0 and white 1.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            // Dark channels use the straight part of the curve: 10 / 255 = 0.0392 is below the
            // limit, 11 / 255 = 0.0431 already takes the power.
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. Black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any of the widget's drawn pixels has with the window's background:
// that of its text's own colour, antialiasing aside.
double DrawnContrast(QWidget* widget, const QColor& background) {
    const QImage image = widget->grab().toImage();
    // A colour has the ratio 1 with itself, so a widget that draws no visible text stays at 1 and
    // misses the limits.
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            best = std::max(best, Wcag2Contrast(image.pixelColor(x, y), background));
        }
    }
    return best;
}

// A desktop's colour scheme: the window's background, its text, and its dimmed text.
QPalette Scheme(QRgb window, QRgb text, QRgb dimmed) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(window));
    palette.setColor(QPalette::WindowText, QColor(text));
    // Setting a role without a group sets it for all groups, so the dimmed colour has to come
    // after the normal WindowText or it would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(dimmed));
    palette.setColor(QPalette::Base, QColor(window));
    palette.setColor(QPalette::Text, QColor(text));
    palette.setColor(QPalette::Button, QColor(window));
    palette.setColor(QPalette::ButtonText, QColor(text));
    return palette;
}

}  // namespace

void Form1Test::coloursReadOnEveryPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("titleKept");   // the table's pure blue
    QTest::addColumn<bool>("creditKept");  // the palette's dimmed text
    // The two flags tell whether a colour already has enough contrast and must stay as it is. Pure
    // blue has luminance 0.0722: on white that gives 1.05 / 0.1222 = 8.6:1 and it is kept, on
    // black 0.1222 / 0.05 = 2.4:1 and it has to change.
    QTest::newRow("light, the style's own")
        << QApplication::style()->standardPalette() << true << true;
    // The dimmed text here reaches only about 2.8:1, just under the 3:1 for the credit, so the
    // title stays and the credit changes.
    QTest::newRow("light, another desktop's")
        << Scheme(0xf6f5f4, 0x2e3436, 0x929595) << true << false;
    QTest::newRow("dark") << Scheme(0x2d2d2d, 0xeeeeee, 0x555555) << false << false;
    // Blue on mid-grey was 2.1:1 and the dimmed text 2.0:1: nothing was lifted above a
    // background luminance of 0.18.
    QTest::newRow("mid-grey, light text") << Scheme(0x7f7f7f, 0xffffff, 0xb8b8b8) << false << false;
    QTest::newRow("mid-grey, dark text") << Scheme(0x7f7f7f, 0x000000, 0x5a5a5a) << false << false;
    QTest::newRow("high contrast, black") << Scheme(0x000000, 0xffffff, 0x3ff23f) << false << true;
    QTest::newRow("high contrast, white") << Scheme(0xffffff, 0x000000, 0x600000) << true << true;
}

// The title reaches 4.5:1 and the credit 3:1 against the window's background, measured on
// what is drawn, changed only where they fell short; the style's own light palette keeps the
// old look to the pixel (its credit as faint as the old one). Back on the light palette the
// colours are the old ones again.
void Form1Test::coloursReadOnEveryPalette() {
    QFETCH(QPalette, palette);
    QFETCH(bool, titleKept);
    QFETCH(bool, creditKept);
    // Copied before the change, as it is needed both for the way back at the end and for the guard
    // below.
    const QPalette light = QApplication::palette();
    struct Restore {
        QPalette palette;
        // QVERIFY and QCOMPARE return from the function on failure. The destructor still runs
        // then, so a failed row does not leave its palette to later tests.
        ~Restore() {
            QApplication::setPalette(palette);
            QApplication::processEvents();
        }
    } restore{light};
    QApplication::setPalette(palette);
    // Lets the form handle the palette change before its colours are read.
    QApplication::processEvents();

    const QColor background = form_->palette().color(QPalette::Window);
    // Makes sure the new palette has reached the form; otherwise the contrasts would be measured
    // against the wrong background.
    QCOMPARE(background, palette.color(QPalette::Window));
    const QColor dimmed = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor title = find("Label10")->palette().color(QPalette::WindowText);
    const QColor credit = find("Credit_lbl")->palette().color(QPalette::WindowText);
    QCOMPARE(title == QColor(0, 0, 255), titleKept);
    // A changed title still has to look blue: its blue channel must exceed both others.
    QVERIFY2(title.blue() > title.red() && title.blue() > title.green(), qPrintable(title.name()));
    QCOMPARE(credit == dimmed, creditKept);

    const double title_contrast = DrawnContrast(find("Label10"), background);
    const double credit_contrast = DrawnContrast(find("Credit_lbl"), background);
    // Prepared in advance so that a failure of either contrast check prints both colours with
    // their ratios.
    const QString measured = QStringLiteral("title %1 at %2:1, credit %3 at %4:1")
                                 .arg(title.name())
                                 .arg(title_contrast, 0, 'f', 2)
                                 .arg(credit.name())
                                 .arg(credit_contrast, 0, 'f', 2);
    QVERIFY2(title_contrast >= ui::Form1::kTitleContrast, qPrintable(measured));
    // In this one row the credit keeps the style's dimmed colour even below the limit, so its
    // contrast is not checked.
    if (QTest::currentDataTag() != QLatin1String("light, the style's own")) {
        QVERIFY2(credit_contrast >= ui::Form1::kCreditContrast, qPrintable(measured));
    }

    // Restored here already, because the colours have to be checked on the light palette; the
    // guard then sets the same palette once more.
    QApplication::setPalette(light);
    QApplication::processEvents();
    colours();
}

void Form1Test::staysLeftToRight() {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Built while the application runs right to left, which is why the window from init cannot be
    // used. The direction is set back before the checks, so a failing check does not leave it
    // changed.
    ui::Form1 mirrored;
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(mirrored.layoutDirection(), Qt::LeftToRight);
    QVERIFY(!mirrored.control(QStringLiteral("Option1"))->isRightToLeft());
    QVERIFY(!mirrored.control(QStringLiteral("cell_txt"))->isRightToLeft());
}

void Form1Test::neverFullScreen() {
    form_->showFullScreen();
    // A window manager may change the state after the call has returned, so the test waits before
    // it looks.
    QTest::qWait(50);
    QVERIFY(!(form_->windowState() & Qt::WindowFullScreen));
    QCOMPARE(form_->size(), QSize(408, 263));
}

// Follows the accessibility tree from the option to its parent, the way a screen reader sees it.
// The group needs the role, a name and exactly the two options in their visual order.
void Form1Test::optionsAreOneGroupInAFrame() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface* option = QAccessible::queryAccessibleInterface(find("Option1"));
    QAccessibleInterface* group = option->parent();
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Mounting"));
    QCOMPARE(group->childCount(), 2);
    QCOMPARE(group->indexOfChild(option), 0);
    QCOMPARE(group->child(1)->text(QAccessible::Name), QStringLiteral("FlipChip"));
}

// The limit is inclusive: 10000 characters are taken, 10001 are refused as a whole and not
// shortened. Pastes and drops share it. The megabyte row has 1048576 characters.
void Form1Test::longPasteIsRefused_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("taken");
    // The cap is what a line edit lays out and paints without a pause.
    QTest::newRow("paste at the cap") << false << 10000 << true;
    QTest::newRow("paste one over") << false << 10001 << false;
    QTest::newRow("paste of a megabyte") << false << (1 << 20) << false;
    QTest::newRow("drop at the cap") << true << 10000 << true;
    QTest::newRow("drop one over") << true << 10001 << false;
}

void Form1Test::longPasteIsRefused() {
    QFETCH(bool, drop);
    QFETCH(int, length);
    QFETCH(bool, taken);
    QLineEdit* cell = box("cell_txt");
    cell->setFocus();
    cell->selectAll();
    const QString text(length, '9');
    if (drop) {
        // The events merely point to this object, so it must live until both are delivered;
        // sendEvent handles them before it returns.
        QMimeData data;
        data.setText(text);
        // Two pixels from the left edge lies in front of the centred text, so the drop goes in at
        // position 0.
        const QPointF where(2, cell->height() / 2);
        // Qt delivers a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(cell, &enter);
        // The entry is accepted whatever the length; a text that is too long is refused at the
        // drop itself.
        QVERIFY(enter.isAccepted());
        QDropEvent event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &event);
        QCOMPARE(event.isAccepted(), taken);
    } else {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
    }
    if (taken) {
        QVERIFY(reports_.isEmpty());
        // A drop goes in where it lands, before the old text; a paste replaces the selection.
        QCOMPARE(cell->text(), drop ? text + QStringLiteral("270") : text);
    } else {
        QCOMPARE(cell->text(), QStringLiteral("270"));
        // The lengths are formatted with the default locale, as the expected text does too, so the
        // digit grouping follows the system the test runs on.
        QCOMPARE(reports_,
                 QStringList{QStringLiteral("The text to paste has %1 characters; a box takes at "
                                            "most %2 from a paste.")
                                 .arg(QLocale().toString(length), QLocale().toString(10000))});
    }
    // The clipboard outlives the window, so the long text is replaced by a short one.
    QGuiApplication::clipboard()->setText(QStringLiteral("5"));
}

void Form1Test::desktopNamesMatchTheEntry() {
    const QString name = QString::fromLatin1(ui::Form1::kDesktopFileName);
    QFile entry(QStringLiteral(R2MEL_SOURCE_DIR "/packaging/") + name + QStringLiteral(".desktop"));
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
    // The searches below include the line breaks on both sides, so a whole line must match;
    // "Icon=r2mel-array" would not pass for "Icon=r2mel".
    const QString text = QString::fromUtf8(entry.readAll());
    // X11 docks match WM_CLASS, which Qt takes from the program's name.
    QVERIFY(text.contains(QStringLiteral("\nStartupWMClass=r2mel\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=r2mel\n")));
}

// At a scale above 1 every control is at least as tall as its content needs, where the
// table put it; at 1 the table's geometry stands (controlTable).
void Form1Test::controlsFitTheirContent() {
    if (form_->devicePixelRatioF() <= 1.0) QSKIP("runs at QT_SCALE_FACTOR=2 (Form1HighDpi)");
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
        // The group that holds the options is a container without content of its own to fit.
        if (widget->objectName() == QLatin1String("Mounting")) continue;
        // The size hint of a wrapping label assumes a width chosen by Qt, not the width the table
        // gives it, so its height says nothing here.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) continue;
        QVERIFY2(widget->height() >= widget->sizeHint().height(),
                 qPrintable(widget->objectName() + QStringLiteral(": ") +
                            QString::number(widget->height()) + QStringLiteral(" < ") +
                            QString::number(widget->sizeHint().height())));
    }
}

// Supplies main with a QApplication and runs the slots. The class with Q_OBJECT is defined in this
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
