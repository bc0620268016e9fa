// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_design.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "calc/evaluate.h"
#include "calc/mirrors.h"
#include "calc/solve.h"
#include "calc/stability.h"
#include "calc/steps.h"
#include "runtime/conversion.h"
#include "runtime/format.h"

namespace calc::array {

namespace {

DesignError Error(DesignError::Kind kind, ArrayInput input, std::string text, std::string why) {
    DesignError error;
    error.kind = kind;
    error.input = input;
    error.text = std::move(text);
    error.why = std::move(why);
    return error;
}

// The value's text, as a front end shows it: "30x40" for a pair.
std::string ValuesText(std::span<const double> values) {
    std::string text;
    for (double value : values) {
        if (!text.empty()) text += 'x';
        text += runtime::ShortestText(value);
    }
    return text;
}

double& Number(ArrayDesign& d, ArrayInput input, std::size_t part) {
    Layout& l = d.layout;
    switch (input) {
        case ArrayInput::kPitch:
            return part == 0 ? l.pitch_x : l.pitch_y;
        case ArrayInput::kEmitter:
            return part == 0 ? l.emitter_width : l.emitter_length;
        case ArrayInput::kSubstrate:
            return l.slab.thickness_um;
        case ArrayInput::kConductivity:
            return l.slab.conductivity;
        case ArrayInput::kDensity:
            return d.capacity.density;
        case ArrayInput::kSpecificHeat:
            return d.capacity.specific_heat;
        case ArrayInput::kPulse:
            return d.pulse_s;
        case ArrayInput::kDuty:
            return d.duty;
        case ArrayInput::kExtraRth:
            return l.extra_rth;
        case ArrayInput::kBumpRth:
            return l.bump_rth;
        case ArrayInput::kAlpha:
            return d.alpha;
        case ArrayInput::kBaseTemperature:
            return d.base_temperature;
        case ArrayInput::kSourceResistance:
            return d.source_resistance;
        case ArrayInput::kVce:
            return d.Vce;
        case ArrayInput::kBeta:
            return d.beta;
        case ArrayInput::kRe:
            return d.Re;
        case ArrayInput::kRb:
            return d.Rb;
        default:
            break;
    }
    std::abort();  // the counts, the spread and the target are no plain numbers of the design
}

int& Count(ArrayDesign& d, ArrayInput input, std::size_t part) {
    if (input == ArrayInput::kStripes) return d.layout.stripes;
    return part == 0 ? d.layout.rows : d.layout.columns;
}

std::size_t PartsOf(InputForm form) {
    return form == InputForm::kPair || form == InputForm::kWholePair ? 2 : 1;
}

bool IsCount(InputForm form) { return form == InputForm::kWhole || form == InputForm::kWholePair; }

// The rule a value breaks, or nullopt.
std::optional<std::string> Broken(ArrayInput input, double value) {
    if (!std::isfinite(value)) return std::string("not a finite number");
    if (!Info(input).bounds.Hold(value)) return std::string(Info(input).rule);
    return std::nullopt;
}

// The cells a spread names, by row and column from 1, with their fractions: digits only, so
// that "r 2c3" or "r+2c3" is no cell.
runtime::Result<std::vector<SpreadCell>, DesignError> ReadSpread(std::string_view text) {
    std::vector<SpreadCell> spread;
    if (text.empty()) return spread;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        const auto bad = [&] {
            return runtime::Fail(Error(DesignError::Kind::kForm, ArrayInput::kSpread,
                                       std::string(item),
                                       std::string(Info(ArrayInput::kSpread).metavar)));
        };
        std::size_t at = 0;
        const auto whole = [&](char before) -> std::optional<int> {
            if (at >= item.size() || item[at] != before) return std::nullopt;
            ++at;
            const std::size_t first = at;
            long value = 0;
            while (at < item.size() && std::isdigit(static_cast<unsigned char>(item[at])) &&
                   at - first < 9) {
                value = value * 10 + (item[at++] - '0');
            }
            if (at == first) return std::nullopt;
            return static_cast<int>(value);
        };
        const auto row = whole('r');
        const auto column = row ? whole('c') : std::nullopt;
        if (!column || at >= item.size() || item[at] != '=') return bad();
        double fraction = 0;
        if (!runtime::TryTextToDouble(item.substr(at + 1), fraction)) return bad();
        spread.push_back({*row - 1, *column - 1, fraction});
        if (end == text.size()) break;
        start = end + 1;
    }
    return spread;
}

std::optional<DesignError> LayoutRelations(const ArrayDesign& d) {
    auto issue = LayoutIssueOf(d.layout);
    if (!issue) return std::nullopt;
    const ArrayInput input = issue->input;
    return Error(DesignError::Kind::kValue, input, ValuesText(NumbersOf(d, input)),
                 std::move(issue->why));
}

// A box's conversion of `text`, as the calculator converts it, or its run-time error.
std::optional<DesignError> ConvertBox(ArrayDesign& d, ArrayInput input, const std::string& text) {
    const InputBox box = *Info(input).box;
    DesignTexts texts;
    texts[box] = text;
    try {
        Number(d, input, 0) = ConvertInput(texts, box);
        return std::nullopt;
    } catch (const runtime::RuntimeError& raised) {
        DesignError error = Error(DesignError::Kind::kConversion, input, text, "");
        error.raised = raised;
        error.step = std::string(StepName(ConversionStep(box)));
        return error;
    }
}

}  // namespace

