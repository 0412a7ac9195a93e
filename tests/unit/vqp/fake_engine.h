#ifndef KVR_TESTS_VQP_FAKE_ENGINE_H
#define KVR_TESTS_VQP_FAKE_ENGINE_H

// Stands in for the engine half of engine/vqp_link.h, so that the VQP layer can be tested
// on its own: connections bound to server records, and an in-memory store.

#include <cstdint>
#include <string>

#include "engine/vqp_link.h"

namespace fake_engine {

// Forgets every connection and gives the store a fresh in-memory database.
void reset();

// The identity a bound connection authenticated as unless the test says otherwise.
constexpr uint32_t kIdentity = 42;

// Binds the connection to the server, authenticated as identity (0: anonymous).
void bindConnection(uint32_t connection, const kvr::ServerRecord& server,
                    uint32_t identity = kIdentity);

// Gives identity these rights on entry: entry rights when attr is empty. Cleared by reset.
void grant(uint32_t identity, uint32_t entry, const std::u16string& attr, uint32_t rights);

// Unbinds it and tells the VQP layer, as the engine does when a connection closes.
void closeConnection(uint32_t connection);

// What serverOfConnection answers for a connection that is not bound.
constexpr int32_t kNotConnected = -601;

}  // namespace fake_engine

#endif
