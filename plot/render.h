// Writes a chart to an SVG or PNG file, chosen by the file's extension.
#pragma once

#include <QChart>
#include <QSize>
#include <QString>

namespace plot {

// False with `why` set when the extension is neither .svg nor .png or the file cannot be
// written. The chart is laid out at `size` pixels.
bool WriteChart(QChart* chart, const QString& path, QSize size, QString& why);

}  // namespace plot
