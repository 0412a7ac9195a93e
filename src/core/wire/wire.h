#ifndef VRIQ_CORE_WIRE_WIRE_H
#define VRIQ_CORE_WIRE_WIRE_H

// Wire cursors: each call moves a cursor through a caller's buffer and writes or reads
// one little-endian field. The checked calls (W...) test the room against `end`: a put
// that does not fit is VRIQ_ERR_BUFFER_TOO_SMALL, a get past the end
// VRIQ_ERR_BAD_PARAMETER, and the cursor moves only on success unless said otherwise.
// The unchecked calls (WN...) are for buffers the caller has sized itself.

#include <cstddef>
#include <cstdint>

int32_t WPutInt8(uint8_t** cursor, const uint8_t* end, uint8_t value);
int32_t WPutInt16(uint8_t** cursor, const uint8_t* end, uint16_t value);
int32_t WPutInt32(uint8_t** cursor, const uint8_t* end, uint32_t value);
int32_t WGetInt8(uint8_t** cursor, const uint8_t* end, uint8_t* out);
int32_t WGetInt16(uint8_t** cursor, const uint8_t* end, uint16_t* out);
int32_t WGetInt32(uint8_t** cursor, const uint8_t* end, uint32_t* out);

int32_t WPutBoolean(uint8_t** cursor, const uint8_t* end, uint32_t value);
int32_t WGetBoolean(uint8_t** cursor, const uint8_t* end, uint32_t* out);

// Reserve a field to be filled later; *position is where it starts.
int32_t WSkipInt8(uint8_t** cursor, const uint8_t* end, uint8_t** position);
int32_t WSkipInt16(uint8_t** cursor, const uint8_t* end, uint8_t** position);
int32_t WSkipInt32(uint8_t** cursor, const uint8_t* end, uint8_t** position);

// Zero padding (puts) or skipping (gets) to the next multiple of 2 or 4 from base.
int32_t WPutAlign16(uint8_t** cursor, const uint8_t* end, const uint8_t* base);
int32_t WPutAlign32(uint8_t** cursor, const uint8_t* end, const uint8_t* base);
int32_t WGetAlign16(uint8_t** cursor, const uint8_t* end, const uint8_t* base);
int32_t WGetAlign32(uint8_t** cursor, const uint8_t* end, const uint8_t* base);

// Count then units or values; all or nothing.
int32_t WPutArray16(uint8_t** cursor, const uint8_t* end, uint16_t count, const char16_t* units);
int32_t WPutArray16Length32(uint8_t** cursor, const uint8_t* end, uint32_t count,
                            const char16_t* units);
int32_t WPutArray32(uint8_t** cursor, const uint8_t* end, uint32_t count, const uint32_t* values);
// A count above `maximum` is refused before any unit is read; `units` holds `maximum`.
int32_t WGetArray16(uint8_t** cursor, const uint8_t* end, uint16_t maximum, uint16_t* count,
                    char16_t* units);
int32_t WGetArray32(uint8_t** cursor, const uint8_t* end, uint32_t maximum, uint32_t* count,
                    uint32_t* values);

// Data block: u32 length, then the bytes. When the bytes do not fit, the put leaves the
// length written and the cursor past it.
int32_t WPutData(uint8_t** cursor, const uint8_t* end, uint32_t length, const void* data);
// *data points into the buffer. A short input leaves the cursor past the length.
int32_t WGetData(uint8_t** cursor, const uint8_t* end, uint32_t* length, uint8_t** data);

// Sized string: u32 byte length (terminator included), then the units little-endian.
int32_t WPutUniData(uint8_t** cursor, const uint8_t* end, uint32_t byteLength,
                    const char16_t* text);
// Turns the units into host order inside the buffer and points *text at them, so the
// buffer is altered (a text at an odd address is moved down by one byte, over the last
// byte of its length field). The text must be whole units ending with a 0 unit; a length
// of 0 (an absent string) gives an empty text. A short input leaves the cursor past the
// length.
int32_t WGetUniData(uint8_t** cursor, const uint8_t* end, uint32_t* byteLength, char16_t** text);

// Four bytes as they stand; fewer remaining is VRIQ_ERR_BUFFER_TOO_SMALL.
int32_t WGet4Bytes(uint8_t** cursor, const uint8_t* end, uint8_t out[4]);

void WNPutInt16(uint8_t** cursor, uint16_t value);
void WNPutInt32(uint8_t** cursor, uint32_t value);
void WNGetInt16(uint8_t** cursor, uint16_t* out);
void WNGetInt32(uint8_t** cursor, uint32_t* out);
void WNSkipInt16(uint8_t** cursor, uint8_t** position);
void WNSkipInt32(uint8_t** cursor, uint8_t** position);
void WNPutAlign16(uint8_t** cursor, const uint8_t* base);
void WNPutAlign32(uint8_t** cursor, const uint8_t* base);
void WNGetAlign16(uint8_t** cursor, const uint8_t* base);
void WNGetAlign32(uint8_t** cursor, const uint8_t* base);
int32_t WNPut4Bytes(uint8_t** cursor, const uint8_t source[4]);

// Certificate chain block: entries {zero padding to 4 from the block start, u32 length,
// DER}. These turn the lengths of `count` entries between host order and little-endian in
// place and return the bytes walked. A block whose entries run past `size` bytes is left
// untouched and gives 0; so does, for the machine-order turn, an entry of length 0.
uint32_t __PutCertChainInWireOrder(uint32_t count, uint8_t* block, size_t size);
uint32_t __PutCertChainInMachineOrder(uint32_t count, uint8_t* block, size_t size);

#endif
