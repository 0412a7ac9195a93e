#ifndef KVR_SERVICES_REGISTER_SERVICES_H
#define KVR_SERVICES_REGISTER_SERVICES_H

// What the servers' PKI services answer: every verb and extension the families below
// services/ offer is put into the VQP layer's tables here, and nowhere else. The faces
// (libkvrsdk.so, libqloader.so) call it when they are loaded, the tree fixture when it
// opens a store in-process.

namespace kvr::services {

// Registers every verb, the hosted CA's ping source and the session-key extension. Once
// per process: later calls change nothing, so a verb or extension a test took away stays
// away.
void registerServices();

}  // namespace kvr::services

#endif
