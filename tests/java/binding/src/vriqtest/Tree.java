package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;

/** The tree ACME of the embedded directory, provisioned once per run with kvr-admin. */
final class Tree {
  static final String TREE = "ACME";
  static final String ADMIN = "CN=admin.O=ACME";
  static final String SRV1 = "CN=SRV1.OU=Servers.O=ACME";
  private static String password;

  private Tree() {}

  /** The tree's organizational CA, made on SRV1 (with its PRX service object) when missing. */
  static String ensureCA(int ctx) {
    String[] ca = {null};
    if (VRIQAPI.VRIQFindOrganizationalCA(ctx, ca) == 0) return ca[0];
    assertEquals(0, VRIQAPI.VRIQCreatePRXServiceObject(ctx, "SRV1", "OU=Servers.O=ACME"));
    int now = (int) (System.currentTimeMillis() / 1000);
    assertEquals(0, VRIQAPI.VRIQCreateOrganizationalCA(ctx, SRV1, "TreeCA", 1, 2048, "CN=TreeCA.O=ACME", 8, 0,
                                                       now - 60, now + 86400 * 365, 0, 0, null, null, null, null,
                                                       null, ca, 0));
    assertNotNull(ca[0]);
    String[] found = {null};
    assertEquals(0, VRIQAPI.VRIQFindOrganizationalCA(ctx, found));
    assertTrue(found[0].startsWith(ca[0]), found[0]);
    return ca[0];
  }

  static synchronized String adminPassword() throws IOException, InterruptedException {
    if (password == null) {
      byte[] random = new byte[16];
      new SecureRandom().nextBytes(random);
      String pw = HexFormat.of().formatHex(random);
      provision(pw);
      password = pw;
    }
    return password;
  }

  private static void provision(String pw) throws IOException, InterruptedException {
    String db = System.getProperty("vriq.tree");
    for (String suffix : new String[] {"", "-wal", "-shm", ".kek"}) Files.deleteIfExists(Path.of(db + suffix));
    String[][] steps = {
      {"init", TREE},
      {"add-org", TREE},
      {"add-container", "O=ACME", "Servers"},
      {"add-server", "OU=Servers.O=ACME", "SRV1"},
      {"add-address", SRV1, "10.1.2.3", "--port", "524", "--cost", "10", "--dns", "srv1.acme.test"},
      {"add-address", SRV1, "fe80::1", "--port", "524", "--cost", "20", "--dns", "a.acme.test", "--dns",
       "b.acme.test"},
      {"local-server", SRV1},
      {"add-replica", "O=ACME", SRV1, "0"},
      {"add-user", "O=ACME", "admin", "--password-env", "VRIQ_TEST_ADMIN_PW"},
      {"grant", "O=ACME", "[Entry Rights]", ADMIN, "16"},
      {"grant", "O=ACME", "[All Attributes Rights]", ADMIN, "32"},
      {"add-security", ADMIN, SRV1},
      {"add-entry", "O=ACME", "CN=SYS", "Volume"},
    };
    for (String[] step : steps) {
      List<String> command = new ArrayList<>();
      command.add(System.getProperty("vriq.admin"));
      command.add("--db");
      command.add(db);
      command.addAll(List.of(step));
      ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
      pb.environment().put("VRIQ_TEST_ADMIN_PW", pw);
      // The tool carries its own sanitizer runtime when built with one; the runtime preloaded
      // into the JVM would be a second one.
      pb.environment().remove("LD_PRELOAD");
      Process p = pb.start();
      String out = new String(p.getInputStream().readAllBytes());
      if (p.waitFor() != 0) throw new IOException("kvr-admin " + String.join(" ", step) + ": " + out);
    }
  }
}
