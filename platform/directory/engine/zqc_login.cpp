// Logins, logouts and authenticated connections.

#include <cstring>

#include "engine/calls.h"
#include "engine/impl.h"
#include "engine/passwords.h"
#include "engine/vqp_link.h"

namespace kvr::impl {

// Sets and clears the identity a context acts under. A login takes the current entry after a
// password check, or the local server, and leaves the connection unauthenticated until
// ZQCAuthenticateConnection is called. Before the identity changes, reads and streams are ended,
// so that none begun under the old one carries on.
int32_t ZQCLogin(KVR_CONTEXT context, const char* password) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  if (password == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int64_t entry = 0;
  int32_t rc = currentEntry(call.engine, *c, entry);
  if (rc) return rc;
  // The length count stops at 4097, so an overlong string is not scanned to its end.
  rc = verifyPassword(call.engine, entry, password, strnlen(password, 4097));
  // A wrong password returns before anything is touched, and an earlier login stays in force.
  if (rc) return rc;
  endReadsAndStreams(*c);
  // A PKI reply in progress went on with the rights of whoever asked: it ends as on logout.
  call.engine.closedConnections.push_back(context);
  c->identity = entry;
  c->loggedIn = true;
  c->authenticated = false;
  return 0;
}

int32_t ZQCLogout(KVR_CONTEXT context) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  bool was = c->loggedIn;
  endReadsAndStreams(*c);
  c->identity = 0;
  c->loggedIn = false;
  c->authenticated = false;
  // Only a context that was logged in has its connection queued as closed.
  if (was) call.engine.closedConnections.push_back(context);
  return 0;
}

int32_t ZQCAuthenticateConnection(KVR_CONTEXT context) {
  ReadingCall call;
  Context* c = nullptr;
  int32_t rc = contextAtServer(call, context, c);
  if (rc) return rc;
  // The entry may have been removed since the login.
  if (c->loggedIn && !call.engine.exists(c->identity)) return KVR_ERR_FAILED_AUTHENTICATION;
  c->authenticated = true;
  return 0;
}

int32_t ZQSLoginAsServer(KVR_CONTEXT context) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  if (call.engine.serverLoginNeedsCredential && !presentsServerCredential(call.engine.db))
    return KVR_ERR_NO_ACCESS;
  int64_t server = call.engine.localServer();
  if (server == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  endReadsAndStreams(*c);
  call.engine.closedConnections.push_back(context);  // as on a login
  c->identity = server;
  c->loggedIn = true;
  c->authenticated = false;
  return 0;
}

}  // namespace kvr::impl
