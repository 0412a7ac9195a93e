/*
 * Maps negative start-up results to the client's codes; -5 and -4 share one, and unlisted values
 * come back unchanged.
 */
#include "crypto/qxr_client.h"

#include "vriq/vriq_codes.h"

int32_t _TranslateTreloErr(int32_t result) {
  switch (result) {
    case -6:
      return QXR_ERR_BUFFER_TOO_SMALL;
    case -5:
    case -4:
      return QXR_ERR_BAD_ARGUMENT;
    case -2:
      return QXR_ERR_START_1499;
    case -1:
      return QXR_ERR_START_1497;
    default:
      return result;  // -3, 0 and the client's own codes pass unchanged
  }
}
