// SPDX-License-Identifier: GPL-3.0-or-later
// R2MEL: shows the calculator window and runs until it is closed.
#include <QApplication>

#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ui::Form1 form;
    form.show();
    return app.exec();
}