std::optional<double> ReadTime(std::string_view text) {
    // The unit as a power of ten in the text, so that "10us" is 1e-5 to the last digit.
    // A number's own exponent ("1.5e-3ms") is added to the unit's.
    // Microseconds as "us" and as written, with the micro sign or the Greek mu (UTF-8).
    constexpr std::pair<std::string_view, int> kUnits[] = {
        {"ns", -9}, {"us", -6}, {"\xC2\xB5s", -6}, {"\xCE\xBCs", -6}, {"ms", -3}, {"s", 0}};
    std::string number(text);
    for (const auto& [unit, power] : kUnits) {
        if (text.size() > unit.size() && text.ends_with(unit)) {
            std::string_view digits = text.substr(0, text.size() - unit.size());
            long long exponent = power;
            if (const auto e = digits.find_first_of("eE"); e != std::string_view::npos) {
                // A sign, then digits alone; past six of them, no time a double holds.
                std::string_view own = digits.substr(e + 1);
                const bool negative = own.starts_with('-');
                if (negative || own.starts_with('+')) own.remove_prefix(1);
                if (own.empty() || own.find_first_not_of("0123456789") != std::string_view::npos) {
                    return std::nullopt;
                }
                own.remove_prefix(std::min(own.find_first_not_of('0'), own.size()));
                if (own.size() > 6) return std::nullopt;
                long long value = 0;
                if (!own.empty()) std::from_chars(own.data(), own.data() + own.size(), value);
                exponent += negative ? -value : value;
                digits = digits.substr(0, e);
            }
            number = std::string(digits);
            if (exponent != 0) number += "e" + std::to_string(exponent);
            break;
        }
    }
    double value = 0;
    if (!runtime::TryTextToDouble(number, value)) return std::nullopt;
    // A width below what a double holds is no width, not the DC of 0; -0 is 0.
    const std::size_t mantissa_end = std::min(number.find_first_of("eE"), number.size());
    if (value == 0 && number.find_first_of("123456789") < mantissa_end) return std::nullopt;
    if (value != 0 && !std::isnormal(value)) return std::nullopt;
    return value + 0.0;
}

std::string DesignError::Message(std::string_view name) const {
    if (kind == Kind::kForm) {
        std::string message = std::string(name) + " takes " + why;
        if (!Unit(input).empty()) message += " (" + std::string(Unit(input)) + ")";
        return message + ", not " + runtime::QuotedText(text, false);
    }
    return std::string(name) + " " + runtime::QuotedText(text, false) + ": " +
           (raised ? std::string(raised->description()) : why);
}

const ArrayDesign& DefaultDesign() {
    static const ArrayDesign defaults = [] {
        ArrayTexts texts;
        texts[ArrayInput::kShape] = "1x1";
        auto read = ReadTexts(texts);
        if (!read) std::abort();  // the table's own defaults are read by its tests
        return read->design;
    }();
    return defaults;
}

