// Raw -lh4- streams (the coded bytes alone, no archive header) made by Debian's jLHA library
// (package libjlha-java), an encoder written independently of ours. The encoder benchmark
// compares sizes with it; tests/fixtures/lzh/jlha_generated came from it.
//
//   java -cp /usr/share/java/jlha.jar tests/tools/JlhaRaw.java IN OUT [IN OUT]...
//
// Several pairs per run: starting the JVM costs far more than encoding a test input.
import java.io.BufferedOutputStream;
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Properties;

import jp.gr.java_conf.dangan.util.lha.CompressMethod;
import jp.gr.java_conf.dangan.util.lha.LhaProperty;

public class JlhaRaw {
    public static void main(String[] args) throws Exception {
        if (args.length == 0 || args.length % 2 != 0) {
            System.err.println("usage: JlhaRaw IN OUT [IN OUT]...");
            System.exit(2);
        }
        final Properties properties = LhaProperty.getProperties();
        for (int i = 0; i < args.length; i += 2) {
            final byte[] plain = Files.readAllBytes(Paths.get(args[i]));
            try (OutputStream file = new BufferedOutputStream(new FileOutputStream(args[i + 1]))) {
                final OutputStream encoder = CompressMethod.connectEncoder(file, "-lh4-", properties);
                encoder.write(plain);
                encoder.close();  // writes the last block
            }
        }
    }
}
