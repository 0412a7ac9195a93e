package vriqtest;

/** Test natives over the binding's certificate-name routines (tests/java/binding/probe). */
final class MarshalProbe {
  static {
    System.load(System.getProperty("vriq.probe"));
  }

  private MarshalProbe() {}

  /**
   * Builds the records of {@code names}, describes them in records[0] (one line per record:
   * flags|certificate name|address|DNS name, "-" for none), gives record i the code codes[i],
   * cuts or extends the list to {@code listLength} records (-1: as built) and writes the codes
   * back into {@code names}. Returns the first failure.
   */
  static native int certificateNames(Object names, String[] records, int[] codes, int listLength);

  /** A record of these fields written into {@code name}. */
  static native int outgoing(Object name, int flags, String certificateName, String ipAddress, String dnsName,
                             int retCode);
}
