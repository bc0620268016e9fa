// SPDX-License-Identifier: GPL-3.0-or-later
// The charts of a layout in pulses against what r2mel-cli and calc/ give: the Z_th chart's
// lines are the --zth CSV's values, and the pulsed limit is never drawn above the limits
// computed at its rows.
#include <QCategoryAxis>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "calc/array_analysis.h"
#include "calc/array_design.h"
#include "plot/plot_data.h"
#include "plot/zth_chart.h"
#include "tests/plot_support.h"

namespace {

plot::PlotInput Read(const QByteArray& csv) { return ReadText(csv, plot::ReadPlotInput); }

QLineSeries* Named(QChart& chart, const QString& name) {
    for (QAbstractSeries* s : chart.series()) {
        if (s->name() == name) return qobject_cast<QLineSeries*>(s);
    }
    return nullptr;
}

}  // namespace

class ZthPlotTest : public QObject {
    Q_OBJECT

private slots:
    void zthChartIsTheClisValues();
    void limitNeverAboveItsRows();
    void lowerStepsBetweenRows();
    void labelsFollowAZoom();
    void programDrawsBoth();
    void failedAndStableRowsMarkedApart();
    void refusesWhatNoLogAxisDraws_data();
    void refusesWhatNoLogAxisDraws();
};

// Every point of every line is a value of the CSV at its time, the single pulse the own
// term, and the family's lines start at its first width.
void ZthPlotTest::zthChartIsTheClisValues() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zth.csv"));
    const Ran cli = RunCli(QStringLiteral("--array 2x3 --alpha 0 --zth '%1'").arg(file));
    QCOMPARE(cli.status, 0);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const plot::PlotInput input = Read(in.readAll());
    const auto* zth = std::get_if<plot::ZthData>(&input);
    QVERIFY(zth);
    QCOMPARE(zth->names.size(), std::size_t{6});
    QCOMPARE(zth->duties, (std::vector<double>(calc::array::kFamilyDuties.begin(),
                                               calc::array::kFamilyDuties.end())));
    QCOMPARE(plot::NearestNeighbours(*zth), (std::vector<std::string>{"r1c1-r1c2", "r1c1-r2c1"}));
    auto chart = plot::BuildZthChart(*zth);
    const auto check = [&](const QString& name, const std::vector<double>& values,
                           std::size_t first) {
        QLineSeries* line = Named(*chart, name);
        QVERIFY2(line, qPrintable(name));
        QVERIFY(line->count() > 10);
        const double bottom = static_cast<QLogValueAxis*>(chart->axes(Qt::Vertical).front())->min();
        for (const QPointF& p : line->points()) {
            QVERIFY(p.y() >= bottom);  // nothing below the axis, clipped or not
            if (p == line->points().front() && p.y() == bottom) {
                // Where the line rises through the axis's bottom: between the CSV's point
                // below it and the next, above.
                const auto after = static_cast<std::size_t>(
                    std::ranges::upper_bound(zth->times_s, p.x()) - zth->times_s.begin());
                QVERIFY(after > 0 && after < zth->times_s.size());
                QVERIFY(values[after - 1] < bottom && values[after] >= bottom);
                continue;
            }
            const auto k = static_cast<std::size_t>(std::ranges::find(zth->times_s, p.x()) -
                                                    zth->times_s.begin());
            QVERIFY(k < zth->times_s.size());
            QVERIFY(k >= first);
            QCOMPARE(p.y(), values[k]);
        }
        QCOMPARE(line->points().back().y(), values.back());
    };
    check(QStringLiteral("r1c1-r1c1 own, single pulse"), zth->values[0], 0);
    check(QStringLiteral("r1c1-r1c2 coupling"), zth->values[1], 0);
    check(QStringLiteral("r1c1-r2c1 coupling"), zth->values[3], 0);
    const auto family_first = static_cast<std::size_t>(
        std::ranges::lower_bound(zth->times_s, calc::array::kFamilyFirst * (1 - 1e-12)) -
        zth->times_s.begin());
    check(QStringLiteral("D = 0.1"), zth->family[2], family_first);
    QVERIFY(std::isnan(zth->family[2][family_first - 1]));
    // The family's lines: each above the single pulse, the longest pulse at the own steady.
    for (std::size_t d = 0; d < zth->duties.size(); ++d) {
        QVERIFY(zth->family[d][family_first] > zth->values[0][family_first]);
        QVERIFY(std::fabs(zth->family[d].back() - zth->values[0].back()) <=
                1e-9 * zth->values[0].back());
    }
}

