#include "platform/file_system.h"
#include "platform/file_system_shared.h"

#include <cerrno>
#include <random>

namespace kobu::file_system {
namespace {

// The tests' seam: set once, before a run, by a test program; never in the tool.
FaultInjector fault_injector = nullptr;

constexpr std::string_view temporary_prefix = ".kobu-", temporary_ending = ".tmp";
constexpr std::size_t random_letters = 20;
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

void inject_faults(FaultInjector injector) { fault_injector = injector; }

bool fails_on_purpose(Call call) {
  if (fault_injector != nullptr) {
    if (const int error = fault_injector(call)) {
      errno = error;
      return true;
    }
  }
  return false;
}

std::string temporary_name() {
  std::random_device source;
  std::string name(temporary_prefix);
  for (std::size_t i = 0; i < random_letters; ++i) {
    name.push_back(letters[source() % letters.size()]);
  }
  name.append(temporary_ending);
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != temporary_prefix.size() + random_letters + temporary_ending.size() ||
      name.substr(0, temporary_prefix.size()) != temporary_prefix ||
      name.substr(name.size() - temporary_ending.size()) != temporary_ending) {
    return false;
  }
  return name.substr(temporary_prefix.size(), random_letters).find_first_not_of(letters) == std::string_view::npos;
}

bool folder_forbids_creating(int error) { return error == EACCES || error == EPERM || error == EROFS; }

} // namespace kobu::file_system
