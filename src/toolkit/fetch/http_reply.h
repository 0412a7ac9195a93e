#ifndef VRIQ_TOOLKIT_FETCH_HTTP_REPLY_H
#define VRIQ_TOOLKIT_FETCH_HTTP_REPLY_H

// The reply of an HTTP/1.0 server as the fetch routines read it: a status line, header
// lines and, after the first "\n" that is followed by "\r\n", the body up to the end of
// what arrived.

#include <cstdint>

// reply: the bytes received. On 0 *bodyOffset is where the body begins (the body may be
// empty). -1 when the header block does not end within the bytes, or the status line is
// not "HTTP/d.d 2dd" (a server's error page is not a result).
[[nodiscard]] int32_t httpReplyBody(const uint8_t* reply, uint32_t received, uint32_t* bodyOffset);

#endif
