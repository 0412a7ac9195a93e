/* First steps from C: logs in to a tree and prints its organizational CA.
 *
 * usage: print-ca TREE USER-DN PASSWORD-FILE
 *
 * Built from the static archive, as the README's "Using the library" shows; the embedded
 * directory of this repository finds its tree in KVR_TREE_DB. */

#define _DEFAULT_SOURCE /* explicit_bzero */
#include <stdio.h>
#include <string.h>

#include "core/cinterface/pki_interface.h" /* VRIQFindOrganizationalCA */
#include "vriq/vriq.h"                     /* contexts, login, init_code */
#include "vriq_code_names.h"               /* made by the build: vriqCodeName */

/* ASCII to the library's 16-bit text; other bytes are refused. */
static int widen(const char* in, VRIQ_UNIT* out, size_t room) {
  size_t i = 0;
  for (; in[i] != '\0'; ++i) {
    if (i + 1 >= room || (unsigned char)in[i] >= 0x80) return 0;
    out[i] = (VRIQ_UNIT)in[i];
  }
  out[i] = 0;
  return 1;
}

static int report(const char* what, int32_t rc) {
  if (rc != 0) {
    const char* name = vriqCodeName(rc);
    fprintf(stderr, "%s: %d%s%s\n", what, rc, *name != 0 ? " " : "", name);
  }
  return rc;
}

int main(int argc, char** argv) {
  VRIQ_UNIT tree[256], user[256];
  char password[256] = "";
  if (argc != 4 || !widen(argv[1], tree, 256) || !widen(argv[2], user, 256)) {
    fprintf(stderr, "usage: print-ca TREE USER-DN PASSWORD-FILE (ASCII names)\n");
    return 2;
  }
  FILE* file = fopen(argv[3], "r");
  if (file == NULL || fgets(password, sizeof password, file) == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[3]);
    if (file != NULL) fclose(file);
    return 2;
  }
  fclose(file);
  password[strcspn(password, "\n")] = '\0';

  init_code(); /* the static archive does not start itself */
  VRIQ_HANDLE context = VRIQ_FAILED_HANDLE;
  int32_t rc = report("VRIQCreateContext", VRIQCreateContext(&context));
  if (rc == 0) rc = report("VRIQSetTreeName", VRIQSetTreeName(context, tree));
  if (rc == 0) rc = report("VRIQDSLogin", VRIQDSLogin(context, user, password));
  explicit_bzero(password, sizeof password); /* a wipe the optimizer keeps */
  const VRIQ_UNIT* ca = NULL;
  if (rc == 0) rc = report("VRIQFindOrganizationalCA", VRIQFindOrganizationalCA(context, &ca));
  if (rc == 0) {
    printf("organizational CA: ");
    for (const VRIQ_UNIT* u = ca; *u != 0; ++u) putchar(*u < 0x80 ? (char)*u : '?');
    printf("\n");
  }
  VRIQFreeContext(context);
  fini_code();
  return rc == 0 ? 0 : 1;
}
