// Restoring the kept settings into the running organ, and reading them back from it.
#include "app/KeptSettings.h"

#include "app/ComputerKeyboard.h"
#include "app/MainWindow.h"
#include "app/OrganApp.h"
#include "app/Statics.h"
#include "keyboard/ChordTable.h"
#include "keyboard/Instruments.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

void RestoreSettings(const OrganSettings& settings) {
    if (!theApp.ready) return;
    if (settings.instrument > 0 && settings.instrument < InstrumentCommandCount && shell.mainWindow)
        plat::SendMessage(shell.mainWindow, plat::MsgCommand,
                          static_cast<uint16_t>(InstrumentCommands[settings.instrument].command), 0);
    if (settings.chordType >= 0 && settings.chordType < ChordTypeCount) theApp.keyboard.SetChordType(settings.chordType);
    if (settings.inversion >= 0 && settings.inversion < InversionCount) theApp.keyboard.SetInversion(settings.inversion);
    // A tap on the mode button: the panel then shows the chord type and inversion.
    if (settings.mode == KeyboardMode::ChordMode && theApp.keyboard.GetMode() == KeyboardMode::SingleNote)
        theApp.OnStylusDown(ModeButtonX + 1, ModeButtonY + 1);
    ComputerKeyboard& keys = TheComputerKeyboard();
    keys.SetBase(settings.octave);
    keys.SetVelocity(settings.velocity);
    keys.ShowRange(theApp);
    theApp.repaintPending = true;
}

OrganSettings CurrentSettings(const OrganSettings& inForce) {
    OrganSettings now = inForce;
    for (int32_t i = 0; i < InstrumentCommandCount; ++i)
        if (InstrumentCommands[i].program == theApp.keyboard.GetProgram()) now.instrument = i;
    now.mode = theApp.keyboard.GetMode();
    now.chordType = theApp.keyboard.GetChordType();
    now.inversion = theApp.keyboard.GetInversion();
    now.octave = TheComputerKeyboard().Base();
    now.velocity = TheComputerKeyboard().Velocity();
    return now;
}
