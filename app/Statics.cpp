// The static objects. They are defined in one translation unit so that they are built in
// the order written; none is ever destroyed while the program runs.
#include "app/Statics.h"

BlitBuf theBlitBuf;
ControlAccess theControlAccess;
OrganApp theApp(&theBlitBuf, &theControlAccess);
// Opened by the program's start (DebugLog::Open) before the entry routine, once the
// command line has said where the log goes; closed at process exit.
DebugLog theDebugLog;
