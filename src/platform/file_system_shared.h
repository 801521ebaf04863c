#pragma once

// What the two systems' file calls share: the tests' seam and the temporaries' names.

#include "platform/file_system.h"

#include <string>
#include <string_view>

namespace kobu::file_system {

// True, with errno set, when the test asks this call to fail.
bool fails_on_purpose(Call call);

// A fresh temporary's name: ".kobu-", 20 random letters and digits, ".tmp". The exclusive creation, not the
// randomness, keeps names apart; the length keeps them apart from every name a person picks.
std::string temporary_name();

bool is_temporary_name(std::string_view name);

} // namespace kobu::file_system
