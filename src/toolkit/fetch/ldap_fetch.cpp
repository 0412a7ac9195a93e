// CRLs from the directory entry an LDAP URL names: anonymous simple bind, one base-scope
// search for the two revocation-list attributes.
#include <ldap.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "osa/no_memory.h"
#include "toolkit/fetch/crl_fetch.h"
#include "toolkit/fetch/crl_list_nodes.h"
#include "toolkit/fetch/net_connection.h"

namespace {

// Used when the parsed URL carries port 0.
constexpr int kDefaultLdapPort = 389;
constexpr uint32_t kSearchTimeLimitMs = 300000;

// The deleters below pair each library object with its own release call, so every early return
// frees what was obtained so far.
struct FreeUrl {
  void operator()(LDAPURLDesc* p) const { ldap_free_urldesc(p); }
};
// Unbinding also frees the handle, so it is right even for a handle whose bind failed.
struct Unbind {
  void operator()(LDAP* p) const { ldap_unbind_ext_s(p, nullptr, nullptr); }
};
struct FreeMessage {
  void operator()(LDAPMessage* p) const { ldap_msgfree(p); }
};
// Frees the array together with the values it points to.
struct FreeValues {
  void operator()(berval** p) const { ldap_value_free_len(p); }
};
struct FreeName {
  void operator()(char* p) const { ldap_memfree(p); }
};
// The 0 leaves the buffer alone, since it belongs to the message the cursor walks over.
struct FreeBer {
  void operator()(BerElement* p) const { ber_free(p, 0); }
};
using UrlPtr = std::unique_ptr<LDAPURLDesc, FreeUrl>;
using LdapPtr = std::unique_ptr<LDAP, Unbind>;
using MessagePtr = std::unique_ptr<LDAPMessage, FreeMessage>;
using ValuesPtr = std::unique_ptr<berval*, FreeValues>;
using NamePtr = std::unique_ptr<char, FreeName>;
using BerPtr = std::unique_ptr<BerElement, FreeBer>;

// 2500 ms becomes 2 s and 500000 us.
timeval timeOf(uint32_t ms) { return {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)}; }

// Plain LDAP to the URL's own host and port only. (No std::to_string here: its digit
// table is a unique symbol, which would keep the library from ever unloading.)
bool serverUri(const LDAPURLDesc& url, std::string& uri) {
  if (url.lud_scheme == nullptr || std::strcmp(url.lud_scheme, "ldap") != 0) return false;
  if (url.lud_host == nullptr || url.lud_host[0] == 0) return false;
  const bool literal6 = std::strchr(url.lud_host, ':') != nullptr;
  char port[16];
  std::snprintf(port, sizeof port, ":%d", url.lud_port != 0 ? url.lud_port : kDefaultLdapPort);
  uri = std::string("ldap://") + (literal6 ? "[" : "") + url.lud_host + (literal6 ? "]" : "") + port;
  return true;
}

// A handle with its options set on it (never globally), bound anonymously.
bool openBound(const LDAPURLDesc& url, const FetchLimits& limits, LdapPtr& handle) {
  std::string uri;
  if (!serverUri(url, uri)) return false;
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS || ld == nullptr) return false;
  // Owned from here on, so the failure returns below release it.
  handle.reset(ld);
  const int version = LDAP_VERSION3;
  const timeval connect = timeOf(limits.connectMs);
  const timeval wait = timeOf(limits.waitMs);
  // The options have to be set before the bind, which is the first operation to contact the
  // server.
  if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
      ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) != LDAP_OPT_SUCCESS ||
      ldap_set_option(ld, LDAP_OPT_TIMEOUT, &wait) != LDAP_OPT_SUCCESS) {
    return false;
  }
  // An empty name with an empty password is what makes a simple bind anonymous.
  berval empty{0, nullptr};
  return ldap_sasl_bind_s(ld, nullptr, LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, nullptr) == LDAP_SUCCESS;
}

