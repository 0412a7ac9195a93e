/*
 * Holds the run mode, which reads 0 until start-up decides.
 */
#include "core/start/start_state.h"

std::atomic<uint32_t> inMobin{0};
