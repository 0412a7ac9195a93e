#ifndef VRIQ_TOOLKIT_FETCH_HTTP_URL_H
#define VRIQ_TOOLKIT_FETCH_HTTP_URL_H

// HTTP URLs as the fetch routines take them apart: the lower-case scheme and host part
// ("http://" host, ":" port unless it is the scheme's own default) and a cleaned path that
// always begins with "/". Both fields are bounded; a URL whose parts do not fit is refused.

#include <cstdint>

inline constexpr uint32_t kUrlFieldRoom = 1024;
// Longest URL taken, in characters.
inline constexpr uint32_t kMaxUrlLength = 1017;

struct urlStruct {
  char hostPart[kUrlFieldRoom];
  char path[kUrlFieldRoom];
};

// 0, or -1 for a null argument, a URL longer than 1017 characters, a mailto or javascript
// URL, a "/../" above the root, a control character, or a part that does not fit.
[[nodiscard]] int32_t http_url_parse(const char* url, urlStruct* out);

// The host and port of a host part: the text after "://" ("host" or "host:port") in host
// (room bytes), and the port, defaultPort when none is named. 0, or -1 when the port is
// not a number from 1 to 65535 or the host does not fit.
[[nodiscard]] int32_t splitHostPort(const char* hostPart, uint16_t defaultPort, char* host, uint32_t room,
                                    uint16_t* port);

// Whether the host part names the https scheme (in any case).
bool isHttpsHostPart(const char* hostPart);

#endif
