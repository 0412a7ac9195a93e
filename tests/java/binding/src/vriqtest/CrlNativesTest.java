package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Optional;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// CRL configuration objects made and read through Java, a certificate revoked and the CRL
// issued, which openssl checks against the CA: the revoked certificate fails, another passes.
class CrlNativesTest extends LoggedInTest {
  static final int ATTRIBUTE_NOT_FOUND = -603;
  static final String CONTAINER = "OU=Servers.O=ACME";
  static final String CRLS = "CN=JavaCRLs." + CONTAINER;
  static final String CONFIG = "CN=JavaCRL." + CRLS;
  static final String POINT_URL = "http://pki.acme.test/crl/java.crl";

  @TempDir Path dir;

  private VRIQ_IntHolder[] holders(int n) {
    VRIQ_IntHolder[] h = new VRIQ_IntHolder[n];
    for (int i = 0; i < n; ++i) h[i] = new VRIQ_IntHolder(-9);
    return h;
  }

  private int info(VRIQ_IntHolder[] h, String[] volume, String[] path, String[] point, String[] ca) {
    return VRIQAPI.VRIQGetCRLConfigurationInfo(ctx, CONFIG, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], volume,
                                               path, h[8], point, ca);
  }

  private byte[] issue(String cn) throws Exception {
    Path csr = dir.resolve(cn + ".csr");
    run("openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.resolve(cn + ".key").toString(),
        "-subj", "/CN=" + cn + "/O=ACME", "-outform", "DER", "-out", csr.toString());
    int now = (int) (System.currentTimeMillis() / 1000);
    assertEquals(0, VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, Tree.SRV1, Files.readAllBytes(csr), "CN=" + cn + ".O=ACME",
                                                           8, 0, now - 60, now + 86400, null, null, null, null, null));
    Object[] cert = {null};
    assertEquals(0, VRIQAPI.VRIQCertInfo(ctx, cert));
    Path pem = dir.resolve(cn + ".pem");
    Path der = dir.resolve(cn + ".der");
    Files.write(der, (byte[]) cert[0]);
    run("openssl", "x509", "-inform", "DER", "-in", der.toString(), "-out", pem.toString());
    return (byte[]) cert[0];
  }

  @Test
  void configurationRevocationAndTheIssuedList() throws Exception {
    String ca = Tree.ensureCA(ctx);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreatePKIContainer(ctx, 0, null, CONTAINER, 1, ca));
    assertEquals(0, VRIQAPI.VRIQCreatePKIContainer(ctx, 0, "CN=JavaCRLs", CONTAINER, 1, ca));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreateCRLConfiguration(ctx, 0, "CN=JavaCRL", null, Tree.SRV1));
    assertEquals(0, VRIQAPI.VRIQCreateCRLConfiguration(ctx, 0, "CN=JavaCRL", CRLS, Tree.SRV1));

    // Nothing set yet: what is missing is -603, and what is there is written all the same.
    VRIQ_IntHolder[] h = holders(9);
    String[] volume = {"untouched"};
    String[] path = {"untouched"};
    String[] point = {"untouched"};
    String[] caDN = {"untouched"};
    assertEquals(ATTRIBUTE_NOT_FOUND, info(h, volume, path, point, caDN));
    assertEquals(0, h[5].value);
    assertEquals("untouched", volume[0]);

    assertEquals(0, VRIQAPI.VRIQCreateCRLDistributionPoint(ctx, 0, "CN=JavaCRL DP", CRLS, CONFIG));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQSetCRLFileName(ctx, CONFIG, 0, "CN=SYS.O=ACME", null));
    assertEquals(0, VRIQAPI.VRIQSetCRLFileName(ctx, CONFIG, 0, "CN=SYS.O=ACME", "crl\\java.crl"));
    assertEquals(0, VRIQAPI.VRIQSetTimeInterval(ctx, CONFIG, 24, 3600));
    int next = (int) (System.currentTimeMillis() / 1000) + 7200;
    assertEquals(0, VRIQAPI.VRIQSetNextIssueTime(ctx, CONFIG, next));
    assertEquals(0, VRIQAPI.VRIQSetDistributionPoints(ctx, CONFIG, 2, POINT_URL));
    assertEquals(0, VRIQAPI.VRIQSetCertificateAuthorityDN(ctx, CONFIG, ca));
    assertEquals(0, VRIQAPI.VRIQSetDistributionPointDNList(ctx, ca, 2, 1, CONFIG, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQSetCertificateAuthorityDN(ctx, CONFIG, null));

    h = holders(9);
    assertEquals(ATTRIBUTE_NOT_FOUND, info(h, volume, path, point, caDN));  // never issued yet
    assertEquals(next, h[4].value);
    assertEquals(24, h[5].value);
    assertEquals(3600, h[6].value);
    assertTrue(volume[0].startsWith("CN=SYS"), volume[0]);
    assertTrue(path[0].contains("java.crl"), path[0]);
    assertTrue(caDN[0].startsWith(ca), caDN[0]);
    assertEquals(1, h[8].value);
    String[] url = {null};
    assertEquals(0, VRIQAPI.VRIQCRLDistributionPoint(ctx, 0, url));
    assertEquals(POINT_URL, url[0]);
    url[0] = "untouched";
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCRLDistributionPoint(ctx, 1, url));
    assertEquals("untouched", url[0]);

    // The CA lists the configuration.
    VRIQ_IntHolder count = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQGetCAInfo(ctx, ca, count));
    boolean listed = false;
    for (int i = 0; i < count.value; ++i) {
      String[] dn = {null};
      assertEquals(0, VRIQAPI.VRIQCRLConfigurationDN(ctx, i, new VRIQ_IntHolder(), dn, new String[1]));
      listed |= dn[0].startsWith(CONFIG);
    }
    assertTrue(listed);

    byte[] revoked = issue("revoked.acme.test");
    issue("kept.acme.test");
    VRIQ_IntHolder result = new VRIQ_IntHolder(-7);
    assertEquals(0, VRIQAPI.VRIQRevokeCertificate(ctx, ca, 0, revoked, 1, 0, 0, "key compromise", result));
    assertEquals(0, result.value);
    assertEquals(0, VRIQAPI.VRIQRevokeCertificate(ctx, ca, 0, revoked, 1, 0, 0, null, result));
    assertEquals(1, result.value);  // already revoked
    assertEquals(0, VRIQAPI.VRIQIssueCRL(ctx, CONFIG, 0));
    h = holders(9);
    assertEquals(0, info(h, null, null, null, null));
    assertEquals(1, h[1].value);
    assertNotEquals(0, h[2].value);

    Path crl = published().orElseThrow();
    Object[] self = {null};
    assertEquals(0, VRIQAPI.VRIQGetCACertificates(ctx, ca, 0x10, null, self, null, null));
    Path caPem = dir.resolve("ca.pem");
    Files.write(dir.resolve("ca.der"), (byte[]) self[0]);
    run("openssl", "x509", "-inform", "DER", "-in", dir.resolve("ca.der").toString(), "-out", caPem.toString());
    Path crlPem = dir.resolve("crl.pem");
    run("openssl", "crl", "-inform", "DER", "-in", crl.toString(), "-out", crlPem.toString());
    String checked = run("openssl", "crl", "-in", crlPem.toString(), "-noout", "-CAfile", caPem.toString());
    assertTrue(checked.contains("verify OK"), checked);
    String[] verify = {"openssl", "verify", "-crl_check", "-CAfile", caPem.toString(), "-CRLfile", crlPem.toString(),
                       null};
    verify[7] = dir.resolve("revoked.acme.test.pem").toString();
    assertNotEquals(0, exitOf(verify));
    verify[7] = dir.resolve("kept.acme.test.pem").toString();
    assertEquals(0, exitOf(verify));
  }

  private static Optional<Path> published() throws Exception {
    try (Stream<Path> files = Files.walk(Path.of(System.getenv("KVR_VOLUME_ROOT")))) {
      return files.filter(f -> f.getFileName().toString().equals("java.crl")).findFirst();
    }
  }
}
