#ifndef KVR_SERVICES_CRL_FILES_H
#define KVR_SERVICES_CRL_FILES_H

// CRL files on the stand-in's volumes. Every volume object is a folder under one root: the
// folder named by KVR_VOLUME_ROOT, else "<store file>.volumes" beside the store. A volume's
// folder is its full name (every byte outside [A-Za-z0-9=._-] as '_'); the path is
// relative to it, components split at '/' or '\', empty components skipped, "." and ".."
// refused, so that a file never lands outside its volume. Folders are made 0700 as needed
// and never followed through a symbolic link; the file is written whole beside its name
// ("<name>.tmp<pid>-<n>") and renamed into place. Such files of writes killed before their
// rename (of a process that is gone) are removed by the next write of the name; writers of
// one name take turns (Issue CRL writes under the store's write lock).

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text.h"

namespace kvr::services {

// The volumes' root for the store (empty for a store in memory without KVR_VOLUME_ROOT).
std::string volumeRoot(sqlite3* db);

// The file's place below the root: the volume folder and the path's components. 0 or
// VRIQ_ERR_BAD_PARAMETER for a path that does not stay inside its volume.
[[nodiscard]] int32_t volumePath(const U16& volumeName, const U16& path, std::vector<std::string>& components);

// Whether writeVolumeFile could put a file there, as far as the folders tell before it
// runs: 0 when each folder on the way is a folder or still missing and the name is not a
// folder; VRIQ_ERR_BAD_PARAMETER for a symbolic link or a file on the way, or a folder
// under the name; VRIQ_ERR_FAILURE when a folder cannot be opened.
[[nodiscard]] int32_t checkVolumeFile(const std::string& root, const std::vector<std::string>& components);

// Writes bytes as root / components (the last is the file). 0, VRIQ_ERR_BAD_PARAMETER for
// a component that is a symbolic link or not a folder, VRIQ_ERR_FAILURE otherwise.
[[nodiscard]] int32_t writeVolumeFile(const std::string& root, const std::vector<std::string>& components,
                                      const std::vector<uint8_t>& bytes);

}  // namespace kvr::services

#endif
