#include "plot/render.h"

#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace plot {

bool WriteChart(QChart* chart, const QString& path, QSize size, QString& why) {
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    if (!svg && !png) {
        why = QStringLiteral("the picture's name must end in .svg or .png");
        return false;
    }
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.grab();  // lays the chart out at this size
    chart->setParent(nullptr);
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(chart->title());
        QPainter painter;
        if (!painter.begin(&generator)) {
            why = QStringLiteral("cannot write ") + path;
            return false;
        }
        view.render(&painter);
        painter.end();
    } else {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        view.render(&painter);
        painter.end();
        if (!image.save(path)) {
            why = QStringLiteral("cannot write ") + path;
            return false;
        }
    }
    // The view owns the chart from here; leave it to the caller again.
    view.setChart(new QChart);
    return true;
}

}  // namespace plot