std::vector<double> NumbersOf(const ArrayDesign& d, ArrayInput input) {
    const InputForm form = Info(input).form;
    std::vector<double> values;
    if (form == InputForm::kCells) {
        for (const SpreadCell& cell : d.spread) values.push_back(cell.fraction);
        return values;
    }
    if (form == InputForm::kChoice) return values;
    if (input == ArrayInput::kTjMax) {
        if (d.tj_max_C) values.push_back(*d.tj_max_C);
        return values;
    }
    auto& design = const_cast<ArrayDesign&>(d);  // read only: the accessors serve both ways
    for (std::size_t part = 0; part < PartsOf(form); ++part) {
        values.push_back(IsCount(form) ? Count(design, input, part) : Number(design, input, part));
    }
    return values;
}

std::optional<DesignError> SetNumbers(ArrayDesign& d, ArrayInput input,
                                      std::span<const double> values) {
    const InputForm form = Info(input).form;
    if (IsCount(form)) {
        for (double value : values) {
            if (std::isfinite(value) && value != std::floor(value)) {
                return Error(DesignError::Kind::kForm, input, ValuesText(values),
                             std::string(Info(input).metavar) + ", whole numbers");
            }
            if (const auto why = Broken(input, value)) {
                return Error(DesignError::Kind::kValue, input, ValuesText(values), *why);
            }
        }
    }
    if (input == ArrayInput::kTjMax) {
        d.tj_max_C.reset();
        if (!values.empty()) d.tj_max_C = values[0];
        return std::nullopt;
    }
    for (std::size_t part = 0; part < values.size() && part < PartsOf(form); ++part) {
        if (IsCount(form)) {
            Count(d, input, part) = static_cast<int>(values[part]);
        } else if (form == InputForm::kTime) {
            // A time below what a double holds in full is no time a pulse has; -0 is 0.
            if (values[part] != 0 && std::isfinite(values[part]) && !std::isnormal(values[part])) {
                return Error(DesignError::Kind::kValue, input, ValuesText(values),
                             "a time must be 0 or at least " +
                                 runtime::ShortestText(std::numeric_limits<double>::min()) + " s");
            }
            Number(d, input, part) = values[part] + 0.0;
        } else {
            Number(d, input, part) = values[part];
        }
    }
    return std::nullopt;
}

std::optional<DesignError> DesignProblem(const ArrayDesign& d) {
    for (ArrayInput input : kArrayInputs) {
        if (input == ArrayInput::kAt || input == ArrayInput::kSpread) continue;
        const std::vector<double> values = NumbersOf(d, input);
        for (double value : values) {
            if (const auto why = Broken(input, value)) {
                return Error(DesignError::Kind::kValue, input, ValuesText(values), *why);
            }
        }
    }
    for (std::size_t a = 0; a < d.spread.size(); ++a) {
        const SpreadCell& cell = d.spread[a];
        const std::string name = CellName(cell.row + 1, cell.column + 1);
        const std::string item = name + "=" + runtime::ShortestText(cell.fraction);
        for (std::size_t b = 0; b < a; ++b) {
            if (d.spread[b].row == cell.row && d.spread[b].column == cell.column) {
                return Error(DesignError::Kind::kValue, ArrayInput::kSpread, item,
                             "the spread names " + name + " twice");
            }
        }
        if (cell.row < 0 || cell.row >= d.layout.rows || cell.column < 0 ||
            cell.column >= d.layout.columns) {
            return Error(DesignError::Kind::kValue, ArrayInput::kSpread, item,
                         "the " + std::to_string(d.layout.rows) + " x " +
                             std::to_string(d.layout.columns) + " array has no cell " + name);
        }
        if (const auto why = Broken(ArrayInput::kSpread, cell.fraction)) {
            return Error(DesignError::Kind::kValue, ArrayInput::kSpread, item, *why);
        }
    }
    if (d.tj_max_C && !(*d.tj_max_C > d.base_temperature - kKelvinAtZeroCelsius)) {
        return Error(DesignError::Kind::kValue, ArrayInput::kTjMax,
                     runtime::ShortestText(*d.tj_max_C),
                     "the junction's limit must be above the base temperature, " +
                         runtime::ShortestText(d.base_temperature) + " K");
    }
    if (d.duty > 0 && d.pulse_s == 0) {
        return Error(DesignError::Kind::kValue, ArrayInput::kDuty, runtime::ShortestText(d.duty),
                     "a duty cycle needs a pulse (--pulse WIDTH)");
    }
    if (d.pulse_s > 0 && d.layout.bump_rth > 0) {
        return Error(DesignError::Kind::kValue, ArrayInput::kPulse,
                     runtime::ShortestText(d.pulse_s),
                     "a pulse is analysed for through-substrate vias only, not with bumps "
                     "(--bump-rth)");
    }
    return LayoutRelations(d);
}

