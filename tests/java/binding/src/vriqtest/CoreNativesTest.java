package vriqtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import com.talvor.security.japi.pki.VRIQ_ShortHolder;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class CoreNativesTest {
  static final int BAD_PARAMETER = -1214;
  static final int BAD_BYTE_ARRAY = -1239;
  static final int NULL_HANDLE = -1272;

  private static String password;
  private int ctx;

  @BeforeAll
  static void provision() throws Exception {
    password = Tree.adminPassword();
  }

  @BeforeEach
  void login() {
    VRIQ_IntHolder h = new VRIQ_IntHolder(0);
    assertEquals(0, VRIQAPI.VRIQCreateContext(h));
    ctx = h.value;
    assertNotEquals(0, ctx);
    assertEquals(0, VRIQAPI.VRIQSetTreeName(ctx, Tree.TREE));
    assertEquals(0, VRIQAPI.VRIQDSLogin(ctx, Tree.ADMIN, password));
  }

  @AfterEach
  void free() {
    VRIQAPI.VRIQDSLogout(ctx);
    VRIQAPI.VRIQFreeContext(ctx);
  }

  @Test
  void handlesCreateFreeAndStale() {
    VRIQ_IntHolder h = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQCreateContext(h));
    int fresh = h.value;
    assertEquals(0, VRIQAPI.VRIQSetTreeName(fresh, Tree.TREE));
    VRIQAPI.VRIQFreeContext(fresh);
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQSetTreeName(fresh, Tree.TREE));
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQDSLogout(0));
    VRIQAPI.VRIQFreeContext(0);
    VRIQAPI.VRIQFreeContext(fresh);  // twice: nothing happens
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreateContext(null));
    // A freed handle never names the contexts made after it, not even once its cell could
    // have gone through all 2,048 generations.
    for (int i = 0; i < 2100; ++i) {
      assertEquals(0, VRIQAPI.VRIQCreateContext(h));
      assertNotEquals(fresh, h.value);
      VRIQAPI.VRIQFreeContext(h.value);
    }
  }

  @Test
  void versionAndLocalServer() {
    VRIQ_IntHolder v = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQVersionInfo(v));
    assertEquals(0x30100, v.value);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQVersionInfo(null));
    String[] tree = {null};
    String[] server = {null};
    for (int ignored : new int[] {0, -1, 12345}) {
      assertEquals(0, VRIQAPI.VRIQGetLocalServerInfo(ignored, tree, server));
      assertEquals(Tree.TREE, tree[0]);
      assertEquals(Tree.SRV1, server[0]);
    }
    assertEquals(0, VRIQAPI.VRIQGetLocalServerInfo(0, null, new String[0]));
  }

  @Test
  void loginRefusesAWrongPasswordAndNullArguments() {
    VRIQ_IntHolder h = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQCreateContext(h));
    try {
      assertEquals(0, VRIQAPI.VRIQSetTreeName(h.value, Tree.TREE));
      assertNotEquals(0, VRIQAPI.VRIQDSLogin(h.value, Tree.ADMIN, password + "x"));
      assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDSLogin(h.value, null, password));
      assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDSLogin(h.value, Tree.ADMIN, null));
      assertEquals(BAD_PARAMETER, VRIQAPI.VRIQSetTreeName(h.value, null));
    } finally {
      VRIQAPI.VRIQFreeContext(h.value);
    }
  }

  @Test
  void contactServerRoundTrip() {
    assertEquals(0, VRIQAPI.VRIQSetDefaultDSContactServerDN(ctx, Tree.SRV1));
    String[] dn = {"untouched"};
    assertEquals(0, VRIQAPI.VRIQGetDefaultDSContactServerDN(ctx, dn));
    assertEquals(Tree.SRV1, dn[0]);
    assertEquals(0, VRIQAPI.VRIQGetDefaultDSContactServerDN(ctx, new String[0]));  // not written
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQSetDefaultDSContactServerDN(ctx, null));
  }

  @Test
  void serversAndTheirAddresses() {
    VRIQ_IntHolder count = new VRIQ_IntHolder(-5);
    assertEquals(0, VRIQAPI.VRIQFindServersInContext(ctx, "OU=Servers.O=ACME", count));
    assertEquals(1, count.value);
    String[] dn = {null};
    String[] name = {null};
    assertEquals(0, VRIQAPI.VRIQServerNames(ctx, 0, dn, name));
    assertEquals(Tree.SRV1 + ".T=ACME", dn[0]);
    assertEquals("SRV1", name[0]);

    // A failed search leaves its holder as it was.
    count.value = 77;
    assertNotEquals(0, VRIQAPI.VRIQFindServersInContext(ctx, "OU=Nowhere.O=ACME", count));
    assertEquals(77, count.value);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQFindServersInContext(ctx, null, count));
    assertEquals(77, count.value);

    assertEquals(0, VRIQAPI.VRIQGetServerIPAndDNSInfo(ctx, Tree.SRV1, count));
    assertEquals(2, count.value);
    // The two addresses in the directory's order, each with its DNS names.
    byte[] v6 = new byte[16];
    v6[0] = (byte) 0xfe;
    v6[1] = (byte) 0x80;
    v6[15] = 1;
    java.util.Map<String, String> seen = new java.util.TreeMap<>();
    for (int i = 0; i < 2; ++i) {
      VRIQ_ShortHolder length = new VRIQ_ShortHolder();
      VRIQ_ShortHolder dnsNames = new VRIQ_ShortHolder();
      Object[] bytes = {null};
      String[] text = {null};
      assertEquals(0, VRIQAPI.VRIQGetServerIPAddress(ctx, i, length, bytes, text, dnsNames));
      byte[] address = (byte[]) bytes[0];
      assertEquals(length.value, address.length);
      StringBuilder names = new StringBuilder();
      for (int n = 0; n < dnsNames.value; ++n) {
        String[] dns = {null};
        assertEquals(0, VRIQAPI.VRIQGetServerDNSName(ctx, n, dns));
        names.append(dns[0]).append(' ');
      }
      if (address.length == 4) {
        assertArrayEquals(new byte[] {10, 1, 2, 3}, address);
      } else {
        assertArrayEquals(v6, address);
      }
      seen.put(java.util.HexFormat.of().formatHex(address), names.toString().trim());
    }
    assertEquals(java.util.Map.of("0a010203", "srv1.acme.test", "fe800000000000000000000000000001",
                                  "a.acme.test b.acme.test"), seen);
  }

  @Test
  void serverTimeIsWrittenEvenOnFailure() {
    VRIQ_IntHolder time = new VRIQ_IntHolder(99);
    assertEquals(0, VRIQAPI.VRIQGetServerUTCTime(ctx, Tree.SRV1, time));
    long now = System.currentTimeMillis() / 1000;
    assertEquals(now, Integer.toUnsignedLong(time.value), 120.0);
    time.value = 99;
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQGetServerUTCTime(0, Tree.SRV1, time));
    assertEquals(0, time.value);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGetServerUTCTime(ctx, null, time));
  }

  @Test
  void serverInformation() {
    VRIQ_IntHolder[] h = new VRIQ_IntHolder[8];
    for (int i = 0; i < h.length; ++i) h[i] = new VRIQ_IntHolder(-9);
    int rc = VRIQAPI.VRIQGetServerInfo(ctx, Tree.SRV1, 1, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    assertEquals(0, rc);
    assertNotEquals(-9, h[7].value);
    VRIQ_IntHolder[] sizes = {new VRIQ_IntHolder(), new VRIQ_IntHolder(), new VRIQ_IntHolder()};
    rc = VRIQAPI.VRIQGetAlgorithmInfo(ctx, 1, sizes[0], sizes[1], sizes[2]);
    assertEquals(rc == 0, sizes[1].value != 0 || rc == 0);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGetServerInfo(ctx, null, 1, h[0], h[1], h[2], h[3], h[4], h[5], h[6],
                                                          h[7]));
    String[] prx = {"untouched"};
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGetPRXServiceName(ctx, null, prx));
    assertEquals("untouched", prx[0]);
    String[] host = {"untouched"};
    assertNotEquals(0, VRIQAPI.VRIQGetHostServerDN(ctx, "CN=Nothing.O=ACME", host));
    assertEquals("untouched", host[0]);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGetHostServerDN(ctx, null, host));
  }

  @Test
  void resultsKeptInTheContext() {
    Object[] out = {"untouched"};
    // Nothing issued yet: no bytes, nothing written.
    assertEquals(0, VRIQAPI.VRIQCSRInfo(ctx, out));
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, out));
    assertEquals(0, VRIQAPI.VRIQChainCertInfo(ctx, 0, out));
    assertEquals("untouched", out[0]);
    VRIQAPI.VRIQAdditionalRootsInfo(ctx, 5, out);
    assertEquals("untouched", out[0]);
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, null));
  }

  @Test
  void connectionsCheckTheirArrays() {
    byte[] local = "127.0.0.1".getBytes(StandardCharsets.US_ASCII);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQConnectToIPAddress(ctx, 0, (short) 0, null));
    assertEquals(BAD_BYTE_ARRAY, VRIQAPI.VRIQConnectToIPAddress(ctx, 0, (short) 0, new byte[0]));
    String[] tree = {"untouched"};
    String[] server = {"untouched"};
    assertEquals(BAD_BYTE_ARRAY, VRIQAPI.VRIQConnectToIPAddressEx(ctx, 0, (short) -1, new byte[0], tree, server));
    int rc = VRIQAPI.VRIQConnectToIPAddressEx(ctx, 0, (short) 0, "10.1.2.3".getBytes(StandardCharsets.US_ASCII),
                                              tree, server);
    if (rc == 0) {
      assertEquals(Tree.TREE, tree[0]);
      assertEquals(Tree.SRV1, server[0]);
    } else {
      assertEquals("untouched", tree[0]);
    }
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQConnectToIPAddress(0, 0, (short) 0, local));

    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQConnectToAddress(ctx, 0, 1, (short) 4, null));
    assertEquals(BAD_BYTE_ARRAY, VRIQAPI.VRIQConnectToAddress(ctx, 0, 1, (short) 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQConnectToAddress(ctx, 0, 1, (short) 5, new byte[] {10, 1, 2, 3}));
    // A length the directory would take for this type, longer than the array.
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQConnectToAddress(ctx, 0, 1, (short) 6, new byte[] {10, 1, 2, 3}));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQConnectToAddress(ctx, 0, 1, (short) -1, new byte[] {10, 1, 2, 3}));
  }

  @Test
  void identityAndServerLogin() {
    assertNotEquals(0, VRIQAPI.VRIQSetIdentity(ctx, 0));
    VRIQAPI.VRIQDSLoginAsServer(ctx);
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQDSLoginAsServer(0));
  }

  @Test
  void deleteRefusesNullAndAMissingObject() {
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDeleteDSObject(ctx, null));
    assertNotEquals(0, VRIQAPI.VRIQDeleteDSObject(ctx, "CN=Nothing.O=ACME"));
  }
}
