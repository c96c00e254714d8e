// Runs registry writes in a process of its own, for the tests that need
// another running copy, another user or a file size limit.
//
//   registry_helper store HIVE TAG COUNT   COUNT stores of three values, each
//                                          checking that the last one survived
//   registry_helper write HIVE NAME TEXT   one string value
//
// Exits 0, or 1 after printing the error's text.
#include "core/PlatformError.h"
#include "settings/Registry.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

void openSettings(zw::Registry &registry)
{
    registry.setRootKey(zw::Registry::LocalMachine);
    registry.setLazyWrite(false);
    registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), true);
}

} // namespace

int main(int argc, char *argv[])
{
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
    QTextStream(stderr) << "usage: registry_helper store HIVE TAG COUNT | write HIVE NAME TEXT\n";
    return 2;
}
