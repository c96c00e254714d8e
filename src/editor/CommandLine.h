// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Editor {

// What the command line asks of the start-up. Only the first two arguments
// count; the shell or the launcher has already split and unquoted them.
struct StartRequest
{
    enum class Kind
    {
        Nothing,
        Maximise,
        Open
    };
    Kind kind = Kind::Nothing;
    // The file to open, exactly as given (relative stays relative).
    QString fileName;
    bool print = false;

    bool operator==(const StartRequest &) const = default;
};

// The print switch: the one letter "P" in either case.
bool isPrintSwitch(const QString &argument);
// The maximise switch: "/max" exactly.
bool isMaximiseSwitch(const QString &argument);

StartRequest readCommandLine(const QStringList &arguments);

// The arguments after the program's name. Each is taken as the system's bytes
// (zw::decodeFileName), so that a file name that is not UTF-8 still names
// its file.
QStringList commandLineArguments(int argc, const char *const *argv);

// "--help" or "--version" as the only argument asks for the usage or the
// version on standard output instead of a window; the answer is that text.
// Any other command line goes to readCommandLine as it is, so a file of
// either name opens as "./--help".
std::optional<QString> readInfoRequest(const QStringList &arguments);

} // namespace Editor
