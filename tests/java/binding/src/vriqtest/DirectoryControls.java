package vriqtest;

import java.nio.file.Path;

/** The embedded directory's test controls, in the client library the binding loaded. */
final class DirectoryControls {
  static {
    System.load(System.getProperty("vriq.probe"));
  }

  private static final String CLIENT =
      Path.of(System.getProperty("java.library.path"), "libkvrsdk.so").toAbsolutePath().toString();

  private DirectoryControls() {}

  /** The next {@code times} calls of the directory-client function answer {@code code}. */
  static int injectClientCode(String function, int code, int times) {
    return injectClientCode(CLIENT, function, code, times);
  }

  /** Drops every control. */
  static int reset() {
    return reset(CLIENT);
  }

  private static native int injectClientCode(String library, String function, int code, int times);

  private static native int reset(String library);
}
