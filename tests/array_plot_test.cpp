// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of an array's states: what r2mel-plot reads from r2mel-cli --array --states,
// the chart of each cell's current and the map of the cells' rises.
#include <QChartView>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <map>
#include <set>

#include "plot/array_chart.h"
#include "plot/plot_data.h"
#include "tests/plot_support.h"

namespace {

plot::PlotInput Read(const QByteArray& csv) { return ReadText(csv, plot::ReadPlotInput); }

// A 1 x 3 array whose centre warms most and carries most.
const QByteArray kStates =
    "total_mA,I_r1c1_mA,I_r1c2_mA,I_r1c3_mA,dT_r1c1_K,dT_r1c2_K,dT_r1c3_K\n"
    "3,0.99,1.02,0.99,6.0,6.4,6.0\n"
    "6,1.95,2.10,1.95,12.1,13.2,12.1\n"
    "9,2.80,3.40,2.80,18.5,22.0,18.5\n";

// A 2 x 2 array's states whose cells are one but for the solver's last bits, with the facts.
const QByteArray kAlike =
    "total_mA,I_r1c1_mA,I_r1c2_mA,I_r2c1_mA,I_r2c2_mA,dT_r1c1_K,dT_r1c2_K,dT_r2c1_K,dT_r2c2_K,"
    "runaway_mA,collapse_mA,complete\n"
    "20,5,5,5,5,46.5,46.500000000001,46.499999999999,46.5,21.28,27.86,1\n";

// The colours of the cells: each a long run of one colour (not white or grey) along rows of
// the map's left seven tenths, where the grid is, on three sampled rows or more; text,
// borders and their antialiased edges are too short or too thin to count.
std::set<QRgb> CellColours(const plot::ArrayStates& states, std::size_t row,
                           const std::optional<plot::ScaleRange>& fixed = std::nullopt) {
    QImage image(600, 300, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        plot::PaintMap(painter, image.rect(), states, row, std::nullopt, fixed);
    }
    std::map<QRgb, std::set<int>> rows_of;
    for (int y = 0; y < image.height(); y += 5) {
        int run = 0;
        for (int x = 1; x < image.width() * 7 / 10; ++x) {
            const QRgb c = image.pixel(x, y);
            run = c == image.pixel(x - 1, y) ? run + 1 : 0;
            if (run >= 30 && qRed(c) != qBlue(c)) rows_of[c].insert(y);
        }
    }
    std::set<QRgb> colours;
    for (const auto& [c, rows] : rows_of) {
        if (rows.size() >= 3) colours.insert(c);
    }
    return colours;
}

// r2mel-cli's CSV through r2mel-plot to an SVG wide enough that no title wraps: its texts.
struct Drawn {
    Ran ran;
    QString svg;
};
Drawn DrawSvg(const QString& cli, const QString& plot) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("x.svg"));
    Drawn drawn;
    drawn.ran = RunShell(
        QStringLiteral("'%1' %2 2>/dev/null | '%3' %4 --size 2400x900 -o '%5'")
            .arg(QStringLiteral(R2MEL_CLI), cli, QStringLiteral(R2MEL_PLOT), plot, picture));
    QFile file(picture);
    if (file.open(QIODevice::ReadOnly)) drawn.svg = QString::fromUtf8(file.readAll());
    return drawn;
}

// The number before `after` in the first text that has it ("up to 42.43 mA").
double NumberBefore(const QString& svg, const QString& before, const QString& after) {
    const QRegularExpression pattern(QRegularExpression::escape(before) +
                                     QStringLiteral("([0-9.]+)") +
                                     QRegularExpression::escape(after));
    const auto match = pattern.match(svg);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

}  // namespace

class ArrayPlotTest : public QObject {
    Q_OBJECT

private slots:
    void readsStates();
    void refusesWhatIsNoState_data();
    void refusesWhatIsNoState();
    void chartsEachCellsCurrent();
    void legendGivesWayToTheLines();
    void mapsTheHottestCellDarkest();
    void programDrawsTheCliStates();
    void programRefusesAMapItCannotDraw_data();
    void programRefusesAMapItCannotDraw();
    void mapsEqualCellsAlike_data();
    void mapsEqualCellsAlike();
    void saysWhatThePictureShows_data();
    void saysWhatThePictureShows();
    void neverRoundsALimitUp_data();
    void neverRoundsALimitUp();
    void mapsTheNearestTotal_data();
    void mapsTheNearestTotal();
};

