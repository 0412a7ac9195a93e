// Start-up and tear-down inside the host program.
#include "host_fixture.h"

#include "admin/tree_fixture.h"

namespace {

using Host = HostTest;

// These tests drive the library inside the host program and read its state through probes, which
// run in the order listed, so each one sees what the commands before it left behind. They cover
// binding at load, binding deferred to the ready event, tear-down on unloading events and a
// directory read through the toolkit. Printed lines show the state, and the trace file shows which
// trace function was reached. Here the loader is ready at load, so start-up binds at once.
TEST_F(Host, BindsFromTheLoaderAndTracesThroughTheExtendedTrace) {
  Outcome r = host(MOBIN, false,
               {"probe_in_mobin", "probe_functions_loaded", "probe_initialized", "probe_registered",
                "probe_host_slots", "probe_client_context", "probe_vriq_context", "probe_trace",
                "probe_toolkit_trace"});
  EXPECT_EQ(r.count("We are in Mobin. "), 1) << r.out;
  EXPECT_EQ(r.out.find("We could not get symbol"), std::string::npos) << r.out;
  // The slot value is a sum of bits: 27 = 1 + 2 + 8 + 16, meaning both host trace functions and
  // both event functions are in place and the adapter is not.
  expectLines(r, {"mobin: call probe_in_mobin = 1", "mobin: call probe_functions_loaded = 1",
                  "mobin: call probe_initialized = 0", "mobin: call probe_registered = 0",
                  "mobin: call probe_host_slots = 27", "mobin: call probe_client_context = 0",
                  "mobin: call probe_vriq_context = 0"});
  EXPECT_TRUE(traced("[242/128] probe trace 7"));
  EXPECT_TRUE(tracedContaining("VRIQT_PKCS12FreeContext")) << read_file(tracePath());
}

#ifdef MOBIN_NOTRACEEX
// Built only where MOBIN_NOTRACEEX is defined, as it needs a host program without ZQSVTraceEx.
TEST_F(Host, WithoutExtendedTraceTheAdapterCarriesTracesToThePlainOne) {
  Outcome r = host(MOBIN_NOTRACEEX, false,
               {"probe_functions_loaded", "probe_host_slots", "probe_trace", "probe_toolkit_trace"});
  EXPECT_TRUE(r.has("We could not get symbol ZQSVTraceEx, mapping to ZQSVTrace.")) << r.out;
  // 29 = 1 + 4 + 8 + 16: the adapter's bit 4 takes the place of bit 2, the host's own extended
  // trace.
  expectLines(r, {"mobin: call probe_functions_loaded = 1", "mobin: call probe_host_slots = 29"});
  // The flags are dropped on the way: plain trace lines.
  EXPECT_TRUE(traced("[242] probe trace 7")) << read_file(tracePath());
  EXPECT_TRUE(tracedContaining("VRIQT_PKCS12FreeContext")) << read_file(tracePath());
  EXPECT_FALSE(tracedContaining("[242/")) << read_file(tracePath());
}
#endif

// The same probes run before and after "ready", so the test has to tell the two halves of the
// output apart by position.
TEST_F(Host, LoaderNotReadyDefersStartUpUntilItsReadyEvent) {
  Outcome r = host(MOBIN, true,
               {"probe_functions_loaded", "probe_registered", "probe_initialized", "probe_client_context",
                "ready",
                "probe_functions_loaded", "probe_initialized", "probe_registered", "probe_client_context",
                "probe_ready_event_again", "probe_initialized"});
  const std::vector<std::string> lines = r.lines();
  // Returns the index of the first match at or after from, or lines.size() when there is none, so
  // a check against lines.size() means "found".
  auto position = [&](const std::string& line, size_t from) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i] == line) return i;
    return lines.size();
  };
  const size_t before = position("mobin: call probe_functions_loaded = 0", 0);
  ASSERT_LT(before, lines.size()) << r.out;
  EXPECT_LT(position("mobin: call probe_registered = 1", before), lines.size()) << r.out;
  EXPECT_LT(position("mobin: call probe_initialized = 0", before), lines.size()) << r.out;
  // -663 is the not-bound code: until the ready event the wrappers refuse directory calls.
  EXPECT_LT(position("mobin: call probe_client_context = -663", before), lines.size()) << r.out;
  // Splits the output; the searches below start here so that a line printed before the event
  // cannot satisfy them.
  const size_t after = position("mobin: ready done", before);
  ASSERT_LT(after, lines.size()) << r.out;
  // The initialized flag is 1 only on this deferred path; a binding made at load leaves it 0. The
  // handler is no longer registered, and a repeated ready event leaves the table loaded.
  for (const char* line : {"mobin: call probe_functions_loaded = 1", "mobin: call probe_initialized = 1",
                           "mobin: call probe_registered = 0", "mobin: call probe_client_context = 0",
                           "mobin: call probe_ready_event_again = 1"})
    EXPECT_LT(position(line, after), lines.size()) << line << "\n" << r.out;
  // Start-up ran twice (at load and on the ready event), not a third time.
  EXPECT_EQ(r.count("We are in Mobin. "), 2) << r.out;
}

