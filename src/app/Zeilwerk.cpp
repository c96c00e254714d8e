// The program entry: the application, the main window, the About box, the loop.
#include "about/AboutBox.h"
#include "desktop/Application.h"
#include "editor/TextForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zw::setUpApplication(app);

    TTextForm TextForm(QCoreApplication::arguments().mid(1));
    TextForm.show();
    TAboutBox AboutBox;
    TextForm.AboutBox = &AboutBox;

    return app.exec();
}
