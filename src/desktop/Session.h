// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zw {

// The desktop session as the program sees it: whether it may offer to end
// it, and who to ask when the user wants it ended. Every call returns within
// about a second and shows nothing; a missing or failing service is a no.
namespace Session {

enum class End
{
    PowerOff,
    Reboot
};

// The login manager on the system bus answers CanPowerOff with anything but "na".
bool canPowerOff();

// Asks the desktop's session manager on the session bus, which asks every
// program first. False when no session manager is there to ask.
bool askSessionManager(End end);

// Asks the login manager, which asks no program; no privilege is requested
// and the answer is not waited for.
void askLoginManager(End end);

} // namespace Session
} // namespace zw
