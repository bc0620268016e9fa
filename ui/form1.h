// SPDX-License-Identifier: GPL-3.0-or-later
// Form1: R2MEL's only window. It lays out its controls from the control table; a click on
// Command1 hands the six texts and the option to the Calculate action and shows its result.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "calc/inputs.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

// WCAG's contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// `colour` as it is where its contrast with `background` reaches `ratio`; otherwise the
// nearest mix of it with white or with black, its hue kept, that does (on any background,
// light, dark or mid-grey), or the one of white and black that stands out more.
QColor ReadableOn(const QColor& colour, const QColor& background, double ratio);

class Form1 : public QWidget {
    Q_OBJECT

public:
    // Shows a run-time error's report to the user. The default opens a modal message box;
    // tests put their own in its place.
    using ErrorReporter = std::function<void(QWidget* parent, const QString& report)>;

    explicit Form1(QWidget* parent = nullptr);

    void setErrorReporter(ErrorReporter reporter);
    static void showErrorMessage(QWidget* parent, const QString& report);

    // A control by its name and, for an element of a control array, its index.
    QWidget* control(const QString& name, int index = -1) const;

    // The id of the desktop entry the package installs, which Wayland and X11 docks match the
    // window to.
    static constexpr const char* kDesktopFileName = "org.r2mel.R2MEL";
    // Contrast against the window's background the colours are kept at, at the least.
    static constexpr double kTitleContrast = 4.5;
    static constexpr double kCreditContrast = 3.0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Command1_Click();
    // The title's blue and the credit's grey as the table has them, made lighter or darker
    // where the palette would leave them below their contrast.
    void UpdateColours();
    // Each control at least as tall as its content needs at a scale above 1.
    void FitHeights();

    calc::InputMap<QLineEdit*> boxes_{nullptr};
    QLineEdit* imax_txt_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QWidget* title_ = nullptr;
    QWidget* credit_ = nullptr;
    QPushButton* command1_ = nullptr;
    ErrorReporter reporter_ = &Form1::showErrorMessage;
};

}  // namespace ui
