// The fault plan of a build that is not made for tests: nothing fails on purpose, and the
// environment names nothing the program would run or write.
#include "app/main/Run.h"

plat::FaultPlan RunFaultPlan() { return {}; }
