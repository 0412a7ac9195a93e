package vriqdemo;

import com.talvor.security.japi.pki.VRIQAPI;
import com.talvor.security.japi.pki.VRIQ_CertificateName;
import com.talvor.security.japi.pki.VRIQ_IntHolder;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.SecureRandom;
import java.util.HexFormat;
import java.util.Optional;
import java.util.stream.Stream;

/**
 * The main road through the Java binding: logs in to the demo tree as its administrator,
 * creates the organizational CA on the server named, the server's default certificates, a
 * certificate for the administrator exported as PKCS#12, and a certificate issued from an
 * {@code openssl req} request that is revoked before a CRL is issued. Writes ca.der,
 * default-N.der, user.der, user.p12 with user.p12.password, revoked.der and crl.der beside
 * the password file and prints the openssl and keytool commands that check each. A step
 * whose operation the library does not offer yet says so and writes nothing.
 *
 * <p>usage: Walkthrough TREE ADMIN-DN PASSWORD-FILE SERVER-DN
 */
public final class Walkthrough {
  static final int SHA256 = 8;  // signature-type flag
  static final int YEAR = 365 * 86400;
  static final int KEY_COMPROMISE = 1;  // RFC 5280 reason code
  static final int SELF_SIGNED = 0x10;  // certificate read flag: the CA's self-signed certificate
  static final int OBJECT_CERTIFICATE = 1;
  static final int UNSUPPORTED = -1222;
  static final int NO_ORGANIZATIONAL_CA = -1241;
  static final String NICKNAME = "Java Demo";

  private final int ctx;
  private final Path folder;
  private final String admin;
  private final String server;
  private final String container;
  private final int now = (int) (System.currentTimeMillis() / 1000);
  private String caDN;

  private Walkthrough(int ctx, Path folder, String admin, String server) {
    this.ctx = ctx;
    this.folder = folder;
    this.admin = admin;
    this.server = server;
    this.container = server.substring(server.indexOf('.') + 1);
  }

  public static void main(String[] args) throws Exception {
    if (args.length != 4) {
      System.err.println("usage: Walkthrough TREE ADMIN-DN PASSWORD-FILE SERVER-DN");
      System.exit(2);
    }
    Path passwordFile = Path.of(args[2]).toAbsolutePath();
    String password = new String(Files.readAllBytes(passwordFile), StandardCharsets.UTF_8);
    VRIQ_IntHolder handle = new VRIQ_IntHolder();
    if (!check("VRIQCreateContext", VRIQAPI.VRIQCreateContext(handle))) System.exit(1);
    int status;
    try {
      Walkthrough w = new Walkthrough(handle.value, passwordFile.getParent(), args[1], args[3]);
      status = w.walk(args[0], password);
    } finally {
      VRIQAPI.VRIQFreeContext(handle.value);
    }
    System.exit(status);
  }

  // A code with its name, from the table the build makes from the headers; 0 alone.
  static boolean check(String what, int code) {
    String name = code == 0 ? "" : CodeNames.of(code);
    System.out.printf("  %-28s %d%s%n", what, code, name.isEmpty() ? "" : " " + name);
    return code == 0;
  }

  // The header of the check commands: bash, for the <(...) that gives -CAfile its PEM.
  static void checkWith(String what) {
    System.out.printf("  check %s with (in bash):%n", what);
  }

  // An operation the library does not have yet: said once, nothing written.
  static boolean available(String what, int code) {
    if (code != UNSUPPORTED) return true;
    System.out.printf("    %s is not available in this build yet: nothing written%n", what);
    return false;
  }

  private Path write(String name, byte[] bytes) throws IOException {
    Path file = folder.resolve(name);
    Files.write(file, bytes);
    System.out.printf("    %s: %d bytes%n", file, bytes.length);
    return file;
  }

