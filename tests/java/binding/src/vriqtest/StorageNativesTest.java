package vriqtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import org.junit.jupiter.api.Test;

// Certificates stored on a key material object through the context's certificate list and
// directly, read back through the retrieval natives.
class StorageNativesTest extends LoggedInTest {
  static final int CLEAR = 1;
  static final int ADD = 2;
  static final int ADD_AND_ORDER = 18;
  static final String NAME = "JUnit Store";

  @Test
  void argumentChecks() {
    VRIQ_IntHolder result = new VRIQ_IntHolder(-7);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCertificateList(ctx, new byte[0], ADD, result));
    assertEquals(-7, result.value);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreServerCertificates(ctx, null, NAME, 0, 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreServerCertificates(ctx, Tree.SRV1, null, 0, 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreServerCertificates(ctx, Tree.SRV1, NAME, 0, 0, new byte[0]));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreServerCertificatesFromCertificateList(ctx, null, NAME, 0, 0));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreServerCertificatesFromCertificateList(ctx, Tree.SRV1, null, 0, 0));
    assertEquals(-1272, VRIQAPI.VRIQCertificateList(0, null, CLEAR, result));
    assertEquals(-7, result.value);
  }

  @Test
  void theListStoredOnAKeyMaterialObject() {
    String ca = Tree.ensureCA(ctx);
    Object[] self = {null};
    assertEquals(0, VRIQAPI.VRIQGetCACertificates(ctx, ca, 0x10, null, self, null, null));
    byte[] caCert = (byte[]) self[0];
    int now = (int) (System.currentTimeMillis() / 1000);
    assertEquals(0, VRIQAPI.VRIQCreateServerCertificate(ctx, Tree.SRV1, null, NAME, 1, 2048, "CN=store.acme.test.O=ACME",
                                                        8, 0, now - 60, now + 86400, 0, 0, null, null, null, null,
                                                        null));
    Object[] issued = {null};
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, issued));
    byte[] leaf = (byte[]) issued[0];

    VRIQ_IntHolder result = new VRIQ_IntHolder(-7);
    assertEquals(0, VRIQAPI.VRIQCertificateList(ctx, null, CLEAR, result));
    assertEquals(0, VRIQAPI.VRIQCertificateList(ctx, leaf, ADD, result));
    assertEquals(1, result.value);
    assertEquals(0, VRIQAPI.VRIQCertificateList(ctx, caCert, ADD_AND_ORDER, result));
    assertEquals(2, result.value);
    assertNotEquals(0, VRIQAPI.VRIQCertificateList(ctx, new byte[] {0x30, 3, 1, 2, 3}, ADD, result));
    assertEquals(2, result.value);
    assertEquals(0, VRIQAPI.VRIQStoreServerCertificatesFromCertificateList(ctx, Tree.SRV1, NAME, 0, result.value));

    Object[] object = {null};
    VRIQ_IntHolder chain = new VRIQ_IntHolder();
    VRIQ_IntHolder root = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQGetServerCertificates(ctx, Tree.SRV1, NAME, 0x01, object, chain, root));
    assertArrayEquals(leaf, (byte[]) object[0]);
    assertEquals(0, VRIQAPI.VRIQGetServerCertificates(ctx, Tree.SRV1, NAME, 0x02, null, chain, root));
    assertEquals(1, chain.value);
    Object[] first = {null};
    assertEquals(0, VRIQAPI.VRIQChainCertInfo(ctx, 0, first));
    assertArrayEquals(caCert, (byte[]) first[0]);

    // One certificate stored directly as the object's one further certificate (flags 0x02).
    assertEquals(0, VRIQAPI.VRIQStoreServerCertificates(ctx, Tree.SRV1, NAME, 0x02, 0, caCert));
    chain.value = -1;
    assertEquals(0, VRIQAPI.VRIQGetServerCertificates(ctx, Tree.SRV1, NAME, 0x02, null, chain, root));
    assertEquals(1, chain.value);
    first[0] = null;
    assertEquals(0, VRIQAPI.VRIQChainCertInfo(ctx, 0, first));
    assertArrayEquals(caCert, (byte[]) first[0]);
  }
}
