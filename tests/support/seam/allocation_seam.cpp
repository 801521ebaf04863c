// The global allocation functions replaced, for the programs linked with them: every heap allocation is counted
// (allocations_made), and KOBU_FAIL_ALLOCATION=n makes the n-th and every one after it fail, as they fail for a
// process that has reached its memory limit (ulimit -v).

#include "allocation_seam.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> made{0};
long failing_from = 0; // 0: none fails

const bool installed = [] {
  if (const char* wanted = std::getenv("KOBU_FAIL_ALLOCATION")) {
    failing_from = std::atol(wanted);
  }
  return true;
}();

} // namespace

long kobu::testing::allocations_made() { return made.load(std::memory_order_relaxed); }

// As the standard allocation function does when memory runs out: the new handler first, then bad_alloc.
void* operator new(std::size_t size) {
  const long count = made.fetch_add(1, std::memory_order_relaxed) + 1;
  if (failing_from > 0 && count >= failing_from) {
    if (const std::new_handler handler = std::get_new_handler()) {
      handler();
    }
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
