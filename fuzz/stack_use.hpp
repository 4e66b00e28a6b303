#pragma once
// How deep the stack went while some work ran. The fuzz build instruments
// every function to lower __sancov_lowest_stack to its frame (clang does so
// on Linux under -fsanitize=fuzzer and fuzzer-no-link), so code that recursed
// as deep as its input nests shows here long before it would overflow the
// main thread's 8 MB.
#include <cstdint>
#include <limits>

extern "C" __attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t __sancov_lowest_stack;

namespace brixom::fuzz {

// Most of the stack a bounded amount of recursion may take. A recursion as
// deep as the nesting limit of 10000 levels would take far more.
inline constexpr std::uintptr_t stackBudget = 128 * 1024;

// The bytes of stack below the caller's frame that `work` used.
template <class F>
std::uintptr_t stackUsedBy(F&& work) {
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  __sancov_lowest_stack = std::numeric_limits<std::uintptr_t>::max();
  work();
  const std::uintptr_t lowest = __sancov_lowest_stack;
  return lowest < top ? top - lowest : 0;
}

}  // namespace brixom::fuzz
