#include <gtest/gtest.h>
#include <windows.h>

#include "frontend/win32/handles.h"

// The window tests call the shell, which wants COM as the program has it.
int main(int argc, char** argv) {
  sondel::win32::ComApartment com;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