// The CSV's limits are calc's for the same design, and the line drawn through them stands
// at no width above the limit at the row before (the limit falls as the pulse widens).
void ZthPlotTest::limitNeverAboveItsRows() {
    const Ran cli =
        RunCli(QStringLiteral("--array 1x8 --alpha 0 --vce 5 --sweep pulse=1us:1ms:3 "
                              "--series duty=0.1,0.5"));
    QCOMPARE(cli.status, 0);
    const plot::PlotInput input = Read(cli.out);
    const auto* pulsed = std::get_if<plot::PulsedLimits>(&input);
    QVERIFY(pulsed);
    QCOMPARE(pulsed->curves.size(), std::size_t{2});
    auto chart = plot::BuildPulsedLimitChart(*pulsed);
    for (const plot::PulsedCurve& c : pulsed->curves) {
        QCOMPARE(c.widths_s.size(), std::size_t{10});
        calc::array::ArrayTexts texts;
        texts[calc::array::ArrayInput::kShape] = "1x8";
        texts[calc::array::ArrayInput::kAlpha] = "0";
        texts[calc::array::ArrayInput::kVce] = "5";
        texts[calc::array::ArrayInput::kDuty] = c.duty;
        for (std::size_t k = 0; k < c.widths_s.size(); k += 3) {
            texts[calc::array::ArrayInput::kPulse] = std::to_string(c.widths_s[k]);
            auto request = calc::array::ReadTexts(texts);
            QVERIFY(request);
            request->design.pulse_s = c.widths_s[k];  // the CSV's double, not its rounding
            const auto report = calc::array::Analyse(request->design, std::nullopt);
            QVERIFY(report && report->pulsed && report->pulsed->limit_mA);
            QCOMPARE(c.limits_mA[k], *report->pulsed->limit_mA);
        }
        for (std::size_t k = 1; k < c.widths_s.size(); ++k) {
            QVERIFY(c.limits_mA[k] < c.limits_mA[k - 1]);
        }
        QLineSeries* line = Named(*chart, QStringLiteral("D = ") + QString::fromStdString(c.duty));
        QVERIFY(line);
        for (const QPointF& p : line->points()) {
            // The row at or before this width.
            const auto after = std::ranges::upper_bound(c.widths_s, p.x());
            QVERIFY(after != c.widths_s.begin());
            const auto k = static_cast<std::size_t>(after - c.widths_s.begin()) - 1;
            QVERIFY2(p.y() <= c.limits_mA[k], qPrintable(QString::number(p.x())));
            if (after != c.widths_s.end() && p.x() > c.widths_s[k]) {
                QVERIFY(p.y() <= c.limits_mA[k + 1]);
            }
        }
    }
}

// A rise between two rows is drawn at the lower too: no chord over either.
void ZthPlotTest::lowerStepsBetweenRows() {
    const auto steps = plot::LowerSteps({1, 2, 4}, {10, 6, 7});
    const std::vector<QPointF> expected{{1, 10}, {1, 6}, {2, 6}, {2, 6}, {2, 6}, {4, 6}, {4, 7}};
    QCOMPARE(steps, expected);
}

// The time axis is labelled in seconds with their prefix, at each decade over many and at
// round steps within one (as LogAxisLabels places them), whatever range a zoom gives it.
void ZthPlotTest::labelsFollowAZoom() {
    plot::PulsedLimits data;
    data.curves.push_back({"0.1", {1e-6, 1e-5, 1e-4, 1e-3}, {90, 55, 40, 37}, {}, {}});
    auto chart = plot::BuildPulsedLimitChart(data);
    auto* log = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).front());
    QVERIFY(log);
    const auto labels = [&] {
        for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
            if (auto* category = qobject_cast<QCategoryAxis*>(axis)) {
                return category->categoriesLabels();
            }
        }
        return QStringList();
    };
    QCOMPARE(labels(), (QStringList{"1 \u00b5s", "10 \u00b5s", "100 \u00b5s", "1 ms"}));
    log->setRange(15e-6, 80e-6);
    QCOMPARE(labels(), (QStringList{"20 \u00b5s", "30 \u00b5s", "40 \u00b5s", "50 \u00b5s",
                                    "60 \u00b5s", "70 \u00b5s", "80 \u00b5s"}));
}

