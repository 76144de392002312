// The program's static objects, built before the entry routine runs in this order: the
// display, the chord panel's accessor, the application object, the diagnostic log.
#pragma once

#include "app/Diagnostics.h"
#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/panel/ControlAccess.h"

extern BlitBuf theBlitBuf;
extern ControlAccess theControlAccess;
extern OrganApp theApp;
extern DebugLog theDebugLog;