void ArrayPlotTest::readsStates() {
    const plot::PlotInput input = Read(kStates);
    const auto* states = std::get_if<plot::ArrayStates>(&input);
    QVERIFY(states);
    QCOMPARE(states->rows, 1);
    QCOMPARE(states->columns, 3);
    QCOMPARE(states->totals_mA, (std::vector<double>{3, 6, 9}));
    QCOMPARE(states->currents_mA[2][1], 3.40);
    QCOMPARE(states->rises_K[2][1], 22.0);
}

void ArrayPlotTest::refusesWhatIsNoState_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("says");
    const QByteArray header = kStates.left(kStates.indexOf('\n') + 1);
    QTest::newRow("cells out of place")
        << QByteArray("total_mA,I_r1c2_mA,I_r1c2_mA,dT_r1c1_K,dT_r1c2_K\n1,1,1,1,1\n")
        << QStringLiteral("column 2 is not where its cell belongs");
    QTest::newRow("not a whole array") << QByteArray("total_mA,I_r2c2_mA,dT_r2c2_K\n1,1,1\n")
                                       << QStringLiteral("do not make up a whole array");
    QTest::newRow("a rise that is not a number")
        << header + "3,1,1,1,6,nan,6\n"
        << QStringLiteral("column dT_r1c2_K holds \"nan\" on line 2");
    QTest::newRow("an infinite total") << header + "inf,1,1,1,6,6,6\n"
                                       << QStringLiteral("column total_mA holds \"inf\"");
    QTest::newRow("a current not above zero") << header + "3,1,0,1,6,6,6\n"
                                              << QStringLiteral("I_r1c2_mA holds \"0\" on line 2");
    QTest::newRow("a total of zero") << header + "6,2,2,2,6,6,6\n0,1,1,1,3,3,3\n"
                                     << QStringLiteral("column total_mA holds \"0\" on line 3");
    QTest::newRow("a field too few") << header + "3,1,1,1,6,6\n"
                                     << QStringLiteral("line 2 does not have the header's columns");
    QTest::newRow("no rows") << header << QStringLiteral("no rows");
    const QByteArray facts =
        "total_mA,I_r1c1_mA,I_r1c2_mA,dT_r1c1_K,dT_r1c2_K,runaway_mA,collapse_mA,complete\n";
    QTest::newRow("a limit not a number")
        << facts + "3,1.5,1.5,6,6,x,9,1\n"
        << QStringLiteral("column runaway_mA holds \"x\" on line 2, not empty or a finite");
    QTest::newRow("a limit of zero") << facts + "3,1.5,1.5,6,6,5,0,1\n"
                                     << QStringLiteral("column collapse_mA holds \"0\"");
    QTest::newRow("complete neither 0 nor 1")
        << facts + "3,1.5,1.5,6,6,5,9,yes\n"
        << QStringLiteral("column complete holds \"yes\" on line 2, not 0 or 1");
    QTest::newRow("two branches joined")
        << facts + "3,1.5,1.5,6,6,5,9,1\n4,2,2,8,8,5,9.5,1\n"
        << QStringLiteral("line 3 has other limits than the lines before");
}

void ArrayPlotTest::refusesWhatIsNoState() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, says);
    try {
        Read(csv);
        QFAIL("read without complaint");
    } catch (const plot::PlotInputError& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(says), e.what());
    }
}

// One line per cell and the equal share; the legend names only the hottest, the coolest
// and the share, not twenty-four look-alike lines, with every cell tied for them (here the
// two end cells, mirror images).
void ArrayPlotTest::chartsEachCellsCurrent() {
    const auto states = std::get<plot::ArrayStates>(Read(kStates));
    // Markers are visible only in a chart on show.
    QChartView view(plot::BuildCurrentsChart(states).release());
    view.resize(900, 560);
    view.show();
    QChart* chart = view.chart();
    QCOMPARE(chart->series().size(), 4);
    QStringList named;
    for (QLegendMarker* marker : chart->legend()->markers()) {
        if (marker->isVisible()) named << marker->label();
    }
    named.sort();
    QCOMPARE(named, (QStringList{QStringLiteral("r1c1 and r1c3, the coolest"),
                                 QStringLiteral("r1c2, the hottest"),
                                 QStringLiteral("the equal share, total / 3")}));
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        QVERIFY(line);
        if (line->name() == QStringLiteral("r1c2, the hottest")) {
            QCOMPARE(line->count(), 3);
            QCOMPARE(line->at(2), QPointF(9, 3.40));
        }
    }
}

