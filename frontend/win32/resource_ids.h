#pragma once

// Shared by the resource script and the code: keep to plain #defines, which the resource compiler reads.
#define IDI_SONDEL 1
#define IDD_INPUTBOX 201
#define IDC_INPUT_PROMPT 202
#define IDC_INPUT_TEXT 203
