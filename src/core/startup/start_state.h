#ifndef VRIQ_CORE_STARTUP_START_STATE_H
#define VRIQ_CORE_STARTUP_START_STATE_H

#include <atomic>
#include <cstdint>

// 1 when the library runs inside the directory host, 0 stand-alone.
extern std::atomic<uint32_t> inMobin;

#endif
