#include "core/context/crypto_start.h"

// The crypto services client joins the library with its own start-up; until then a
// context has nothing to start.
int32_t startCryptoClientIfNeeded(uint32_t*) { return 0; }
