#pragma once
#include <string_view>

#include "core/commands/MountCommandMeaning.h"

namespace astrovane::relay {

// Reads the reply of a status query into the field of the shared mount status that the command table
// names for it (CommandMeaning::field). A reply that does not read leaves the field as it was, so a
// window waiting for its pending marker to change times out rather than show a wrong value.
void StoreQueryReply(const mountcmd::CommandMeaning& query, std::string_view reply);

}  // namespace astrovane::relay
