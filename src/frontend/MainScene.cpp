#include "frontend/MainScene.h"

// MainScene carries no behaviour; the file keeps one source per component.
