// Form1: R2MEL's only window. It lays out its controls from the control table and hands a
// click on Command1 to the Calculate action, which reads and writes it through
// calc::CalculatorForm.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "calc/calculate_action.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class Form1 : public QWidget, public calc::CalculatorForm {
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

    std::string BoxText(calc::InputBox box) const override;
    bool Option1Selected() const override;
    void SetImaxText(const std::string& text) override;

private:
    void Command1_Click();

    std::array<QLineEdit*, 6> boxes_{};  // by calc::InputBox
    QLineEdit* imax_txt_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QPushButton* command1_ = nullptr;
    ErrorReporter reporter_ = &Form1::showErrorMessage;
};

}  // namespace ui
