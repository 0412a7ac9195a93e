package vriqtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

// A server certificate's key material object and a user's keys, listed and read through Java.
class KmoUserNativesTest extends LoggedInTest {
  static final String KMO = "JUnit KMO";
  static final String NICKNAME = "JUnit Nick";

  private int now() {
    return (int) (System.currentTimeMillis() / 1000);
  }

  @Test
  void aServersKeyMaterialObject() {
    Tree.ensureCA(ctx);
    assertEquals(0, VRIQAPI.VRIQCreateServerCertificate(ctx, Tree.SRV1, null, KMO, 1, 2048, "CN=kmo.acme.test.O=ACME",
                                                        8, 0, now() - 60, now() + 86400, 0, 0, null, null, null, null,
                                                        null));
    Object[] issued = {null};
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, issued));

    VRIQ_IntHolder count = new VRIQ_IntHolder(-1);
    assertEquals(0, VRIQAPI.VRIQFindServerCertificateNames(ctx, Tree.SRV1, count));
    List<String> names = new ArrayList<>();
    for (int i = 0; i < count.value; ++i) {
      String[] name = {null};
      assertEquals(0, VRIQAPI.VRIQServerCertificateName(ctx, i, name));
      names.add(name[0]);
    }
    assertTrue(names.contains(KMO), names.toString());
    String[] past = {"untouched"};
    VRIQAPI.VRIQServerCertificateName(ctx, count.value, past);
    assertEquals("untouched", past[0]);

    Object[] cert = {null};
    Object[] key = {null};
    Object[] keyFile = {"untouched"};
    VRIQ_IntHolder chain = new VRIQ_IntHolder(-1);
    VRIQ_IntHolder root = new VRIQ_IntHolder(-1);
    VRIQ_IntHolder roots = new VRIQ_IntHolder(-1);
    assertEquals(0, VRIQAPI.VRIQGetServerKMOInfo(ctx, -1, Tree.SRV1, KMO, 0, cert, chain, root, key, roots, keyFile));
    assertArrayEquals((byte[]) issued[0], (byte[]) cert[0]);
    byte[] sealed = (byte[]) key[0];
    assertTrue(sealed.length > 16);
    assertTrue(!(sealed[0] == 0x30 && sealed[1] == (byte) 0x82), "a private key in the clear");
    Object[] wrapped = {null};
    assertEquals(0, VRIQAPI.VRIQGetWrappedServerKey(ctx, Tree.SRV1, KMO, wrapped));
    assertArrayEquals(sealed, (byte[]) wrapped[0]);

    Object[] untouched = {"untouched"};
    assertNotEquals(0, VRIQAPI.VRIQGetWrappedServerKey(ctx, Tree.SRV1, "No Such KMO", untouched));
    assertEquals("untouched", untouched[0]);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGetServerKMOInfo(ctx, -1, Tree.SRV1, null, 0, cert, chain, root, key,
                                                             roots, keyFile));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQFindServerCertificateNames(ctx, null, count));
  }

  @Test
  void aUsersKeyGenerationServerAndNicknames() {
    Tree.ensureCA(ctx);
    VRIQ_IntHolder count = new VRIQ_IntHolder(-1);
    assertEquals(0, VRIQAPI.VRIQFindKeyGenServersForUser(ctx, Tree.ADMIN, count));
    assertTrue(count.value >= 1);
    String[] dn = {null};
    assertEquals(0, VRIQAPI.VRIQServerNames(ctx, 0, dn, new String[1]));
    assertTrue(dn[0].startsWith(Tree.SRV1), dn[0]);

    assertEquals(0, VRIQAPI.VRIQCreateUserCertificate(ctx, Tree.SRV1, null, Tree.ADMIN, NICKNAME, 1, 2048, Tree.ADMIN,
                                                      8, 0, now() - 60, now() + 86400, 0, 0, null, null, null, null,
                                                      null));
    assertEquals(0, VRIQAPI.VRIQReadAllNickNames(ctx, Tree.ADMIN, count));
    List<String> nicknames = new ArrayList<>();
    for (int i = 0; i < count.value; ++i) {
      String[] name = {null};
      assertEquals(0, VRIQAPI.VRIQNickName(ctx, i, name));
      nicknames.add(name[0]);
    }
    assertTrue(nicknames.contains(NICKNAME), nicknames.toString());
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQReadAllNickNames(ctx, null, count));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQFindKeyGenServersForUser(ctx, null, count));
  }
}
