// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>

#include "io/array_states.h"
#include "plot/plot_data.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace plot {

ArrayStates ReadArrayStates(io::CsvReader& reader, const io::CsvRecord& header) {
    std::string why;
    const auto shape = io::ReadStatesHeader(header.fields, why);
    if (!shape) {
        throw PlotInputError("not a CSV of r2mel-cli --array --states: " + why);
    }
    const std::vector<std::string> names(header.fields.begin(), header.fields.end());
    ArrayStates states;
    states.rows = shape->rows;
    states.columns = shape->columns;
    const std::size_t cells = static_cast<std::size_t>(shape->cells());
    io::CsvRecord record;
    while (reader.Next(record)) {
        if (!record.error.empty() || record.fields.size() != names.size()) {
            throw PlotInputError("line " + std::to_string(record.line) +
                                 " does not have the header's columns");
        }
        std::vector<double> values(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string text(record.fields[i]);
            bool ok = false;
            try {
                values[i] = runtime::TextToDouble(text);
                // A current is above zero; a rise and the total are finite.
                ok = std::isfinite(values[i]) && (i == 0 || i > cells || values[i] > 0) &&
                     (i != 0 || values[i] > 0);
            } catch (const runtime::RuntimeError&) {
            }
            if (!ok) {
                throw PlotInputError(
                    "column " + names[i] + " holds " + runtime::QuotedText(text, false) +
                    " on line " + std::to_string(record.line) +
                    (i > cells ? ", not a finite number" : ", not a finite number above zero"));
            }
        }
        states.totals_mA.push_back(values[0]);
        states.currents_mA.emplace_back(values.begin() + 1,
                                        values.begin() + 1 + static_cast<std::ptrdiff_t>(cells));
        states.rises_K.emplace_back(values.begin() + 1 + static_cast<std::ptrdiff_t>(cells),
                                    values.end());
    }
    if (states.totals_mA.empty()) throw PlotInputError("the CSV has no rows to draw");
    return states;
}

}  // namespace plot
