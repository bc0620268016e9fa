#include "ui/form1.h"

#include <QButtonGroup>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <limits>
#include <vector>

#include "calc/evaluate.h"
#include "runtime/errors.h"
#include "ui/control_table.h"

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
            auto* box = new QLineEdit(text, parent);
            box->setAlignment(alignment);
            box->setMaxLength(std::numeric_limits<int>::max());  // no limit of Qt's 32767 either
            return box;
        }
        case ControlKind::CommandButton: {
            auto* button = new QPushButton(text, parent);
            // Enter in a box must not calculate: not the default button.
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

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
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

    // Each input box is named after the input it holds: N_txt, cell_txt, ...
    for (calc::InputBox box : calc::kInputBoxes) {
        const QString name = QString::fromUtf8(calc::FieldName(box)) + QStringLiteral("_txt");
        auto* edit = static_cast<QLineEdit*>(control(name));
        edit->setAccessibleName(QString::fromUtf8(calc::BoxLabel(box)));  // for screen readers
        boxes_[static_cast<std::size_t>(box)] = edit;
    }
    imax_txt_ = static_cast<QLineEdit*>(control(QStringLiteral("Imax_txt")));
    imax_txt_->setAccessibleName(QStringLiteral("I max (mA)"));
    option1_ = static_cast<QRadioButton*>(control(QStringLiteral("Option1")));
    command1_ = static_cast<QPushButton*>(control(QStringLiteral("Command1")));

    option1_->setChecked(true);
    // Tab enters the option group at the selected option. Qt arranges that only once a
    // button of the group has had focus; start out the way it would leave things.
    auto* option2 = static_cast<QRadioButton*>(control(QStringLiteral("Option2")));
    option2->setFocusPolicy(Qt::FocusPolicy(option2->focusPolicy() & ~Qt::TabFocus));
    boxes_[static_cast<std::size_t>(calc::InputBox::cell)]->setFocus();
    connect(command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
}

void Form1::setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

void Form1::showErrorMessage(QWidget* parent, const QString& report) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("R2MEL"), report, QMessageBox::Ok,
                    parent);
    // The report quotes what the user typed; never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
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
    std::array<QByteArray, 6> texts;
    calc::DesignTexts design;
    for (calc::InputBox box : calc::kInputBoxes) {
        const auto i = static_cast<std::size_t>(box);
        texts[i] = boxes_[i]->text().toUtf8();
        design[box] = std::string_view(texts[i].constData(), static_cast<std::size_t>(texts[i].size()));
    }
    design.mounting = option1_->isChecked() ? calc::Mounting::SVIA : calc::Mounting::FlipChip;
    try {
        imax_txt_->setText(QString::fromStdString(calc::Calculate(design)));
    } catch (const runtime::RuntimeError& error) {
        // The window stays as it was; the user fixes the input and goes on.
        reporter_(this, QString::fromStdString(runtime::ReportText(error)));
    }
}

}  // namespace ui
