#ifndef VRIQ_TOOLKIT_FETCH_CRL_FETCH_H
#define VRIQ_TOOLKIT_FETCH_CRL_FETCH_H

// Revocation data over the network: CRLs from a directory entry named by an LDAP URL or
// from an HTTP URL, and an OCSP request posted to a responder. Plain TCP only (no TLS).
// Lists come in the toolkit's container (free with VRIQT_FreeCRLList); every wait is
// bounded by fetchLimits() (net_connection.h).

#include <cstdint>

#include "vriqt/vriqt.h"

// Result of readCRLWithLDAP when nothing was read or anything failed.
inline constexpr int32_t kLdapNoCRL = 16;

// The "authorityRevocationList;binary" and "certificateRevocationList;binary" values of
// the entry the URL names (anonymous bind, LDAPv3), one node per value, attribute by
// attribute as the server sends them. 0 with *list set; kLdapNoCRL (with *list null) when
// nothing was read or anything failed; -1 for a null argument.
int32_t readCRLWithLDAP(const char* url, crl_List** list);

// One CRL by HTTP/1.0 GET: the body of a 2xx reply. 0 with *list set, -1 for a null
// argument or a URL that does not parse, else the result of ReadURL.
int32_t readCRLWithHTTP(const char* url, crl_List** list);

// GET of path at the host part of a parsed URL (http_url.h). 0 with *list holding one
// node; -1 (request not built, bad port, no end of the header block, a status other than
// 2xx), a makeConnection code, an errno of the send or receive, VRIQ_ERR_NO_MEMORY,
// VRIQ_ERR_SIZE_RANGE (reply too large) or VRIQ_ERR_SSL_UNSUPPORTED (an https host part).
// *list is null on failure.
int32_t ReadURL(const char* hostPart, const char* path, crl_List** list);

// POSTs the request to the responder and hands back the body of its 2xx reply in
// *response (malloc'ed, the caller frees it) and *responseLength; null outputs are
// skipped. 0, VRIQ_ERR_FAILURE (no URL, header not built), VRIQ_ERR_BAD_PARAMETER (no
// request bytes), the http_url_parse result, a makeConnection code, an errno of the send
// or receive, -1 (no usable reply), VRIQ_ERR_NO_MEMORY, VRIQ_ERR_SIZE_RANGE, or
// VRIQ_ERR_SSL_UNSUPPORTED for an https URL (after connecting). Outputs stay cleared on
// failure.
int32_t sendOCSPRequest(const char* url, uint32_t length, const uint8_t* request, uint8_t** response,
                        uint32_t* responseLength);

// The request texts, malloc'ed (the caller frees them), or null.
char* FormTheRequest(const char* host, const char* path);
char* FormOCSPRequestHeader(const char* path, uint32_t contentLength);

#endif
