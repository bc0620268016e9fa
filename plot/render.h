// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a chart to an SVG or PNG file, chosen by the file's extension.
#pragma once

#include <QChart>
#include <QPainter>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "plot/files.h"

namespace plot {

// Lays the chart out at `size` pixels and writes it. The chart stays the caller's. Returns
// why it could not ("the picture's name must end in .svg or .png", "cannot write "x.png": No
// such file or directory", the name quoted as runtime::QuotedText does), or nullopt when the whole
// file was written.
std::optional<QString> WriteChart(QChart& chart, const QString& path, QSize size);

// Paints a picture of `size` pixels with `paint` and writes it, as WriteChart does.
std::optional<QString> WritePainting(const QString& path, QSize size, const QString& title,
                                     const std::function<void(QPainter&)>& paint);

}  // namespace plot