void SetFromMaterial(ArrayDesign& d, ArrayInput input) {
    const MaterialInfo& material = Info(d.material);
    switch (input) {
        case ArrayInput::kAlpha:
            d.alpha = material.alpha;
            return;
        case ArrayInput::kConductivity:
            // With the exponent or the base temperature out of bounds, the table's own
            // number: the check that follows blames them, not a conductivity never given.
            d.layout.slab.conductivity =
                Info(ArrayInput::kAlpha).bounds.Hold(d.alpha) &&
                        std::isfinite(d.base_temperature) &&
                        Info(ArrayInput::kBaseTemperature).bounds.Hold(d.base_temperature)
                    ? ConductivityAt(d.material, d.alpha, d.base_temperature)
                    : material.conductivity;
            return;
        case ArrayInput::kDensity:
            d.capacity.density = material.density;
            return;
        case ArrayInput::kSpecificHeat:
            d.capacity.specific_heat = material.specific_heat;
            return;
        default:
            break;
    }
    std::abort();  // no other input is the material's
}

std::optional<DesignError> AtProblem(double at_mA) {
    if (const auto why = Broken(ArrayInput::kAt, at_mA)) {
        return Error(DesignError::Kind::kValue, ArrayInput::kAt, runtime::ShortestText(at_mA),
                     *why);
    }
    return std::nullopt;
}

