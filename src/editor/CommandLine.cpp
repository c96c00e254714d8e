// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "core/FileSystem.h"
#include "core/ProgramInfo.h"

namespace Editor {

// Turns the arguments of the process into either a text to print or a StartRequest.
// commandLineArguments decodes them, readInfoRequest answers a lone --help or --version, and
// readCommandLine reads the first two of any other command line by position. An option it does not
// know is taken as a file name.
const QString UsageText =
    QStringLiteral("Aufruf: zeilenwerk [DATEI [P]]\n"
                   "        zeilenwerk P DATEI\n"
                   "        zeilenwerk /max\n"
                   "        zeilenwerk --help | --version\n"
                   "\n"
                   "Öffnet DATEI im Editor; P (oder p) davor oder dahinter druckt sie nach dem\n"
                   "Laden. /max als erstes Argument öffnet ein leeres Fenster maximiert.\n"
                   "\n"
                   "  --help     zeigt diese Hilfe\n"
                   "  --version  zeigt die Version\n"
                   "\n"
                   "Eine Datei namens --help öffnet »zeilenwerk ./--help«.\n");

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
    // value() gives an empty string past the end of the list, so no length check is needed. An
    // empty first argument counts as no request, even when a second one follows.
    const QString first = arguments.value(0);
    const QString second = arguments.value(1);
    if (first.isEmpty())
        return {};
    if (isMaximiseSwitch(first))
        return {StartRequest::Kind::Maximise, {}, false};
    // `P a.txt` and `a.txt P` both give a.txt with print set. The leading switch is tested first,
    // so in `P P` the second P is the file name.
    if (isPrintSwitch(first))
        return {StartRequest::Kind::Open, second, true};
    return {StartRequest::Kind::Open, first, isPrintSwitch(second)};
}

QStringList commandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << zw::decodeFileName(QByteArray(argv[i]));
    return arguments;
}

std::optional<QString> readInfoRequest(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return std::nullopt;
    if (arguments.front() == QLatin1String("--help"))
        return UsageText;
    // The line break is added here because UsageText already ends with one; both answers can be
    // written out unchanged.
    if (arguments.front() == QLatin1String("--version"))
        return zw::NameAndVersion + QLatin1Char('\n');
    return std::nullopt;
}

} // namespace Editor
