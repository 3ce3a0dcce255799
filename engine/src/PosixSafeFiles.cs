// Linux: the file is opened with open(O_NOFOLLOW | O_NONBLOCK), so neither a
// link nor a FIFO can hold it up, and fstat must call it a regular file.
// A stream to read is then opened on that very descriptor (/proc/self/fd),
// so no file put in its place meanwhile is read; a record is written to
// the descriptor, opened with O_APPEND. The stat layout is x86-64
// Linux's; other architectures are left out.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Quendo
{
    sealed class PosixSafeFiles : SafeFiles
    {
        const int O_RDONLY = 0x0;
        const int O_WRONLY = 0x1;
        const int O_CREAT = 0x40;
        const int O_APPEND = 0x400;
        const int O_NONBLOCK = 0x800;
        const int O_NOFOLLOW = 0x20000;
        const int O_CLOEXEC = 0x80000;
        const int EINTR = 4;
        const uint S_IFMT = 0xF000;
        const uint S_IFREG = 0x8000;
        const int StatSize = 144;
        const int StatModeOffset = 24;
        const int StatInodeOffset = 8;
        const int StatSizeOffset = 48;
        const int StatModifiedOffset = 88;  // seconds, then nanoseconds
        static readonly DateTime UnixEpoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

        [DllImport("libc", EntryPoint = "open", SetLastError = true)]
        static extern int Open(byte[] path, int flags, int mode);

        [DllImport("libc", EntryPoint = "fstat", SetLastError = true)]
        static extern int Fstat(int fd, byte[] info);

        [DllImport("libc", EntryPoint = "close")]
        static extern int Close(int fd);

        [DllImport("libc", EntryPoint = "write", SetLastError = true)]
        static extern IntPtr Write(int fd, byte[] data, IntPtr count);

        protected override OpenedFile OpenChecked(string path, out string problem)
        {
            var info = new byte[StatSize];
            int fd = OpenRegular(path, O_RDONLY, info, out problem);
            if (fd < 0) return null;
            try
            {
                string identity = BitConverter.ToUInt64(info, 0) + ":" +
                                  BitConverter.ToUInt64(info, StatInodeOffset);
                long seconds = BitConverter.ToInt64(info, StatModifiedOffset);
                long nanoseconds = BitConverter.ToInt64(info, StatModifiedOffset + 8);
                long modified = seconds * 1000000000L + nanoseconds;
                FileStream stream;
                try
                {
                    stream = OpenStream("/proc/self/fd/" + fd);
                }
                catch (IOException)
                {
                    // No /proc: the name, just checked, is the next best.
                    stream = OpenStream(path);
                }
                return new OpenedFile(stream, identity, BitConverter.ToInt64(info, StatSizeOffset), modified,
                                      Utc(seconds, nanoseconds));
            }
            finally
            {
                Close(fd);
            }
        }

        // A time outside what DateTime holds (a file dated in the year
        // 30000) is the earliest it holds.
        static DateTime Utc(long seconds, long nanoseconds)
        {
            const long first = -62135596800L, last = 253402300798L;  // years 1 and 9999
            if (seconds < first || seconds > last || nanoseconds < 0 || nanoseconds >= 1000000000L)
                return DateTime.MinValue;
            return UnixEpoch.AddTicks(seconds * TimeSpan.TicksPerSecond + nanoseconds / 100);
        }

        // On the descriptor itself: a stream opened anew (/proc/self/fd)
        // would not append, and seeking to the end first races with
        // another writer.
        protected override string AppendChecked(string path, byte[] data)
        {
            string problem;
            int fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, new byte[StatSize], out problem);
            if (fd < 0) return problem;
            try
            {
                int done = 0;
                while (done < data.Length)
                {
                    byte[] rest = data;
                    if (done > 0)
                    {
                        rest = new byte[data.Length - done];
                        Buffer.BlockCopy(data, done, rest, 0, rest.Length);
                    }
                    long n = Write(fd, rest, new IntPtr(rest.Length)).ToInt64();
                    if (n < 0)
                    {
                        int error = Marshal.GetLastWin32Error();
                        if (error == EINTR) continue;
                        return "it cannot be written (error " + error + ")";
                    }
                    done += (int)n;
                }
                return null;
            }
            finally
            {
                Close(fd);
            }
        }

        // A descriptor of the regular file at `path` and its stat in
        // `info`; -1 and why otherwise.
        static int OpenRegular(string path, int access, byte[] info, out string problem)
        {
            byte[] native = Encoding.UTF8.GetBytes(path + "\0");
            int fd = Open(native, O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | access, Convert.ToInt32("644", 8));
            if (fd < 0)
            {
                problem = "it cannot be opened (error " + Marshal.GetLastWin32Error() + ")";
                return -1;
            }
            if (Fstat(fd, info) != 0)
            {
                Close(fd);
                problem = "its kind cannot be told";
                return -1;
            }
            uint mode = BitConverter.ToUInt32(info, StatModeOffset);
            if ((mode & S_IFMT) != S_IFREG)
            {
                Close(fd);
                problem = "it is not a regular file";
                return -1;
            }
            problem = null;
            return fd;
        }
    }
}
