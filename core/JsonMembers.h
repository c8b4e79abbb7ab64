#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace astrovane::json {

// The members of a JSON document whose root is an object, in file order, each as settings text:
// a string gives its decoded text, a number its JSON text as written, true/false "True"/"False",
// null "", an object or array its JSON text as written. No value when the text is not strict JSON
// or its root is not an object. A leading UTF-8 byte-order mark is skipped.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadObjectMembers(std::string_view text);

}  // namespace astrovane::json
