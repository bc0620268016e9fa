// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/render.h"

#include <QBuffer>
#include <QChartView>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgGenerator>
#include <functional>

#include "plot/chart.h"

namespace plot {

namespace {

// A view draws the chart but must not keep it: a view deletes the chart it owns.
class LentChart {
public:
    explicit LentChart(QChart& chart) : view_(&chart) {}
    ~LentChart() { view_.setChart(new QChart); }  // releases the caller's chart
    LentChart(const LentChart&) = delete;
    LentChart& operator=(const LentChart&) = delete;
    QChartView& view() { return view_; }

private:
    QChartView view_;
};

}  // namespace

std::optional<QString> WritePainting(const QString& path, QSize size, const QString& title,
                                     const std::function<void(QPainter&)>& paint) {
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    if (!svg && !png) return QStringLiteral("the picture's name must end in .svg or .png");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(title);
        // The resolution the chart was laid out at: at QSvgGenerator's own 72 dpi a font's
        // points become as many user units, three quarters of the size the layout measured
        // its words at, and the runs of a line drift apart.
        const QScreen* screen = QGuiApplication::primaryScreen();
        generator.setResolution(screen ? qRound(screen->logicalDotsPerInchX()) : 96);
        QPainter painter(&generator);
        QFont face = painter.font();
        face.setFamily(QStringLiteral("Liberation Sans"));
        painter.setFont(face);
        paint(painter);
    } else {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
        }
        image.save(&buffer, "PNG");
    }
    buffer.close();
    return WriteFile(path, bytes);
}

std::optional<QString> WriteChart(QChart& chart, const QString& path, QSize size) {
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    if (!svg && !png) return QStringLiteral("the picture's name must end in .svg or .png");
    LentChart lent(chart);
    QChartView& view = lent.view();
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    FitToSize(chart, size);
    view.grab();  // lays the chart out at this size
    PlaceLabels(chart);
    return WritePainting(path, size, TitleOf(chart),
                         [&](QPainter& painter) { view.render(&painter); });
}

}  // namespace plot
