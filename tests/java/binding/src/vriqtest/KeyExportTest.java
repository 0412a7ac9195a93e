package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// PKCS#12 export and import through Java: the argument checks that come before the call,
// and a user key whose PKCS#12 openssl and keytool open.
class KeyExportTest extends LoggedInTest {
  static final String NICKNAME = "JUnit Export";

  @TempDir Path dir;

  @Test
  void argumentChecksComeFirst() {
    // The output slot before anything else, then the required strings.
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportCAKey(ctx, null, null, 0, new Object[0]));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportUserKey(0, NICKNAME, "pw", 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportServerKey(0, Tree.SRV1, "c", "pw", 0, new Object[0]));
    Object[] out = {"untouched"};
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportUserKey(ctx, null, "pw", 0, out));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportUserKey(ctx, NICKNAME, null, 0, out));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportServerKey(ctx, Tree.SRV1, null, "pw", 0, out));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQExportCAKey(ctx, "TreeCA", null, 0, out));
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQExportUserKey(0, NICKNAME, "pw", 0, out));
    assertEquals("untouched", out[0]);

    byte[] some = {0x30, 0};
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportUserKey(ctx, null, NICKNAME, "pw", 0, some));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportUserKey(ctx, Tree.ADMIN, NICKNAME, null, 0, some));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportUserKey(ctx, Tree.ADMIN, NICKNAME, "pw", 0, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportUserKey(ctx, Tree.ADMIN, NICKNAME, "pw", 0, new byte[0]));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportServerKey(ctx, Tree.SRV1, null, "pw", 0, some));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQImportCAKey(ctx, null, "TreeCA", "pw", 0, some));
    assertEquals(NULL_HANDLE, VRIQAPI.VRIQImportCAKey(0, Tree.SRV1, "TreeCA", "pw", 0, some));
  }

  @Test
  void aUserKeyExportedAsPkcs12OpensWithOpensslAndKeytool() throws Exception {
    Tree.ensureCA(ctx);
    int now = (int) (System.currentTimeMillis() / 1000);
    assertEquals(0, VRIQAPI.VRIQCreateUserCertificate(ctx, Tree.SRV1, null, Tree.ADMIN, NICKNAME, 1, 2048, Tree.ADMIN,
                                                      8, 0, now - 60, now + 86400, 0, 0, null, null, null, null,
                                                      null));
    byte[] random = new byte[16];
    new SecureRandom().nextBytes(random);
    String secret = HexFormat.of().formatHex(random);
    Object[] out = {null};
    assertEquals(0, VRIQAPI.VRIQExportUserKey(ctx, NICKNAME, secret, 0, out));
    Path p12 = dir.resolve("user.p12");
    Path pass = dir.resolve("user.p12.password");
    Files.write(p12, (byte[]) out[0]);
    Files.writeString(pass, secret, StandardCharsets.US_ASCII);

    String certs = run("openssl", "pkcs12", "-in", p12.toString(), "-passin", "file:" + pass, "-nokeys");
    assertTrue(certs.contains("CN = admin") || certs.contains("CN=admin"), certs);
    // The key in the file is the one the user's certificate carries.
    Path key = dir.resolve("key.pem");
    Path cert = dir.resolve("cert.pem");
    run("openssl", "pkcs12", "-in", p12.toString(), "-passin", "file:" + pass, "-nocerts", "-nodes", "-out",
        key.toString());
    run("openssl", "pkcs12", "-in", p12.toString(), "-passin", "file:" + pass, "-nokeys", "-clcerts", "-out",
        cert.toString());
    assertEquals(run("openssl", "x509", "-in", cert.toString(), "-noout", "-pubkey"),
                 run("openssl", "pkey", "-in", key.toString(), "-pubout"));
    String listed = run("keytool", "-list", "-storetype", "PKCS12", "-keystore", p12.toString(), "-storepass:file",
                        pass.toString());
    assertTrue(listed.contains("PrivateKeyEntry"), listed);
    Files.writeString(pass, secret + "x", StandardCharsets.US_ASCII);
    assertNotEquals(0, exitOf("openssl", "pkcs12", "-in", p12.toString(), "-passin", "file:" + pass, "-nokeys"));

    // The same file comes back in under another nickname; a wrong password brings nothing.
    byte[] file = (byte[]) out[0];
    assertNotEquals(0, VRIQAPI.VRIQImportUserKey(ctx, Tree.ADMIN, "JUnit Refused", secret + "x", 0, file));
    assertEquals(0, VRIQAPI.VRIQImportUserKey(ctx, Tree.ADMIN, "JUnit Import", secret, 0, file));
    VRIQ_IntHolder count = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQFindUserCertificates(ctx, Tree.ADMIN, "JUnit Import", null, 0, 0, 0, 0, (short) 0,
                                                     null, null, 0, 0, 0, count));
    assertEquals(1, count.value);
    Object[] imported = {null};
    assertEquals(0, VRIQAPI.VRIQUserCertInfo(ctx, 0, new String[1], imported, null, null, null));
    Path back = dir.resolve("imported.der");
    Files.write(back, (byte[]) imported[0]);
    assertEquals(run("openssl", "x509", "-in", cert.toString(), "-noout", "-fingerprint", "-sha256"),
                 run("openssl", "x509", "-inform", "DER", "-in", back.toString(), "-noout", "-fingerprint", "-sha256"));
    count.value = -1;
    assertEquals(0, VRIQAPI.VRIQFindUserCertificates(ctx, Tree.ADMIN, "JUnit Refused", null, 0, 0, 0, 0, (short) 0,
                                                     null, null, 0, 0, 0, count));
    assertEquals(0, count.value);
  }
}
