// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "core/FileSystem.h"
#include "core/ProgramInfo.h"
#include "textarea/TextAreaAccessible.h"
#include "widgets/Accessibility.h"
#include "widgets/ShortcutDispatcher.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

// Resources in a static library are linked only when asked for by name.
static void initResourcesOnce()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace zw {

void initResources()
{
    initResourcesOnce();
}

void installAccessibleInterfaces()
{
    static const bool done = [] {
        installAccessibility();
        installTextAreaAccessibility();
        return true;
    }();
    Q_UNUSED(done);
}

void setUpApplication(QApplication &app)
{
    ignoreFileSizeSignal();
    initResources();
    installAccessibleInterfaces();
    app.setApplicationName(QStringLiteral("zeilenwerk"));
    // No display name: Qt would append it to every window title on X11
    // ("Zeilenwerk - a.txt — Zeilenwerk"); each window sets its whole title.
    app.setApplicationVersion(VersionNumber);
    // The desktop entry's name, which the window manager matches the window to.
    app.setDesktopFileName(DesktopId);
    app.setWindowIcon(QIcon(QStringLiteral(":/icon/zeilenwerk.svg")));

    // The interface is German whatever the user's locale, Qt's own dialogs too.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);

    ShortcutDispatcher::instance();
}

} // namespace zw
