package vriqtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.util.function.IntSupplier;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

// A busy directory (-625, -702) makes the two lookups ask again at once, six calls in all.
// Each attempt starts with a name resolution, so a count of refused resolutions tells how
// many calls were made: five are absorbed, six are not, and of seven one is left over.
class RetryTest extends LoggedInTest {
  static final int RETRY_625 = -625;
  static final int RETRY_702 = -702;

  private String caDN;

  @BeforeEach
  void findCA() {
    caDN = Tree.ensureCA(ctx);
  }

  @AfterEach
  void resetControls() {
    DirectoryControls.reset();
  }

  private static void refuseResolutions(int code, int times) {
    assertEquals(0, DirectoryControls.injectClientCode("ZQCResolveName", code, times));
  }

  // settled: what the lookup answers when the directory refuses nothing. The refusal left
  // over is seen by a native that asks once.
  private void sixCalls(String name, IntSupplier lookup, int settled, int code) {
    refuseResolutions(code, 5);
    assertEquals(settled, lookup.getAsInt(), name + ": the sixth call is made");
    refuseResolutions(code, 6);
    assertEquals(code, lookup.getAsInt(), name + ": no seventh call");
    refuseResolutions(code, 7);
    assertEquals(code, lookup.getAsInt(), name);
    assertEquals(code, VRIQAPI.VRIQDSObjectExists(ctx, caDN), name + ": one refusal is left");
    assertEquals(0, VRIQAPI.VRIQDSObjectExists(ctx, caDN), name);
  }

  @Test
  void hostServerLookupIsRetriedSixTimesInAll() {
    for (int code : new int[] {RETRY_702, RETRY_625}) {
      String[] host = {"untouched"};
      sixCalls("host server " + code, () -> VRIQAPI.VRIQGetHostServerDN(ctx, caDN, host), 0, code);
      assertEquals(Tree.SRV1 + ".T=ACME", host[0]);

      // A failed lookup writes nothing.
      host[0] = "untouched";
      refuseResolutions(code, 0);
      assertEquals(code, VRIQAPI.VRIQGetHostServerDN(ctx, caDN, host));
      assertEquals("untouched", host[0]);
      DirectoryControls.reset();
    }
    // Other failures are not retried.
    refuseResolutions(-601, 1);
    String[] host = {null};
    assertEquals(-601, VRIQAPI.VRIQGetHostServerDN(ctx, caDN, host));
    assertEquals(0, VRIQAPI.VRIQGetHostServerDN(ctx, caDN, host));
  }

  @Test
  void certificateStatusIsRetriedSixTimesInAllAndWrittenWhateverTheResult() {
    VRIQ_IntHolder status = new VRIQ_IntHolder(9);
    IntSupplier lookup = () -> VRIQAPI.VRIQGetServerCertificateStatus(ctx, Tree.SRV1, "No Such Certificate", status);
    int settled = lookup.getAsInt();
    assertNotEquals(RETRY_702, settled);
    assertNotEquals(RETRY_625, settled);
    for (int code : new int[] {RETRY_702, RETRY_625}) {
      sixCalls("status " + code, lookup, settled, code);
      status.value = 9;
      refuseResolutions(code, 0);
      assertEquals(code, lookup.getAsInt());
      assertEquals(0, status.value);
      DirectoryControls.reset();
    }
  }
}
