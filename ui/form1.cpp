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
#include <QStyle>
#include <algorithm>
#include <cmath>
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

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double ratio) {
    if (ContrastRatio(colour, background) >= ratio) return colour;
    // Mixed towards white and towards black, keeping the hue: the least change that reads
    // wins. A mid-grey background may need either; where neither gets there, the end that
    // stands out more.
    constexpr int kSteps = 100;
    const auto mixed = [&](double target, int step) {
        const double t = double(step) / kSteps;
        return QColor::fromRgbF(float(colour.redF() + (target - colour.redF()) * t),
                                float(colour.greenF() + (target - colour.greenF()) * t),
                                float(colour.blueF() + (target - colour.blueF()) * t));
    };
    const auto first_readable = [&](double target) {
        for (int step = 1; step <= kSteps; ++step) {
            if (ContrastRatio(mixed(target, step), background) >= ratio) return step;
        }
        return kSteps + 1;
    };
    const int to_white = first_readable(1.0);
    const int to_black = first_readable(0.0);
    if (to_white <= kSteps || to_black <= kSteps) {
        return to_white <= to_black ? mixed(1.0, to_white) : mixed(0.0, to_black);
    }
    return ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
               ? QColor(Qt::white)
               : QColor(Qt::black);
}

namespace {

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
    // The window's own 32 x 32 drawing and the larger sizes the package installs, for title
    // bars and docks at high resolution. (The SVG the package installs too stays out: its
    // image plugin would add a tenth to the start-up; a dock takes it from the icon theme.)
    QIcon icon(QStringLiteral(":/r2mel.xpm"));
    for (const char* file :
         {":/icons/r2mel-48.png", ":/icons/r2mel-64.png", ":/icons/r2mel-128.png"}) {
        icon.addFile(QString::fromLatin1(file));
    }
    setWindowIcon(icon);
    // Controls stand where their coordinates put them, whatever the desktop's direction.
    setLayoutDirection(Qt::LeftToRight);
    const QSize size(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt 6.4 draws a maximise button on a fixed-size window under Wayland, and the
        // protocol then requires the window to take the maximised size, which a fixed size
        // cannot: the compositor ends the program. There the window may grow, its controls
        // where they are.
        setMinimumSize(size);
        resize(size);
    } else {
        setFixedSize(size);
    }

    std::vector<std::pair<int, QWidget*>> by_tab_index;
    auto* options = new QButtonGroup(this);
    // The two options in one group for assistive technology ("SVIA, 1 of 2"): an invisible
    // widget around them, which draws nothing of its own.
    auto* option_group = new QWidget(this);
    option_group->setObjectName(QStringLiteral("Mounting"));
    option_group->setAccessibleName(QStringLiteral("Mounting"));
    QRect group_rect;
    for (const ControlDescription& row : Form1Controls()) {
        if (row.kind == ControlKind::OptionButton) {
            group_rect |= QRect(TwipsToPixels(row.left), TwipsToPixels(row.top),
                                TwipsToPixels(row.width), TwipsToPixels(row.height));
        }
    }
    option_group->setGeometry(group_rect);
    for (const ControlDescription& row : Form1Controls()) {
        const bool option = row.kind == ControlKind::OptionButton;
        QWidget* widget = CreateControl(row, option ? option_group : this);
        widget->setObjectName(QString::fromUtf8(row.name));
        if (row.index >= 0) widget->setProperty(kIndexProperty, row.index);
        QRect geometry(TwipsToPixels(row.left), TwipsToPixels(row.top), TwipsToPixels(row.width),
                       TwipsToPixels(row.height));
        if (option) geometry.translate(-group_rect.topLeft());
        widget->setGeometry(geometry);
        widget->setFont(FontFor(row));
        if (row.color == TextColor::PureBlue) title_ = widget;
        if (row.color == TextColor::InactiveCaptionText) credit_ = widget;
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
    for (auto* box : findChildren<InputBox*>()) {
        connect(box, &InputBox::pasteRefused, this,
                [this](const QString& why) { reporter_(this, why); });
    }
    UpdateColours();
    FitHeights();
}

void Form1::UpdateColours() {
    const QColor background = palette().color(QPalette::Window);
    const auto set = [](QWidget* widget, const QColor& colour) {
        if (!widget) return;
        QPalette p = widget->palette();
        p.setColor(QPalette::WindowText, colour);
        widget->setPalette(p);
    };
    // A little above the ratio: antialiased small text draws nearer the background than its
    // colour.
    const auto readable = [&](const QColor& colour, double ratio) {
        return ReadableOn(colour, background, ratio + 0.3);
    };
    set(title_, readable(QColor(0, 0, 255), kTitleContrast));
    // Qt has no title-bar roles; disabled window text is the standard dimmed text colour.
    const QColor dimmed = palette().color(QPalette::Disabled, QPalette::WindowText);
    // On the style's own light palette the window is the old look to the pixel, its credit
    // as faint as the old one (1.6:1); on every other palette the credit is made to read.
    const QPalette standard = style()->standardPalette();
    const bool standard_look = background == standard.color(QPalette::Window) &&
                               dimmed == standard.color(QPalette::Disabled, QPalette::WindowText);
    set(credit_, standard_look ? dimmed : readable(dimmed, kCreditContrast));
}

void Form1::FitHeights() {
    // At 1x the table's geometry is the window's look, to the pixel; at a larger scale a
    // control may need more room than the old program gave it (the SVIA option's 13 px).
    if (devicePixelRatioF() <= 1.0 && logicalDpiY() <= 96) return;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(widget) && static_cast<QLabel*>(widget)->wordWrap()) continue;
        if (widget->objectName() == QLatin1String("Mounting")) continue;
        const int needed = widget->sizeHint().height();
        if (needed > widget->height()) widget->resize(widget->width(), needed);
    }
    if (auto* group = findChild<QWidget*>(QStringLiteral("Mounting"))) {
        QRect bounds;
        for (QWidget* child : group->findChildren<QWidget*>()) bounds |= child->geometry();
        group->resize(std::max(group->width(), bounds.right() + 1),
                      std::max(group->height(), bounds.bottom() + 1));
    }
}

void Form1::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
            UpdateColours();
            break;
        case QEvent::WindowStateChange:
            // A fixed window has nothing to show full screen but a corner of a black screen.
            if (windowState() & Qt::WindowFullScreen) {
                setWindowState(windowState() & ~Qt::WindowFullScreen);
            }
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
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
    for (QWidget* child : findChildren<QWidget*>(name)) {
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
        // The line edit tells assistive technology of the new text itself, once.
        imax_txt_->setText(QString::fromStdString(calc::Calculate(design)));
    } catch (const runtime::RuntimeError& error) {
        // Writing the result is the click's last step, so I max keeps the last result, as
        // in the old program; the report names the box at fault, and the user fixes it and
        // goes on.
        const QPointer<QWidget> focus = QApplication::focusWidget();
        reporter_(this, QString::fromStdString(runtime::ReportText(error)));
        // Without a window manager nothing gives the window the keyboard back when the
        // report closes.
        activateWindow();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace ui
