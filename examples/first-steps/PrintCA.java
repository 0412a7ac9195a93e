import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.nio.file.Files;
import java.nio.file.Path;

public final class PrintCA {
  public static void main(String[] args) throws Exception {   // TREE USER-DN PASSWORD-FILE
    String password = Files.readString(Path.of(args[2])).strip();
    VRIQ_IntHolder context = new VRIQ_IntHolder();
    int rc = VRIQAPI.VRIQCreateContext(context);
    String[] ca = {null};
    if (rc == 0) rc = VRIQAPI.VRIQSetTreeName(context.value, args[0]);
    if (rc == 0) rc = VRIQAPI.VRIQDSLogin(context.value, args[1], password);
    if (rc == 0) rc = VRIQAPI.VRIQFindOrganizationalCA(context.value, ca);
    System.out.println(rc == 0 ? "organizational CA: " + ca[0] : "failed: " + rc);
    VRIQAPI.VRIQFreeContext(context.value);
    System.exit(rc == 0 ? 0 : 1);
  }
}
