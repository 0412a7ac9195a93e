package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import org.junit.jupiter.api.Test;

/** A password goes to the directory as UTF-8 of its UTF-16 units, whatever plane its characters are in. */
class LoginPasswordTest extends LoggedInTest {
  // U+1D11E, a character outside the Basic Multilingual Plane: its UTF-8 is F0 9D 84 9E, its
  // modified UTF-8 the six bytes of its two surrogates.
  static final String CLEF = new String(Character.toChars(0x1D11E));

  /** A user below O=ACME made by kvr-admin, its password read from a file of the password's UTF-8. */
  static String userWithPassword(String name, String pw) throws IOException, InterruptedException {
    Path file = Files.createTempFile("vriq-pw", ".txt",
                                     PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
    try {
      Files.write(file, pw.getBytes(StandardCharsets.UTF_8));
      run(System.getProperty("vriq.admin"), "--db", System.getProperty("vriq.tree"), "add-user", "O=ACME", name,
          "--password-file", file.toString());
    } finally {
      Files.delete(file);
    }
    return "CN=" + name + ".O=ACME";
  }

  static int loginAs(String user, String pw) {
    VRIQ_IntHolder h = new VRIQ_IntHolder();
    assertEquals(0, VRIQAPI.VRIQCreateContext(h));
    try {
      assertEquals(0, VRIQAPI.VRIQSetTreeName(h.value, Tree.TREE));
      return VRIQAPI.VRIQDSLogin(h.value, user, pw);
    } finally {
      VRIQAPI.VRIQFreeContext(h.value);
    }
  }

  @Test
  void passwordOutsideTheBasicPlaneLogsIn() throws Exception {
    String pw = "clef " + CLEF + " \u00e4\u20ac";
    String user = userWithPassword("clefuser", pw);
    assertEquals(0, loginAs(user, pw));
    assertNotEquals(0, loginAs(user, "clef " + CLEF + " \u00e4"));
  }

  @Test
  void passwordThatHasNoUtf8FormIsRefused() {
    // A lone surrogate has no UTF-8 form, and a zero character would end the password early.
    assertEquals(BAD_PARAMETER, loginAs(Tree.ADMIN, password + "\ud834"));
    assertEquals(BAD_PARAMETER, loginAs(Tree.ADMIN, password + "\u0000x"));
    assertEquals(BAD_PARAMETER, loginAs(Tree.ADMIN, password.substring(0, 4) + "\u0000" + password.substring(4)));
  }
}
