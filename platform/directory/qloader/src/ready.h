// Whether the host lets the loader offer the directory-client functions.
#pragma once

namespace qloader {

bool loader_ready();

}  // namespace qloader
