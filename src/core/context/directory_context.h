#ifndef VRIQ_CORE_CONTEXT_DIRECTORY_CONTEXT_H
#define VRIQ_CORE_CONTEXT_DIRECTORY_CONTEXT_H

// The directory client's context as the operations of every layer pass it, and the flags
// they resolve names with. VRIQ keeps its contexts (mContext, mCaConn) as int32_t, -1 while
// none is open; the client takes them as KVR_CONTEXT.

#include <cstdint>

#include "kvr/zqc.h"

namespace vriq {

[[nodiscard]] inline KVR_CONTEXT dirContext(int32_t context) { return static_cast<KVR_CONTEXT>(context); }

// ZQCResolveName's flags. Most resolves pass kResolveDefault; some operations pass
// kResolveAlternate instead, chiefly for the second try of a resolve that failed and for the
// container or parent a new entry goes under.
inline constexpr uint32_t kResolveDefault = 0x44;
inline constexpr uint32_t kResolveAlternate = 0x48;

}  // namespace vriq

#endif
