// Opening room and record files without following a symbolic link and
// without blocking on a FIFO or a device: only a regular file is opened.
// Records are appended in one write each on a file opened for appending.
// A ReparsePoint attribute (a symbolic link, on either platform) is refused
// first; each platform then checks the file it actually opened.
using System;
using System.IO;

namespace Quendo
{
    // An opened regular file, with what tells it from a file that took its
    // place under the same name, and its size and last write as one look
    // at the file saw them together.
    sealed class OpenedFile : IDisposable
    {
        public readonly FileStream Stream;
        public readonly string Identity;
        public readonly long Length;
        // The last write's time, in the platform's own unit.
        public readonly long Modified;
        // The same in UTC, to tell how long ago it was.
        public readonly DateTime ModifiedUtc;

        public OpenedFile(FileStream stream, string identity, long length, long modified, DateTime modifiedUtc)
        {
            Stream = stream;
            Identity = identity;
            Length = length;
            Modified = modified;
            ModifiedUtc = modifiedUtc;
        }

        public void Dispose() { Stream.Dispose(); }
    }

    abstract class SafeFiles
    {
        public static readonly SafeFiles Current = Choose();

        // An existing regular file for reading; null and why otherwise.
        public OpenedFile OpenToRead(string path, out string problem)
        {
            if (!PassesAttributes(path, out problem)) return null;
            try
            {
                return OpenChecked(path, out problem);
            }
            catch (Exception e)
            {
                problem = Reason(e);
                return null;
            }
        }

        // Appends `data` to a regular file, made when it is not there, in
        // one write on a file opened for appending, so lines written by
        // several processes at once neither mix nor overwrite each other.
        // Null when written, else why not.
        public string Append(string path, byte[] data)
        {
            string problem;
            if (File.Exists(path) && !PassesAttributes(path, out problem)) return problem;
            try
            {
                return AppendChecked(path, data);
            }
            catch (Exception e)
            {
                return Reason(e);
            }
        }

        protected abstract OpenedFile OpenChecked(string path, out string problem);

        protected abstract string AppendChecked(string path, byte[] data);

        protected static FileStream OpenStream(string path)
        {
            return new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete);
        }

        protected static string Reason(Exception e)
        {
            if (e is FileNotFoundException || e is DirectoryNotFoundException) return "it is not there";
            if (e is UnauthorizedAccessException) return "access is denied";
            return e.Message;
        }

        static bool PassesAttributes(string path, out string problem)
        {
            FileAttributes attributes;
            try
            {
                attributes = File.GetAttributes(path);
            }
            catch (Exception e)
            {
                problem = Reason(e);
                return false;
            }
            if ((attributes & FileAttributes.ReparsePoint) != 0)
            {
                problem = "it is a symbolic link";
                return false;
            }
            if ((attributes & FileAttributes.Directory) != 0)
            {
                problem = "it is a folder";
                return false;
            }
            problem = null;
            return true;
        }

        static SafeFiles Choose()
        {
            PlatformID platform = Environment.OSVersion.Platform;
            if (platform == PlatformID.Unix || platform == PlatformID.MacOSX) return new PosixSafeFiles();
            return new WindowsSafeFiles();
        }
    }
}
