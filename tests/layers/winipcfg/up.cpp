// The tool reaching into the bar.
#include "app/form1.h"