// The legend stands in the plot where it fits; in a plot too small for it, the lines are
// drawn without it rather than under it.
void ArrayPlotTest::legendGivesWayToTheLines() {
    const auto states = std::get<plot::ArrayStates>(Read(kStates));
    QChartView view(plot::BuildCurrentsChart(states).release());
    view.show();
    for (const auto& [size, shown] :
         {std::pair{QSize(900, 560), true}, std::pair{QSize(300, 220), false},
          std::pair{QSize(900, 560), true}}) {
        view.resize(size);
        QTRY_COMPARE(view.chart()->legend()->isVisible(), shown);
        const QRectF plot = view.chart()->plotArea();
        if (shown) QVERIFY(view.chart()->legend()->geometry().width() <= 0.6 * plot.width());
    }
}

// The cells' fills follow their rises: the hottest the darkest, the coolest the lightest,
// and the title says which they are.
void ArrayPlotTest::mapsTheHottestCellDarkest() {
    const auto states = std::get<plot::ArrayStates>(Read(kStates));
    QImage image(600, 300, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        plot::PaintMap(painter, image.rect(), states, 2);
    }
    // Below the labels in the cells: each cell a run of one colour; the scale on the right
    // is left out.
    const int y = image.height() * 7 / 10;
    std::vector<int> lightness;
    int run = 0;
    for (int x = 1; x < image.width() * 7 / 10; ++x) {
        const QColor c = image.pixelColor(x, y);
        run = c == image.pixelColor(x - 1, y) ? run + 1 : 0;
        if (run == 20 && c != QColor(Qt::white)) lightness.push_back(c.lightness());
    }
    QCOMPARE(lightness.size(), std::size_t{3});
    QVERIFY(lightness[1] < lightness[0]);
    QCOMPARE(lightness[0], lightness[2]);  // the two ends alike
}

void ArrayPlotTest::programDrawsTheCliStates() {
    QTemporaryDir dir;
    for (const char* options : {"", "--map", "--map --at 18"}) {
        const QString picture = dir.filePath(QStringLiteral("x.png"));
        const Ran ran =
            RunShell(QStringLiteral("'%1' --array 1x8 --vce 5 --alpha 0 --states 10 --at 36 | "
                                    "'%2' %3 -o '%4'")
                         .arg(QStringLiteral(R2MEL_CLI), QStringLiteral(R2MEL_PLOT),
                              QString::fromLatin1(options), picture));
        QVERIFY2(ran.status == 0, ran.err.constData());
        QImage image(picture);
        QCOMPARE(image.size(), QSize(900, 560));
        QFile::remove(picture);
    }
}

void ArrayPlotTest::programRefusesAMapItCannotDraw_data() {
    QTest::addColumn<QString>("cli");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("says");
    QTest::newRow("a sweep") << QStringLiteral("--sweep Vce=4:8:1") << QStringLiteral("--map")
                             << QStringLiteral(
                                    "r2mel-plot: --map draws a CSV of r2mel-cli "
                                    "--array --states, not of a sweep\n");
    QTest::newRow("no such row") << QStringLiteral(
                                        "--array 1x8 --vce 5 --alpha 0 --states 10 --at 36")
                                 << QStringLiteral("--map --at 17")
                                 << QStringLiteral(
                                        "r2mel-plot: no row of the CSV has a total within 0.1 % "
                                        "of 17 mA; the nearest are 14.4 and 18 mA\n");
    QTest::newRow("at without map")
        << QStringLiteral("--array 1x8 --vce 5 --alpha 0 --states 10 --at 36")
        << QStringLiteral("--at 18")
        << QStringLiteral(
               "r2mel-plot: --at with a CSV of states "
               "picks the row to --map\n");
}

void ArrayPlotTest::programRefusesAMapItCannotDraw() {
    QFETCH(QString, cli);
    QFETCH(QString, plot);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Ran ran = RunShell(QStringLiteral("'%1' %2 | '%3' %4 -o '%5'")
                                 .arg(QStringLiteral(R2MEL_CLI), cli, QStringLiteral(R2MEL_PLOT),
                                      plot, dir.filePath(QStringLiteral("x.png"))));
    QCOMPARE(ran.status, 2);
    QCOMPARE(QString::fromUtf8(ran.err), says);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.png"))));
}

