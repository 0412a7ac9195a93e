package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_AltName;
import com.talvor.security.japi.pki.VRIQ_AltNames;
import com.talvor.security.japi.pki.VRIQ_Extension;
import com.talvor.security.japi.pki.VRIQ_Extensions;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.charset.StandardCharsets;
import java.util.Random;
import org.junit.jupiter.api.Test;

// The extension objects of the issuing natives are converted before anything else: a
// conversion that fails answers with its own code, one that succeeds reaches the operation.
class MarshallingTest {
  static final int BAD_PARAMETER = -1214;
  static final int BAD_BYTE_ARRAY = -1239;
  static final int BAD_IP_ADDRESS = -1266;
  static final int NULL_HANDLE = -1272;  // the operation's answer to context 0, after the conversion

  private static final int ctx = 0;

  private static int issue(VRIQ_Extension keyUsage, VRIQ_Extension basic, VRIQ_AltNames alt, VRIQ_Extension security,
                           VRIQ_Extensions more) {
    return VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, Tree.SRV1, new byte[] {0x30, 0}, "CN=x", 8, 0, 0, 0, keyUsage,
                                                  basic, alt, security, more);
  }

  private static int address(byte[] text) {
    return issue(null, null, new VRIQ_AltNames(0, new VRIQ_AltName(VRIQ_AltName.IP_ADDRESS, text)), null, null);
  }

  private static boolean converted(int rc) {
    return rc == NULL_HANDLE;
  }

  @Test
  void addressTexts() {
    record Case(String text, boolean parses) {}
    Case[] cases = {
      new Case("10.1.2.3", true),
      new Case("  10.1.2.3 trailing", true),
      new Case("255.255.255.255", true),
      new Case("10.1.2.300", false),
      new Case("10.1.2", false),
      new Case("fe80:0:0:0:0:0:0:1", true),
      new Case("FFFF:0:0:0:0:0:0:1", true),
      new Case("fe80:0:0:0:0:0:0:10000", false),
      new Case("fe80::1", false),
      new Case("host.acme.test", false),
      new Case("10.1.2.3" + " ".repeat(247), true),
      new Case("10.1.2.3" + " ".repeat(248), false),  // 256 bytes: more than the text holds
    };
    for (Case c : cases) {
      int rc8 = address(c.text.getBytes(StandardCharsets.US_ASCII));
      int rc16 = address(c.text.getBytes(StandardCharsets.UTF_16BE));
      int rc16le = address(c.text.getBytes(StandardCharsets.UTF_16LE));
      if (c.parses) {
        assertTrue(converted(rc8), c.text + ": " + rc8);
      } else {
        assertEquals(BAD_IP_ADDRESS, rc8, c.text);
      }
      assertEquals(rc8, rc16, c.text + " as UTF-16BE");
      assertEquals(rc8, rc16le, c.text + " as UTF-16LE");
    }
    // The first address that does not parse stops the conversion, wherever it is.
    VRIQ_AltName good = VRIQ_AltName.ofText(VRIQ_AltName.IP_ADDRESS, "10.1.2.3");
    VRIQ_AltName bad = VRIQ_AltName.ofText(VRIQ_AltName.IP_ADDRESS, "10.1.2.256");
    assertEquals(BAD_IP_ADDRESS, issue(null, null, new VRIQ_AltNames(0, bad, good), null, null));
    assertEquals(BAD_IP_ADDRESS, issue(null, null, new VRIQ_AltNames(0, good, bad), null, null));
  }

  @Test
  void shortNullAndNegativeArraysAreBadParameters() {
    record Case(String name, VRIQ_Extension ku, VRIQ_Extension bc, VRIQ_Extension sa, VRIQ_Extensions more,
                int expected) {}
    Case[] cases = {
      new Case("key usage, 2 bytes", new VRIQ_Extension(0, 2, new byte[] {6, 0}), null, null, null, NULL_HANDLE),
      new Case("key usage, length 4", new VRIQ_Extension(0, 4, new byte[] {6, 0}), null, null, null, NULL_HANDLE),
      new Case("key usage, length 1", new VRIQ_Extension(0, 1, new byte[] {6, 0}), null, null, null, NULL_HANDLE),
      new Case("key usage, 1-byte array", new VRIQ_Extension(0, 2, new byte[] {6}), null, null, null, BAD_PARAMETER),
      new Case("key usage, null array", new VRIQ_Extension(0, 2, null), null, null, null, BAD_PARAMETER),
      new Case("key usage, length 0", new VRIQ_Extension(0, 0, null), null, null, null, NULL_HANDLE),
      new Case("key usage, negative", new VRIQ_Extension(0, -1, new byte[] {6, 0}), null, null, null, BAD_PARAMETER),
      new Case("basic constraints", null, new VRIQ_Extension(0, 4, new byte[] {0, 0, 1, 0}), null, null, NULL_HANDLE),
      new Case("basic constraints, 3 bytes", null, new VRIQ_Extension(0, 4, new byte[3]), null, null, BAD_PARAMETER),
      new Case("security attribute", null, null, new VRIQ_Extension(0, 2, new byte[] {0, 1}), null, NULL_HANDLE),
      new Case("security attribute, 1 byte", null, null, new VRIQ_Extension(0, 2, new byte[1]), null, BAD_PARAMETER),
      new Case("list entry of 5", null, null, null, new VRIQ_Extensions(new VRIQ_Extension(0, 5, new byte[5])), NULL_HANDLE),
      new Case("list entry longer than its array", null, null, null,
               new VRIQ_Extensions(new VRIQ_Extension(0, 6, new byte[5])), BAD_PARAMETER),
      new Case("list entry negative", null, null, null,
               new VRIQ_Extensions(new VRIQ_Extension(0, Integer.MIN_VALUE, new byte[5])), BAD_PARAMETER),
      new Case("list with a null entry", null, null, null, new VRIQ_Extensions(new VRIQ_Extension[] {null}), BAD_PARAMETER),
      new Case("empty list", null, null, null, new VRIQ_Extensions(), NULL_HANDLE),
    };
    for (Case c : cases) assertEquals(c.expected, issue(c.ku, c.bc, null, c.sa, c.more), c.name);

    // A name whose length is beyond its bytes; one without bytes drops every name.
    assertEquals(BAD_PARAMETER, issue(null, null, new VRIQ_AltNames(0, new VRIQ_AltName((short) 2, (short) 4,
                                      new byte[2])), null, null));
    assertEquals(BAD_PARAMETER, issue(null, null, new VRIQ_AltNames(0, new VRIQ_AltName((short) 2, (short) 4, null)),
                                      null, null));
    assertEquals(NULL_HANDLE, issue(null, null, new VRIQ_AltNames(0, VRIQ_AltName.ofText((short) 2, "ab"),
                                                             new VRIQ_AltName((short) 2, (short) 0, null)), null, null));
  }

  @Test
  void requiredArgumentsAndTheRequestArray() {
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, null, new byte[1], "CN=x", 0, 0, 0, 0, null,
                                                                       null, null, null, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, Tree.SRV1, null, "CN=x", 0, 0, 0, 0, null,
                                                                       null, null, null, null));
    assertEquals(BAD_PARAMETER, VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, Tree.SRV1, new byte[0], "CN=x", 0, 0, 0,
                                                                       0, null, null, null, null, null));
    assertTrue(BAD_BYTE_ARRAY != issue(null, null, null, null, null));
  }

  // A getter that throws: the native gives up with the exception still pending.
  @Test
  void aThrowingGetterReachesTheCaller() {
    VRIQ_Extension throwing = new VRIQ_Extension(0, 2, new byte[2]) {
      @Override
      public byte[] getByteArray() {
        throw new IllegalStateException("from the getter");
      }
    };
    IllegalStateException e = assertThrows(IllegalStateException.class, () -> issue(throwing, null, null, null, null));
    assertEquals("from the getter", e.getMessage());
    VRIQ_AltNames names = new VRIQ_AltNames(0) {
      @Override
      public int getNumberOfNames() {
        return 3;  // more than it holds: getAltName throws
      }
    };
    assertThrows(IndexOutOfBoundsException.class, () -> issue(null, null, names, null, null));
  }

  // Random extension objects and names: every outcome is a code, never a crash.
  @Test
  void randomInputsGiveCodes() {
    Random random = new Random(0x5eed);
    for (int round = 0; round < 3000; ++round) {
      byte[] bytes = new byte[random.nextInt(40)];
      random.nextBytes(bytes);
      int length = random.nextInt(8) == 0 ? random.nextInt() : random.nextInt(48) - 4;
      short type = (short) random.nextInt(12);
      short nameLength = (short) (random.nextInt(8) == 0 ? random.nextInt() : random.nextInt(48) - 4);
      VRIQ_AltName name = new VRIQ_AltName(type, nameLength, random.nextInt(10) == 0 ? null : bytes);
      VRIQ_Extension ext = new VRIQ_Extension(random.nextInt(), length, random.nextInt(10) == 0 ? null : bytes);
      int rc;
      switch (random.nextInt(5)) {
        case 0 -> rc = issue(ext, null, null, null, null);
        case 1 -> rc = issue(null, ext, null, null, null);
        case 2 -> rc = issue(null, null, null, ext, null);
        case 3 -> rc = issue(null, null, null, null, new VRIQ_Extensions(ext, ext));
        default -> rc = issue(null, null, new VRIQ_AltNames(random.nextInt(), name, name), null, null);
      }
      assertTrue(converted(rc) || rc == BAD_PARAMETER || rc == BAD_IP_ADDRESS, "round " + round + ": " + rc);
      // Address texts of random printable and zero bytes.
      byte[] text = new byte[random.nextInt(300)];
      for (int i = 0; i < text.length; ++i) text[i] = (byte) "0123456789abcdefABCDEF.: \0xg-".charAt(random.nextInt(29));
      if (text.length <= Short.MAX_VALUE) {
        int ip = address(text);
        assertTrue(converted(ip) || ip == BAD_IP_ADDRESS || false, "text: " + ip);
      }
    }
  }

  // Random strings go to the context and come back unit for unit.
  @Test
  void randomStringsRoundTrip() {
    Random random = new Random(42);
    for (int round = 0; round < 2000; ++round) {
      char[] units = new char[random.nextInt(80)];
      for (int i = 0; i < units.length; ++i) units[i] = (char) (1 + random.nextInt(0xFFFF));
      String s = new String(units);
      VRIQ_IntHolder h = new VRIQ_IntHolder();
      assertEquals(0, VRIQAPI.VRIQCreateContext(h));
      int rc = VRIQAPI.VRIQSetDefaultDSContactServerDN(h.value, s);
      String[] back = {null};
      if (rc == 0) {
        assertEquals(0, VRIQAPI.VRIQGetDefaultDSContactServerDN(h.value, back));
        assertEquals(s, back[0]);
      }
      VRIQAPI.VRIQSetTreeName(h.value, s);
      VRIQAPI.VRIQDeleteDSObject(h.value, s);
      VRIQAPI.VRIQFreeContext(h.value);
    }
  }
}
