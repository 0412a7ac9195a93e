/*
 * Turns URL text into a bounded host part and a cleaned path, and later splits such a host part
 * into name and port. http_url_parse limits the length and hands over to parseInto, which refuses
 * unwanted text first, then cuts the fragment, supplies a missing scheme, and normalizes host and
 * path separately. splitHostPort and isHttpsHostPart work on the host part alone. No state is kept
 * between calls.
 */
#include "toolkit/fetch/http_url.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMaxPort = 65535;

bool hasControlCharacter(const std::string& s) {
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and count
  // as below 0x20.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool isScriptOrMail(const std::string& s) {
  return s.find("/mailto:") != std::string::npos || s.find("/MAILTO:") != std::string::npos ||
         s.find("/javascript:") != std::string::npos;
}

// Cuts the fragment and the slashes right before it.
void cutFragment(std::string& s) {
  const size_t hash = s.find('#');
  if (hash == std::string::npos) return;
  s.erase(hash);
  while (!s.empty() && s.back() == '/') s.pop_back();
}

bool replaceAll(std::string& s, const char* from, const char* to) {
  bool changed = false;
  const size_t n = std::strlen(from);
  // The search resumes at the replacement itself, so "///" shrinks to "//" and then "/" in one
  // call.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) {
    s.replace(at, n, to);
    changed = true;
  }
  return changed;
}

// Removes one "/../" with the segment before it; -1 when no segment precedes it.
int32_t removeParentStep(std::string& path, bool& changed) {
  const size_t at = path.find("/../");
  if (at == std::string::npos) return 0;
  if (at == 0) return -1;
  const size_t previous = path.rfind('/', at - 1);
  // For "/a/../b", at is 2 and previous is 0, so 5 characters go from index 1 and "/b" remains.
  path.erase(previous + 1, at + 4 - (previous + 1));
  changed = true;
  return 0;
}

// Each step shortens the path, so the loop ends within its length.
int32_t cleanPath(std::string& path) {
  bool changed = true;
  while (changed) {
    changed = false;
    if (removeParentStep(path, changed) != 0) return -1;
    // Parent steps are used up before the other rules run; each change starts the round again
    // because it can expose a new match.
    if (changed) continue;
    changed = replaceAll(path, "/./", "/") || replaceAll(path, "/ ", "/") || replaceAll(path, "//", "/");
  }
  return 0;
}

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Lower case, and no port suffix that is the scheme's own default.
void normalizeHostPart(std::string& host) {
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (host.rfind("http://", 0) == 0 && endsWith(host, ":80")) host.resize(host.size() - 3);
  if (host.rfind("https://", 0) == 0 && endsWith(host, ":443")) host.resize(host.size() - 4);
}

bool store(const std::string& text, char* field) {
  // The terminator needs a byte too, so the longest text that fits has 1023 characters.
  if (text.size() >= kUrlFieldRoom) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

int32_t parseInto(const char* url, urlStruct* out) {
  std::string s(url);
  for (char& c : s)
    if (c == '\\') c = '/';
  if (hasControlCharacter(s) || isScriptOrMail(s)) return -1;
  cutFragment(s);
  // The scheme must be there before the split, which looks for the first "/" after "://".
  if (s.find("://") == std::string::npos) s.insert(0, "http://");
  const size_t slash = s.find('/', s.find("://") + 3);
  std::string host = s.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : s.substr(slash);
  if (slash != std::string::npos && !host.empty() && host.back() == '.') host.pop_back();
  normalizeHostPart(host);
  if (cleanPath(path) != 0) return -1;
  // Filled locally, so a part that does not fit leaves the caller's struct untouched.
  urlStruct parsed;
  if (!store(host, parsed.hostPart) || !store(path, parsed.path)) return -1;
  *out = parsed;
  return 0;
}

}  // namespace

int32_t http_url_parse(const char* url, urlStruct* out) {
  // Reads at most 1018 characters, so an overlong string is not scanned to its end.
  if (url == nullptr || out == nullptr || strnlen(url, kMaxUrlLength + 1) > kMaxUrlLength) return -1;
  try {
    return parseInto(url, out);
  } catch (...) {
    return -1;
  }
}

int32_t splitHostPort(const char* hostPart, uint16_t defaultPort, char* host, uint32_t room, uint16_t* port) {
  if (hostPart == nullptr || host == nullptr || port == nullptr || room == 0) return -1;
  const char* scheme = std::strstr(hostPart, "://");
  const char* name = scheme != nullptr ? scheme + 3 : hostPart;
  const char* colon = std::strchr(name, ':');
  const size_t nameLength = colon != nullptr ? static_cast<size_t>(colon - name) : std::strlen(name);
  // room includes the terminator, so a name of exactly room characters is refused.
  if (nameLength == 0 || nameLength >= room) return -1;
  uint32_t value = defaultPort;
  if (colon != nullptr) {
    const char* digits = colon + 1;
    const size_t count = std::strlen(digits);
    // strtoul alone would accept a sign or leading spaces. Five digits give at most 99999, which
    // fits the 32-bit value before the range check.
    if (count == 0 || count > 5 || std::strspn(digits, "0123456789") != count) return -1;
    value = static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
    if (value == 0 || value > kMaxPort) return -1;
  }
  std::memcpy(host, name, nameLength);
  host[nameLength] = 0;
  *port = static_cast<uint16_t>(value);
  return 0;
}

bool isHttpsHostPart(const char* hostPart) { return hostPart != nullptr && strncasecmp(hostPart, "https://", 8) == 0; }
