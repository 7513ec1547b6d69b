// Just enough of XML property lists to read a bundle's Info.plist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostemu::detail {

// The string value of a key of the top-level dictionary; nullopt when the key
// is missing, its value is not a string, or the text is no property list.
std::optional<std::string> PlistString(std::string_view xml, std::string_view key);

}  // namespace hostemu::detail
