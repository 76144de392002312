// The kept settings and the running organ: what a desktop run restores once the organ has
// started, and what it keeps when the organ closes. Runs on the user-interface thread.
#pragma once

#include "app/Settings.h"

struct Organ;

// Puts the organ (the application, its panel and menu, the computer keyboard) in the settings' state
// as the user would: the instrument as the menu chooses it, the chord type and inversion,
// chord mode as the mode button gives it, the keyboard's octave and velocity. The run's own
// values (latency, scale, MIDI ports) were taken before the start; they are not touched.
void RestoreSettings(Organ& organ, const OrganSettings& settings);

// The organ's state now, with the run's own values from inForce.
OrganSettings CurrentSettings(Organ& organ, const OrganSettings& inForce);