// Cells equal to the solver's last bits are one colour, however the scale is chosen; cells
// apart by more than its least width are not (so that the scan would see them).
void ArrayPlotTest::mapsEqualCellsAlike_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<std::size_t>("colours");
    QTest::newRow("2 x 2 alike to 1e-12 K") << kAlike << false << std::size_t{1};
    QTest::newRow("2 x 2 alike on a fixed scale") << kAlike << true << std::size_t{1};
    QTest::newRow("1 x 2 alike") << QByteArray(
                                        "total_mA,I_r1c1_mA,I_r1c2_mA,dT_r1c1_K,dT_r1c2_K\n"
                                        "8,4,4,23.52857747654872,23.528577476548718\n")
                                 << false << std::size_t{1};
    QTest::newRow("1 x 2 apart by 0.4 K, under the least width")
        << QByteArray("total_mA,I_r1c1_mA,I_r1c2_mA,dT_r1c1_K,dT_r1c2_K\n8,4,4,23.3,23.7\n")
        << false << std::size_t{2};
    QTest::newRow("1 x 3 apart") << kStates << false << std::size_t{2};
}

void ArrayPlotTest::mapsEqualCellsAlike() {
    QFETCH(QByteArray, csv);
    QFETCH(bool, fixed);
    QFETCH(std::size_t, colours);
    const auto states = std::get<plot::ArrayStates>(Read(csv));
    const auto scale = fixed ? std::optional(plot::ScaleRange{0, 150}) : std::nullopt;
    QCOMPARE(CellColours(states, states.totals_mA.size() - 1, scale).size(), colours);
}

// What each picture says of itself, as its SVG's texts: rises in K, never degC; the scale's
// width; the runaway; a branch cut short or followed past the collapse; a fixed scale and
// the cells outside it. The shapes and --vce are given; --alpha 0 keeps the conductivity's
// law fixed.
void ArrayPlotTest::saysWhatThePictureShows_data() {
    QTest::addColumn<QString>("cli");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");
    const QString even = QStringLiteral("--array 4x6 --vce 5 --alpha 0 --states 60");
    QTest::newRow("map in K") << even << QStringLiteral("--map")
                              << QStringList{QStringLiteral("the hottest cells r2c3, r2c4, r3c3 "
                                                            "and r3c4 at 55.8 K"),
                                             QStringLiteral("from the coolest cell to the "
                                                            "hottest (at least 1 K)")}
                              << QStringList{QStringLiteral("°C")};
    QTest::newRow("map of alike cells")
        << QStringLiteral("--array 1x2 --vce 5 --alpha 0 --states 5") << QStringLiteral("--map")
        << QStringList{QStringLiteral("every cell"), QStringLiteral("46.8 K"),
                       QStringLiteral("47.0 K"), QStringLiteral("47.2 K"),
                       QStringLiteral("its least width, 1 K")}
        << QStringList{QStringLiteral("the hottest"), QStringLiteral("the coolest")};
    QTest::newRow("map on a fixed scale")
        << even << QStringLiteral("--map --scale 0:40")
        << QStringList{QStringLiteral("Colour scale fixed at 0 to 40 K, 4 cells above it drawn "
                                      "at its top."),
                       QStringLiteral(">0 K<"), QStringLiteral(">40 K<")}
        << QStringList{QStringLiteral(">60 K<")};
    QTest::newRow("currents past the runaway")
        << QStringLiteral("--array 1x8 --vce 5 --alpha 0 --states 60") << QString()
        << QStringList{QStringLiteral("current drive only (runaway 36.7")}
        << QStringList{QStringLiteral("cut short"), QStringLiteral("followed")};
    const QString cut =
        QStringLiteral("--array 4x6 --vce 5 --alpha 0 --spread r1c1=0.01 --states 60");
    QTest::newRow("currents cut short")
        << cut << QString()
        << QStringList{QStringLiteral("up to 91.23 mA, cut short: the branch was lost after "
                                      "91.23 mA")}
        << QStringList{};
    QTest::newRow("map cut short") << cut << QStringLiteral("--map")
                                   << QStringList{QStringLiteral("the last state found before "
                                                                 "the branch was lost")}
                                   << QStringList{};
    const QString followed =
        QStringLiteral("--array 1x8 --vce 5 --alpha 0 --spread r1c4=0.001 --states 60 --follow");
    QTest::newRow("currents followed")
        << followed << QString()
        << QStringList{QStringLiteral("followed past the collapse at 42.27 mA")}
        << QStringList{QStringLiteral("up to")};
    QTest::newRow("map past the collapse")
        << followed << QStringLiteral("--map")
        << QStringList{QStringLiteral("on the branch after the collapse at 42.27 mA")}
        << QStringList{QStringLiteral("above the runaway")};
}

