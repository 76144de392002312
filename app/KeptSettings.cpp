// Restoring the kept settings into the running organ, and reading them back from it.
#include "app/KeptSettings.h"

#include "app/Organ.h"
#include "keyboard/ChordTable.h"
#include "keyboard/Instruments.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

using namespace tonlark;

void RestoreSettings(Organ& organ, const OrganSettings& settings) {
    OrganApp& app = organ.app;
    if (!app.ready) return;
    if (settings.instrument > 0 && settings.instrument < InstrumentCommandCount && organ.windows.mainWindow)
        plat::SendMessage(organ.windows.mainWindow, plat::MsgCommand,
                          static_cast<uint16_t>(InstrumentCommands[settings.instrument].command), 0);
    if (settings.chordType >= 0 && settings.chordType < ChordTypeCount)
        app.keyboard.SetChordType(settings.chordType);
    if (settings.inversion >= 0 && settings.inversion < InversionCount)
        app.keyboard.SetInversion(settings.inversion);
    // A tap on the mode button: the panel then shows the chord type and inversion.
    if (settings.mode == KeyboardMode::ChordMode && app.keyboard.GetMode() == KeyboardMode::SingleNote)
        app.OnStylusDown(ModeButtonX + 1, ModeButtonY + 1);
    ComputerKeyboard& keys = organ.keys;
    keys.SetBase(settings.octave);
    keys.SetVelocity(settings.velocity);
    keys.ShowRange(app);
    app.repaintPending = true;
}

OrganSettings CurrentSettings(Organ& organ, const OrganSettings& inForce) {
    const OrganApp& app = organ.app;
    OrganSettings now = inForce;
    for (int32_t i = 0; i < InstrumentCommandCount; ++i)
        if (InstrumentCommands[i].program == app.keyboard.GetProgram()) now.instrument = i;
    now.mode = app.keyboard.GetMode();
    now.chordType = app.keyboard.GetChordType();
    now.inversion = app.keyboard.GetInversion();
    now.octave = organ.keys.Base();
    now.velocity = organ.keys.Velocity();
    return now;
}
