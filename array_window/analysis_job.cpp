// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/analysis_job.h"

namespace array_window {

AnalysisJob RunAnalysis(const calc::array::ArrayRequest& request) {
    AnalysisJob job;
    auto analysed = calc::array::Analyse(request.design, request.at_mA);
    if (!analysed) {
        job.error = analysed.error();
        return job;
    }
    job.states = EvenBranch(*analysed);
    const calc::array::ArrayDesign& design = request.design;
    if (design.pulse_s > 0) job.zth = io::ZthTableOf(design.layout, design.capacity);
    job.report = std::move(*analysed);
    return job;
}

}  // namespace array_window
