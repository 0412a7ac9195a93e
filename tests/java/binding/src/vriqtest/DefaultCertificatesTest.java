package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_CertificateName;
import com.talvor.security.japi.pki.VRIQ_CertificateNames;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// The server's default certificates through Java: the records the context keeps, each
// certificate as openssl verifies it against the tree's CA, and the caller's records.
class DefaultCertificatesTest extends LoggedInTest {
  static final int NAME_NOT_FOUND = -1219;

  @TempDir Path dir;

  private Path pem(String name, byte[] der) throws Exception {
    Path d = dir.resolve(name + ".der");
    Path p = dir.resolve(name + ".pem");
    Files.write(d, der);
    run("openssl", "x509", "-inform", "DER", "-in", d.toString(), "-out", p.toString());
    return p;
  }

  @Test
  void theDefaultSetOfTheServer() throws Exception {
    String ca = Tree.ensureCA(ctx);
    Object[] self = {null};
    assertEquals(0, VRIQAPI.VRIQGetCACertificates(ctx, ca, 0x10, null, self, null, null));
    Path caPem = pem("ca", (byte[]) self[0]);

    VRIQ_IntHolder count = new VRIQ_IntHolder(-1);
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreateDefaultCertificates(ctx, null, null, count, null));
    assertEquals(-1, count.value);
    assertEquals(0, VRIQAPI.VRIQCreateDefaultCertificates(ctx, Tree.SRV1, null, count, new VRIQ_IntHolder(0)));
    List<String> names = new ArrayList<>();
    for (int i = 0; i < count.value; ++i) {
      VRIQ_CertificateName n = new VRIQ_CertificateName();
      n.setRetCode(77);
      assertEquals(0, VRIQAPI.VRIQAdditionalCertificate(ctx, i, n));
      assertEquals(0, n.getRetCode(), n.getCertificateName());
      names.add(n.getCertificateName());
      Object[] cert = {null};
      assertEquals(0, VRIQAPI.VRIQGetServerCertificates(ctx, Tree.SRV1, n.getCertificateName(), 1, cert, null, null));
      String verdict = run("openssl", "verify", "-CAfile", caPem.toString(), pem("default-" + i, (byte[]) cert[0]).toString());
      assertTrue(verdict.contains(": OK"), verdict);
    }
    for (String want : List.of("IP AG 10\\.1\\.2\\.3", "SSL CertificateIP", "SSL CertificateDNS",
                               "DNS AG srv1\\.acme\\.test")) {
      assertTrue(names.contains(want), want + " in " + names);
    }

    // Past the end: success, and the object stays as it was.
    VRIQ_CertificateName untouched = new VRIQ_CertificateName(5, "kept", null, "kept.acme.test");
    untouched.setRetCode(3);
    assertEquals(0, VRIQAPI.VRIQAdditionalCertificate(ctx, count.value, untouched));
    assertEquals(5, untouched.getFlags());
    assertEquals("kept", untouched.getCertificateName());
    assertNull(untouched.getIPAddress());
    assertEquals(3, untouched.getRetCode());
  }

  // A caller's records: each gets its result when the call succeeds; a record that names
  // neither an address nor a DNS name fails the call, which then writes nothing back.
  @Test
  void theCallersRecords() {
    Tree.ensureCA(ctx);
    VRIQ_CertificateName byAddress = new VRIQ_CertificateName(0, null, "10.1.2.3", null);
    byAddress.setRetCode(77);
    VRIQ_IntHolder count = new VRIQ_IntHolder(-5);
    VRIQ_IntHolder flags = new VRIQ_IntHolder(2);  // never replace what exists
    assertEquals(0, VRIQAPI.VRIQCreateDefaultCertificates(ctx, Tree.SRV1, new VRIQ_CertificateNames(byAddress), count,
                                                          flags));
    assertEquals(0, byAddress.getRetCode());
    assertTrue(count.value >= 0);
    assertEquals(2, flags.value);

    VRIQ_CertificateName nothing = new VRIQ_CertificateName();
    nothing.setRetCode(77);
    count.value = -5;
    assertEquals(NAME_NOT_FOUND, VRIQAPI.VRIQCreateDefaultCertificates(ctx, Tree.SRV1, new VRIQ_CertificateNames(nothing),
                                                                       count, flags));
    assertEquals(77, nothing.getRetCode());
    assertEquals(-5, count.value);

    // Records that cannot be built stop the native before the call.
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQCreateDefaultCertificates(ctx, Tree.SRV1,
                                                                      new VRIQ_CertificateNames(byAddress, null), count,
                                                                      flags));
    assertEquals(-5, count.value);
    VRIQ_CertificateNames throwing = new VRIQ_CertificateNames() {
      @Override
      public int getNumberOfNames() {
        throw new IllegalStateException("from the getter");
      }
    };
    assertThrows(IllegalStateException.class,
                 () -> VRIQAPI.VRIQCreateDefaultCertificates(ctx, Tree.SRV1, throwing, count, flags));
  }
}
