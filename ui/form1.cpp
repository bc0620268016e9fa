// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <limits>
#include <vector>

#include "calc/evaluate.h"
#include "runtime/errors.h"
#include "ui/accessible_box.h"
#include "ui/control_table.h"
#include "ui/input_box.h"

namespace ui {

namespace {

constexpr const char* kIndexProperty = "controlIndex";

QFont FontFor(const ControlDescription& row) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(row.points);
    font.setWeight(row.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(row.italic);
    return font;
}

QWidget* CreateControl(const ControlDescription& row, QWidget* parent) {
    const QString text = QString::fromUtf8(row.text);
    const Qt::Alignment alignment = row.alignment | Qt::AlignVCenter;
    switch (row.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(row.alignment | Qt::AlignTop);
            label->setWordWrap(row.word_wrap);
            return label;
        }
        case ControlKind::TextBox: {
            auto* box = new InputBox(text, parent);
            box->setAlignment(alignment);
            box->setMaxLength(std::numeric_limits<int>::max());  // no limit of Qt's 32767 either
            return box;
        }
        case ControlKind::CommandButton: {
            auto* button = new QPushButton(text, parent);
            // Enter in a box must not calculate: not the default button. Enter on the button
            // itself presses it (Form1's event filter).
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case ControlKind::OptionButton:
            return new QRadioButton(text, parent);
    }
    return nullptr;
}

void ApplyColor(QWidget* widget, TextColor color) {
    if (color == TextColor::Standard) return;
    QPalette palette = widget->palette();
    // Qt has no title-bar roles; disabled window text is the standard dimmed text colour.
    const QColor text = color == TextColor::PureBlue
                            ? QColor(0, 0, 255)
                            : palette.color(QPalette::Disabled, QPalette::WindowText);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

// The error report. Users paste reports into mails and bug trackers: Ctrl+C copies all of
// it, as QMessageBox does only on Windows.
class ReportBox : public QMessageBox {
public:
    ReportBox(const QString& report, QWidget* parent)
        : QMessageBox(QMessageBox::Critical, QStringLiteral("R2MEL"), report, QMessageBox::Ok,
                      parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event == QKeySequence::Copy) {
            QGuiApplication::clipboard()->setText(text());
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    InstallAccessibleInputBoxes();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("R2MEL"));
    setWindowIcon(QIcon(QStringLiteral(":/r2mel.xpm")));
    setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));

    std::vector<std::pair<int, QWidget*>> by_tab_index;
    auto* options = new QButtonGroup(this);
    for (const ControlDescription& row : Form1Controls()) {
        QWidget* widget = CreateControl(row, this);
        widget->setObjectName(QString::fromUtf8(row.name));
        if (row.index >= 0) widget->setProperty(kIndexProperty, row.index);
        widget->setGeometry(TwipsToPixels(row.left), TwipsToPixels(row.top),
                            TwipsToPixels(row.width), TwipsToPixels(row.height));
        widget->setFont(FontFor(row));
        ApplyColor(widget, row.color);
        if (widget->focusPolicy() != Qt::NoFocus) by_tab_index.emplace_back(row.tab_index, widget);
        if (auto* option = qobject_cast<QRadioButton*>(widget)) options->addButton(option);
    }

    std::ranges::sort(by_tab_index, {}, &std::pair<int, QWidget*>::first);
    for (std::size_t i = 1; i < by_tab_index.size(); ++i) {
        setTabOrder(by_tab_index[i - 1].second, by_tab_index[i].second);
    }

    // Each input box is named after the input it holds: N_txt, cell_txt, ... A screen reader
    // hears its label as its name and its unit in words as its description.
    for (calc::InputBox box : calc::kInputBoxes) {
        const calc::InputInfo& info = calc::Info(box);
        const QString name = QString::fromUtf8(info.field) + QStringLiteral("_txt");
        auto* edit = static_cast<QLineEdit*>(control(name));
        edit->setAccessibleName(QString::fromUtf8(info.label));
        edit->setAccessibleDescription(
            QString::fromUtf8(info.unit_words.empty() ? info.meaning : info.unit_words));
        boxes_[box] = edit;
    }
    imax_txt_ = static_cast<QLineEdit*>(control(QStringLiteral("Imax_txt")));
    imax_txt_->setAccessibleName(QStringLiteral("I max"));
    imax_txt_->setAccessibleDescription(QStringLiteral("milliamperes"));
    for (const ControlDescription& row : Form1Controls()) {
        auto* label = qobject_cast<QLabel*>(control(QString::fromUtf8(row.name), row.index));
        if (!label) continue;
        if (row.spoken) label->setAccessibleName(QString::fromUtf8(row.spoken));
        if (row.names_box) label->setBuddy(control(QString::fromUtf8(row.names_box)));
    }
    option1_ = static_cast<QRadioButton*>(control(QStringLiteral("Option1")));
    command1_ = static_cast<QPushButton*>(control(QStringLiteral("Command1")));

    option1_->setChecked(true);
    // Tab enters the option group at the selected option. Qt arranges that only once a
    // button of the group has had focus; start out the way it would leave things.
    auto* option2 = static_cast<QRadioButton*>(control(QStringLiteral("Option2")));
    option2->setFocusPolicy(Qt::FocusPolicy(option2->focusPolicy() & ~Qt::TabFocus));
    boxes_[calc::InputBox::cell]->setFocus();
    connect(command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
    command1_->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Return press the focused button, as on every desktop, without making it the
    // default button (which would calculate on Enter in a box).
    if (watched == command1_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            if (!key->isAutoRepeat()) command1_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

void Form1::showErrorMessage(QWidget* parent, const QString& report) {
    ReportBox box(report, parent);
    // The report quotes what the user typed; never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    // The text can be selected, too.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

QWidget* Form1::control(const QString& name, int index) const {
    for (QWidget* child : findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
        const QVariant element = child->property(kIndexProperty);
        if (element.isValid() ? element.toInt() == index : index < 0) return child;
    }
    return nullptr;
}

void Form1::Command1_Click() {
    calc::InputMap<QByteArray> texts;
    calc::DesignTexts design;
    for (calc::InputBox box : calc::kInputBoxes) {
        texts[box] = boxes_[box]->text().toUtf8();
        design[box] =
            std::string_view(texts[box].constData(), static_cast<std::size_t>(texts[box].size()));
    }
    design.mounting = option1_->isChecked() ? calc::Mounting::SVIA : calc::Mounting::FlipChip;
    try {
        imax_txt_->setText(QString::fromStdString(calc::Calculate(design)));
    } catch (const runtime::RuntimeError& error) {
        // The window stays as it was; the user fixes the input and goes on.
        const QPointer<QWidget> focus = QApplication::focusWidget();
        reporter_(this, QString::fromStdString(runtime::ReportText(error)));
        // Without a window manager nothing gives the window the keyboard back when the
        // report closes.
        activateWindow();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace ui
