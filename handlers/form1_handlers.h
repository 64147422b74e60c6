#pragma once

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

// Form1's own handlers: start-up, the two buttons and the command menu. They stand above the capture and the share
// commands that they call; the front ends call them from their events.
void Form_Load(Form1& form, Platform& platform);
void Command1_Click(Form1& form, Platform& platform);
void Command2_Click(Form1& form, Platform& platform);
void mexit_Click(Form1& form, Platform& platform);
void mabout_Click(Form1& form, Platform& platform);

// Runs the Click handler of a control; the picture box and the labels have none.
void ClickControl(ControlId control, Form1& form, Platform& platform);
// Runs the handler of a chosen menu row; separators have none.
void RunMenuItem(MenuItemId item, Form1& form, Platform& platform);

}  // namespace sondel
