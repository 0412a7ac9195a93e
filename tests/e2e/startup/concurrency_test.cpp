// Directory work on several threads while the host tears the binding down under them.
#include "host_fixture.h"

namespace {

using HostTearDown = HostTest;

TEST_F(HostTearDown, CallsInFlightFinishAndLaterCallsAreRefused) {
  for (const char* event : {"probe_event_loader_unloading", "probe_event_host_unloading"}) {
    SCOPED_TRACE(event);
    Outcome r = host(MOBIN, false, {"probe_workers_start", event, "probe_calls_in_flight", "probe_workers_stop",
                                "probe_functions_loaded", "probe_calls_in_flight"});
    expectLines(r, {"mobin: call probe_workers_start = 0", "mobin: call probe_calls_in_flight = 0",
                    "mobin: call probe_workers_stop = 0", "mobin: call probe_functions_loaded = 0"});
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
  }
}

}  // namespace
