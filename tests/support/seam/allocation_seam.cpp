// Linked into a copy of the tool for the tests: KOBU_FAIL_ALLOCATION=n makes the n-th heap allocation and every one
// after it fail, as they fail for a process that has reached its memory limit (ulimit -v).

#include <cstdlib>
#include <new>

namespace {

long failing_from = 0; // 0: none fails
long made = 0;

const bool installed = [] {
  if (const char* wanted = std::getenv("KOBU_FAIL_ALLOCATION")) {
    failing_from = std::atol(wanted);
  }
  return true;
}();

} // namespace

// As the standard allocation function does when memory runs out: the new handler first, then bad_alloc.
void* operator new(std::size_t size) {
  if (failing_from > 0 && ++made >= failing_from) {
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
