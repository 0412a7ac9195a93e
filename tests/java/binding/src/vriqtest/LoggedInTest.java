package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.io.IOException;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;

/** A context logged in to the test tree as its administrator for each test. */
abstract class LoggedInTest {
  static final int BAD_PARAMETER = -1214;
  static final int NULL_HANDLE = -1272;

  static String password;
  int ctx;

  @BeforeAll
  static void provision() throws Exception {
    password = Tree.adminPassword();  // before the first context opens the store
  }

  @BeforeEach
  void login() {
    VRIQ_IntHolder h = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQCreateContext(h));
    ctx = h.value;
    assertEquals(0, VRIQAPI.VRIQSetTreeName(ctx, Tree.TREE));
    assertEquals(0, VRIQAPI.VRIQDSLogin(ctx, Tree.ADMIN, password));
  }

  @AfterEach
  void free() {
    VRIQAPI.VRIQFreeContext(ctx);
  }

  /**
   * An outside tool, without the sanitizer runtime a sanitized test run preloads into the JVM:
   * kvr-admin carries its own, and the others are no sanitized programs.
   */
  static ProcessBuilder tool(String... command) {
    ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
    pb.environment().remove("LD_PRELOAD");
    return pb;
  }

  /** Runs an outside tool; its output, or a failed assertion when it exits with another status. */
  static String run(String... command) throws IOException, InterruptedException {
    Process p = tool(command).start();
    String out = new String(p.getInputStream().readAllBytes());
    assertEquals(0, p.waitFor(), String.join(" ", command) + ": " + out);
    return out;
  }

  static int exitOf(String... command) throws IOException, InterruptedException {
    Process p = tool(command).start();
    p.getInputStream().readAllBytes();
    return p.waitFor();
  }
}