// The handler is registered only while start-up waits for the loader; these deliver the
// unloading events to it the way the host does.
TEST_F(Host, LoaderUnloadingTearsTheBindingDown) {
  Outcome r = host(MOBIN, false,
               {"probe_event_loader_unloading", "probe_functions_loaded", "probe_initialized", "probe_bound_wrappers",
                "probe_vriq_context", "probe_host_slots", "probe_trace"});
  // Zero bound wrappers means that every client wrapper answered -663 and no call was left counted
  // as in flight; the probe would return -1 otherwise. The slots stay at 27 because this event
  // leaves the host services alone.
  expectLines(r, {"mobin: call probe_functions_loaded = 0", "mobin: call probe_initialized = 0",
                  "mobin: call probe_bound_wrappers = 0", "mobin: call probe_vriq_context = -663",
                  "mobin: call probe_host_slots = 27"});
  // The host's trace stays; only the toolkit lost its trace hook.
  EXPECT_TRUE(traced("[242/128] probe trace 7"));
}

TEST_F(Host, HostUnloadingAlsoDropsTheHostServices) {
  Outcome r = host(MOBIN, false,
               {"probe_event_host_unloading", "probe_functions_loaded", "probe_bound_wrappers", "probe_host_slots",
                "probe_trace", "probe_toolkit_trace"});
  // With the slots emptied, tracing still returns 0 but has nowhere to go, so the trace file is
  // checked for the absence of both messages.
  expectLines(r, {"mobin: call probe_functions_loaded = 0", "mobin: call probe_bound_wrappers = 0",
                  "mobin: call probe_host_slots = 0", "mobin: call probe_trace = 0"});
  EXPECT_FALSE(tracedContaining("probe trace")) << read_file(tracePath());
  EXPECT_FALSE(tracedContaining("VRIQT_PKCS12FreeContext")) << read_file(tracePath());
}

TEST_F(Host, UnloadingEventsWhileStartUpWaits) {
  // The loader going away leaves the handler waiting: its next ready event still binds.
  Outcome loader = host(MOBIN, true, {"unload-loader", "probe_registered", "probe_functions_loaded", "ready",
                                      "probe_functions_loaded", "probe_initialized", "probe_registered"});
  const std::vector<std::string> lines = loader.lines();
  std::vector<std::string> calls;
  for (const std::string& l : lines)
    if (l.rfind("mobin: call ", 0) == 0) calls.push_back(l.substr(12));
  // Compared as an ordered list because probe_functions_loaded is asked twice and must change from
  // 0 to 1 across the ready event.
  EXPECT_EQ(calls, (std::vector<std::string>{"probe_registered = 1", "probe_functions_loaded = 0",
                                             "probe_functions_loaded = 1", "probe_initialized = 1",
                                             "probe_registered = 0"}))
      << loader.out;
  // The host going away ends the wait for good and drops the host services.
  Outcome hostGone = host(MOBIN, true, {"unload-host", "probe_host_slots", "ready", "probe_functions_loaded"});
  expectLines(hostGone, {"mobin: call probe_host_slots = 0", "mobin: call probe_functions_loaded = 0"});
  // A count of 1 shows that the later "ready" did not run start-up again; a deferred start that
  // completes prints this line twice.
  EXPECT_EQ(hostGone.count("We are in Mobin. "), 1) << hostGone.out;
}

