package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.talvor.security.japi.pki.VRIQ_CertificateName;
import com.talvor.security.japi.pki.VRIQ_CertificateNames;
import org.junit.jupiter.api.Test;

// The certificate-name records of the default-certificate natives: built from the Java
// objects in their order, their codes written back as far as both the records and the Java
// object reach, one record copied out into a Java object.
class CertificateNamesTest {
  static final int BAD_PARAMETER = -1214;

  private static VRIQ_CertificateName name(int flags, String cert, String ip, String dns) {
    VRIQ_CertificateName n = new VRIQ_CertificateName(flags, cert, ip, dns);
    n.setRetCode(77);
    return n;
  }

  private static int[] codes(VRIQ_CertificateName... names) {
    int[] out = new int[names.length];
    for (int i = 0; i < names.length; ++i) out[i] = names[i].getRetCode();
    return out;
  }

  @Test
  void recordsKeepTheJavaOrderAndTexts() {
    VRIQ_CertificateName a = name(0x100, "IP AG 10\\.1\\.2\\.3", "10.1.2.3", null);
    VRIQ_CertificateName b = name(0x200, null, null, "srv1.acme.test");
    VRIQ_CertificateName c = name(-1, "", "Z\u00fcrich \ud83d\ude00", "\u4e2d");
    String[] records = {null};
    assertEquals(0, MarshalProbe.certificateNames(new VRIQ_CertificateNames(a, b, c), records,
                                                  new int[] {0, -1219, -601}, -1));
    assertEquals("256|IP AG 10\\.1\\.2\\.3|10.1.2.3|-\n"
                     + "512|-|-|srv1.acme.test\n"
                     + "4294967295||Z\u00fcrich \ud83d\ude00|\u4e2d\n",
                 records[0]);
    assertEquals(java.util.List.of(0, -1219, -601), java.util.List.of(a.getRetCode(), b.getRetCode(), c.getRetCode()));
    // Nothing else of the Java objects changes.
    assertEquals("IP AG 10\\.1\\.2\\.3", a.getCertificateName());
    assertNull(b.getCertificateName());
    assertEquals(0x200, b.getFlags());
  }

  @Test
  void noObjectOrNoNamesGiveNoRecords() {
    String[] records = {"untouched"};
    assertEquals(0, MarshalProbe.certificateNames(null, records, new int[0], -1));
    assertEquals("", records[0]);
    VRIQ_CertificateName a = name(0, "x", null, null);
    VRIQ_CertificateNames negative = new VRIQ_CertificateNames(a) {
      @Override
      public int getNumberOfNames() {
        return -3;
      }
    };
    assertEquals(0, MarshalProbe.certificateNames(negative, records, new int[] {5}, -1));
    assertEquals("", records[0]);
    assertEquals(77, a.getRetCode());
  }

  // The codes go back as far as both reach: a shorter list leaves the later Java names as
  // they were, a longer one (or a Java object that shrank) is not walked past the Java names.
  @Test
  void theUpdateWalksNoFurtherThanTheRecordsOrTheJavaNames() {
    record Case(String name, int javaNames, int listLength, int[] expected) {}
    Case[] cases = {
      new Case("as built", 3, -1, new int[] {-1, -2, -3}),
      new Case("one record for three names", 3, 1, new int[] {-1, 77, 77}),
      new Case("no record at all", 3, 0, new int[] {77, 77, 77}),
      new Case("five records for two names", 2, 5, new int[] {-1, -2}),
    };
    for (Case c : cases) {
      VRIQ_CertificateName[] names = new VRIQ_CertificateName[c.javaNames];
      for (int i = 0; i < names.length; ++i) names[i] = name(0, "n" + i, null, null);
      assertEquals(0, MarshalProbe.certificateNames(new VRIQ_CertificateNames(names), new String[1],
                                                    new int[] {-1, -2, -3, -4, -5}, c.listLength), c.name);
      assertEquals(java.util.Arrays.toString(c.expected), java.util.Arrays.toString(codes(names)), c.name);
    }

    // The Java object claims more names when it is read back than when it was read.
    VRIQ_CertificateName[] four = {name(0, "a", null, null), name(0, "b", null, null), name(0, "c", null, null),
                                   name(0, "d", null, null)};
    VRIQ_CertificateNames growing = new VRIQ_CertificateNames(four) {
      private int calls;

      @Override
      public int getNumberOfNames() {
        return ++calls == 1 ? 2 : 4;
      }
    };
    String[] records = {null};
    assertEquals(0, MarshalProbe.certificateNames(growing, records, new int[] {-1, -2}, -1));
    assertEquals("0|a|-|-\n0|b|-|-\n", records[0]);
    assertEquals("[-1, -2, 77, 77]", java.util.Arrays.toString(codes(four)));
  }