// Only the URL's entry name is used; scope, filter and attributes are fixed here, whatever the URL
// says. A missing name becomes "", the root entry.
bool search(LDAP* ld, const LDAPURLDesc& url, const FetchLimits& limits, MessagePtr& result) {
  static const char kAuthority[] = "authorityRevocationList;binary";
  static const char kCertificate[] = "certificateRevocationList;binary";
  char* attributes[] = {const_cast<char*>(kAuthority), const_cast<char*>(kCertificate), nullptr};
  timeval limit = timeOf(std::min(kSearchTimeLimitMs, limits.totalMs));
  // With totalMs at 400 the seconds would be 0, which the protocol reads as no limit.
  if (limit.tv_sec == 0) limit.tv_sec = 1;  // the server's time limit counts whole seconds
  LDAPMessage* message = nullptr;
  const int rc = ldap_search_ext_s(ld, url.lud_dn != nullptr ? url.lud_dn : "", LDAP_SCOPE_BASE, "(objectclass=*)",
                                   attributes, 0, nullptr, nullptr, &limit, 0, &message);
  result.reset(message);  // freed whatever the outcome
  return rc == LDAP_SUCCESS;
}

// The values of one attribute, when the first is not empty, one node each.
int32_t appendValues(LDAP* ld, LDAPMessage* entry, const char* attribute, crl_List** list, bool& found) {
  ValuesPtr values(ldap_get_values_len(ld, entry, attribute));
  // An empty first value skips the whole attribute without an error, and found keeps its value.
  if (!values || values.get()[0] == nullptr || values.get()[0]->bv_len == 0) return 0;
  for (berval** v = values.get(); *v != nullptr; ++v) {
    if ((*v)->bv_val == nullptr && (*v)->bv_len != 0) return -1;
    // bv_len can be wider than 32 bits, so the range is checked before the cast below.
    if ((*v)->bv_len > UINT32_MAX) return -1;
    if (crlListAppendCopy(list, reinterpret_cast<const uint8_t*>((*v)->bv_val),
                          static_cast<uint32_t>((*v)->bv_len)) != 0) {
      return -1;
    }
  }
  // Set only after every value went in. A failure midway leaves the earlier nodes on the list for
  // readCRLWithLDAP to free.
  found = true;
  return 0;
}

// Reads the first entry only, as a base-scope search yields at most one. Attribute names are not
// checked, because search asked for just the two lists. No entry is not an error here: found stays
// false.
int32_t collectLists(LDAP* ld, LDAPMessage* result, crl_List** list, bool& found) {
  LDAPMessage* entry = ldap_first_entry(ld, result);
  if (entry == nullptr) return 0;
  BerElement* cursor = nullptr;
  NamePtr attribute(ldap_first_attribute(ld, entry, &cursor));
  BerPtr ber(cursor);
  while (attribute) {
    if (appendValues(ld, entry, attribute.get(), list, found) != 0) return -1;
    // The next name is fetched before reset frees the current one.
    attribute.reset(ldap_next_attribute(ld, entry, ber.get()));
  }
  return 0;
}

// The declaration order counts: locals are destroyed in reverse, so the result is freed before the
// handle is unbound. One copy of the limits serves both bind and search.
int32_t readLists(const char* text, crl_List** list, bool& found) {
  LDAPURLDesc* parsed = nullptr;
  if (ldap_url_parse(text, &parsed) != LDAP_URL_SUCCESS || parsed == nullptr) return -1;
  UrlPtr url(parsed);
  const FetchLimits limits = fetchLimits();
  LdapPtr handle;
  MessagePtr result;
  if (!openBound(*url, limits, handle) || !search(handle.get(), *url, limits, result)) return -1;
  return collectLists(handle.get(), result.get(), list, found);
}

}  // namespace

int32_t readCRLWithLDAP(const char* url, crl_List** list) {
  if (url == nullptr || list == nullptr) return -1;
  *list = nullptr;
  crl_List* built = nullptr;
  bool found = false;
  const int32_t rc = vriq::noMemoryAs(-1, [&] { return readLists(url, &built, found); });
  if (rc != 0 || !found) {
    VRIQT_FreeCRLList(built);
    return kLdapNoCRL;
  }
  *list = built;
  return 0;
}
