#pragma once

// Shared by classic_dialogs.rc and the tests: plain #defines, which the resource compiler reads.
#define IDD_CLASSIC_WITH_FONT 9001
#define IDD_CLASSIC_WITHOUT_FONT 9002
