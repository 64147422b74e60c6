// The handler that std::terminate calls, in place of the C++ library's own, which demangles the name of the
// exception's type to print it on standard error: a program of the Windows subsystem has no standard error to print
// on, and the demangler is a sixth of the program's code.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
