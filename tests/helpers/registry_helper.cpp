// SPDX-License-Identifier: GPL-3.0-or-later
// Runs registry writes in a process of its own, for the tests that need
// another running copy, another user or a file size limit.
//
//   registry_helper store HIVE TAG COUNT   COUNT stores of three values, each
//                                          checking that the last one survived
//   registry_helper write HIVE NAME TEXT   one string value
//   registry_helper start [ARG...]         the main window's start with these
//                                          program arguments, begun once a line
//                                          arrives on stdin (so copies start
//                                          together); prints each error box's
//                                          text, then the window's title
//
// Exits 0, or 1 after printing the error's text.
#include "core/PlatformError.h"
#include "desktop/Application.h"
#include "editor/TextForm.h"
#include "settings/Registry.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {

void openSettings(zw::Registry &registry)
{
    registry.setRootKey(zw::Registry::LocalMachine);
    registry.setLazyWrite(false);
    registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), true);
}

int startWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zw::setUpApplication(app);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    QTextStream(stdin).readLine();
    // Error boxes are modal: note the text and answer as the user would.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&out] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && box->isVisible()) {
            out << box->text() << Qt::endl;
            box->accept();
        }
    });
    answer.start();
    const TTextForm form(app.arguments().mid(2));
    out << form.windowTitle() << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "start") == 0)
        return startWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("store")) {
            const QString tag = args[3];
            const int count = args[4].toInt();
            for (int i = 0; i < count; ++i) {
                zw::Registry registry(args[2]);
                openSettings(registry);
                registry.writeString(QStringLiteral("Font"), QStringLiteral("Kopie ") + tag);
                registry.writeInteger(QStringLiteral("FontSize"), tag.toInt());
                // A write lost to the other copy shows as our own counter behind.
                const QString counter = QStringLiteral("Zähler") + tag;
                if (i > 0 && registry.readInteger(counter) != i - 1) {
                    QTextStream(stdout) << "lost a write before store " << i << Qt::endl;
                    return 4;
                }
                registry.writeInteger(counter, i);
            }
            return 0;
        }
        if (args.size() == 5 && args[1] == QLatin1String("write")) {
            zw::Registry registry(args[2]);
            openSettings(registry);
            registry.writeString(args[3], args[4]);
            return 0;
        }
    } catch (const zw::PlatformError &error) {
        QTextStream(stdout) << error.message() << Qt::endl;
        return 1;
    }
    QTextStream(stderr) << "usage: registry_helper store HIVE TAG COUNT | write HIVE NAME TEXT | "
                           "start [ARG...]\n";
    return 2;
}
