// The capture reaching up to the handlers that call it and asking for a system, beside an include that it may make.
#include "app/form1.h"
#include "handlers/form1_handlers.h"
#ifdef _WIN32
#include <windows.h>
#endif
