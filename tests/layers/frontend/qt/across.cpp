// One front end reaching into its twin.
#include "frontend/win32/form1_window.h"
