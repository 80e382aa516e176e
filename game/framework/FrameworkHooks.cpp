#include "game/framework/FrameworkHooks.h"

stcFrameworkHooks g_frameworkHooks;
