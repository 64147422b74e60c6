// The C++ library's error helpers, which its containers and strings call to throw std::length_error,
// std::out_of_range and the like, defined here so that the library's own do not come in: they construct the standard
// exceptions, which bring the library's second, copy-on-write std::string (30 KB in all). Nothing in the bar catches
// these exceptions, so each would end the program through std::terminate (terminate_handler.cpp): these end it the
// same way, at once.
#include <bits/functexcept.h>

#include <cstdlib>

namespace std {

void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }

}  // namespace std
