// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a Wayland compositor (a headless Weston): asked to maximise, it stays up
// with what the user typed.
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

#include "ui/form1.h"

class Form1WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void maximisingKeepsTheWindowAndItsTexts();
};

void Form1WaylandTest::maximisingKeepsTheWindowAndItsTexts() {
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             qPrintable(QGuiApplication::platformName()));
    ui::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* vce = qobject_cast<QLineEdit*>(form.control(QStringLiteral("Vce_txt")));
    vce->setText(QStringLiteral("5"));
    // Before, the compositor ended the program here with a protocol error.
    form.showMaximized();
    QTest::qWait(1500);
    QVERIFY(form.isVisible());
    QCOMPARE(vce->text(), QStringLiteral("5"));
    // The controls stay where the table puts them.
    QCOMPARE(vce->geometry().topLeft(), QPoint(248, 64));
    form.showNormal();
    QTest::qWait(500);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(Form1WaylandTest)
#include "form1_wayland_test.moc"
