// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/design_form.h"

#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "array_window/group.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "ui/form1.h"
#include "ui/input_box.h"

namespace array_window {

using calc::array::ArrayInput;
using Form = calc::array::InputForm;

namespace {

// The text a choice box had when last set or edited.
constexpr const char* kChoiceText = "r2mel-choice-text";

// The groups the rows fall into: the calculator's inputs are the transistor's, the target
// current is no part of the design, everything else describes the array.
enum class Section { kArray, kTransistor, kTarget };
constexpr const char* kGroupTitles[] = {"Array", "Transistor", "Target"};

Section SectionOf(ArrayInput input) {
    if (calc::array::Info(input).box) return Section::kTransistor;
    return input == ArrayInput::kAt ? Section::kTarget : Section::kArray;
}

bool IsPair(Form form) { return form == Form::kPair || form == Form::kWholePair; }

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A pair's two numbers by their names in its metavar: "ROWSxCOLUMNS" gives "rows" and
// "columns", "XxY" gives "X" and "Y".
std::array<QString, 2> PartNames(ArrayInput input) {
    const QString metavar = FromView(calc::array::Metavar(input));
    const qsizetype x = metavar.indexOf(QLatin1Char('x'));
    std::array<QString, 2> parts{metavar.left(x), metavar.mid(x + 1)};
    for (QString& part : parts) {
        if (part.size() > 1) part = part.toLower();
    }
    return parts;
}

// The error's colour, made lighter on a dark palette until it reads.
const QColor kErrorColour(0xb0, 0x00, 0x20);
constexpr double kErrorContrast = 4.5;
// A field's hint, as a field's border, need only stand out at 3:1.
constexpr double kHintContrast = 3.0;

// `colour` as drawn on `background`, its transparency blended away.
QColor Drawn(const QColor& colour, const QColor& background) {
    const float a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + background.redF() * (1 - a),
                            colour.greenF() * a + background.greenF() * (1 - a),
                            colour.blueF() * a + background.blueF() * (1 - a));
}

// Of a pair, the part at fault: one that is not a number or breaks the input's bounds; the
// first where both are numbers in bounds (a relation to another input).
std::size_t PartAtFault(ArrayInput input, const std::vector<ui::InputBox*>& fields) {
    for (std::size_t part = 0; part < fields.size(); ++part) {
        double value = 0;
        const std::string text = fields[part]->text().toStdString();
        if (!runtime::TryTextToDouble(text, value) || !std::isfinite(value) ||
            !calc::array::Info(input).bounds.Hold(value)) {
            return part;
        }
        const auto form = calc::array::Info(input).form;
        if ((form == Form::kWholePair || form == Form::kWhole) && value != std::floor(value)) {
            return part;
        }
    }
    return 0;
}

}  // namespace

QString LabelOf(ArrayInput input) {
    const calc::array::ArrayInputInfo& info = calc::array::Info(input);
    if (info.box) return FromView(calc::Info(*info.box).label);
    QString label = FromView(info.field).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    return label;
}

QString JoinedText(const QString& first, const QString& second) {
    if (first.isEmpty() && second.isEmpty()) return {};
    return first + QLatin1Char('x') + second;
}

std::array<QString, 2> SplitText(const QString& text) {
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    if (x < 0) return {text, QString()};
    return {text.left(x), text.mid(x + 1)};
}