  @Test
  void aNullElementOrAnObjectOfAnotherKindIsABadParameter() {
    VRIQ_CertificateName a = name(1, "a", null, null);
    String[] records = {null};
    VRIQ_CertificateNames holey = new VRIQ_CertificateNames(a, null, name(2, "c", null, null));
    assertEquals(BAD_PARAMETER, MarshalProbe.certificateNames(holey, records, new int[] {-1, -2, -3}, -1));
    assertEquals("1|a|-|-\n", records[0]);  // built before the failure, freed with the rest
    assertEquals(77, a.getRetCode());
    // No getNumberOfNames on a String: the lookup fails and its error reaches the caller.
    assertThrows(NoSuchMethodError.class, () -> MarshalProbe.certificateNames("names", records, new int[0], -1));
  }

  @Test
  void aThrowingGetterReachesTheCaller() {
    VRIQ_CertificateName throwing = new VRIQ_CertificateName(0, "a", null, null) {
      @Override
      public String getIPAddress() {
        throw new IllegalStateException("from the getter");
      }
    };
    IllegalStateException e = assertThrows(IllegalStateException.class, () -> MarshalProbe.certificateNames(
        new VRIQ_CertificateNames(name(0, "first", null, null), throwing), new String[1], new int[0], -1));
    assertEquals("from the getter", e.getMessage());
    VRIQ_CertificateName refusing = new VRIQ_CertificateName() {
      @Override
      public void setRetCode(int code) {
        throw new UnsupportedOperationException("read only");
      }
    };
    assertThrows(UnsupportedOperationException.class, () -> MarshalProbe.certificateNames(
        new VRIQ_CertificateNames(refusing), new String[1], new int[] {3}, -1));
    assertThrows(UnsupportedOperationException.class, () -> MarshalProbe.outgoing(refusing, 0, "x", null, null, 1));
  }

  // Texts the record does not have leave the Java fields as they were.
  @Test
  void oneRecordOut() {
    VRIQ_CertificateName out = new VRIQ_CertificateName(9, "old", "old address", "old name");
    assertEquals(0, MarshalProbe.outgoing(out, 0, "SSL CertificateIP", "10.1.2.3", null, -1269));
    assertEquals(-1269, out.getRetCode());
    assertEquals(0, out.getFlags());
    assertEquals("SSL CertificateIP", out.getCertificateName());
    assertEquals("10.1.2.3", out.getIPAddress());
    assertEquals("old name", out.getDNSName());
    assertEquals(0, MarshalProbe.outgoing(out, 0x200, null, null, "\ud83d\ude00.acme.test", 0));
    assertEquals("SSL CertificateIP", out.getCertificateName());
    assertEquals("\ud83d\ude00.acme.test", out.getDNSName());
    assertEquals(0x200, out.getFlags());
    assertEquals(0, MarshalProbe.outgoing(null, 0, "x", null, null, 1));
  }

  // Random texts of any units but zero (and "|" or a line end, which the description uses)
  // reach the records unit for unit; a zero unit ends the text there.
  @Test
  void randomTextsReachTheRecordsUnitForUnit() {
    java.util.Random random = new java.util.Random(0xCE27);
    for (int round = 0; round < 500; ++round) {
      String[] texts = new String[3];
      StringBuilder want = new StringBuilder();
      int flags = random.nextInt();
      want.append(Integer.toUnsignedString(flags));
      for (int t = 0; t < 3; ++t) {
        if (random.nextInt(5) == 0) {
          want.append("|-");
          continue;
        }
        char[] units = new char[random.nextInt(300)];
        for (int i = 0; i < units.length; ++i) {
          char u;
          do {
            u = (char) (1 + random.nextInt(0xFFFF));
          } while (u == '|' || u == '\n');
          units[i] = u;
        }
        texts[t] = new String(units);
        want.append('|').append(texts[t]);
      }
      String[] records = {null};
      VRIQ_CertificateName n = new VRIQ_CertificateName(flags, texts[0], texts[1], texts[2]);
      assertEquals(0, MarshalProbe.certificateNames(new VRIQ_CertificateNames(n), records, new int[] {round}, -1));
      assertEquals(want + "\n", records[0], "round " + round);
      assertEquals(round, n.getRetCode());
    }
    String[] records = {null};
    assertEquals(0, MarshalProbe.certificateNames(new VRIQ_CertificateNames(name(0, "ab\0cd", null, null)), records,
                                                  new int[0], -1));
    assertEquals("0|ab|-|-\n", records[0]);
  }
}
