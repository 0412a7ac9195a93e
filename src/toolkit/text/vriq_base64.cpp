// The context's Base64 methods: plain forwarders, usable whether or not the context is ready.
#include "core/context/vriq.h"
#include "toolkit/text/base64.h"

void VRIQ::Dec64(uint32_t, uint8_t* out, uint32_t size, uint32_t* written, const char* text) {
  dec64(out, size, written, text);
}

void VRIQ::Enc64(uint32_t, char* out, uint32_t size, uint32_t* written, const uint8_t* in,
                 uint32_t length, uint32_t line, uint32_t indent, int32_t cr) {
  enc64(out, size, written, in, length, line, indent, cr);
}