// Tries the events in both states, once while start-up waits for the loader and once after it has
// bound, since the handler could go wrong differently in each.
TEST_F(Host, OtherEventsChangeNothing) {
  Outcome deferred = host(MOBIN, true, {"event 0x0100 loader", "event 0x0500 host", "event 0x8500 loader",
                                    "probe_registered", "probe_functions_loaded"});
  expectLines(deferred, {"mobin: call probe_registered = 1", "mobin: call probe_functions_loaded = 0"});
  // Only the attempt at load printed this line, so none of the three events set off another
  // start-up.
  EXPECT_EQ(deferred.count("We are in Mobin. "), 1) << deferred.out;
  Outcome bound = host(MOBIN, false, {"event 0x0400 loader", "event 0x0100 host", "event 0x8500 host",
                                  "probe_functions_loaded", "probe_host_slots"});
  expectLines(bound, {"mobin: call probe_functions_loaded = 1", "mobin: call probe_host_slots = 27"});
}

// The toolkit reads revocation lists through the library's directory reader.
TEST_F(Host, TheToolkitReadsRevocationListsFromTheDirectory) {
  const std::string db = dir_.path() + "/tree.db";
  {
    // The inner scope destroys the fixture before the host program opens the same database file.
    kvr::TreeFixture tree(db);
    ASSERT_EQ(tree.status(), 0);
    ASSERT_EQ(tree.initTree("CRLTREE"), 0);
    ASSERT_EQ(tree.addOrganization("ACME"), 0);
    ASSERT_EQ(tree.addServer("O=ACME", "SRV1"), 0);
    ASSERT_EQ(tree.setLocalServer("CN=SRV1.O=ACME"), 0);
    // The probes read with KVR_NO_CONTEXT, so the rights are granted to [Public] rather than to a
    // named user.
    ASSERT_EQ(tree.grant("O=ACME", "[Entry Rights]", "[Public]", KVR_ENTRY_BROWSE), 0);
    // One entry for each outcome: NONE gets no list at all, ARL only the authority list and BOTH
    // the two of them.
    for (const char* ca : {"NONE", "ARL", "BOTH"}) {
      ASSERT_EQ(tree.addEntry("O=ACME", std::string("CN=") + ca, "KVRPKI:Certificate Authority"), 0);
      ASSERT_EQ(tree.grant(std::string("CN=") + ca + ".O=ACME", "[All Attributes Rights]", "[Public]",
                           KVR_ATTR_READ),
                0);
    }
    const std::vector<uint8_t> crl = {0x30, 0x00}, arl = {0x30, 0x01, 0x00};
    ASSERT_EQ(tree.addOctets("CN=ARL.O=ACME", "kvrpkiauthorityRevocationList", arl), 0);
    ASSERT_EQ(tree.addOctets("CN=BOTH.O=ACME", "kvrpkicertificateRevocationList", crl), 0);
    ASSERT_EQ(tree.addOctets("CN=BOTH.O=ACME", "kvrpkiauthorityRevocationList", arl), 0);
  }
  // The child finds the tree through KVR_TREE_DB, which must name the file filled above.
  Outcome r = host(MOBIN, false, {"probe_crl_both", "probe_crl_authority_only", "probe_crl_neither"},
               {"KVR_TREE_DB=" + db});
  // The probes return the number of list nodes, or the error code when the read fails: two lists
  // give 2, one gives 1, and an entry with neither gives -603 rather than an empty list.
  expectLines(r, {"mobin: call probe_crl_both = 2", "mobin: call probe_crl_authority_only = 1",
                  "mobin: call probe_crl_neither = -603"});
  // The entry and exit lines show that the toolkit went through the library's own reader, and that
  // the -603 came from there.
  EXPECT_TRUE(tracedContaining("[242/128] --- Entering readCRLWithKVR.")) << read_file(tracePath());
  EXPECT_TRUE(tracedContaining("[242/128] --- Exiting readCRLWithKVR with -603.")) << read_file(tracePath());
}

}  // namespace
