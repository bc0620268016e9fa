// SPDX-License-Identifier: GPL-3.0-or-later
// Form1: R2MEL's only window. It lays out its controls from the control table; a click on
// Command1 hands the six texts and the option to the Calculate action and shows its result.
#pragma once

#include <QWidget>
#include <functional>

#include "calc/inputs.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Command1_Click();

    calc::InputMap<QLineEdit*> boxes_{nullptr};
    QLineEdit* imax_txt_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QPushButton* command1_ = nullptr;
    ErrorReporter reporter_ = &Form1::showErrorMessage;
};

}  // namespace ui
