// Once its buffers have room, the waypoint loop allocates nothing: converting 255 waypoints takes exactly as many
// heap allocations as converting one. Every allocation of this test program is counted through a replaced global
// operator new, which counts and does not time.

#include "run/outputs.h"

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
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

namespace kobu {
namespace {

// The allocations made by convert_twl alone, outputs created before and closed by it.
long allocations_converting(const std::string& twl) {
  const testing::ScratchFolder folder;
  TextFile files[3];
  Outputs outputs{};
  const char* names[] = {"walk.wpt", "walk.rte", "walk.kml"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(files[i].open_output((folder / names[i]).string()));
    outputs[i] = &files[i];
  }
  const TwlInput input{twl, false};
  const long before = allocations.load();
  const int status = convert_twl("walk", input, outputs, ConversionOptions{});
  const long made = allocations.load() - before;
  EXPECT_EQ(status, 0);
  return made;
}

std::vector<twl_builder::Record> walk_of(std::size_t count) {
  std::vector<twl_builder::Record> walk;
  for (std::size_t i = 0; i < count; ++i) {
    // Long texts with commas, Windows-1255 and markup, so that every careful path is taken.
    walk.push_back({"Waypoint " + std::to_string(i) + ", on the walls \xF9\xF2\xF8",
                    static_cast<std::uint32_t>(150000 + i * 97), static_cast<std::uint32_t>(1100000 + i * 131),
                    static_cast<std::int32_t>(i % 3 == 0 ? 0 : 200 + i),
                    std::string(200, 'd') + " & <more>, " + std::to_string(i)});
  }
  return walk;
}

TEST(Allocations, NoneInTheWaypointLoop) {
  const long one = allocations_converting(twl_builder::file_bytes(walk_of(1)));
  const long many = allocations_converting(twl_builder::file_bytes(walk_of(255)));
  EXPECT_EQ(many, one) << "allocations for 1 waypoint: " << one << ", for 255: " << many;
}

} // namespace
} // namespace kobu
