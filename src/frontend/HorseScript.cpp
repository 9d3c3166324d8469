#include "frontend/HorseScript.h"

// HorseScript is data only; the file keeps one source per component.
