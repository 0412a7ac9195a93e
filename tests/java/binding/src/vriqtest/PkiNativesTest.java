package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_AltName;
import com.talvor.security.japi.pki.VRIQ_AltNames;
import com.talvor.security.japi.pki.VRIQ_Extension;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class PkiNativesTest extends LoggedInTest {
  static final int UNSUPPORTED = -1222;
  static final int SHA256 = 8;

  @TempDir Path dir;

  private String ensureCA() {
    return Tree.ensureCA(ctx);
  }

  // The extension records reach the certificate as the openssl command reads it.
  @Test
  void certificateFromARequestCarriesTheExtensions() throws Exception {
    String ca = ensureCA();
    Path key = dir.resolve("key.pem");
    Path csr = dir.resolve("req.der");
    run("openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key.toString(), "-subj",
        "/CN=www.acme.test/O=ACME", "-outform", "DER", "-out", csr.toString());
    int now = (int) (System.currentTimeMillis() / 1000);
    VRIQ_AltNames alt = new VRIQ_AltNames(0, VRIQ_AltName.ofText(VRIQ_AltName.DNS_NAME, "www.acme.test"),
                                          VRIQ_AltName.ofText(VRIQ_AltName.IP_ADDRESS, "10.1.2.3"),
                                          VRIQ_AltName.ofText(VRIQ_AltName.IP_ADDRESS, "fe80:0:0:0:0:0:0:1"));
    VRIQ_Extension keyUsage = new VRIQ_Extension(0, new byte[] {(byte) 0xA0, 0});
    int rc = VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, Tree.SRV1, Files.readAllBytes(csr), "CN=www.acme.test.O=ACME",
                                                    SHA256, 0, now - 60, now + 86400, keyUsage, null, alt, null, null);
    assertEquals(0, rc);
    Object[] cert = {null};
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, cert));
    Path der = dir.resolve("issued.der");
    Files.write(der, (byte[]) cert[0]);
    String text = run("openssl", "x509", "-inform", "DER", "-in", der.toString(), "-noout", "-text");
    for (String want : List.of("DNS:www.acme.test", "IP Address:10.1.2.3", "IP Address:FE80:0:0:0:0:0:0:1",
                               "Digital Signature, Key Encipherment")) {
      assertTrue(text.contains(want), want + " in " + text);
    }

    // Revocation: flags first, then the certificate array.
    VRIQ_IntHolder result = new VRIQ_IntHolder(-7);
    assertEquals(UNSUPPORTED, VRIQAPI.VRIQRevokeCertificate(ctx, ca, 1, (byte[]) cert[0], 0, 0, 0, null, result));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQRevokeCertificate(ctx, ca, 0, new byte[0], 0, 0, 0, null, result));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQRevokeCertificate(ctx, null, 1, (byte[]) cert[0], 0, 0, 0, null, result));
    assertEquals(-7, result.value);
  }

  @Test
  void specialCasesOfThePkiNatives() {
    VRIQ_IntHolder number = new VRIQ_IntHolder(5);
    String[] dn = {"untouched"};
    String[] path = {"untouched"};
    assertNotEquals(0, VRIQAPI.VRIQCRLConfigurationDN(ctx, 1000, number, dn, path));
    assertEquals(5, number.value);
    assertEquals("untouched", dn[0]);
    // Neither nickname nor certificate: the C interface refuses.
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDeleteUserCertificate(ctx, Tree.ADMIN, null, 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDeleteUserCertificate(ctx, Tree.ADMIN, "n", 0, new byte[0]));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQStoreUserCertificate(ctx, Tree.ADMIN, "n", Tree.SRV1, 0, new byte[0], 0));
    VRIQ_IntHolder status = new VRIQ_IntHolder(9);
    VRIQAPI.VRIQGetServerCertificateStatus(ctx, Tree.SRV1, "No Such Certificate", status);
    assertNotEquals(9, status.value);
    assertEquals(0, VRIQAPI.VRIQDSObjectExists(ctx, Tree.SRV1));
    assertNotEquals(0, VRIQAPI.VRIQDSObjectExists(ctx, "CN=Nothing.O=ACME"));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQDSObjectExists(ctx, null));
  }

  private byte[] selfSigned(String name) throws Exception {
    Path der = dir.resolve(name + ".der");
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.resolve(name + ".key").toString(),
        "-subj", "/CN=" + name, "-days", "2", "-outform", "DER", "-out", der.toString());
    return Files.readAllBytes(der);
  }

  // The five verification holders are written only when the verification fails.
  @Test
  void trustedRootsAndVerification() throws Exception {
    byte[] root = selfSigned("JavaRoot");
    byte[] stranger = selfSigned("Stranger");
    int rc = VRIQAPI.VRIQCreateTrustedRootContainer(ctx, "CN=JavaRoots.O=ACME");
    assertEquals(0, rc);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreateTrustedRoot(ctx, "CN=R.CN=JavaRoots.O=ACME", new byte[0]));
    assertEquals(0, VRIQAPI.VRIQCreateTrustedRoot(ctx, "CN=R.CN=JavaRoots.O=ACME", root));
    VRIQ_IntHolder count = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQFindTrustedRootsInContext(ctx, "CN=JavaRoots.O=ACME", count));
    assertEquals(1, count.value);
    String[] name = {null};
    String[] subject = {null};
    Object[] cert = {null};
    assertEquals(0, VRIQAPI.VRIQGetTrustedRootInfo(ctx, 0, name, new String[1], new String[1], subject, cert));
    assertNotNull(name[0]);
    assertTrue(java.util.Arrays.equals(root, (byte[]) cert[0]));

    VRIQ_IntHolder[] h = new VRIQ_IntHolder[5];
    for (int i = 0; i < 5; ++i) h[i] = new VRIQ_IntHolder(-3);
    assertEquals(0, VRIQAPI.VRIQVerifyCertificateWithTrustedRoots(ctx, root, "CN=JavaRoots.O=ACME", 0, h[0], h[1],
                                                                    h[2], h[3], h[4]));
    for (VRIQ_IntHolder x : h) assertEquals(-3, x.value);
    byte[] broken = java.util.Arrays.copyOf(stranger, 40);  // cut short: it cannot verify
    rc = VRIQAPI.VRIQVerifyCertificateWithTrustedRoots(ctx, broken, "CN=JavaRoots.O=ACME", 0, h[0], h[1], h[2], h[3],
                                                       h[4]);
    assertNotEquals(0, rc);
    boolean written = false;
    for (VRIQ_IntHolder x : h) written |= x.value != -3;
    assertTrue(written);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQVerifyCertificateWithTrustedRoots(ctx, new byte[0], "CN=JavaRoots.O=ACME",
                                                                              0, null, null, null, null, null));
  }
}