DesignForm::DesignForm(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    std::array<Group*, std::size(kGroupTitles)> groups{};
    std::array<QGridLayout*, std::size(kGroupTitles)> grids{};
    std::array<int, std::size(kGroupTitles)> next_row{};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g] = new Group(QString::fromLatin1(kGroupTitles[g]), this);
        grids[g] = new QGridLayout;
        groups[g]->setContent(grids[g]);
        grids[g]->setColumnStretch(1, 1);
        grids[g]->setColumnStretch(3, 1);
        column->addWidget(groups[g]);
    }

    // Reading order is the groups' order, then the table's within each.
    std::array<std::vector<QWidget*>, std::size(kGroupTitles)> order;
    for (ArrayInput input : calc::array::kArrayInputs) {
        const calc::array::ArrayInputInfo& info = calc::array::Info(input);
        const auto g = static_cast<std::size_t>(SectionOf(input));
        Group* group = groups[g];
        QGridLayout* grid = grids[g];
        const int at = next_row[g];
        next_row[g] += 2;
        Row& row = rows_[Index(input)];
        const QString label = LabelOf(input);
        const QString unit_words =
            info.box ? FromView(calc::Info(*info.box).unit_words) : FromView(info.unit_words);
        const QString meaning = FromView(calc::array::Meaning(input));
        const QString tip = QString::fromStdString(calc::array::Description(input));
        // As the calculator names its boxes: the label, and the unit in words (what the
        // input is, where it has no unit).
        row.description = unit_words.isEmpty() ? meaning : unit_words;

        row.label = new QLabel(label, group);
        row.label->setTextFormat(Qt::PlainText);
        row.label->setToolTip(tip);
        grid->addWidget(row.label, at, 0);

        const bool pair = IsPair(info.form);
        const std::array<QString, 2> parts = pair ? PartNames(input) : std::array<QString, 2>{};
        // A choice is a box of its names that takes any text, as the command line does: a
        // text none of them is refused in the table's words, and a file keeps it.
        QComboBox* choice = nullptr;
        if (info.form == Form::kChoice) {
            choice = new QComboBox(group);
            choice->setEditable(true);
            choice->setInsertPolicy(QComboBox::NoInsert);
            choice->addItem(QString());  // not given: the input's default
            for (const QString& name : FromView(info.metavar).split(QLatin1Char('|'))) {
                choice->addItem(name);
            }
            choice->setToolTip(tip);
            choice->setAccessibleName(label);
            choice->setAccessibleDescription(row.description);
            // A box left with its text as it was is no edit: leaving it picks the item its text
            // names, and says so as if the user had.
            connect(choice, &QComboBox::activated, this, [this, input, choice] {
                if (choice->currentText() == choice->property(kChoiceText).toString()) return;
                choice->setProperty(kChoiceText, choice->currentText());
                SetError(input, QString());
                emit edited();
            });
        }
        for (int part = 0; part < (pair ? 2 : 1); ++part) {
            auto* field = new ui::InputBox(group);
            if (choice) choice->setLineEdit(field);  // the box's, its focus the box's
            field->setMaxLength(std::numeric_limits<int>::max());
            field->setToolTip(tip);
            field->setAccessibleName(pair ? label + QLatin1Char(' ') + parts[part] : label);
            field->setAccessibleDescription(row.description);
            if (pair) {
                field->setPlaceholderText(parts[part]);
            } else if (choice) {
                field->setPlaceholderText(FromView(info.metavar));
            } else if (calc::array::FromMaterial(input)) {
                field->setPlaceholderText(QStringLiteral("the material's"));
            } else if (calc::array::DefaultText(input).empty()) {
                field->setPlaceholderText(QStringLiteral("none"));
            }
            connect(field, &QLineEdit::textEdited, this, [this, input, choice, field] {
                if (choice) choice->setProperty(kChoiceText, field->text());
                SetError(input, QString());
                emit edited();
            });
            connect(field, &ui::InputBox::pasteRefused, this,
                    [this, input](const QString& why) { SetError(input, why); });
            row.fields.push_back(field);
            order[g].push_back(choice ? static_cast<QWidget*>(choice) : field);
        }
        if (pair) {
            // A number's width each: the pair reads as one value, "30 x 40".
            const int width =
                row.fields[0]->fontMetrics().horizontalAdvance(QStringLiteral("0000000.0"));
            for (ui::InputBox* field : row.fields) field->setMaximumWidth(width);
            grid->addWidget(row.fields[0], at, 1);
            auto* by = new QLabel(QStringLiteral("\u00D7"), group);
            by->setAccessibleName(QStringLiteral("by"));
            grid->addWidget(by, at, 2);
            grid->addWidget(row.fields[1], at, 3);
        } else {
            grid->addWidget(choice ? static_cast<QWidget*>(choice) : row.fields[0], at, 1, 1, 3);
        }
        row.label->setBuddy(choice ? static_cast<QWidget*>(choice) : row.fields[0]);
        // Only what shows is made: a window of many rows starts the sooner (the error's
        // label is made with the first error).
        if (!calc::array::Unit(input).empty()) {
            row.unit = new QLabel(FromView(calc::array::Unit(input)), group);
            row.unit->setTextFormat(Qt::PlainText);
            if (!unit_words.isEmpty()) row.unit->setAccessibleName(unit_words);
            grid->addWidget(row.unit, at, 4);
        }
        row.grid = grid;
        row.error_row = at + 1;
    }
    grids_.assign(grids.begin(), grids.end());
    for (const auto& fields : order) {
        reading_order_.insert(reading_order_.end(), fields.begin(), fields.end());
    }
    for (std::size_t i = 1; i < reading_order_.size(); ++i) {
        setTabOrder(reading_order_[i - 1], reading_order_[i]);
    }
    calc::array::ArrayTexts opening;
    opening[ArrayInput::kShape] = kOpeningShape;
    setTexts(opening);
    UpdateColours();  // on a desktop's own dark palette from the start
}

calc::array::ArrayTexts DesignForm::texts() const {
    calc::array::ArrayTexts texts;
    for (ArrayInput input : calc::array::kArrayInputs) {
        const Row& row = rows_[Index(input)];
        const QString text = row.fields.size() == 2
                                 ? JoinedText(row.fields[0]->text(), row.fields[1]->text())
                                 : row.fields[0]->text();
        texts[input] = text.toStdString();
    }
    return texts;
}

