// In-process timing of Debian's jLHA -lh4- encoder (package libjlha-java) for the side-by-side
// benchmark, scripts/bench.sh. The inputs are read once; then, one command a line on standard
// input, one answer a line on standard output:
//   warm N           encodes every input N times (the JIT compiles the encoder) -> "ok"
//   time I REPS      encodes input I REPS times -> "CPU_NANOSECONDS SIZE" (this thread's CPU time)
//   dump I PATH      writes jLHA's raw stream of input I to PATH -> "SIZE"
//
//   java -cp /usr/share/java/jlha.jar tests/tools/JlhaBench.java INPUT...
import java.io.BufferedReader;
import java.io.ByteArrayOutputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Properties;

import jp.gr.java_conf.dangan.util.lha.CompressMethod;
import jp.gr.java_conf.dangan.util.lha.LhaProperty;

public class JlhaBench {
    private static final Properties PROPERTIES = LhaProperty.getProperties();

    private static byte[] encode(byte[] plain) throws Exception {
        final ByteArrayOutputStream bytes = new ByteArrayOutputStream(plain.length + 4096);
        final OutputStream encoder = CompressMethod.connectEncoder(bytes, "-lh4-", PROPERTIES);
        encoder.write(plain);
        encoder.close();  // writes the last block
        return bytes.toByteArray();
    }

    public static void main(String[] args) throws Exception {
        final byte[][] inputs = new byte[args.length][];
        for (int i = 0; i < args.length; ++i) inputs[i] = Files.readAllBytes(Paths.get(args[i]));
        final ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        final BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
        for (String line; (line = in.readLine()) != null;) {
            final String[] word = line.trim().split(" ");
            if (word[0].equals("warm")) {
                final int rounds = Integer.parseInt(word[1]);
                for (int r = 0; r < rounds; ++r)
                    for (byte[] plain : inputs) encode(plain);
                System.out.println("ok");
            } else if (word[0].equals("time")) {
                final byte[] plain = inputs[Integer.parseInt(word[1])];
                final int reps = Integer.parseInt(word[2]);
                int size = 0;
                final long start = threads.getCurrentThreadCpuTime();
                for (int r = 0; r < reps; ++r) size = encode(plain).length;
                final long spent = threads.getCurrentThreadCpuTime() - start;
                System.out.println(spent + " " + size);
            } else if (word[0].equals("dump")) {
                final byte[] coded = encode(inputs[Integer.parseInt(word[1])]);
                Files.write(Paths.get(word[2]), coded);
                System.out.println(coded.length);
            } else {
                System.out.println("error: unknown command " + word[0]);
            }
            System.out.flush();
        }
    }
}
