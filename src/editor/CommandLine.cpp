#include "CommandLine.h"

namespace Editor {

bool isPrintSwitch(const QString &argument)
{
    return argument == QLatin1String("P") || argument == QLatin1String("p");
}

bool isMaximiseSwitch(const QString &argument)
{
    return argument == QLatin1String("/max");
}

StartRequest readCommandLine(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    const QString second = arguments.value(1);
    if (first.isEmpty())
        return {};
    if (isMaximiseSwitch(first))
        return {StartRequest::Kind::Maximise, {}, false};
    if (isPrintSwitch(first))
        return {StartRequest::Kind::Open, second, true};
    return {StartRequest::Kind::Open, first, isPrintSwitch(second)};
}

} // namespace Editor