void ZthPlotTest::programDrawsBoth() {
    QTemporaryDir dir;
    const QString zth = dir.filePath(QStringLiteral("zth.csv"));
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString b = dir.filePath(QStringLiteral("b.svg"));
    const QString plot = QStringLiteral(R2MEL_PLOT);
    const Ran ran = RunShell(
        QStringLiteral("'%1' --array 1x4 --alpha 0 --zth '%2' >/dev/null && '%3' '%2' -o '%4' && "
                       "'%1' --array 1x4 --alpha 0 --sweep pulse=10us:1ms:2 | '%3' -o '%5' && "
                       "'%1' --array 1x4 --alpha 0 --sweep pulse=10us:1ms:2 | '%3' --at 5")
            .arg(QStringLiteral(R2MEL_CLI), zth, plot, a, b));
    QCOMPARE(ran.status, 2);
    QVERIFY(ran.err.contains("--at draws the operating current"));
    QVERIFY(QImage(a).width() == 900);
    QFile svg(b);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("pulse width"));
}

// A row that failed and a row stable at any current are two marks with two names: an
// error drawn as "no limit" reads as safe.
void ZthPlotTest::failedAndStableRowsMarkedApart() {
    const QByteArray csv =
        "pulse,duty,runaway_mA,collapse_mA,junction_mA,limit_mA,limited_by,cells,error\n"
        "1e-05,0,12.5,13.2,,12.5,runaway,,\n"
        "1e-04,0,,,,,,,\n"
        "1e-03,0,,,,,,,the runaway limit was not found\n";
    const plot::PlotInput input = Read(csv);
    const auto* pulsed = std::get_if<plot::PulsedLimits>(&input);
    QVERIFY(pulsed);
    QCOMPARE(pulsed->curves.front().failed_s, std::vector<double>{1e-3});
    QCOMPARE(pulsed->curves.front().stable_s, std::vector<double>{1e-4});
    auto chart = plot::BuildPulsedLimitChart(*pulsed);
    QStringList names;
    for (QAbstractSeries* s : chart->series()) names << s->name();
    QVERIFY(names.contains(QStringLiteral("failed, see its error (single pulse)")));
    QVERIFY(names.contains(QStringLiteral("stable at any current (single pulse)")));
}

// Both charts' time axes are logarithmic: a time or width of zero or below is refused with
// its line, never drawn off the axis.
void ZthPlotTest::refusesWhatNoLogAxisDraws_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("says");
    const QByteArray pulse =
        "pulse,duty,runaway_mA,collapse_mA,junction_mA,limit_mA,limited_by,cells,error\n";
    QTest::newRow("a pulse of no width")
        << pulse + "0e-06,0,18.9,18.9,,18.9,runaway,r1c1 or r1c2,\n"
        << QStringLiteral("line 2: a pulse's width must be above zero");
    QTest::newRow("a pulse of negative width")
        << pulse + "1e-05,0,12.5,13.2,,12.5,runaway,,\n-1e-05,0,12.5,13.2,,12.5,runaway,,\n"
        << QStringLiteral("line 3: a pulse's width must be above zero");
    const QByteArray zth = "time_s,Z_r1c1-r1c1_K_per_W\n";
    QTest::newRow("a time of zero")
        << zth + "0,0\n1e-6,500\n"
        << QStringLiteral("line 2: the times must rise from above zero");
    QTest::newRow("times that fall")
        << zth + "1e-6,500\n1e-7,400\n"
        << QStringLiteral("line 3: the times must rise from above zero");
}

void ZthPlotTest::refusesWhatNoLogAxisDraws() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, says);
    try {
        Read(csv);
        QFAIL("drawn");
    } catch (const plot::PlotInputError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), says);
    }
}

QTEST_MAIN(ZthPlotTest)
#include "zth_plot_test.moc"