void DesignForm::setTexts(const calc::array::ArrayTexts& texts) {
    for (ArrayInput input : calc::array::kArrayInputs) {
        const Row& row = rows_[Index(input)];
        const QString text = QString::fromStdString(texts[input]);
        if (row.fields.size() == 2) {
            const auto parts = SplitText(text);
            row.fields[0]->setText(parts[0]);
            row.fields[1]->setText(parts[1]);
        } else {
            row.fields[0]->setText(text);
            if (auto* choice = qobject_cast<QComboBox*>(row.fields[0]->parentWidget())) {
                choice->setProperty(kChoiceText, text);
            }
        }
    }
    clearErrors();
}

QString DesignForm::Words(const calc::array::DesignError& error) {
    if (error.raised) {
        // The box named as the window labels its field: the target's is "--at" on the
        // command line, where the calculator has no box for it.
        runtime::RuntimeError raised = *error.raised;
        if (std::optional<runtime::ErrorSource> source = raised.source()) {
            source->label = LabelOf(error.input).toStdString();
            raised.set_source(std::move(*source));
        }
        return QString::fromStdString(runtime::ReportText(raised));
    }
    return QString::fromStdString(error.Message(LabelOf(error.input).toStdString()));
}

void DesignForm::showError(const calc::array::DesignError& error, const QString& words) {
    clearErrors();
    SetError(error.input, words);
    const Row& row = rows_[Index(error.input)];
    ui::InputBox* field = row.fields[PartAtFault(error.input, row.fields)];
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void DesignForm::clearErrors() {
    for (ArrayInput input : calc::array::kArrayInputs) SetError(input, QString());
}

QString DesignForm::errorText(ArrayInput input) const {
    const QLabel* error = rows_[Index(input)].error;
    return !error || error->isHidden() ? QString() : error->text();
}

void DesignForm::SetError(ArrayInput input, const QString& words) {
    Row& row = rows_[Index(input)];
    if (words.isEmpty() && (!row.error || row.error->isHidden())) return;
    if (!row.error) {
        row.error = new QLabel(row.label->parentWidget());
        row.error->setTextFormat(Qt::PlainText);
        row.error->setWordWrap(true);
        row.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ColourError(row.error);
        row.grid->addWidget(row.error, row.error_row, 1, 1, 4);
    }
    row.error->setText(words);
    row.error->setVisible(!words.isEmpty());
    // A screen reader hears the error with the field it names.
    for (ui::InputBox* field : row.fields) {
        field->setAccessibleDescription(
            words.isEmpty() ? row.description : words + QStringLiteral(". ") + row.description);
    }
}

void DesignForm::ColourError(QLabel* error) const {
    QPalette p = error->palette();
    // A little above the ratio: antialiased small text draws lighter than its colour.
    p.setColor(QPalette::WindowText, ui::ReadableOn(kErrorColour, palette().color(QPalette::Window),
                                                    kErrorContrast + 0.3));
    error->setPalette(p);
}

void DesignForm::UpdateColours() {
    for (const Row& row : rows_) {
        if (row.error) ColourError(row.error);
    }
    // The hints ("none", "rows") in the palette's colour for them, lifted where it does not
    // read on the fields: a dark scheme that leaves that colour out gets the light one's
    // grey, 1.3:1 on its fields. The light default keeps its own.
    const QColor base = palette().color(QPalette::Base);
    const QColor hint = palette().color(QPalette::PlaceholderText);
    const QColor drawn = Drawn(hint, base);
    const bool lift = ui::ContrastRatio(drawn, base) < kHintContrast;
    if (!lift && !hints_lifted_) return;
    hints_lifted_ = lift;
    // A little above the ratio: antialiased small text draws lighter than its colour.
    const QColor shown = lift ? ui::ReadableOn(drawn, base, kHintContrast + 0.3) : hint;
    for (const Row& row : rows_) {
        for (ui::InputBox* field : row.fields) {
            QPalette p = field->palette();
            p.setColor(QPalette::PlaceholderText, shown);
            field->setPalette(p);
        }
    }
}

void DesignForm::AlignColumns() {
    // The groups' columns aligned, as if one table: measured once the labels have the
    // style's fonts, which the layout then takes as they are.
    int label_width = 0;
    int unit_width = 0;
    for (const Row& row : rows_) {
        label_width = std::max(label_width, row.label->sizeHint().width());
        if (row.unit) unit_width = std::max(unit_width, row.unit->sizeHint().width());
    }
    for (QGridLayout* grid : grids_) {
        grid->setColumnMinimumWidth(0, label_width);
        grid->setColumnMinimumWidth(4, unit_width);
    }
}

void DesignForm::showEvent(QShowEvent* event) {
    AlignColumns();
    QWidget::showEvent(event);
}

void DesignForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        UpdateColours();
    }
    QWidget::changeEvent(event);
}

}  // namespace array_window
