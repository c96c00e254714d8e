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
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> text = Editor::readInfoRequest(arguments)) {
        std::fputs(text->toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QApplication app(argc, argv);
    zw::setUpApplication(app);

    TTextForm TextForm(QCoreApplication::arguments().mid(1));
    TextForm.show();
    TAboutBox AboutBox;
    TextForm.AboutBox = &AboutBox;

    return app.exec();
}