runtime::Result<ArrayRequest, DesignError> ReadTexts(const ArrayTexts& texts) {
    ArrayRequest request;
    ArrayDesign& d = request.design;
    // The layout's texts first, strictly by their form (a usage error each), then the
    // values they give; then the texts the calculator's boxes convert.
    for (ArrayInput input : kArrayInputs) {
        const ArrayInputInfo& info = Info(input);
        const std::string& text = texts[input];
        if (info.box || input == ArrayInput::kAt) continue;
        if (info.form == InputForm::kCells) {
            auto spread = ReadSpread(text);
            if (!spread) return runtime::Fail(spread.error());
            d.spread = std::move(*spread);
            continue;
        }
        if (info.form == InputForm::kChoice) {
            const auto refused = [&] {
                return runtime::Fail(
                    Error(DesignError::Kind::kForm, input, text, std::string(info.metavar)));
            };
            if (input == ArrayInput::kMaterial) {
                const auto material = MaterialNamed(text);
                if (!text.empty() && !material) return refused();
                d.material = material.value_or(Material::kGaAs);
                continue;
            }
            const auto drive = DriveNamed(text);
            if (!text.empty() && !drive) return refused();
            d.drive = drive.value_or(Drive::kLower);
            continue;
        }
        // An optional input not given (a junction limit, a pulse); the array's shape is none.
        if (text.empty() && info.default_text.empty() && input != ArrayInput::kShape) continue;
        if (info.form == InputForm::kTime) {
            const auto seconds = ReadTime(text);
            if (!seconds) {
                return runtime::Fail(Error(DesignError::Kind::kForm, input, text,
                                           std::string(info.metavar) + ", a time: 10us, 1ms"));
            }
            const double values[1] = {*seconds};
            if (auto error = SetNumbers(d, input, values)) {
                error->text = text;
                return runtime::Fail(*error);
            }
            continue;
        }
        const std::size_t parts = PartsOf(info.form);
        const std::size_t x = text.find('x');
        if ((parts == 2) != (x != std::string::npos)) {
            return runtime::Fail(
                Error(DesignError::Kind::kForm, input, text, std::string(info.metavar)));
        }
        std::vector<double> values(parts);
        const std::string_view halves[2] = {
            std::string_view(text).substr(0, x),
            x == std::string::npos ? std::string_view() : std::string_view(text).substr(x + 1)};
        for (std::size_t part = 0; part < parts; ++part) {
            if (!runtime::TryTextToDouble(halves[part], values[part])) {
                return runtime::Fail(
                    Error(DesignError::Kind::kForm, input, text, std::string(info.metavar)));
            }
        }
        if (auto error = SetNumbers(d, input, values)) {
            error->text = text;
            return runtime::Fail(*error);
        }
    }
    // What the material gives where no text does, once the base temperature is read.
    for (ArrayInput input : kMaterialInputs) {
        if (texts[input].empty()) SetFromMaterial(d, input);
    }
    // The electrical inputs' defaults, so that the layout is checked alone first.
    for (ArrayInput input :
         {ArrayInput::kVce, ArrayInput::kBeta, ArrayInput::kRe, ArrayInput::kRb}) {
        if (auto error = ConvertBox(d, input, std::string(DefaultText(input)))) std::abort();
    }
    if (auto error = DesignProblem(d)) {
        if (error->input != ArrayInput::kSpread) error->text = texts[error->input];
        return runtime::Fail(*error);
    }
    if (!texts[ArrayInput::kAt].empty()) {
        const std::string& text = texts[ArrayInput::kAt];
        try {
            request.at_mA = ConvertTargetCurrent(text);
        } catch (const runtime::RuntimeError& raised) {
            DesignError error = Error(DesignError::Kind::kConversion, ArrayInput::kAt, text, "");
            error.raised = raised;
            error.step = std::string(kConvertTargetStep);
            return runtime::Fail(error);
        }
    }
    for (ArrayInput input :
         {ArrayInput::kVce, ArrayInput::kBeta, ArrayInput::kRe, ArrayInput::kRb}) {
        if (auto error = ConvertBox(d, input, texts[input])) return runtime::Fail(*error);
    }
    if (auto error = DesignProblem(d)) {
        if (error->input != ArrayInput::kSpread) error->text = texts[error->input];
        return runtime::Fail(*error);
    }
    if (request.at_mA) {
        if (auto error = AtProblem(*request.at_mA)) {
            error->text = texts[ArrayInput::kAt];
            return runtime::Fail(*error);
        }
    }
    return request;
}

runtime::Result<Cells, DesignError> CellsOf(const ArrayDesign& d) {
    return CellsWith(d, CellThermalMatrix(d.layout));
}

runtime::Result<Cells, DesignError> CellsWith(const ArrayDesign& d, Eigen::MatrixXd matrix) {
    Cells cells;
    try {
        cells.Reff = EffectiveEmitterResistance(d.Rb, d.beta, d.Re);
        cells.drive_resistance = d.source_resistance / (d.beta + 1);
    } catch (const runtime::RuntimeError& raised) {
        DesignError error =
            Error(DesignError::Kind::kConversion, ArrayInput::kRb, runtime::ShortestText(d.Rb), "");
        error.raised = raised;
        error.step = std::string(StepName(Step::kEffectiveResistance));
        return runtime::Fail(error);
    }
    cells.R = std::move(matrix);
    cells.Vce = d.Vce;
    cells.alpha = d.alpha;
    cells.base_temperature = d.base_temperature;
    if (!d.spread.empty()) {
        cells.is_spread = Eigen::VectorXd::Zero(d.layout.cells());
        for (const SpreadCell& cell : d.spread) {
            cells.is_spread(cell.row * d.layout.columns + cell.column) += cell.fraction;
        }
    }
    cells.mirrors = MirrorsOf(d.layout.rows, d.layout.columns, cells.R, cells.is_spread);
    return cells;
}

}  // namespace calc::array