  // A secret file: made for the owner alone before anything is in it.
  private Path writeSecret(String name, byte[] bytes) throws IOException {
    Path file = folder.resolve(name);
    Files.deleteIfExists(file);
    Files.createFile(file, PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
    Files.write(file, bytes);
    System.out.printf("    %s: %d bytes (mode 0600)%n", file, bytes.length);
    return file;
  }

  private String pem(Path der) {
    return "<(openssl x509 -inform DER -in " + der + ")";
  }

  private Path ca() {
    return folder.resolve("ca.der");
  }

  private int walk(String tree, String password) throws Exception {
    if (!check("VRIQSetTreeName", VRIQAPI.VRIQSetTreeName(ctx, tree))) return 1;
    if (!check("VRIQDSLogin", VRIQAPI.VRIQDSLogin(ctx, admin, password))) return 1;
    if (!organizationalCA()) return 1;
    int status = 0;
    if (!defaultCertificates()) status = 1;
    if (!userCertificate()) status = 1;
    if (!revocation()) status = 1;
    return status;
  }

  // The server's PRX service object (where its key material objects are listed), then the CA.
  private boolean organizationalCA() throws IOException {
    String serverName = server.substring(3, server.indexOf('.'));
    if (!check("VRIQCreatePRXServiceObject", VRIQAPI.VRIQCreatePRXServiceObject(ctx, serverName, container))) {
      return false;
    }
    String[] dn = {null};
    int rc = VRIQAPI.VRIQFindOrganizationalCA(ctx, dn);
    if (rc != NO_ORGANIZATIONAL_CA) check("VRIQFindOrganizationalCA", rc);
    if (rc == NO_ORGANIZATIONAL_CA) {
      System.out.println("  VRIQFindOrganizationalCA: no CA yet, creating one");
      rc = VRIQAPI.VRIQCreateOrganizationalCA(ctx, server, "TreeCA", 1, 2048, "CN=TreeCA.O=ACME", SHA256, 0, now - 60,
                                              now + 10 * YEAR, 0, 0, null, null, null, null, null, dn, 0);
      if (!check("VRIQCreateOrganizationalCA", rc)) return false;
    }
    if (rc != 0) return false;
    caDN = dn[0];
    System.out.printf("    CA %s%n", caDN);
    Object[] selfSigned = {null};
    VRIQ_IntHolder chain = new VRIQ_IntHolder();
    VRIQ_IntHolder root = new VRIQ_IntHolder();
    rc = VRIQAPI.VRIQGetCACertificates(ctx, caDN, SELF_SIGNED, null, selfSigned, chain, root);
    if (!check("VRIQGetCACertificates", rc) || selfSigned[0] == null) return false;
    Path file = write("ca.der", (byte[]) selfSigned[0]);
    System.out.println("  check it with:");
    System.out.printf("    openssl x509 -inform DER -in %s -noout -text%n", file);
    System.out.printf("    keytool -printcert -file %s%n", file);
    return true;
  }

  // One certificate per address and DNS name of the server and its two SSL certificates,
  // each in a key material object of the server.
  private boolean defaultCertificates() throws IOException {
    VRIQ_IntHolder count = new VRIQ_IntHolder();
    int rc = VRIQAPI.VRIQCreateDefaultCertificates(ctx, server, null, count, new VRIQ_IntHolder(0));
    check("VRIQCreateDefaultCertificates", rc);
    if (!available("Creating the default certificates", rc)) return true;
    if (rc != 0) return false;
    StringBuilder commands = new StringBuilder();
    for (int i = 0; i < count.value; ++i) {
      VRIQ_CertificateName name = new VRIQ_CertificateName();
      if (!check("VRIQAdditionalCertificate", VRIQAPI.VRIQAdditionalCertificate(ctx, i, name))) return false;
      System.out.printf("    %s: %d%n", name.getCertificateName(), name.getRetCode());
      if (name.getRetCode() != 0) continue;
      Object[] cert = {null};
      rc = VRIQAPI.VRIQGetServerCertificates(ctx, server, name.getCertificateName(), OBJECT_CERTIFICATE, cert,
                                             new VRIQ_IntHolder(), new VRIQ_IntHolder());
      if (!check("VRIQGetServerCertificates", rc) || cert[0] == null) return false;
      Path file = write("default-" + (i + 1) + ".der", (byte[]) cert[0]);
      commands.append(String.format("    openssl verify -CAfile %s %s%n", pem(ca()), file));
    }
    if (commands.length() > 0) {
      checkWith("them");
      System.out.print(commands);
    }
    return true;
  }

  // A key pair and certificate for the administrator from the key-generation server, read
  // back by its nickname, then its key exported as PKCS#12 under a fresh password.
  private boolean userCertificate() throws IOException {
    int rc = VRIQAPI.VRIQCreateUserCertificate(ctx, server, null, admin, NICKNAME, 1, 2048, admin, SHA256, 0, now - 60,
                                               now + YEAR, 0, 0, null, null, null, null, null);
    if (!check("VRIQCreateUserCertificate", rc)) return false;
    VRIQ_IntHolder count = new VRIQ_IntHolder();
    rc = VRIQAPI.VRIQFindUserCertificates(ctx, admin, NICKNAME, null, 0, 0, 0, 0, (short) 0, null, null, 0, 0, 0,
                                          count);
    if (!check("VRIQFindUserCertificates", rc) || count.value < 1) return false;
    String[] nickname = {null};
    Object[] cert = {null};
    rc = VRIQAPI.VRIQUserCertInfo(ctx, 0, nickname, cert, new VRIQ_IntHolder(), null, new VRIQ_IntHolder());
    if (!check("VRIQUserCertInfo", rc) || cert[0] == null) return false;
    System.out.printf("    nickname \"%s\"%n", nickname[0]);
    Path user = write("user.der", (byte[]) cert[0]);
    checkWith("it");
    System.out.printf("    openssl verify -CAfile %s %s%n", pem(ca()), user);
    System.out.printf("    keytool -printcert -file %s%n", user);
    return export();
  }

  private boolean export() throws IOException {
    byte[] random = new byte[18];
    new SecureRandom().nextBytes(random);
    String password = HexFormat.of().formatHex(random);
    Object[] pkcs12 = {null};
    int rc = VRIQAPI.VRIQExportUserKey(ctx, NICKNAME, password, 0, pkcs12);
    check("VRIQExportUserKey", rc);
    if (!available("The PKCS#12 export", rc)) return true;
    if (rc != 0 || pkcs12[0] == null) return false;
    Path p12 = writeSecret("user.p12", (byte[]) pkcs12[0]);
    Path pass = writeSecret("user.p12.password", password.getBytes(StandardCharsets.US_ASCII));
    System.out.println("  check it with:");
    System.out.printf("    openssl pkcs12 -in %s -passin file:%s -info -nokeys%n", p12, pass);
    System.out.printf("    keytool -list -v -storetype PKCS12 -keystore %s -storepass:file %s%n", p12, pass);
    return true;
  }

  private static byte[] request(Path folder) throws IOException, InterruptedException {
    Path key = folder.resolve("java-revoke-request-key.pem");
    Path der = folder.resolve("java-revoke-request.der");
    Process p = new ProcessBuilder("openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                   key.toString(), "-subj", "/CN=old.acme.test/O=ACME", "-outform", "DER", "-out",
                                   der.toString())
                    .redirectErrorStream(true)
                    .start();
    p.getInputStream().readAllBytes();
    if (p.waitFor() != 0) throw new IOException("openssl req failed");
    return Files.readAllBytes(der);
  }

  // CRL configuration objects for the CA, a certificate issued and revoked, the CRL issued
  // and taken from the volume file where the server published it.
  private boolean revocation() throws Exception {
    String crls = "CN=CRLs." + container;
    String config = "CN=DemoCRL." + crls;
    boolean configured =
        check("VRIQCreatePKIContainer", VRIQAPI.VRIQCreatePKIContainer(ctx, 0, "CN=CRLs", container, 1, caDN))
        && check("VRIQCreateCRLConfiguration", VRIQAPI.VRIQCreateCRLConfiguration(ctx, 0, "CN=DemoCRL", crls, server))
        && check("VRIQCreateCRLDistributionPoint",
                 VRIQAPI.VRIQCreateCRLDistributionPoint(ctx, 0, "CN=DemoCRL DP", crls, config))
        && check("VRIQSetCRLFileName",
                 VRIQAPI.VRIQSetCRLFileName(ctx, config, 0, "CN=SYS." + container, "crl\\demo.crl"))
        && check("VRIQSetTimeInterval", VRIQAPI.VRIQSetTimeInterval(ctx, config, 24, 3600))
        && check("VRIQSetDistributionPoints",
                 VRIQAPI.VRIQSetDistributionPoints(ctx, config, 2, "http://pki.acme.test/crl/demo.crl"))
        && check("VRIQSetCertificateAuthorityDN", VRIQAPI.VRIQSetCertificateAuthorityDN(ctx, config, caDN))
        && check("VRIQSetDistributionPointDNList",
                 VRIQAPI.VRIQSetDistributionPointDNList(ctx, caDN, 2, 1, config, null));
    if (!configured) return false;

    int rc = VRIQAPI.VRIQGenerateCertificateFromCSR(ctx, server, request(folder), "CN=old.acme.test.O=ACME", SHA256, 0,
                                                    now - 60, now + YEAR, null, null, null, null, null);
    if (!check("VRIQGenerateCertificateFromCSR", rc)) return false;
    Object[] cert = {null};
    VRIQAPI.VRIQCertInfo(ctx, cert);
    Path revoked = write("revoked.der", (byte[]) cert[0]);
    VRIQ_IntHolder result = new VRIQ_IntHolder();
    rc = VRIQAPI.VRIQRevokeCertificate(ctx, caDN, 0, (byte[]) cert[0], KEY_COMPROMISE, 0, 0, "demo: key compromised",
                                       result);
    if (!check("VRIQRevokeCertificate", rc)) return false;
    System.out.printf("    result %d (%s)%n", result.value, result.value == 0 ? "newly revoked" : "already revoked");
    if (!check("VRIQIssueCRL", VRIQAPI.VRIQIssueCRL(ctx, config, 0))) return false;
    VRIQ_IntHolder number = new VRIQ_IntHolder();
    rc = VRIQAPI.VRIQGetCRLConfigurationInfo(ctx, config, null, number, null, null, null, null, null, null, null, null,
                                             null, null, null);
    if (check("VRIQGetCRLConfigurationInfo", rc)) System.out.printf("    CRL number %d%n", number.value);

    Optional<Path> published = publishedCRL();
    if (published.isEmpty()) {
      System.out.println("    the published CRL file was not found");
      return false;
    }
    Path crl = write("crl.der", Files.readAllBytes(published.get()));
    checkWith("them");
    System.out.printf("    openssl crl -inform DER -in %s -noout -text%n", crl);
    System.out.printf("    openssl crl -inform DER -in %s -noout -CAfile %s%n", crl, pem(ca()));
    System.out.printf("    openssl verify -crl_check -CAfile %s -CRLfile %s %s%n", pem(ca()), crl, revoked);
    System.out.println("    (fails: certificate revoked)");
    System.out.printf("    keytool -printcrl -file %s%n", crl);
    return true;
  }

  // The server writes the CRL file on its volume, a folder below KVR_VOLUME_ROOT.
  private static Optional<Path> publishedCRL() throws IOException {
    String root = System.getenv("KVR_VOLUME_ROOT");
    if (root == null) return Optional.empty();
    try (Stream<Path> files = Files.walk(Path.of(root))) {
      return files.filter(f -> f.getFileName().toString().equals("demo.crl") && Files.isRegularFile(f)).findFirst();
    }
  }
}
