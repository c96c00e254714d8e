// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry: the application, the main window, the About box, the loop.
#include "about/AboutBox.h"
#include "desktop/Application.h"
#include "editor/CommandLine.h"
#include "editor/TextForm.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Before QApplication, which would want a display.
    if (const std::optional<QString> text =
            Editor::readInfoRequest(Editor::commandLineArguments(argc, argv))) {
        std::fputs(text->toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QApplication app(argc, argv);
    zw::setUpApplication(app);

    // QApplication has taken its own options out of argv; the rest are ours.
    TTextForm TextForm(Editor::commandLineArguments(argc, argv));
    TextForm.show();
    TAboutBox AboutBox;
    TextForm.AboutBox = &AboutBox;

    return app.exec();
}