void ArrayPlotTest::saysWhatThePictureShows() {
    QFETCH(QString, cli);
    QFETCH(QString, plot);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    const Drawn drawn = DrawSvg(cli, plot);
    QVERIFY2(drawn.ran.status == 0, drawn.ran.err.constData());
    for (const QString& text : says) QVERIFY2(drawn.svg.contains(text), qPrintable(text));
    for (const QString& text : never) QVERIFY2(!drawn.svg.contains(text), qPrintable(text));
}

// Every limit a title or legend gives is at or below the one in the file, its digits
// rounded down, and within a ten-thousandth of it.
void ArrayPlotTest::neverRoundsALimitUp_data() {
    QTest::addColumn<QString>("cli");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("column");  // of the CSV's last row: the limit the text gives
    QTest::newRow("chart to the collapse")
        << QStringLiteral("--array 1x8 --vce 5 --alpha 0 --states 60") << QString()
        << QStringLiteral("up to ") << 0;
    QTest::newRow("chart's runaway") << QStringLiteral("--array 1x8 --vce 5 --alpha 0 --states 60")
                                     << QString() << QStringLiteral("(runaway ") << 17;
    QTest::newRow("map at the collapse")
        << QStringLiteral("--array 4x6 --vce 5 --alpha 0 --states 60") << QStringLiteral("--map")
        << QStringLiteral("Rise above the base at ") << 0;
    QTest::newRow("map's runaway")
        << QStringLiteral("--array 4x6 --vce 5 --alpha 0 --states 60") << QStringLiteral("--map")
        << QStringLiteral("the runaway limit of ") << 49;
}

void ArrayPlotTest::neverRoundsALimitUp() {
    QFETCH(QString, cli);
    QFETCH(QString, plot);
    QFETCH(QString, before);
    QFETCH(int, column);
    const Ran csv = RunShell(
        QStringLiteral("'%1' %2 2>/dev/null | tail -n 1").arg(QStringLiteral(R2MEL_CLI), cli));
    const double limit = QString::fromUtf8(csv.out).split(u',').value(column).toDouble();
    QVERIFY(limit > 0);
    const Drawn drawn = DrawSvg(cli, plot);
    QVERIFY2(drawn.ran.status == 0, drawn.ran.err.constData());
    const double said = NumberBefore(drawn.svg, before, QStringLiteral(" mA"));
    QVERIFY2(said > 0 && said <= limit && said > limit * (1 - 1e-3),
             qPrintable(QStringLiteral("%1 for %2").arg(said).arg(limit, 0, 'g', 17)));
}

// --map --at takes the row nearest within 0.1 % and says which where it is not exact; else
// it names the nearest totals.
void ArrayPlotTest::mapsTheNearestTotal_data() {
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // --states 4 up to 36 mA: rows at 9, 18, 27 and 36.
    QTest::newRow("a stored total") << QStringLiteral("18") << 0 << QString();
    QTest::newRow("within the tolerance") << QStringLiteral("18.01") << 0
                                          << QStringLiteral(
                                                 "r2mel-plot: --at 18.01: the map of the row at "
                                                 "18 mA, the nearest total (within 0.1 %)\n");
    QTest::newRow("just outside it") << QStringLiteral("9.02") << 2
                                     << QStringLiteral(
                                            "r2mel-plot: no row of the CSV has a total within "
                                            "0.1 % of 9.02 mA; the nearest are 9 and 18 mA\n");
    QTest::newRow("beyond every row") << QStringLiteral("50") << 2
                                      << QStringLiteral(
                                             "r2mel-plot: no row of the CSV has a total within "
                                             "0.1 % of 50 mA; the nearest is 36 mA\n");
}

void ArrayPlotTest::mapsTheNearestTotal() {
    QFETCH(QString, at);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Ran ran = RunShell(
        QStringLiteral("'%1' --array 1x8 --vce 5 --alpha 0 --states 4 --at 36 2>/dev/null | "
                       "'%2' --map --at %3 -o '%4' 2>&1 | grep -v XDG_RUNTIME_DIR")
            .arg(QStringLiteral(R2MEL_CLI), QStringLiteral(R2MEL_PLOT), at,
                 dir.filePath(QStringLiteral("x.png"))));
    QCOMPARE(QString::fromUtf8(ran.out), says);
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("x.png"))), status == 0);
}

QTEST_MAIN(ArrayPlotTest)
#include "array_plot_test.moc"
